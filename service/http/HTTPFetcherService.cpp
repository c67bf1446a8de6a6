#include "service/http/HTTPFetcherService.h"

#include <algorithm>

HTTPFetcherService::~HTTPFetcherService() { stopAllFetchers(); }

std::shared_ptr<URLFetcher> HTTPFetcherService::fetcherWithRequest(const URLRequest& request) {
  return httpFetcherWithRequest(request);
}

std::shared_ptr<HTTPFetcher> HTTPFetcherService::httpFetcherWithRequest(const URLRequest& request) {
  auto fetcher = std::make_shared<HTTPFetcher>(this, request);
  adopt(fetcher);
  return fetcher;
}

void HTTPFetcherService::onBeganFetcher(const std::shared_ptr<HTTPFetcher>& fetcher) {
  if (!fetcher) return;
  platform::MutexLock lock(lock_);
  fetcherSet_.push_back(fetcher);
}

void HTTPFetcherService::fetcherDidStop(URLFetcher& fetcher) {
  {
    platform::MutexLock lock(lock_);
    auto it = std::find_if(fetcherSet_.begin(), fetcherSet_.end(),
                           [&](const auto& f) { return f.get() == &fetcher; });
    if (it != fetcherSet_.end()) fetcherSet_.erase(it);
  }
  URLFetcherService::fetcherDidStop(fetcher);
}

bool HTTPFetcherService::isFetcherDuplicated(const HTTPFetcher& fetcher) {
  platform::MutexLock lock(lock_);
  return std::any_of(fetcherSet_.begin(), fetcherSet_.end(),
                     [&](const auto& f) { return f->isEqual(fetcher); });
}

void HTTPFetcherService::enumerateFetchersUsingBlock(const FetcherBlock& block) {
  // A copy, so the block may stop fetchers while the visit goes on.
  std::vector<std::shared_ptr<URLFetcher>> all;
  for (auto* byHost : {&delayedFetchersByHost(), &runningFetchersByHost()})
    for (auto& [host, list] : *byHost) all.insert(all.end(), list.begin(), list.end());
  bool stop = false;
  for (auto& f : all) {
    auto* http = dynamic_cast<HTTPFetcher*>(f.get());
    if (!http) continue;
    block(*http, &stop);
    if (stop) break;
  }
}

std::vector<std::shared_ptr<HTTPFetcher>> HTTPFetcherService::fetcherSet() const {
  platform::MutexLock lock(lock_);
  return fetcherSet_;
}

void HTTPFetcherService::setFetcherSet(std::vector<std::shared_ptr<HTTPFetcher>> set) {
  // The fetchers let go are released after the lock.
  {
    platform::MutexLock lock(lock_);
    fetcherSet_.swap(set);
  }
}
