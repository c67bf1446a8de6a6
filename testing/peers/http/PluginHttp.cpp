/*
 * Answers the plug-in endpoints from one in-memory state that tests edit while loopback routes
 * read it. A request goes through a shared wrapper, which locks the state, hands out a queued
 * answer if the endpoint has one, and otherwise runs the endpoint's body to build JSON. The
 * setters take the same mutex, so an edit shows from the next request on. Setters keep outlines
 * and items sorted by id, and the paging bodies rely on that order. Pictures bypass this state and
 * are registered with the peer directly.
 */
#include "testing/peers/http/PluginHttp.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include <zlib.h>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

// Owned by PluginHttp through a shared_ptr and reached by the routes through a weak_ptr. A handler
// that is running keeps it alive until it returns.
struct PluginHttp::State {
  platform::Mutex mutex;
  std::vector<PeerPlugin> plugins GUARDED_BY(mutex);
  // An entry exists only once a state was set; until then the plug-in's own default counts.
  // Entries are kept apart from the plug-ins, so they survive removePlugin and apply again if the
  // same appId is added back.
  std::map<std::pair<int64_t, int64_t>, int> subscriptions GUARDED_BY(mutex);  // (uid, appId) -> state
  std::map<int64_t, std::vector<PeerPluginOutline>> outlines GUARDED_BY(mutex);  // appId -> ascending content id
  std::map<int64_t, std::vector<PeerPluginItem>> contents GUARDED_BY(mutex);     // contentId -> ascending item id
  std::map<std::string, std::deque<HttpResponse>> queued GUARDED_BY(mutex);
  int subscribeCode = 1;
  bool numbersAsTexts = false;

  // Takes the oldest queued answer, so each one is used once and in the order queued. An empty
  // queue gives nullopt, which sends the caller on to the state.
  std::optional<HttpResponse> queuedAnswer(const std::string& endpoint) REQUIRES(mutex) {
    auto& queue = queued[endpoint];
    if (queue.empty()) return std::nullopt;
    HttpResponse answer = queue.front();
    queue.pop_front();
    return answer;
  }
  int subscriptionOf(int64_t uid, const PeerPlugin& plugin) const REQUIRES(mutex) {
    auto it = subscriptions.find({uid, plugin.appId});
    return it == subscriptions.end() ? plugin.subscribe : it->second;
  }
  // Writes 42 as 42, or as "42" when numbers are sent as texts. The outer "code" field does not
  // pass through here and stays a plain number.
  std::string number(int64_t v) const {
    return numbersAsTexts ? "\"" + std::to_string(v) + "\"" : std::to_string(v);
  }
};

namespace {

// Escapes quotes and backslashes and drops control characters, so a line break in a title vanishes
// from the answer rather than being escaped.
std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would compare as negative
    // and be dropped with the control characters.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

// The message is escaped here, but data must already be valid JSON because it is inserted as it
// stands. Empty data leaves the "data" key out altogether.
std::string answer(int code, const std::string& message, const std::string& data) {
  std::string body = "{\"code\":" + std::to_string(code) + ",\"message\":" + jsonText(message);
  if (!data.empty()) body += ",\"data\":" + data;
  return body + "}";
}

// A decimal parameter (a leading "-" allowed), or nothing.
std::optional<int64_t> decimal(const HttpRequest& request, const std::string& key) {
  auto it = request.queryParams.find(key);
  if (it == request.queryParams.end()) return std::nullopt;
  const std::string& text = it->second;
  // For "-1" the digits start at index 1. The length test below then rejects both "" and a lone
  // "-", which have no digits.
  size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() <= start || text.size() > 19) return std::nullopt;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  return std::stoll(text);
}

std::string itemJson(const PluginHttp::State& state, const PeerPluginItem& item) {
  return "{\"itemId\":" + state.number(item.itemId) + ",\"preText\":" + jsonText(item.preText) +
         ",\"image\":" + jsonText(item.image) + ",\"postText\":" + jsonText(item.postText) +
         ",\"ding\":" + state.number(item.ding) + "}";
}

