#pragma once
// One HTTP fetch on the main run loop (GET or POST; the body in memory, in a file or a file handle) with
// progress and retry callbacks, the layer the HTTP transfer service's fetchers build on.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/core/Types.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "service/http/MIMEDocument.h"
#include "service/http/URLRequest.h"

class URLFetcher;
class URLFetcherService;

namespace platform {
enum class UrlTransferFailure;
}

// A writable file handle a fetcher can write its body into instead of a file.
class URLFetcherFileHandle {
 public:
  virtual ~URLFetcherFileHandle() = default;
  virtual void writeData(const platform::Bytes& data) = 0;
  virtual uint64_t offsetInFile() const = 0;
  virtual uint64_t seekToEndOfFile() = 0;
  virtual void seekToFileOffset(uint64_t offset) = 0;
  virtual void truncateFileAtOffset(uint64_t offset) = 0;
};

// Told once when a fetch ends: with the body when it was kept in memory and no error, else with the error.
class URLFetcherDelegate {
 public:
  virtual ~URLFetcherDelegate() = default;
  virtual void fetcherFinished(URLFetcher& fetcher, const std::optional<platform::Bytes>& data,
                               const std::optional<platform::Error>& error) = 0;
};

// One HTTP fetch on the main run loop, made by a URLFetcherService: GET, POST of bytes or of a body stream,
// the body kept in memory, written to a file (through a temporary file renamed at success) or into a file
// handle; progress and retry callbacks. Every callback runs on the main thread, never inside the transfer
// library, so a callback may stop any fetch. A status of 300 or more ends the fetch with an error of
// kURLFetcherStatusDomain; transport failures end it with kURLErrorDomain codes.
class URLFetcher : public platform::Object {
 public:
  // Bytes that just arrived (the body is also written to its destination).
  using ReceivedDataBlock = std::function<void(URLFetcher& fetcher, const platform::Bytes& chunk)>;
  using SentDataBlock = std::function<void(URLFetcher& fetcher, int64_t bytesSent, int64_t totalBytesSent,
                                           int64_t totalBytesExpectedToSend)>;
  // After a failed attempt, with retries on: answers whether to send the request again (to whatever URL the
  // request holds then).
  using RetryBlock =
      std::function<bool(URLFetcher& fetcher, bool suggestedWillRetry, const platform::Error& error)>;
  // Makes the body stream from its start; called again for each repeated attempt.
  using StreamFactory = std::function<std::unique_ptr<InputStream>()>;

  URLFetcher(URLFetcherService* service, URLRequest request);
  ~URLFetcher() override;
  std::string className() const override { return "URLFetcher"; }

  URLRequest& mutableRequest() { return request_; }
  const URLRequest& request() const { return request_; }

  // Shared with the owner: both see every change.
  std::shared_ptr<platform::Value::Dictionary> userData() const { return userData_; }
  void setUserData(std::shared_ptr<platform::Value::Dictionary> userData) { userData_ = std::move(userData); }

  const std::string& downloadPath() const { return downloadPath_; }
  void setDownloadPath(const std::string& path) { downloadPath_ = path; }
  std::shared_ptr<URLFetcherFileHandle> downloadFileHandle() const { return fileHandle_; }
  void setDownloadFileHandle(std::shared_ptr<URLFetcherFileHandle> handle) {
    fileHandle_ = std::move(handle);
  }

  const std::optional<platform::Bytes>& postData() const { return postData_; }
  void setPostData(std::optional<platform::Bytes> data) { postData_ = std::move(data); }
  void setPostStream(StreamFactory factory, uint64_t length);
  bool hasPostStream() const { return static_cast<bool>(postStream_); }

  bool isRetryEnabled() const { return retryEnabled_; }
  void setRetryEnabled(bool enabled) { retryEnabled_ = enabled; }
  // Retries wait minRetryInterval, then twice as long each time; none is made once the wait would exceed
  // maxRetryInterval. Waits run on the platform clock.
  double maxRetryInterval() const { return maxRetryInterval_; }
  void setMaxRetryInterval(double seconds) { maxRetryInterval_ = seconds; }
  double minRetryInterval() const { return minRetryInterval_; }
  void setMinRetryInterval(double seconds) { minRetryInterval_ = seconds; }
  unsigned retryCount() const { return retryCount_; }

  void setReceivedDataBlock(ReceivedDataBlock block) { receivedDataBlock_ = std::move(block); }
  void setSentDataBlock(SentDataBlock block) { sentDataBlock_ = std::move(block); }
  void setRetryBlock(RetryBlock block) { retryBlock_ = std::move(block); }
  bool hasRetryBlock() const { return static_cast<bool>(retryBlock_); }

  // Begins the fetch; the service may hold it back while its host has too many running fetches. False when
  // it cannot begin (failToBeginFetchWithError was called then).
  virtual bool beginFetchWithDelegate(URLFetcherDelegate* delegate);
  // Ends the fetch without calling the delegate.
  void stopFetching();
  bool isFetching() const { return fetching_; }

  const URLResponse& response() const { return response_; }
  uint64_t downloadedLength() const { return downloadedLength_; }
  URLFetcherService* service() const { return service_; }

  // Whether a failure is worth another attempt: time-outs, lost or refused connections, 408 and 5xx
  // gateway answers.
  static bool isRetryError(const platform::Error& error);
  // Applies one received header line (a status line or a "Name: value" field) to a response.
  static void applyHeaderLine(URLResponse& response, const char* data, size_t length);

 protected:
  // The fetch could not begin: stops it and reports the error to the delegate.
  virtual void failToBeginFetchWithError(const platform::Error& error);
  // Runs `block` on the main thread after the current transfer step, unless this fetch ends first.
  void queueCallback(std::function<void()> block);
  URLFetcherDelegate* delegate() const { return delegate_; }

 private:
  friend class URLFetcherService;
  struct Transfer;

  bool startTransfer();
  void completeTransfer(platform::UrlTransferFailure failure, std::string text);
  void cleanupTransfer(bool keepTemporaryFile);
  bool considerRetry(const platform::Error& error);
  void retryFetch();
  void finish(const std::optional<platform::Error>& error);
  void touchIdleTimer();

  size_t onBody(const char* data, size_t length);
  void onHeaderLine(const char* data, size_t length);
  int64_t onReadBody(char* buffer, size_t length);
  bool onRewindBody();
  void onProgress(int64_t uploadedNow);

  URLFetcherService* service_;
  URLRequest request_;
  std::shared_ptr<platform::Value::Dictionary> userData_;
  std::string downloadPath_;
  std::shared_ptr<URLFetcherFileHandle> fileHandle_;
  std::optional<platform::Bytes> postData_;
  StreamFactory postStream_;
  uint64_t postStreamLength_ = 0;
  bool retryEnabled_ = false;
  double maxRetryInterval_ = 600;
  double minRetryInterval_ = 1;
  ReceivedDataBlock receivedDataBlock_;
  SentDataBlock sentDataBlock_;
  RetryBlock retryBlock_;

  URLFetcherDelegate* delegate_ = nullptr;
  bool fetching_ = false;
  uint64_t attempt_ = 0;  // bumped when a fetch ends, so callbacks queued for it are dropped
  unsigned retryCount_ = 0;
  double lastRetryInterval_ = 0;
  platform::RunLoop::Id retryTimer_ = 0;
  URLResponse response_;
  platform::Bytes memory_;
  uint64_t downloadedLength_ = 0;
  int64_t sentSoFar_ = 0;
  std::unique_ptr<Transfer> transfer_;
};
