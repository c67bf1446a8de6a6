/*
 * Serves a live-streaming service over HTTP from one JSON data set, so that a client can be run
 * against known contents. Requests reach answer(), which turns off picture and recorded-page
 * addresses first, then checks the ticket, logs the request and takes its reply from a scripted
 * queue or from answerFrom(). That function reads the data set and edits it in place, so a follow
 * or reservation made by one request shows in the replies to later ones. The data set, the request
 * log, the scripts and the holds share mutex_, which answer() takes only after the ticket checker
 * has returned.
 */
#include "testing/peers/live/LivePeer.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace kivotest {
namespace {

using json = nlohmann::json;

constexpr int kCodeOk = 1;
constexpr int kCodeBadParameters = 2;
constexpr int kCodeBadTicket = 3;
constexpr int kCodeNoSuchPath = 4;
constexpr int64_t kMaxPageCount = 200;

// The whole text must be a number: "-5" gives -5, while "", "-", "+5" and "12a" give nothing. The
// limit of 18 characters, sign included, keeps the value inside int64_t, so stoll cannot throw for
// a long run of digits.
std::optional<int64_t> toInt(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  }
  return std::stoll(text);
}

// Keeps order and repeated keys, which a map would lose. Pairs are split before decoding, so an
// encoded '&' or '=' stays part of its value. "a=1&&b=x=y&c" gives a="1", b="x=y" and c="": empty
// pairs are dropped and only the first '=' divides.
std::vector<std::pair<std::string, std::string>> orderedParams(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start < query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      if (eq == std::string::npos)
        out.emplace_back(HttpPeer::urlDecode(pair), "");
      else
        out.emplace_back(HttpPeer::urlDecode(pair.substr(0, eq)), HttpPeer::urlDecode(pair.substr(eq + 1)));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

// Payload entries land at the top level beside code and message, not under a key of their own; a
// payload entry named "code" would replace the success code.
json reply(json payload = json::object()) {
  json out = {{"code", kCodeOk}, {"message", "success"}};
  for (auto& [k, v] : payload.items()) out[k] = v;
  return out;
}

json failure(int code, const std::string& message) { return {{"code", code}, {"message", message}}; }

// The uids of a map of uid lists, kept as {"<uid>": [...]}.
json& listOf(json& map, int64_t uid) {
  // Looking up a uid that has no list adds an empty one, so even a request that only reads may
  // grow the data set. The returned reference is to the stored list, and changes through it
  // persist.
  json& list = map[std::to_string(uid)];
  if (!list.is_array()) list = json::array();
  return list;
}

// A missing list (null) holds nothing. Values are compared as numbers, so the string "5" does not
// match 5.
bool contains(const json& list, int64_t value) {
  if (!list.is_array()) return false;
  return std::any_of(list.begin(), list.end(),
                     [&](const json& v) { return v.is_number() && v.get<int64_t>() == value; });
}

// Drops every occurrence, not just the first, and leaves a value that is not an array as it was.
void removeValue(json& list, int64_t value) {
  if (!list.is_array()) return;
  json kept = json::array();
  for (const auto& v : list)
    if (!(v.is_number() && v.get<int64_t>() == value)) kept.push_back(v);
  list = kept;
}

// A missing key, a string or a null all give the default, so callers can compare fields without
// checking the entry first.
int64_t intField(const json& o, const char* key, int64_t def = 0) {
  auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<int64_t>() : def;
}

// Clips to the list's end: with 5 entries, start 3 and count 10 give entries 3 and 4. A start past
// the end or a count of zero or less gives an empty array.
json page(const json& list, int64_t startIndex, int64_t count) {
  json out = json::array();
  for (int64_t i = startIndex; i < static_cast<int64_t>(list.size()) && i < startIndex + count; ++i)
    out.push_back(list[static_cast<size_t>(i)]);
  return out;
}

// Highest byte first, the order PNG requires whatever the host's own: 8 becomes 00 00 00 08.
void put32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xff);
}