// The appId comes from the caller because an outline does not hold it; it is the key the outline
// is stored under.
std::string outlineJson(const PluginHttp::State& state, int64_t appId, const PeerPluginOutline& outline) {
  std::string json = "{\"appId\":" + state.number(appId) + ",\"contentId\":" + state.number(outline.contentId) +
                     ",\"title\":" + jsonText(outline.title) + ",\"isArticle\":" +
                     state.number(outline.isArticle) + ",\"quantity\":" + state.number(outline.quantity) +
                     ",\"pubDate\":" + jsonText(outline.pubDate);
  if (outline.item) json += ",\"item\":" + itemJson(state, *outline.item);
  return json + "}";
}

HttpResponse badRequest() { return HttpResponse::json(answer(400, "bad parameters", "")); }

}  // namespace

PluginHttp::PluginHttp(HttpPeer& peer) : state_(std::make_shared<State>()), peer_(peer) {
  // The routes hold the state weakly, so a request that arrives after this object is destroyed
  // gets 503 instead of touching freed memory.
  std::weak_ptr<State> weak = state_;
  // Each endpoint answers a queued answer first, else from the state.
  auto serve = [&](const std::string& endpoint, std::function<HttpResponse(State&, const HttpRequest&)> body) {
    // The endpoint and body are captured by copy because this handler runs long after the
    // constructor's locals are gone.
    peer_.route("GET", std::string(kPrefix) + "/" + endpoint, [weak, endpoint, body](const HttpRequest& request) {
      auto state = weak.lock();
      if (!state) return HttpResponse::text(503, "");
      // Held until the body returns, which lets the bodies use guarded members without locking
      // themselves.
      platform::MutexLock lock(state->mutex);
      // Checked before any parameter is parsed, so a queued answer is used up even by a request
      // that would otherwise get 400.
      if (auto queued = state->queuedAnswer(endpoint)) return *queued;
      return body(*state, request);
    });
  };

  serve("list", [](State& state, const HttpRequest& request) {
    const auto uid = decimal(request, "uid");
    if (!uid) return badRequest();
    std::string data = "[";
    for (const auto& p : state.plugins) {
      // A size of 1 means only the opening bracket is there, so the first plug-in gets no comma
      // before it.
      if (data.size() > 1) data += ",";
      data += "{\"appId\":" + state.number(p.appId) + ",\"name\":" + jsonText(p.name) + ",\"logo\":" +
              jsonText(p.logo) + ",\"describe\":" + jsonText(p.describe) +
              ",\"subscribe\":" + state.number(state.subscriptionOf(*uid, p));
      if (p.interval) data += ",\"interval\":" + state.number(*p.interval);
      data += "}";
    }
    return HttpResponse::json(answer(1, "ok", data + "]"));
  });

  serve("manage", [](State& state, const HttpRequest& request) {
    const auto uid = decimal(request, "uid");
    const auto appId = decimal(request, "appId");
    const auto subscribe = decimal(request, "subscribe");
    if (!uid || !appId || !subscribe || (*subscribe != 0 && *subscribe != 1)) return badRequest();
    const bool known = std::any_of(state.plugins.begin(), state.plugins.end(),
                                   [&](const PeerPlugin& p) { return p.appId == *appId; });
    // An unknown plug-in is reported before a configured refusal, so it gets 404 even while
    // subscriptions are being refused.
    if (!known) return HttpResponse::json(answer(404, "no such plugin", ""));
    // Returns before the map is written, so a refused change leaves the user's earlier state in
    // place.
    if (state.subscribeCode != 1) return HttpResponse::json(answer(state.subscribeCode, "refused", ""));
    state.subscriptions[{*uid, *appId}] = static_cast<int>(*subscribe);
    return HttpResponse::json(answer(1, "ok", ""));
  });

  serve("message", [](State& state, const HttpRequest& request) {
    const auto appId = decimal(request, "appId");
    if (!appId) return badRequest();
    // An appId without outlines gets an empty list here and is answered like a plug-in that has
    // published nothing. The directory is not consulted, so outlines of a removed plug-in are
    // still served.
    const auto& list = state.outlines[*appId];
    if (list.empty()) return HttpResponse::json(answer(1, "ok", ""));
    return HttpResponse::json(answer(1, "ok", outlineJson(state, *appId, list.back())));
  });

  serve("outline", [](State& state, const HttpRequest& request) {
    const auto appId = decimal(request, "appId");
    const auto start = decimal(request, "contentId");
    const auto count = decimal(request, "count");
    if (!appId || !start || !count || *count < 0) return badRequest();
    std::string data = "{\"outlines\":[";
    int64_t taken = 0;
    const auto& list = state.outlines[*appId];
    // Walks the ascending list backwards to give newest first. With ids 3, 5 and 8, contentId=8
    // and count=1 skip 8 and return 5; asking again with contentId=5 returns 3.
    for (auto it = list.rbegin(); it != list.rend() && taken < *count; ++it) {
      if (it->contentId >= *start) continue;
      if (taken++) data += ",";
      data += outlineJson(state, *appId, *it);
    }
    return HttpResponse::json(answer(1, "ok", data + "]}"));
  });

  serve("content", [](State& state, const HttpRequest& request) {
    const auto contentId = decimal(request, "contentId");
    const auto start = decimal(request, "itemId");
    const auto count = decimal(request, "count");
    if (!contentId || !start || !count || *count < 0) return badRequest();
    std::string title, pubDate;
    // Outlines are grouped by plug-in, not by content id, so all groups are searched. If no
    // outline matches, title and date stay empty and the answer still has code 1.
    for (const auto& [appId, list] : state.outlines)
      for (const auto& o : list)
        if (o.contentId == *contentId) title = o.title, pubDate = o.pubDate;
    std::string data = "{\"contentId\":" + state.number(*contentId) + ",\"title\":" + jsonText(title) +
                       ",\"subTitle\":\"\",\"pubDate\":" + jsonText(pubDate) + ",\"content\":[";
    int64_t taken = 0;
    for (const auto& item : state.contents[*contentId]) {
      if (taken >= *count) break;
      // The start id is exclusive, so a client passes the last id it has. With items 1, 2 and 3,
      // itemId=1 and count=1 return item 2.
      if (*start != -1 && item.itemId <= *start) continue;
      if (taken++) data += ",";
      data += itemJson(state, item);
    }
    // Counts the items in this answer, not all items of the content.
    data += "],\"quantity\":" + state.number(taken) + "}";
    return HttpResponse::json(answer(1, "ok", data));
  });
}

