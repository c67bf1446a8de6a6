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
  std::lock_guard<std::recursive_mutex> lock(lock_);
  fetcherSet_.push_back(fetcher);
}

void HTTPFetcherService::fetcherDidStop(URLFetcher& fetcher) {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    auto it = std::find_if(fetcherSet_.begin(), fetcherSet_.end(),
                           [&](const auto& f) { return f.get() == &fetcher; });
    if (it != fetcherSet_.end()) fetcherSet_.erase(it);
  }
  URLFetcherService::fetcherDidStop(fetcher);
}

bool HTTPFetcherService::isFetcherDuplicated(const HTTPFetcher& fetcher) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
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

void HTTPFetcherService::setFetcherSet(std::vector<std::shared_ptr<HTTPFetcher>> set) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  fetcherSet_ = std::move(set);
}
