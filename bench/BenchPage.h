// The display's page as a person's browser runs it, for the benchmarks that measure what the page gets: it
// follows the event stream and fetches each ready frame as it is told, counting what it gets.
#pragma once
#include <httplib.h>
#include <openssl/evp.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kivobench {

inline double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A page: follows the event stream and fetches every frame it is told is ready, as the display's page does
// (the generation it shows named, so that it gets what changed, and the one it was told is ready), one at a
// time, the newest first; an update the stream carries over the generation shown is taken as it comes.
class Page {
  using Clock = std::chrono::steady_clock;

 public:
  // `watch`, when given, is shown every frame's body (on the fetching thread); watchedAt() is when it first
  // said yes.
  using Watch = std::function<bool(const std::string& body)>;
  Page(int port, std::string token, bool updates, Watch watch = nullptr)
      : port_(port), token_(std::move(token)), updates_(updates), watch_(std::move(watch)) {
    events_ = std::thread([this] { follow(); });
    fetcher_ = std::thread([this] { fetch(); });
  }
  ~Page() {
    stop_ = true;
    ready_.notify_all();
    if (events_.joinable()) events_.join();
    if (fetcher_.joinable()) fetcher_.join();
  }
  uint64_t shown() const { return shown_.load(); }
  uint64_t fetched() const { return fetched_.load(); }
  // The bytes the page got: the event stream's and the frames' bodies.
  uint64_t bytes() const { return bytes_.load(); }
  double fetcherCpuSeconds() const { return fetcherCpu_.load(); }
  double eventsCpuSeconds() const { return eventsCpu_.load(); }
  // Steady-clock nanoseconds when the page had each generation it shows.
  int64_t shownAt() const { return shownAt_.load(); }
  // When the page first had a generation at least `generation` (0: not yet, or too long ago).
  int64_t shownAt(uint64_t generation) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [g, at] : history_)
      if (g >= generation) return at;
    return 0;
  }
  int64_t watchedAt() const { return watchedAt_.load(); }
  // The body of the newest frame fetched.
  std::string lastBody() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastBody_;
  }

 private:
  void follow() {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(2);
    std::string buffer;
    while (!stop_) {
      client.Get("/events?token=" + token_, [&](const char* data, size_t n) {
        bytes_ += n;
        buffer.append(data, n);
        for (size_t end; (end = buffer.find("\n\n")) != std::string::npos; buffer.erase(0, end + 2)) {
          const std::string message = buffer.substr(0, end);
          const std::string tag = "event: frame\ndata: ";
          if (message.rfind(tag, 0) == 0) {
            const uint64_t generation = std::stoull(message.substr(tag.size()));
            std::string body;
            const uint64_t base = updates_ ? carried(message, body) : 0;
            std::lock_guard<std::mutex> lock(mutex_);
            if (base != 0 && base == shown_ && !fetching_ && generation > shown_) {
              show(generation, std::move(body));
            } else {
              wanted_ = std::max<uint64_t>(wanted_, generation);
              ready_.notify_all();
            }
          }
        }
        eventsCpu_ = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        return !stop_.load();
      });
    }
  }
  // The base of the update a frame event carries, its bytes in `body`; 0 when it carries none.
  static uint64_t carried(const std::string& message, std::string& body) {
    const size_t generation = message.find("\ndata: ");
    const size_t head = generation == std::string::npos ? generation : message.find("\ndata: ", generation + 1);
    const size_t data = head == std::string::npos ? head : message.find("\ndata: ", head + 1);
    if (data == std::string::npos) return 0;
    const std::string text = message.substr(data + 7);
    body.resize(text.size() / 4 * 3 + 3);
    const int n = text.empty() ? 0
                               : EVP_DecodeBlock(reinterpret_cast<unsigned char*>(body.data()),
                                                 reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return 0;
    const size_t padding = text.size() >= 2 ? size_t(text[text.size() - 1] == '=') + size_t(text[text.size() - 2] == '=') : 0;
    body.resize(size_t(n) - (n > 0 ? padding : 0));
    return std::stoull(message.substr(head + 7));
  }
  // Takes a generation as shown now (the mutex held).
  void show(uint64_t generation, std::string body) {
    const int64_t now = Clock::now().time_since_epoch().count();
    if (watch_ && !watchedAt_ && watch_(body)) watchedAt_ = now;
    lastBody_ = std::move(body);
    history_.emplace_back(generation, now);
    if (history_.size() > 64) history_.erase(history_.begin());
    shown_ = generation;
    shownAt_ = now;
    ++fetched_;
  }
  void fetch() {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(5);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    while (!stop_) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait_for(lock, std::chrono::milliseconds(50), [&] { return stop_ || wanted_ > shown_; });
        if (stop_ || wanted_ <= shown_) continue;
        fetching_ = true;
      }
      uint64_t told = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        told = wanted_;
      }
      const std::string since = (updates_ ? "&since=" + std::to_string(shown_.load()) : "") +
                                "&ready=" + std::to_string(told);
      auto r = client.Get("/frame.png?token=" + token_ + since);
      std::lock_guard<std::mutex> lock(mutex_);
      fetching_ = false;
      if (r) bytes_ += r->body.size();
      if (r && r->status == 200) {
        const std::string etag = r->get_header_value("ETag");
        const uint64_t generation = etag.size() > 2 ? std::stoull(etag.substr(1, etag.size() - 2)) : 0;
        if (generation > shown_) show(generation, r->body);
      }
      fetcherCpu_ = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    }
  }

  int port_;
  std::string token_;
  bool updates_;
  Watch watch_;
  std::thread events_, fetcher_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string lastBody_;
  std::vector<std::pair<uint64_t, int64_t>> history_;  // generations fetched and when, the oldest first
  std::atomic<int64_t> watchedAt_{0};
  std::condition_variable ready_;
  uint64_t wanted_ = 0;
  bool fetching_ = false;
  std::atomic<uint64_t> shown_{0}, fetched_{0}, bytes_{0};
  std::atomic<int64_t> shownAt_{0};
  std::atomic<double> fetcherCpu_{0}, eventsCpu_{0};
};

}  // namespace kivobench