PluginHttp::~PluginHttp() = default;

void PluginHttp::setPlugin(const PeerPlugin& plugin) {
  platform::MutexLock lock(state_->mutex);
  for (auto& p : state_->plugins) {
    if (p.appId == plugin.appId) {
      // Overwriting in place keeps the plug-in's position in the directory.
      p = plugin;
      return;
    }
  }
  state_->plugins.push_back(plugin);
}

void PluginHttp::removePlugin(int64_t appId) {
  platform::MutexLock lock(state_->mutex);
  std::erase_if(state_->plugins, [&](const PeerPlugin& p) { return p.appId == appId; });
}

void PluginHttp::publish(int64_t appId, const PeerPluginOutline& outline) {
  platform::MutexLock lock(state_->mutex);
  auto& list = state_->outlines[appId];
  // Removing the old outline first keeps content ids unique within a plug-in, so publishing an id
  // again replaces it.
  std::erase_if(list, [&](const PeerPluginOutline& o) { return o.contentId == outline.contentId; });
  list.push_back(outline);
  // The "message" route takes the last element as the newest and "outline" pages from the end, so
  // both need this order whatever order outlines are published in.
  std::sort(list.begin(), list.end(),
            [](const PeerPluginOutline& a, const PeerPluginOutline& b) { return a.contentId < b.contentId; });
}

void PluginHttp::setContent(int64_t contentId, std::vector<PeerPluginItem> items) {
  // Sorted before the lock is taken, since the vector is still private to this call. The "content"
  // route needs ascending ids to page correctly.
  std::sort(items.begin(), items.end(),
            [](const PeerPluginItem& a, const PeerPluginItem& b) { return a.itemId < b.itemId; });
  platform::MutexLock lock(state_->mutex);
  state_->contents[contentId] = std::move(items);
}

