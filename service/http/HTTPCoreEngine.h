#pragma once
// The engine under the HTTP transfer service: begins the fetchers of its tasks and passes each fetcher's
// finish, progress, chunk and retry events on to the service.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "service/http/HTTPFetcher.h"
#include "service/http/HTTPFetcherService.h"

// What the engine passes on of its fetchers' events; every operation is optional.
class HTTPCoreEngineDelegateProtocol {
 public:
  virtual ~HTTPCoreEngineDelegateProtocol() = default;
  // onFetcher:finishedWithData:error:
  virtual void onFetcherFinishedWithDataError(HTTPFetcher& /*fetcher*/,
                                              const std::optional<platform::Bytes>& /*data*/,
                                              const std::optional<platform::Error>& /*error*/) {}
  // onFetcher:receivedDataLength:expectedDataLength: (expected is -1 when the response announced none)
  virtual void onFetcherReceivedDataLengthExpectedDataLength(HTTPFetcher& /*fetcher*/, uint64_t /*received*/,
                                                             int64_t /*expected*/) {}
  // onFetcher:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:
  virtual void onFetcher(HTTPFetcher& /*fetcher*/, int32_t /*bytesSent*/, int32_t /*totalBytesWritten*/,
                         int32_t /*totalBytesExpectedToWrite*/) {}
  // onFetcher:receivedDataChunk:
  virtual void onFetcher(HTTPFetcher& /*fetcher*/, const platform::Bytes& /*chunk*/) {}
  // fetcher:willRetry:forError: answers whether the fetch is sent again.
  virtual bool fetcher(HTTPFetcher& /*fetcher*/, bool willRetry, const platform::Error& /*error*/) {
    return willRetry;
  }
};

// Holds the delegate inside a task's user data without owning it (the delegate owns the engine).
class HTTPCoreEngineDelegateReference : public platform::Object {
 public:
  explicit HTTPCoreEngineDelegateReference(HTTPCoreEngineDelegateProtocol* delegate) : delegate_(delegate) {}
  std::string className() const override { return "HTTPCoreEngineDelegateReference"; }
  HTTPCoreEngineDelegateProtocol* delegate() const { return delegate_; }

 private:
  HTTPCoreEngineDelegateProtocol* delegate_;
};

// Begins the fetchers of the HTTP tasks and passes each fetcher event on to the delegate named in the
// fetcher's user data (kHTTPCoreEngineKeyDelegate).
class HTTPCoreEngine : public URLFetcherDelegate, public HTTPFetcherStreamProtocol {
 public:
  HTTPCoreEngine();
  ~HTTPCoreEngine() override;
  HTTPCoreEngine(const HTTPCoreEngine&) = delete;
  HTTPCoreEngine& operator=(const HTTPCoreEngine&) = delete;

  bool startFetcher(const std::shared_ptr<HTTPFetcher>& fetcher);
  // Stops without any finish call.
  void stopFetcher(URLFetcher& fetcher);
  void stopAllFetchers();
  // Delayed plus running fetchers.
  uint32_t taskCount() const;
  HTTPFetcherService& httpFetcherService() { return *service_; }

  void fetcherFinished(URLFetcher& fetcher, const std::optional<platform::Bytes>& data,
                       const std::optional<platform::Error>& error) override;
  void onPerReceivedData(const platform::Bytes& data, HTTPFetcher& fetcher) override;

 private:
  static HTTPFetcher* httpFetcher(URLFetcher& fetcher);
  static HTTPCoreEngineDelegateProtocol* delegateOf(URLFetcher& fetcher);

  std::unique_ptr<HTTPFetcherService> service_;
};
