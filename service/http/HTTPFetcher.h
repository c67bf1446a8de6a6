#pragma once
// The HTTP transfer service's fetcher: refuses a file download its service already runs and, in stream
// mode, hands the body to its delegate chunk by chunk.
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "service/http/HTTPFetcherStreamFileHandle.h"
#include "service/http/URLFetcher.h"

class HTTPFetcher;

// Optional part of a fetcher delegate: the body of a stream-mode fetch, chunk by chunk.
class HTTPFetcherStreamProtocol {
 public:
  virtual ~HTTPFetcherStreamProtocol() = default;
  virtual void onPerReceivedData(const platform::Bytes& /*data*/, HTTPFetcher& /*fetcher*/) {}
};

// The fetcher of the HTTP transfer service. It refuses to begin a file download identical (same path and
// URL) to one its service runs, and in stream mode hands the body to its delegate as chunks instead of
// storing it.
class HTTPFetcher : public URLFetcher, public HTTPFetcherStreamFileHandleProtocol {
 public:
  using URLFetcher::URLFetcher;
  std::string className() const override { return "HTTPFetcher"; }

  bool streamModeEnabled() const { return streamModeEnabled_; }
  void setStreamModeEnabled(bool enabled) { streamModeEnabled_ = enabled; }

  bool beginFetchWithDelegate(URLFetcherDelegate* delegate) override;
  void onPerReceivedData(const platform::Bytes& data, HTTPFetcherStreamFileHandle& handle) override;

  // "[HTTPFetcher]path:<path> url:<url>" for a file download, else "[HTTPFetcher]self:<address>".
  std::string identity() const;
  bool isEqual(const HTTPFetcher& other) const { return identity() == other.identity(); }
  size_t hash() const { return std::hash<std::string>()(identity()); }

 protected:
  // Stops the fetcher and reports nothing: no finish call follows a fetch that could not begin.
  void failToBeginFetchWithError(const platform::Error& error) override;

 private:
  bool streamModeEnabled_ = false;
  // Recursive: a begin that fails stops the fetcher under it, the stop starts the host's next delayed
  // fetcher, and that fetcher's delegate, told of its end on this thread, may begin this fetcher again.
  platform::RecursiveMutex lock_;
};
