#include "service/http/URLFetcherService.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

URLFetcherService::URLFetcherService() {
  initCurlOnce();
  CURLM* multi = curl_multi_init();
  multi_ = multi;
  if (!multi) return;
  curl_multi_setopt(
      multi, CURLMOPT_SOCKETFUNCTION, +[](CURL* easy, curl_socket_t s, int what, void* userp, void* socketp) {
        return URLFetcherService::socketCallback(easy, s, what, userp, socketp);
      });
  curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(
      multi, CURLMOPT_TIMERFUNCTION, +[](CURLM* m, long timeoutMs, void* userp) {
        return URLFetcherService::timerCallback(m, timeoutMs, userp);
      });
  curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
  timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timerFd_ >= 0) {
    timerWatch_ = platform::RunLoop::main().watchFd(timerFd_, POLLIN, [this](int fd, short) {
      uint64_t expirations;
      while (read(fd, &expirations, sizeof expirations) > 0) {
      }
      onTimeout();
    });
  }
}

URLFetcherService::~URLFetcherService() {
  shuttingDown_ = true;
  *alive_ = false;
  stopAllFetchers();
  for (auto& weak : made_)
    if (auto f = weak.lock()) f->service_ = nullptr;
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  multi_ = nullptr;
  for (auto& [fd, id] : sockets_) platform::RunLoop::main().unwatchFd(id);
  sockets_.clear();
  if (timerWatch_) platform::RunLoop::main().unwatchFd(timerWatch_);
  if (timerFd_ >= 0) ::close(timerFd_);
}

std::shared_ptr<URLFetcher> URLFetcherService::fetcherWithRequest(const URLRequest& request) {
  auto fetcher = std::make_shared<URLFetcher>(this, request);
  adopt(fetcher);
  return fetcher;
}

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
  std::string host;
  CURLU* u = curl_url();
  char* part = nullptr;
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
    host = part;
  }
  curl_free(part);
  curl_url_cleanup(u);
  return host;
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

void URLFetcherService::fetcherDidStop(URLFetcher& fetcher) {
  auto keep = fetcher.shared_from_this();
  auto removeFrom = [&](FetchersByHost& byHost) -> std::optional<std::string> {
    for (auto it = byHost.begin(); it != byHost.end(); ++it) {
      auto& list = it->second;
      auto found = std::find_if(list.begin(), list.end(), [&](const auto& f) { return f.get() == &fetcher; });
      if (found == list.end()) continue;
      list.erase(found);
      std::string host = it->first;
      if (list.empty()) byHost.erase(it);
      return host;
    }
    return std::nullopt;
  };
  if (auto host = removeFrom(running_)) {
    if (!shuttingDown_) startDelayedFetchers(*host);
  } else {
    removeFrom(delayed_);
  }
}

void URLFetcherService::startDelayedFetchers(const std::string& host) {
  while (true) {
    auto d = delayed_.find(host);
    if (d == delayed_.end() || d->second.empty()) return;
    if (running_[host].size() >= maxPerHost_) return;
    std::shared_ptr<URLFetcher> next = d->second.front();
    d->second.erase(d->second.begin());
    if (d->second.empty()) delayed_.erase(d);
    running_[host].push_back(next);
    if (!next->startTransfer())
      next->finish(platform::Error(kURLErrorDomain, URLErrorUnknown, "the transfer could not be set up"));
  }
}

void URLFetcherService::stopAllFetchers() {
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

int URLFetcherService::socketCallback(void*, int socket, int what, void* userp, void*) {
  auto* self = static_cast<URLFetcherService*>(userp);
  auto& loop = platform::RunLoop::main();
  auto it = self->sockets_.find(socket);
  if (what == CURL_POLL_REMOVE) {
    if (it != self->sockets_.end()) {
      loop.unwatchFd(it->second);
      self->sockets_.erase(it);
    }
    return 0;
  }
  const short events =
      static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
  if (it != self->sockets_.end()) {
    loop.setFdEvents(it->second, events);
  } else {
    self->sockets_[socket] =
        loop.watchFd(socket, events, [self](int fd, short revents) { self->onSocket(fd, revents); });
  }
  return 0;
}

int URLFetcherService::timerCallback(void*, long timeoutMs, void* userp) {
  static_cast<URLFetcherService*>(userp)->armTimer(timeoutMs);
  return 0;
}

void URLFetcherService::armTimer(long timeoutMs) {
  if (timerFd_ < 0) return;
  itimerspec when{};
  if (timeoutMs == 0) {
    // Due now: run it on the next turn of the loop, never from inside libcurl.
    timerfd_settime(timerFd_, 0, &when, nullptr);
    std::weak_ptr<bool> alive = alive_;
    platform::RunLoop::main().post([this, alive] {
      auto a = alive.lock();
      if (a && *a) onTimeout();
    });
    return;
  }
  if (timeoutMs > 0) {
    when.it_value.tv_sec = timeoutMs / 1000;
    when.it_value.tv_nsec = (timeoutMs % 1000) * 1000000L;
  }
  timerfd_settime(timerFd_, 0, &when, nullptr);  // a negative time-out disarms
}

void URLFetcherService::onSocket(int fd, short revents) {
  if (!multi_) return;
  int flags = 0;
  if (revents & (POLLIN | POLLHUP)) flags |= CURL_CSELECT_IN;
  if (revents & POLLOUT) flags |= CURL_CSELECT_OUT;
  if (revents & (POLLERR | POLLNVAL)) flags |= CURL_CSELECT_ERR;
  int running = 0;
  curl_multi_socket_action(static_cast<CURLM*>(multi_), fd, flags, &running);
  drain();
}

void URLFetcherService::onTimeout() {
  if (!multi_) return;
  int running = 0;
  curl_multi_socket_action(static_cast<CURLM*>(multi_), CURL_SOCKET_TIMEOUT, 0, &running);
  drain();
}

void URLFetcherService::drain() {
  std::shared_ptr<bool> alive = alive_;
  while (*alive && multi_) {
    if (!callbacks_.empty()) {
      auto block = std::move(callbacks_.front());
      callbacks_.pop_front();
      block();
      continue;
    }
    int left = 0;
    CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(multi_), &left);
    if (!msg) break;
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    const CURLcode result = msg->data.result;
    URLFetcher* fetcher = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &fetcher);
    if (fetcher) fetcher->completeTransfer(result);
  }
}
