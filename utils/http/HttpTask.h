#pragma once
// One task of the HTTP queue: a GET, POST or multipart POST request object, the block that issues the
// request and the finish block that gets the outcome.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/core/MainReleased.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpMultipartPost.h"
#include "utils/http/HttpPost.h"
#include "utils/http/HttpTypes.h"

class HttpTask;

class HttpTaskDelegate {
 public:
  virtual ~HttpTaskDelegate() = default;
  virtual void onTaskFinish(const std::shared_ptr<HttpTask>& task) = 0;
};

// The request blocks: given the request object, each issues exactly one request through it.
using HttpGetBlock = std::function<void(const std::shared_ptr<HttpGet>&)>;
using HttpPostBlock = std::function<void(const std::shared_ptr<HttpPost>&)>;
using HttpMultipartPostBlock = std::function<void(const std::shared_ptr<HttpMultipartPost>&)>;

// Error domains of tasks that end without a transfer.
inline constexpr const char* kHttpTaskCancelledDomain = "http task was cancelled";         // code -2
inline constexpr const char* kHttpTaskNotStartedDomain = "forgot to start http request?";  // code -1

// One queued request: a request object of one kind, the block that issues the request through it, and the
// finish block that gets the outcome on the main queue. Make with std::make_shared.
class HttpTask : public platform::Object,
                 public HttpGetDelegate,
                 public HttpPostDelegate,
                 public HttpMultipartPostDelegate {
 public:
  HttpTask(std::shared_ptr<HttpGet> get, HttpGetBlock block, HttpFinishBlock complete);
  HttpTask(std::shared_ptr<HttpPost> post, HttpPostBlock block, HttpFinishBlock complete);
  HttpTask(std::shared_ptr<HttpMultipartPost> post, HttpMultipartPostBlock block, HttpFinishBlock complete);
  ~HttpTask() override;
  std::string className() const override { return "HttpTask"; }

  // Runs the task on the calling (worker) thread: a cancelled task reports code -2; otherwise the request
  // block runs, and a block that reported nothing ends with code -1.
  void start();
  // Only marks the task: one not yet started ends at once; a running request is not interrupted.
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_.load(); }
  bool isDone() const { return done_.load(); }

  std::shared_ptr<HttpTaskDelegate> delegate() const;
  void setDelegate(std::weak_ptr<HttpTaskDelegate> delegate);

  const std::shared_ptr<HttpGet>& httpGet() const { return httpGet_; }
  const std::shared_ptr<HttpPost>& httpPost() const { return httpPost_; }
  const std::shared_ptr<HttpMultipartPost>& httpMultipartPost() const { return httpMultipartPost_; }

  void onHttpGetResponse(const HttpResponseOpt& response, const HttpDataOpt& data,
                         const HttpErrorOpt& error) override;
  void onHttpPostResponse(const HttpResponseOpt& response, const HttpDataOpt& data,
                          const HttpErrorOpt& error) override;
  void onHttpMultipartPostResponse(const HttpResponseOpt& response, const HttpDataOpt& data,
                                   const HttpErrorOpt& error) override;
  // Marks the task done, tells the queue, then hands the outcome to the finish block on the main queue.
  // Only the first outcome counts: a block that issues more than one request cannot finish a task twice.
  void notifyHttpQueueAndCaller(const HttpResponseOpt& response, const HttpDataOpt& data,
                                const HttpErrorOpt& error);

 private:
  std::shared_ptr<HttpGet> httpGet_;
  HttpGetBlock getBlock_;
  std::shared_ptr<HttpPost> httpPost_;
  HttpPostBlock postBlock_;
  std::shared_ptr<HttpMultipartPost> httpMultipartPost_;
  HttpMultipartPostBlock multipartPostBlock_;
  // Callers' finish blocks keep their models and screens: let go on the main thread, wherever the task ends.
  platform::MainReleased<HttpFinishBlock> finishBlock_;
  std::atomic<bool> done_{false};
  std::atomic<bool> cancelled_{false};
  mutable platform::Mutex delegateMutex_;
  std::weak_ptr<HttpTaskDelegate> delegate_ GUARDED_BY(delegateMutex_);
};