// In a PNG chunk the length counts the body alone, while the checksum covers type and body
// together; hence the joined string. `type` must point to at least four characters.
void chunk(std::string& out, const char* type, const std::string& body) {
  put32(out, static_cast<uint32_t>(body.size()));
  std::string typed = std::string(type, 4) + body;
  out += typed;
  put32(out, static_cast<uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// Declared ahead because answer() calls it before its definition further down. The caller must
// hold the lock on `data` for the whole call.
HttpResponse answerFrom(json& data, const LivePeerRequest& r, bool ticketValid);

// A picture name of the pictures directory: letters, digits, '-' and '_' before ".png", so that no address
// reaches outside its folder.
bool isPictureStem(const std::string& stem) {
  if (stem.empty() || stem.size() > 64) return false;
  return std::all_of(stem.begin(), stem.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The drawing a folder hands out for a name it has none for.
constexpr const char* kDefaultPicture = "default";

// The size becomes part of a file name, so just one to four digits pass. Anything else, including
// a request without a size, falls back to the unsized drawing.
bool isPictureSize(const std::string& size) {
  return !size.empty() && size.size() <= 4 && std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The bytes of a drawn picture; empty when there is none (or it is larger than a picture of ours can be).
std::string readPicture(const std::string& path) {
  constexpr std::streamoff kMaxBytes = 1 << 20;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  // The stream was opened at its end, so its position is the file's size. A failed tellg gives -1,
  // which the next check catches with the empty file; the seek back to 0 is needed before reading.
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > kMaxBytes) return "";
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return "";
  return bytes;
}

}  // namespace

// Tells an absent parameter from an empty one, which param() cannot.
bool LivePeerRequest::has(const std::string& key) const {
  return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == key; });
}

// The first value wins when a key is repeated.
std::string LivePeerRequest::param(const std::string& key) const {
  for (const auto& [k, v] : params)
    if (k == key) return v;
  return "";
}

std::vector<std::string> LivePeerRequest::keys() const {
  std::vector<std::string> out;
  for (const auto& p : params) out.push_back(p.first);
  return out;
}

LivePeer::LivePeer() {
  // The handler keeps a bare `this`, so the object must stay in place and outlive the server's use
  // of it.
  http_.setDefault([this](const HttpRequest& request) { return answer(request); });
}

// The destructor's body runs before the members go, so the server is stopped while the data and
// the mutex its handler uses still exist.
LivePeer::~LivePeer() { stop(); }

bool LivePeer::start(uint16_t port) { return http_.start(port); }

void LivePeer::stop() { http_.stop(); }

std::string LivePeer::defaultDataFile() { return KIVO_LIVE_PEER_DATA; }

bool LivePeer::loadDataFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  // Parsing with exceptions off turns bad JSON into a discarded value, which fails the object
  // check below. On either failure the current data set stays as it was.
  json parsed = json::parse(in, nullptr, false);
  if (!parsed.is_object()) return false;
  setData(std::move(parsed));
  return true;
}

// Replaces the data set whole, so follows, reservations and deletions made by earlier requests are
// gone.
void LivePeer::setData(json data) {
  platform::MutexLock hold(mutex_);
  data_ = std::move(data);
}

// A copy taken under the lock, showing the changes requests have made so far.
json LivePeer::data() const {
  platform::MutexLock hold(mutex_);
  return data_;
}

void LivePeer::setTicketChecker(TicketChecker checker) {
  platform::MutexLock hold(mutex_);
  checker_ = std::move(checker);
}

void LivePeer::setPicturesDirectory(std::string directory) {
  platform::MutexLock hold(mutex_);
  pictures_ = std::move(directory);
}

// Scripts queue per exact path and each answers one request, in the order added; once the queue is
// empty the data set answers again.
void LivePeer::scriptNext(const std::string& path, HttpResponse response) {
  platform::MutexLock hold(mutex_);
  scripts_[path].push_back(std::move(response));
}

// The gate name is attached to the response of one later request to this path. That request is
// logged and its change to the data set made before the response is returned, so other requests
// can already see its effect.
void LivePeer::holdNext(const std::string& path, const std::string& gate) {
  platform::MutexLock hold(mutex_);
  holds_[path].push_back(gate);
}

// Picture and /records/ requests do not appear here, since answer() returns before logging them.
std::vector<LivePeerRequest> LivePeer::requests() const {
  platform::MutexLock hold(mutex_);
  return requests_;
}

