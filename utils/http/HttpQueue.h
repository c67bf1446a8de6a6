#pragma once
// The process-wide queue of HTTP tasks (GET, POST and multipart POST), two running at once, whose outcomes
// reach the share, channel, shop and shell code on the main queue.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/core/Dispatch.h"
#include "platform/foundation/Object.h"
#include "utils/http/HttpTask.h"

// The process-wide queue of HTTP tasks: a waiting list in arrival order and at most
// maxConcurrentTaskCount (2) tasks running at once, each on a worker of the default-priority global queue.
// Its bookkeeping runs on the serial queue "com.kivo.mobile.HttpTaskQueue"; finish blocks run on the main
// queue. Callers need not keep the returned tasks.
class HttpQueue : public platform::Object, public HttpTaskDelegate {
 public:
  HttpQueue();
  std::string className() const override { return "HttpQueue"; }

  static HttpQueue& sharedObject();
  static void resetSharedObject();

  std::shared_ptr<HttpTask> addGetTask(HttpGetBlock block, HttpFinishBlock onFinished);
  std::shared_ptr<HttpTask> addPostTask(HttpPostBlock block, HttpFinishBlock onFinished);
  std::shared_ptr<HttpTask> addMultipartPostTask(HttpMultipartPostBlock block, HttpFinishBlock onFinished);

  // Starts at most one waiting task when a place is free.
  void dispatchTask();
  void onTaskFinish(const std::shared_ptr<HttpTask>& task) override;

  uint32_t maxConcurrentTaskCount() const { return maxConcurrentTaskCount_; }
  void setMaxConcurrentTaskCount(uint32_t count) { maxConcurrentTaskCount_ = count; }

 private:
  std::shared_ptr<HttpQueue> self();
  std::shared_ptr<HttpTask> enqueue(std::shared_ptr<HttpTask> task);

  std::shared_ptr<platform::DispatchQueue> taskQueue_;
  std::deque<std::shared_ptr<HttpTask>> tasks_;  // on taskQueue_ only
  uint32_t runningTaskCount_ = 0;                // on taskQueue_ only
  std::atomic<uint32_t> maxConcurrentTaskCount_{2};
};
