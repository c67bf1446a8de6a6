#pragma once
// The loopback live-show web service of the live screens: its four host roles (live, programme, category,
// live world) answered from a data set, follows and subscriptions, with its pictures and recorded-live pages.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// One request as the live-show service saw it: its path (with the host role's prefix) and its query
// parameters, decoded, in the order they came.
struct LivePeerRequest {
  std::string path;
  std::vector<std::pair<std::string, std::string>> params;

  bool has(const std::string& key) const;
  // The first value of the key ("" when absent).
  std::string param(const std::string& key) const;
  std::vector<std::string> keys() const;
};

// The live-show web service on 127.0.0.1, written from the server's side. One HTTP server answers the four
// host roles under four path prefixes (live "/lv", programme "/pg", category "/ct", live-world "/lw"). It
// checks the common and paging parameters each path needs, checks tickets against the account's web token
// through a checker the owner sets, answers from a data set (a data file or a test's own JSON) and changes
// it on follows, subscriptions and deletions. It also serves the pictures the data set names ("/thumbs/",
// "/icons/", "/heads/", from its pictures directory, where a folder's "default" drawing stands for a name
// it has no file for; a small plain PNG when there is no drawing at all) and
// recorded-live pages ("/records/"). Texts of the data set may hold "{base}", replaced by the server's base
// address in every answer.
class LivePeer {
 public:
  // Whether `ticket` is the web token of the account `uid`.
  using TicketChecker = std::function<bool(int64_t uid, const std::string& ticket)>;

  static constexpr const char* kLivePrefix = "/lv";
  static constexpr const char* kProgramPrefix = "/pg";
  static constexpr const char* kCategoryPrefix = "/ct";
  static constexpr const char* kLiveWorldPrefix = "/lw";

  LivePeer();
  ~LivePeer();
  LivePeer(const LivePeer&) = delete;
  LivePeer& operator=(const LivePeer&) = delete;

  bool start(uint16_t port = 0);
  void stop();
  std::string baseUrl() const { return http_.baseUrl(); }
  std::string liveHost() const { return baseUrl() + kLivePrefix; }
  std::string programHost() const { return baseUrl() + kProgramPrefix; }
  std::string categoryHost() const { return baseUrl() + kCategoryPrefix; }
  std::string liveWorldHost() const { return baseUrl() + kLiveWorldPrefix; }

  // The data set kivo-peers serves.
  static std::string defaultDataFile();
  bool loadDataFile(const std::string& path) EXCLUDES(mutex_);
  void setData(nlohmann::json data) EXCLUDES(mutex_);
  nlohmann::json data() const EXCLUDES(mutex_);
  void setTicketChecker(TicketChecker checker) EXCLUDES(mutex_);
  // Where the drawn pictures are: "/thumbs/<name>.png" is read from <directory>/thumbs/<name>.png, and the
  // same with "?size=N" from <name>-N.png when that size is drawn (else from <name>.png); a name without a
  // file gets the folder's default.png the same way. Names are letters, digits, '-' and '_' only.
  void setPicturesDirectory(std::string directory) EXCLUDES(mutex_);

  // Scripts. A path is the full peer path, e.g. "/lv/live/liveList". The next request of the path gets
  // `response` instead of its answer (the data set is left unchanged); scripts of a path are used in turn.
  void scriptNext(const std::string& path, HttpResponse response) EXCLUDES(mutex_);
  // The next answer of the path is held until release(gate).
  void holdNext(const std::string& path, const std::string& gate) EXCLUDES(mutex_);
  void release(const std::string& gate) { http_.openGate(gate); }

  std::vector<LivePeerRequest> requests() const EXCLUDES(mutex_);
  std::vector<LivePeerRequest> requestsTo(const std::string& path) const EXCLUDES(mutex_);
  size_t requestCount() const EXCLUDES(mutex_);
  void clearRequests() EXCLUDES(mutex_);
  HttpPeer& http() { return http_; }

  // A small PNG of one colour (exposed for tests).
  static std::string png(uint8_t r, uint8_t g, uint8_t b);

 private:
  HttpResponse answer(const HttpRequest& request) EXCLUDES(mutex_);
  HttpResponse picture(const std::string& path, const std::string& size) const EXCLUDES(mutex_);

  HttpPeer http_;
  mutable platform::Mutex mutex_;
  nlohmann::json data_ GUARDED_BY(mutex_);
  TicketChecker checker_ GUARDED_BY(mutex_);
  std::string pictures_ GUARDED_BY(mutex_);
  std::map<std::string, std::deque<HttpResponse>> scripts_ GUARDED_BY(mutex_);
  std::map<std::string, std::deque<std::string>> holds_ GUARDED_BY(mutex_);
  std::vector<LivePeerRequest> requests_ GUARDED_BY(mutex_);
};

}  // namespace kivotest