std::vector<LivePeerRequest> LivePeer::requestsTo(const std::string& path) const {
  platform::MutexLock hold(mutex_);
  std::vector<LivePeerRequest> out;
  for (const auto& r : requests_)
    if (r.path == path) out.push_back(r);
  return out;
}

size_t LivePeer::requestCount() const {
  platform::MutexLock hold(mutex_);
  return requests_.size();
}

void LivePeer::clearRequests() {
  platform::MutexLock hold(mutex_);
  requests_.clear();
}

// Builds a plain one-colour picture of 8 by 8 pixels, with no file needed. Each row is one filter
// byte and 24 colour bytes, 200 bytes in all before packing.
std::string LivePeer::png(uint8_t r, uint8_t g, uint8_t b) {
  constexpr uint32_t kSide = 8;
  std::string raw;
  for (uint32_t y = 0; y < kSide; ++y) {
    raw += '\0';  // no filter
    for (uint32_t x = 0; x < kSide; ++x) {
      raw += static_cast<char>(r);
      raw += static_cast<char>(g);
      raw += static_cast<char>(b);
    }
  }
  // compressBound gives the worst-case size for the buffer; compress then overwrites packedSize
  // with the real one, and the resize cuts off the unused tail that would otherwise end up in the
  // chunk.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32(header, kSide);
  put32(header, kSide);
  // The explicit length keeps the zero bytes, at the first of which a plain string literal would
  // end. With the two sides the header comes to the 13 bytes PNG demands.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

HttpResponse LivePeer::picture(const std::string& path, const std::string& size) const {
  std::string directory;
  {
    // Held just to copy the directory, so that reading files does not block other requests.
    platform::MutexLock hold(mutex_);
    directory = pictures_;
  }
  // Starts at 1 to pass the leading slash. For "/heads/7.png" it finds 6, giving the name "7.png"
  // and the folder "/heads/". A deeper path leaves a slash in the stem, which isPictureStem
  // refuses, so it gets the plain picture.
  const size_t slash = path.find('/', 1);
  const std::string name = path.substr(slash + 1);
  constexpr size_t kSuffix = 4;  // ".png"
  if (!directory.empty() && name.size() > kSuffix && name.compare(name.size() - kSuffix, kSuffix, ".png") == 0) {
    const std::string stem = name.substr(0, name.size() - kSuffix);
    if (isPictureStem(stem)) {
      const std::string folder = directory + path.substr(0, slash + 1);
      // The picture itself, else its folder's default drawing; each at the size asked when that is drawn.
      std::vector<std::string> files;
      // For stem "7" and size "96" the files tried are 7-96.png, 7.png, default-96.png and
      // default.png. The picture's own drawing at another size thus beats a default at the right
      // one.
      for (const std::string& drawn : {stem, std::string(kDefaultPicture)}) {
        if (isPictureSize(size)) files.push_back(drawn + "-" + size + ".png");
        files.push_back(drawn + ".png");
      }
      for (const auto& file : files) {
        std::string bytes = readPicture(folder + file);
        if (!bytes.empty()) return HttpResponse::text(200, std::move(bytes), "image/png");
      }
    }
  }
  // No drawing for it: a plain picture, its colour taken from the address.
  const size_t h = std::hash<std::string>{}(path);
  // The three low bytes of the hash become red, green and blue. One address keeps its colour
  // throughout a run, and different addresses usually differ; the size plays no part, as the query
  // is not in the path.
  return HttpResponse::text(
      200, png(static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)), "image/png");
}

