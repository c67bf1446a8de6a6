#include "utils/http/HttpQueue.h"

#include "platform/core/Singletons.h"

HttpQueue::HttpQueue() : taskQueue_(platform::DispatchQueue::serial("com.kivo.mobile.HttpTaskQueue")) {}

HttpQueue& HttpQueue::sharedObject() { return platform::SharedObject<HttpQueue>::get("HttpQueue"); }
void HttpQueue::resetSharedObject() { platform::SharedObject<HttpQueue>::reset(); }

std::shared_ptr<HttpQueue> HttpQueue::self() {
  return std::static_pointer_cast<HttpQueue>(shared_from_this());
}

std::shared_ptr<HttpTask> HttpQueue::enqueue(std::shared_ptr<HttpTask> task) {
  auto me = self();
  task->setDelegate(std::static_pointer_cast<HttpTaskDelegate>(me));
  taskQueue_->async([me, task] {
    me->tasks_.push_back(task);
    me->dispatchTask();
  });
  return task;
}

std::shared_ptr<HttpTask> HttpQueue::addGetTask(HttpGetBlock block, HttpFinishBlock onFinished) {
  return enqueue(
      std::make_shared<HttpTask>(std::make_shared<HttpGet>(), std::move(block), std::move(onFinished)));
}

std::shared_ptr<HttpTask> HttpQueue::addPostTask(HttpPostBlock block, HttpFinishBlock onFinished) {
  return enqueue(
      std::make_shared<HttpTask>(std::make_shared<HttpPost>(), std::move(block), std::move(onFinished)));
}

std::shared_ptr<HttpTask> HttpQueue::addMultipartPostTask(HttpMultipartPostBlock block,
                                                          HttpFinishBlock onFinished) {
  return enqueue(std::make_shared<HttpTask>(std::make_shared<HttpMultipartPost>(), std::move(block),
                                            std::move(onFinished)));
}

void HttpQueue::dispatchTask() {
  auto me = self();
  taskQueue_->async([me] {
    if (me->tasks_.empty() || me->runningTaskCount_ >= me->maxConcurrentTaskCount_) return;
    ++me->runningTaskCount_;
    std::shared_ptr<HttpTask> task = std::move(me->tasks_.front());
    me->tasks_.pop_front();
    platform::DispatchQueue::global(platform::DispatchQueue::Priority::Default)->async([task] {
      task->start();
    });
  });
}

void HttpQueue::onTaskFinish(const std::shared_ptr<HttpTask>&) {
  auto me = self();
  taskQueue_->async([me] {
    --me->runningTaskCount_;
    me->dispatchTask();
  });
}
