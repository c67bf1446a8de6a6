/*
 * Limits how many fetches run at once per host and queues the rest in order of arrival. A fetcher
 * enters running_ or delayed_ through fetcherShouldBeginFetching and leaves through
 * fetcherDidStop, which hands a freed slot to the next one waiting. drain() delivers queued
 * callbacks and finished transfers outside the transport's own callbacks.
 */
#include "service/http/URLFetcherService.h"

#include <algorithm>

URLFetcherService::URLFetcherService()
    : transfers_(std::make_unique<platform::UrlTransferGroup>([this] { drain(); })) {}

// The order matters: shuttingDown_ keeps stops from starting delayed fetches, and the cleared flag
// ends a drain() still on the stack. Fetchers that outlive the service lose their pointer to it.
URLFetcherService::~URLFetcherService() {
  shuttingDown_ = true;
  *alive_ = false;
  stopAllFetchers();
  for (auto& weak : made_)
    if (auto f = weak.lock()) f->service_ = nullptr;
  transfers_.reset();
}

std::shared_ptr<URLFetcher> URLFetcherService::fetcherWithRequest(const URLRequest& request) {
  auto fetcher = std::make_shared<URLFetcher>(this, request);
  adopt(fetcher);
  return fetcher;
}

// Holds weak references, only so the destructor can reach surviving fetchers; dead entries are
// swept on each call.
void URLFetcherService::adopt(const std::shared_ptr<URLFetcher>& fetcher) {
  made_.erase(std::remove_if(made_.begin(), made_.end(), [](const auto& w) { return w.expired(); }),
              made_.end());
  made_.push_back(fetcher);
}

std::shared_ptr<URLFetcher> URLFetcherService::fetcherWithURLString(const std::string& url) {
  URLRequest request;
  request.url = url;
  return fetcherWithRequest(request);
}

std::string URLFetcherService::hostOfURL(const std::string& url) {
  return platform::UrlTransfer::hostOfUrl(url);
}

bool URLFetcherService::fetcherShouldBeginFetching(const std::shared_ptr<URLFetcher>& fetcher) {
  const std::string host = hostOfURL(fetcher->request().url);
  FetcherList& running = running_[host];
  if (running.size() < maxPerHost_) {
    running.push_back(fetcher);
    return true;
  }
  delayed_[host].push_back(fetcher);
  return false;
}

// Searches by identity and not by host, because the request's URL can change while the fetcher is
// listed.
void URLFetcherService::fetcherDidStop(URLFetcher& fetcher) {
  auto keep = fetcher.shared_from_this();
  auto removeFrom = [&](FetchersByHost& byHost) -> std::optional<std::string> {
    for (auto it = byHost.begin(); it != byHost.end(); ++it) {
      auto& list = it->second;
      auto found = std::find_if(list.begin(), list.end(), [&](const auto& f) { return f.get() == &fetcher; });
      if (found == list.end()) continue;
      list.erase(found);
      // Copied first, since erasing the entry destroys its key.
      std::string host = it->first;
      if (list.empty()) byHost.erase(it);
      return host;
    }
    return std::nullopt;
  };
  if (auto host = removeFrom(running_)) {
    // Only leaving running_ frees a slot; a fetch that was still waiting frees none.
    if (!shuttingDown_) startDelayedFetchers(*host);
  } else {
    removeFrom(delayed_);
  }
}

void URLFetcherService::startDelayedFetchers(const std::string& host) {
  while (true) {
    // Looked up anew each round, because a fetch that fails to start finishes at once and
    // re-enters this method, changing the maps.
    auto d = delayed_.find(host);
    if (d == delayed_.end() || d->second.empty()) return;
    if (running_[host].size() >= maxPerHost_) return;
    std::shared_ptr<URLFetcher> next = d->second.front();
    d->second.erase(d->second.begin());
    if (d->second.empty()) delayed_.erase(d);
    // Listed before it starts, so that a failed start finds and releases its slot through finish.
    running_[host].push_back(next);
    if (!next->startTransfer())
      next->finish(platform::Error(kURLErrorDomain, URLErrorUnknown, "the transfer could not be set up"));
  }
}

void URLFetcherService::stopAllFetchers() {
  // Works on a copy because each stop edits the lists; the copy also keeps the fetchers alive
  // meanwhile.
  std::vector<std::shared_ptr<URLFetcher>> all;
  for (auto* byHost : {&delayed_, &running_})
    for (auto& [host, list] : *byHost) all.insert(all.end(), list.begin(), list.end());
  const bool wasShuttingDown = shuttingDown_;
  shuttingDown_ = true;  // nothing delayed may begin while everything stops
  for (auto& f : all) f->stopFetching();
  shuttingDown_ = wasShuttingDown;
  running_.clear();
  delayed_.clear();
}

size_t URLFetcherService::numberOfFetchers() const {
  size_t n = 0;
  for (auto* byHost : {&delayed_, &running_})
    for (auto& [host, list] : *byHost) n += list.size();
  return n;
}

void URLFetcherService::drain() {
  // A callback may destroy the service, so the flag is held locally and tested before any member
  // is touched.
  std::shared_ptr<bool> alive = alive_;
  while (*alive && transfers_) {
    if (!callbacks_.empty()) {
      // Taken off the queue before it runs, so the block may queue more or re-enter drain().
      // Queued blocks go ahead of the next finished transfer.
      auto block = std::move(callbacks_.front());
      callbacks_.pop_front();
      block();
      continue;
    }
    if (!transfers_->finishNext()) break;
  }
}