HttpResponse LivePeer::answer(const HttpRequest& http) {
  LivePeerRequest request{http.path, orderedParams(http.query)};
  // Pictures and recorded-live pages are not service requests.
  for (const char* prefix : {"/thumbs/", "/icons/", "/heads/"}) {
    // rfind from position 0 matches at the very start or not at all, so this is a prefix test.
    if (http.path.rfind(prefix, 0) == 0) return picture(http.path, request.param("size"));
  }
  if (http.path.rfind("/records/", 0) == 0) {
    return HttpResponse::text(
        200, "<html><body><h1>Recorded live " + http.path.substr(9) + "</h1></body></html>", "text/html");
  }

  // The ticket is checked before the data set is locked: the checker calls into the account service.
  bool ticketValid = false;
  const std::string ticket = request.param("ticket");
  const auto uid = toInt(request.param("uid"));
  // A ticket of "0" counts as none, and without a numeric uid there is no account to check
  // against; in both cases the checker is not called.
  if (request.has("ticket") && ticket != "0" && uid) {
    TicketChecker checker;
    {
      // The checker is copied under the lock and called outside it, so it may be replaced
      // meanwhile. With none set, no ticket is valid.
      platform::MutexLock hold(mutex_);
      checker = checker_;
    }
    ticketValid = checker && checker(*uid, ticket);
  }

  // Held to the end, so logging, taking a hold or script and changing the data set are one step:
  // the log's order is the order in which the changes were made.
  platform::MutexLock hold(mutex_);
  requests_.push_back(request);
  std::optional<std::string> gate;
  // Holds and scripts are taken independently, so one request can use up both and get a scripted
  // answer behind a gate.
  if (auto h = holds_.find(request.path); h != holds_.end() && !h->second.empty()) {
    gate = h->second.front();
    h->second.pop_front();
  }
  HttpResponse response;
  // A scripted answer bypasses answerFrom(): no parameter or ticket check is made and the data set
  // stays unchanged.
  if (auto s = scripts_.find(request.path); s != scripts_.end() && !s->second.empty()) {
    response = s->second.front();
    s->second.pop_front();
  } else {
    response = answerFrom(data_, request, ticketValid);
  }
  if (gate) response.gate = *gate;
  // Addresses of the data set name this server.
  const std::string base = http_.baseUrl();
  // Applies to scripted bodies too. The search resumes after the inserted address, so replaced
  // text is not scanned again; 6 is the length of "{base}".
  for (size_t at = response.body.find("{base}"); at != std::string::npos;
       at = response.body.find("{base}", at)) {
    response.body.replace(at, 6, base);
    at += base.size();
  }
  return response;
}

