#pragma once
// The HTTP transfer service's fetcher service: makes HTTPFetchers and keeps those that have begun, so a
// duplicate file download can be refused.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "service/http/HTTPFetcher.h"
#include "service/http/URLFetcherService.h"

class HTTPFetcherServiceProtocol {
 public:
  virtual ~HTTPFetcherServiceProtocol() = default;
  virtual void onBeganFetcher(const std::shared_ptr<HTTPFetcher>& fetcher) = 0;
};

// The fetcher service of the HTTP transfer service: every fetcher it makes is an HTTPFetcher, and it keeps
// the set of its fetchers that have begun and not yet stopped, so a duplicate file download can be refused.
class HTTPFetcherService : public URLFetcherService, public HTTPFetcherServiceProtocol {
 public:
  using FetcherBlock = std::function<void(HTTPFetcher& fetcher, bool* stop)>;

  HTTPFetcherService() = default;
  ~HTTPFetcherService() override;

  std::shared_ptr<URLFetcher> fetcherWithRequest(const URLRequest& request) override;
  std::shared_ptr<HTTPFetcher> httpFetcherWithRequest(const URLRequest& request);

  void onBeganFetcher(const std::shared_ptr<HTTPFetcher>& fetcher) override;
  // Forgets the fetcher only when the set holds that very object, not merely an equal one.
  void fetcherDidStop(URLFetcher& fetcher) override;
  bool isFetcherDuplicated(const HTTPFetcher& fetcher);
  // Visits the delayed fetchers, host by host, then the running ones; setting *stop ends the visit.
  void enumerateFetchersUsingBlock(const FetcherBlock& block);
  // Delayed plus running fetchers.
  size_t taskCount() const { return numberOfFetchers(); }

  std::vector<std::shared_ptr<HTTPFetcher>> fetcherSet() const EXCLUDES(lock_);
  void setFetcherSet(std::vector<std::shared_ptr<HTTPFetcher>> set) EXCLUDES(lock_);

 private:
  // Held only over the set itself: nothing is called under it that reaches the service again.
  mutable platform::Mutex lock_;
  std::vector<std::shared_ptr<HTTPFetcher>> fetcherSet_ GUARDED_BY(lock_);
};
