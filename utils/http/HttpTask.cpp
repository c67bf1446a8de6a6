#include "utils/http/HttpTask.h"

#include "platform/core/Dispatch.h"
#include "platform/core/ThreadAnnotations.h"

HttpTask::HttpTask(std::shared_ptr<HttpGet> get, HttpGetBlock block, HttpFinishBlock complete)
    : httpGet_(std::move(get)), getBlock_(std::move(block)), finishBlock_(std::move(complete)) {
  if (httpGet_) httpGet_->setDelegate(this);
}

HttpTask::HttpTask(std::shared_ptr<HttpPost> post, HttpPostBlock block, HttpFinishBlock complete)
    : httpPost_(std::move(post)), postBlock_(std::move(block)), finishBlock_(std::move(complete)) {
  if (httpPost_) httpPost_->setDelegate(this);
}

HttpTask::HttpTask(std::shared_ptr<HttpMultipartPost> post, HttpMultipartPostBlock block,
                   HttpFinishBlock complete)
    : httpMultipartPost_(std::move(post)),
      multipartPostBlock_(std::move(block)),
      finishBlock_(std::move(complete)) {
  if (httpMultipartPost_) httpMultipartPost_->setDelegate(this);
}

HttpTask::~HttpTask() {
  if (httpGet_ && httpGet_->delegate() == this) httpGet_->setDelegate(nullptr);
  if (httpPost_ && httpPost_->delegate() == this) httpPost_->setDelegate(nullptr);
  if (httpMultipartPost_ && httpMultipartPost_->delegate() == this) httpMultipartPost_->setDelegate(nullptr);
}

std::shared_ptr<HttpTaskDelegate> HttpTask::delegate() const {
  platform::MutexLock lock(delegateMutex_);
  return delegate_.lock();
}

void HttpTask::setDelegate(std::weak_ptr<HttpTaskDelegate> delegate) {
  platform::MutexLock lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

void HttpTask::start() {
  if (isCancelled()) {
    notifyHttpQueueAndCaller(std::nullopt, std::nullopt, platform::Error(kHttpTaskCancelledDomain, -2, ""));
    return;
  }
  if (httpGet_) {
    if (getBlock_) getBlock_(httpGet_);
  } else if (httpPost_) {
    if (postBlock_) postBlock_(httpPost_);
  } else if (httpMultipartPost_) {
    if (multipartPostBlock_) multipartPostBlock_(httpMultipartPost_);
  }
  if (!isDone())
    notifyHttpQueueAndCaller(std::nullopt, std::nullopt, platform::Error(kHttpTaskNotStartedDomain, -1, ""));
}

void HttpTask::onHttpGetResponse(const HttpResponseOpt& response, const HttpDataOpt& data,
                                 const HttpErrorOpt& error) {
  notifyHttpQueueAndCaller(response, data, error);
}

void HttpTask::onHttpPostResponse(const HttpResponseOpt& response, const HttpDataOpt& data,
                                  const HttpErrorOpt& error) {
  notifyHttpQueueAndCaller(response, data, error);
}

void HttpTask::onHttpMultipartPostResponse(const HttpResponseOpt& response, const HttpDataOpt& data,
                                           const HttpErrorOpt& error) {
  notifyHttpQueueAndCaller(response, data, error);
}

void HttpTask::notifyHttpQueueAndCaller(const HttpResponseOpt& response, const HttpDataOpt& data,
                                        const HttpErrorOpt& error) {
  if (done_.exchange(true)) return;
  auto self = std::static_pointer_cast<HttpTask>(shared_from_this());
  if (auto queue = delegate()) queue->onTaskFinish(self);
  platform::dispatchAsyncMain([self, response, data, error] {
    if (self->finishBlock_) (*self->finishBlock_)(response, data, error);
  });
}