namespace {

// The service's answer from its data set, which it may change. `ticketValid`: the request's ticket is the
// web token of the account its "uid" names.
HttpResponse answerFrom(json& data, const LivePeerRequest& r, bool ticketValid) {
  auto send = [](const json& body) { return HttpResponse::json(body.dump()); };
  const std::string& path = r.path;

  // The category list takes no parameters at all.
  if (path == std::string(LivePeer::kCategoryPrefix) + "/phone/5.0") {
    if (!r.params.empty()) return send(failure(kCodeBadParameters, "the category list takes no parameters"));
    // A copy, so the counts written below go into the reply and not into the data set.
    json categories = data.value("categories", json::array());
    const json lives = data.value("lives", json::array());
    for (auto& c : categories) {
      // The category's own tab counts along with its subtabs, and the set keeps a live from
      // counting twice. With tab 1, subtabs 11 and 12, and lives in 1, 11, 12 and 20, the category
      // shows 3 and subtab 11 shows 1.
      std::set<int64_t> ids{intField(c, "tabId")};
      if (c.contains("subTabs") && c["subTabs"].is_array()) {
        for (auto& s : c["subTabs"]) {
          const int64_t sub = intField(s, "tabId");
          ids.insert(sub);
          s["liveCount"] = std::count_if(lives.begin(), lives.end(),
                                         [&](const json& l) { return intField(l, "tabId") == sub; });
        }
      }
      // Tab 100 counts every live, matching /live/liveList, which returns them all for that tab.
      const bool hot = intField(c, "tabId") == 100;
      c["liveCount"] = std::count_if(lives.begin(), lives.end(),
                                     [&](const json& l) { return hot || ids.count(intField(l, "tabId")); });
    }
    json payload = {{"data", categories}};
    if (data.contains("defaultTabId")) payload["defaultTabId"] = data["defaultTabId"];
    return send(reply(payload));
  }

  // Common parameters: from, version and lang everywhere else; uid except for the live-world totals.
  const bool world = path == std::string(LivePeer::kLiveWorldPrefix) + "/kivoliveworld";
  // Checked before the path, so an unknown path without these parameters is answered as bad
  // parameters, not as no such path.
  if (r.param("from") != "phone" || r.param("version") != "6" || r.param("lang") != "zh-CN")
    return send(failure(kCodeBadParameters, "missing common parameters"));
  // Must come before the uid check below, since this request is refused when it has a uid.
  if (world) {
    if (r.has("uid")) return send(failure(kCodeBadParameters, "the live-world totals take no uid"));
    json w = data.value("world", json::object());
    return send(
        reply({{"channelCount", intField(w, "channelCount")}, {"onlineCount", intField(w, "onlineCount")}}));
  }
  const auto uid = toInt(r.param("uid"));
  if (!uid) return send(failure(kCodeBadParameters, "missing uid"));

  // Accepts a start from 0 and a count from 1 to kMaxPageCount, and writes the two results only
  // when both are valid.
  auto paging = [&](int64_t* startIndex, int64_t* count) {
    auto s = toInt(r.param("startIndex"));
    auto c = toInt(r.param("count"));
    if (!s || !c || *s < 0 || *c <= 0 || *c > kMaxPageCount) return false;
    *startIndex = *s;
    *count = *c;
    return true;
  };
  auto ticketOk = [&]() { return ticketValid; };
  auto intParam = [&](const char* key) { return toInt(r.param(key)); };

  // These references stay good while further keys are added to `data` below, because the library's
  // default object is a std::map, whose nodes do not move. Replacing `data` itself would break
  // them.
  json& users = data["users"];
  if (!users.is_array()) users = json::array();
  json& lives = data["lives"];
  if (!lives.is_array()) lives = json::array();
  json& follows = data["follows"];
  if (!follows.is_object()) follows = json::object();

  // The follows are stored from fan to anchors, so finding fans means going through every list.
  // With {"5": [9], "6": [9, 7]}, anchor 9 has fans 5 and 6. Keys must be decimal uids, or stoll
  // throws; they come in text order, "10" before "9".
  auto fansOf = [&](int64_t anchor) {
    std::vector<int64_t> fans;
    for (auto& [fan, list] : follows.items())
      if (contains(list, anchor)) fans.push_back(std::stoll(fan));
    return fans;
  };
  // A user absent from the list still gets a profile with uid and fansNum. The fan count is worked
  // out from the follows and replaces a stored one; sidSsid, such as "100:200", is set when the
  // user has a live.
  auto profile = [&](int64_t who) {
    json p = {{"uid", who}};
    for (const auto& u : users)
      if (intField(u, "uid") == who) p = u;
    p["fansNum"] = static_cast<int64_t>(fansOf(who).size());
    for (const auto& l : lives) {
      if (intField(l, "liveId") == who)
        p["sidSsid"] = std::to_string(intField(l, "sid")) + ":" + std::to_string(intField(l, "subSid"));
    }
    return p;
  };
  // Gives the category that holds a subtab, or 0 when the tab is in no subtab list, as for a
  // top-level category.
  auto parentOf = [&](int64_t tab) -> int64_t {
    for (const auto& c : data.value("categories", json::array())) {
      for (const auto& s : c.value("subTabs", json::array()))
        if (intField(s, "tabId") == tab) return intField(c, "tabId");
    }
    return 0;
  };
  // Largest audience first. The stable sort keeps lives with equal figures in data-set order, so
  // successive pages neither repeat nor skip one while the data is unchanged.
  auto byUsers = [](json list) {
    std::stable_sort(list.begin(), list.end(), [](const json& a, const json& b) {
      return intField(a, "users") > intField(b, "users");
    });
    return list;
  };
  auto byNewest = [](json list) {
    std::stable_sort(list.begin(), list.end(), [](const json& a, const json& b) {
      return intField(a, "start") > intField(b, "start");
    });
    return list;
  };
  auto reservedBy = [&](int64_t who) -> json& { return listOf(data["reservations"], who); };
  // Works on a copy: the stored reserveCount is a base to which the users now holding a
  // reservation are added. A stored 10 with two users reserving gives 12, and drops to 11 when one
  // cancels.
  auto program = [&](json p, int64_t who) {
    const int64_t aid = intField(p, "aid");
    int64_t extra = 0;
    for (auto& [u, list] : data["reservations"].items()) extra += contains(list, aid) ? 1 : 0;
    p["reserveCount"] = intField(p, "reserveCount") + extra;
    p["reserved"] = contains(reservedBy(who), aid) ? 1 : 0;
    return p;
  };
  // liveCount is the size of the whole list before paging, so a client can tell whether more pages
  // follow.
  auto pagedLives = [&](const json& all, bool withTotal) {
    int64_t s = 0, c = 0;
    if (!paging(&s, &c)) return send(failure(kCodeBadParameters, "missing paging parameters"));
    json payload = {{"data", page(all, s, c)}};
    if (withTotal) payload["liveCount"] = static_cast<int64_t>(all.size());
    return send(reply(payload));
  };

  const std::string live = LivePeer::kLivePrefix;
  const std::string prog = LivePeer::kProgramPrefix;

  if (path == live + "/live/liveList") {
    const auto tab = intParam("tabId");
    const auto subTab = intParam("subTabId");
    if (!tab || !subTab || !r.has("sortType")) return send(failure(kCodeBadParameters, "missing category"));
    json list = json::array();
    for (const auto& l : lives) {
      const int64_t t = intField(l, "tabId");
      // A subTabId equal to tabId asks for the whole category. If category 1 has subtab 11, then 1
      // and 1 select lives in tabs 1 and 11, while 1 and 11 select those in 11 alone.
      const bool in =
          *tab == 100 ? true : (*subTab == *tab ? (t == *tab || parentOf(t) == *tab) : t == *subTab);
      if (in) list.push_back(l);
    }
    return pagedLives(intParam("sortType").value_or(0) == 1 ? byNewest(list) : byUsers(list), true);
  }
  if (path == live + "/live/newestBroad") {
    const auto tab = intParam("tabId");
    const auto count = intParam("count");
    if (!tab || !count) return send(failure(kCodeBadParameters, "missing category"));
    json list = json::array();
    for (const auto& l : lives) {
      const int64_t t = intField(l, "tabId");
      if (t == *tab || parentOf(t) == *tab) list.push_back(l);
    }
    return send(reply({{"data", page(byNewest(list), 0, *count)}}));
  }
  if (path == live + "/live/program") {
    const auto tab = intParam("tabId");
    json list = json::array();
    for (const auto& p : data.value("programs", json::array())) {
      // 101 lists programmes whose status is 1, and 102 those this uid has reserved. A missing
      // tabId equals neither, so it adds nothing and is refused after the loop.
      if (tab == 101 && intField(p, "status") == 1) list.push_back(program(p, *uid));
      if (tab == 102 && contains(reservedBy(*uid), intField(p, "aid"))) list.push_back(program(p, *uid));
    }
    if (tab != 101 && tab != 102) return send(failure(kCodeBadParameters, "unknown programme list"));
    return pagedLives(list, false);
  }
  if (path == live + "/live/liveInfo") {
    const auto sid = intParam("sid");
    const auto subSid = intParam("subSid");
    if (!sid || !subSid) return send(failure(kCodeBadParameters, "missing channel"));
    for (const auto& l : lives)
      if (intField(l, "sid") == *sid && intField(l, "subSid") == *subSid) return send(reply({{"data", l}}));
    // A channel with no live is still a success; the reply just lacks "data".
    return send(reply());
  }
  if (path == live + "/live/followStatus") {
    const auto anchor = intParam("liveId");
    if (!anchor) return send(failure(kCodeBadParameters, "missing liveId"));
    return send(reply({{"data",
                        {{"followed", contains(listOf(follows, *uid), *anchor) ? 1 : 0},
                         {"users", static_cast<int64_t>(fansOf(*anchor).size())}}}}));
  }
  if (path == live + "/live/followv2") {
    const auto anchor = intParam("liveId");
    if (!anchor || !r.has("cancel")) return send(failure(kCodeBadParameters, "missing liveId"));
    // The ticket belongs to the account in uid, and that account's list is the one changed below.
    // The check therefore has to precede any change.
    if (!ticketOk()) return send(failure(kCodeBadTicket, "ticket invalid"));
    // A result code the data file sets for a follow or unfollow of this anchor ("followCodes":
    // {"follow"|"cancel": {"<anchor>": code}}) answers instead, the lists unchanged.
    const char* kind = r.param("cancel") == "1" ? "cancel" : "follow";
    // find() adds no empty entry when the data set has no such codes, as operator[] would. A code
    // that is not an integer is passed over and the follow goes on as usual.
    const auto set = data.find("followCodes");
    if (set != data.end() && set->is_object() && set->contains(kind) && (*set)[kind].is_object()) {
      const json& codes = (*set)[kind];
      const auto code = codes.find(std::to_string(*anchor));
      if (code != codes.end() && code->is_number_integer()) return send(failure(code->get<int>(), "follow refused"));
    }
    json& mine = listOf(follows, *uid);
    if (r.param("cancel") == "1") {
      removeValue(mine, *anchor);
      return send(reply());
    }
    // Following twice is a success but stores one entry, which matters because
    // /homepage/myAnchorNum reports the list's size.
    if (!contains(mine, *anchor)) mine.push_back(*anchor);
    json payload = json::object();
    // Built after the list has changed, so fansNum already counts the new follower.
    if (r.param("retUserInfo") == "1") payload["anchor"] = profile(*anchor);
    return send(reply(payload));
  }
  if (path == live + "/live/noticeSubscribe") {
    const auto target = intParam("targetUid");
    const std::string type = r.param("type");
    if (!target || r.param("operation") != "cancel" || (type != "1" && type != "2" && type != "3"))
      return send(failure(kCodeBadParameters, "bad subscription"));
    if (!ticketOk()) return send(failure(kCodeBadTicket, "ticket invalid"));
    // May create a null entry when the user has no such subscription; contains() and removeValue()
    // both accept that.
    json& subs = data["liveSubscriptions"][std::to_string(*uid)][type];
    // Read before the removal, since the reply says whether there was anything to cancel.
    const bool had = contains(subs, *target);
    removeValue(subs, *target);
    return send(reply({{"data", had ? 1 : 0}}));
  }
  if (path == live + "/live/subscribe") {
    const auto aid = intParam("aid");
    if (!aid || !r.has("reserve")) return send(failure(kCodeBadParameters, "missing aid"));
    if (!ticketOk()) return send(failure(kCodeBadTicket, "ticket invalid"));
    json& mine = reservedBy(*uid);
    // Removing first means a repeated reservation leaves one entry. Any reserve value other than
    // "1" ends here as a cancellation.
    removeValue(mine, *aid);
    if (r.param("reserve") == "1") mine.push_back(*aid);
    return send(reply());
  }
  if (path == live + "/live/search") {
    if (r.param("tabId") != "0" || r.param("searchType") != "3" || !r.has("content"))
      return send(failure(kCodeBadParameters, "bad search"));
    const std::string content = r.param("content");
    json list = json::array();
    for (const auto& l : lives) {
      for (const char* key : {"liveName", "channelName", "liveUserName"}) {
        if (l.contains(key) && l[key].is_string() &&
            l[key].get<std::string>().find(content) != std::string::npos) {
          list.push_back(l);
          // One matching name is enough; going on would list a live twice when its title and
          // channel name both match.
          break;
        }
      }
    }
    return pagedLives(list, true);
  }
  if (path == live + "/live/myLive") {
    const auto fan = intParam("fanUid");
    if (!fan) return send(failure(kCodeBadParameters, "missing fanUid"));
    // The records are those of fanUid, which may differ from the requesting uid.
    return pagedLives(listOf(data["records"], *fan), true);
  }
  if (path == live + "/live/recommendList") {
    const auto anchor = intParam("liveId");
    const auto count = intParam("count");
    if (!anchor || !count || !r.has("sid") || !r.has("subSid"))
      return send(failure(kCodeBadParameters, "bad request"));
    json list = json::array();
    // The outer loop runs over the recommended ids, so the reply follows their order rather than
    // that of the lives. Ids without a live drop out, as does the anchor being watched.
    for (const auto& id : data.value("recommendations", json::array())) {
      for (const auto& l : lives)
        if (id.is_number() && intField(l, "liveId") == id.get<int64_t>() && id.get<int64_t>() != *anchor)
          list.push_back(l);
    }
    return send(reply({{"data", page(list, 0, *count)}}));
  }
  if (path == live + "/live/queryLivesAndPrograms") {
    const auto fan = intParam("fanUid");
    if (!fan) return send(failure(kCodeBadParameters, "missing fanUid"));
    json liveInfos = json::array();
    const json subs = data["liveSubscriptions"].value(std::to_string(*fan), json::object());
    // Each live is copied, so subscribeType stays out of the data set. A followed anchor gets 1
    // even when also subscribed to, and a subscription alone gets 2, so a live appears once.
    for (auto l : lives) {
      const int64_t anchor = intField(l, "liveId");
      bool subscribed = false;
      for (const auto& [type, list] : subs.items()) subscribed = subscribed || contains(list, anchor);
      if (contains(listOf(follows, *fan), anchor)) {
        l["subscribeType"] = 1;
        liveInfos.push_back(l);
      } else if (subscribed) {
        l["subscribeType"] = 2;
        liveInfos.push_back(l);
      }
    }
    json programs = json::array();
    for (const auto& p : data.value("programs", json::array()))
      if (contains(reservedBy(*fan), intField(p, "aid"))) programs.push_back(program(p, *fan));
    return send(reply({{"liveInfos", liveInfos}, {"programs", programs}}));
  }
  if (path == live + "/live/deleteLiveRecord") {
    const std::string recordId = r.param("recordId");
    if (recordId.empty() || !intParam("sid") || !intParam("subSid") || !intParam("startTime"))
      return send(failure(kCodeBadParameters, "bad record"));
    if (!ticketOk()) return send(failure(kCodeBadTicket, "ticket invalid"));
    json& mine = listOf(data["records"], *uid);
    json kept = json::array();
    // The recordId alone picks the record; the channel and start time are required to be numbers
    // but are not compared.
    for (const auto& rec : mine)
      if (rec.value("recordId", "") != recordId) kept.push_back(rec);
    // A record the user does not hold (another user's, or one already deleted) is refused.
    if (kept.size() == mine.size()) return send(failure(kCodeBadParameters, "no such record"));
    mine = kept;
    return send(reply());
  }
  if (path == live + "/homepage/myAnchors") {
    int64_t s = 0, c = 0;
    if (!paging(&s, &c)) return send(failure(kCodeBadParameters, "missing paging parameters"));
    json list = json::array();
    // Anchors come in the order they were followed, as new ones are added at the list's end.
    for (const auto& a : listOf(follows, *uid))
      if (a.is_number()) list.push_back(profile(a.get<int64_t>()));
    return send(reply({{"data", page(list, s, c)}}));
  }
  if (path == live + "/homepage/myFans") {
    json list = json::array();
    for (int64_t fan : fansOf(*uid)) list.push_back(profile(fan));
    return pagedLives(list, false);
  }
  if (path == live + "/homepage/myAnchorNum")
    return send(reply({{"anchorNum", static_cast<int64_t>(listOf(follows, *uid).size())}}));
  if (path == live + "/homepage/myFansNum")
    return send(reply({{"fansNum", static_cast<int64_t>(fansOf(*uid).size())}}));

  if (path == prog + "/program/userSubProgramsWithStatus") {
    const auto tab = intParam("tabId");
    if (!tab) return send(failure(kCodeBadParameters, "missing tabId"));
    // A copy of the tab's days, each a list of items, so the figures set below affect this reply
    // alone.
    json timeline = data["timeline"].value(std::to_string(*tab), json::object());
    const json& subs = listOf(data["timelineSubs"], *uid);
    for (auto& [day, items] : timeline.items()) {
      for (auto& item : items) {
        const int64_t aid = intField(item, "aid");
        int64_t extra = 0;
        for (auto& [u, list] : data["timelineSubs"].items()) extra += contains(list, aid) ? 1 : 0;
        // As with reserveCount, the stored subNum is a base: 3 stored and one user subscribed
        // gives 4.
        item["subNum"] = intField(item, "subNum") + extra;
        item["sub"] = contains(subs, aid) ? 1 : 0;
      }
    }
    return send(reply({{"data", timeline}}));
  }
  if (path == prog + "/program/subscribe") {
    const auto aid = intParam("aid");
    if (!aid || !r.has("cancel") || !intParam("sid")) return send(failure(kCodeBadParameters, "missing aid"));
    if (!ticketOk()) return send(failure(kCodeBadTicket, "ticket invalid"));
    json& mine = listOf(data["timelineSubs"], *uid);
    removeValue(mine, *aid);
    // Here "0" subscribes and any other value leaves the entry removed, the reverse of
    // /live/subscribe, where "1" adds.
    if (r.param("cancel") == "0") mine.push_back(*aid);
    return send(reply());
  }
  return send(failure(kCodeNoSuchPath, "no such path"));
}

}  // namespace

}  // namespace kivotest