void PluginHttp::addPicture(const std::string& name, std::string bytes) { addPicture(name, std::move(bytes), 0); }

void PluginHttp::addPicture(const std::string& name, std::string bytes, int delayMs, int status) {
  // The bytes are used only with status 200; with another status the answer carries a short text
  // instead.
  HttpResponse response = status == 200 ? HttpResponse::text(200, std::move(bytes), "image/png")
                                        : HttpResponse::text(status, "no picture");
  response.delayMs = delayMs;
  peer_.respond(std::string(kPrefix) + "/pic/" + name, std::move(response));
}

void PluginHttp::addHeldPicture(const std::string& name, std::string bytes, std::string gate) {
  HttpResponse response = HttpResponse::text(200, std::move(bytes), "image/png");
  response.gate = std::move(gate);
  peer_.respond(std::string(kPrefix) + "/pic/" + name, std::move(response));
}

// Builds the file by hand: signature, then an IHDR, an IDAT and an IEND chunk, with zlib supplying
// the compression and the checksums.
std::string PluginHttp::picture(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  // PNG stores integers with the highest byte first, so 256 is written as 00 00 01 00.
  auto be32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
  };
  // The length field counts the data alone, while the checksum covers the four-letter kind and the
  // data together.
  auto chunk = [&](std::string& out, const char* kind, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(kind, 4) + data;
    out += body;
    be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string rows;
  rows.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y) {
    // Each PNG row starts with a filter byte; 0 means the pixels that follow are stored
    // unfiltered.
    rows.push_back('\0');
    for (int x = 0; x < width; ++x) {
      // Falls from 255 at the left edge. For a width of 100, x=50 gives 255 - 55 = 200, which
      // turns a channel value of 230 into 180.
      const int shade = 255 - 110 * x / std::max(1, width);
      for (uint8_t c : {red, green, blue}) rows.push_back(static_cast<char>(c * shade / 255));
    }
  }
  // An upper limit used to size the buffer. compress replaces it with the real length, and the
  // resize cuts off the unused tail.
  uLongf size = compressBound(rows.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()), rows.size());
  packed.resize(size);
  std::string header;
  be32(header, static_cast<uint32_t>(width));
  be32(header, static_cast<uint32_t>(height));
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

// Gives 0 for a plug-in that is not in the directory, even if a state was set for it.
int PluginHttp::subscription(int64_t uid, int64_t appId) const {
  platform::MutexLock lock(state_->mutex);
  for (const auto& p : state_->plugins)
    if (p.appId == appId) return state_->subscriptionOf(uid, p);
  return 0;
}

// Unlike the "manage" route, this ignores the refusal code and checks neither the plug-in nor the
// value.
void PluginHttp::setSubscription(int64_t uid, int64_t appId, int state) {
  platform::MutexLock lock(state_->mutex);
  state_->subscriptions[{uid, appId}] = state;
}

void PluginHttp::refuseSubscriptions(int code) {
  platform::MutexLock lock(state_->mutex);
  state_->subscribeCode = code;
}

void PluginHttp::setNumbersAsTexts(bool texts) {
  platform::MutexLock lock(state_->mutex);
  state_->numbersAsTexts = texts;
}

void PluginHttp::queueAnswers(const std::string& endpoint, std::vector<HttpResponse> answers) {
  platform::MutexLock lock(state_->mutex);
  for (auto& a : answers) state_->queued[endpoint].push_back(std::move(a));
}

std::vector<HttpRequest> PluginHttp::requests() const {
  std::vector<HttpRequest> mine;
  // The trailing slash keeps out paths that merely begin with the same letters, such as
  // "/plugins". Picture requests are included.
  const std::string prefix = std::string(kPrefix) + "/";
  for (auto& r : peer_.requests())
    if (r.path.rfind(prefix, 0) == 0) mine.push_back(std::move(r));
  return mine;
}

std::vector<HttpRequest> PluginHttp::requests(const std::string& endpoint) const {
  std::vector<HttpRequest> mine;
  const std::string path = std::string(kPrefix) + "/" + endpoint;
  for (auto& r : peer_.requests())
    if (r.path == path) mine.push_back(std::move(r));
  return mine;
}

}  // namespace kivotest
