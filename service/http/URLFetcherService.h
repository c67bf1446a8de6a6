#pragma once
// The maker and runner of URL fetchers on the main run loop in one transfer group, limiting the running
// fetches per host.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/net/UrlTransfer.h"
#include "service/http/URLFetcher.h"

// Makes fetchers and runs their transfers together on the main run loop (a platform::UrlTransferGroup);
// there is no thread of its own.
// At most maxRunningFetchersPerHost fetches of one host run; later ones wait (delayed) and begin as running
// ones stop.
class URLFetcherService {
 public:
  using FetcherList = std::vector<std::shared_ptr<URLFetcher>>;
  using FetchersByHost = std::map<std::string, FetcherList>;

  URLFetcherService();
  virtual ~URLFetcherService();
  URLFetcherService(const URLFetcherService&) = delete;
  URLFetcherService& operator=(const URLFetcherService&) = delete;

  virtual std::shared_ptr<URLFetcher> fetcherWithRequest(const URLRequest& request);
  std::shared_ptr<URLFetcher> fetcherWithURLString(const std::string& url);

  // Called whenever one of its fetchers stops: at stopFetching, and right after the delegate heard of a
  // fetch that ended.
  virtual void fetcherDidStop(URLFetcher& fetcher);

  void stopAllFetchers();
  // Running plus delayed fetchers.
  size_t numberOfFetchers() const;
  const FetchersByHost& runningFetchersByHost() const { return running_; }
  const FetchersByHost& delayedFetchersByHost() const { return delayed_; }

  unsigned maxRunningFetchersPerHost() const { return maxPerHost_; }
  void setMaxRunningFetchersPerHost(unsigned count) { maxPerHost_ = count ? count : 1; }
  // Idle time-out of requests that set none, in seconds.
  double defaultTimeoutInterval() const { return defaultTimeout_; }
  void setDefaultTimeoutInterval(double seconds) { defaultTimeout_ = seconds > 0 ? seconds : 60; }

  // The host part of a URL ("" when it does not parse).
  static std::string hostOfURL(const std::string& url);

 protected:
  // Keeps track of a fetcher it made, so the fetcher learns when the service goes away.
  void adopt(const std::shared_ptr<URLFetcher>& fetcher);

 private:
  friend class URLFetcher;

  // Registers a fetcher that begins: true when it may run now, false when it waits.
  bool fetcherShouldBeginFetching(const std::shared_ptr<URLFetcher>& fetcher);
  void startDelayedFetchers(const std::string& host);
  void queueCallback(std::function<void()> block) { callbacks_.push_back(std::move(block)); }
  // Delivers queued callbacks and ended transfers.
  void drain();

  std::unique_ptr<platform::UrlTransferGroup> transfers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::deque<std::function<void()>> callbacks_;
  FetchersByHost running_;
  FetchersByHost delayed_;
  std::vector<std::weak_ptr<URLFetcher>> made_;
  unsigned maxPerHost_ = 10;
  double defaultTimeout_ = 60;
  bool shuttingDown_ = false;
};
