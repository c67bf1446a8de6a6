/*
 * Serves fixed gift and props lists and one shared icon picture from a loopback HTTP peer, with
 * request counts and forced statuses per path. The constructor publishes each built-in file;
 * publish fills in the peer's base address, stores the text and registers a route for it. The
 * routes hold only a weak reference to the shared state and read the current file, status and
 * count under its mutex when a request comes. The price helpers work on the built-in list alone
 * and touch no state.
 */
#include "testing/peers/http/GiftConfigHttp.h"

#include <cstdio>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

// Shared between the tests' calls and the peer's connection threads. A shared_ptr holds it, so a
// request under way keeps it alive even if its owner goes away meanwhile.
struct GiftConfigHttp::State {
  platform::Mutex mutex;
  std::map<std::string, std::pair<std::string, std::string>> files GUARDED_BY(mutex);  // body, type
  // A path without an entry, or with 0, serves its file.
  std::map<std::string, int> statuses GUARDED_BY(mutex);
  std::map<std::string, size_t> hits GUARDED_BY(mutex);
};

GiftConfigHttp::GiftConfigHttp(HttpPeer& peer) : peer_(peer), state_(std::make_shared<State>()) {
  publish(kV4Path, v4Xml());
  publish(kNormalPath, normalXml());
  publish(kSpecialPath, specialXml());
  publish(kFreePath, freeXml());
  for (const char* icon : {"20.png", "30.png", "7.png", "12.png", "n20.png", "n40.png", "s50.png", "s60.png",
                           "f7.png", "f70.png"})
    publish(std::string("/giftconfig/icons/") + icon, iconPng(), "image/png");
}

GiftConfigHttp::~GiftConfigHttp() = default;

void GiftConfigHttp::publish(const std::string& path, std::string body, std::string type) {
  // Icon addresses name this peer: "{base}" stands for its base address.
  for (size_t at; (at = body.find("{base}")) != std::string::npos;) body.replace(at, 6, peer_.baseUrl());
  {
    // This lock ends before route takes the peer's own lock, so the two are not nested here.
    platform::MutexLock lock(state_->mutex);
    state_->files[path] = {std::move(body), std::move(type)};
  }
  // A weak reference, since the peer keeps its routes after this object is gone; such late
  // requests get 503.
  std::weak_ptr<State> weak = state_;
  peer_.route("GET", path, [weak, path](const HttpRequest&) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(503, "");
    platform::MutexLock lock(state->mutex);
    // Counted before the status is looked at, so refused requests count too.
    ++state->hits[path];
    const auto status = state->statuses.find(path);
    if (status != state->statuses.end() && status->second != 0) return HttpResponse::text(status->second, "");
    // Looked up at request time, so publishing a path again also changes what its earlier routes
    // answer.
    const auto& [body, type] = state->files[path];
    return HttpResponse::text(200, body, type);
  });
}

void GiftConfigHttp::setStatus(const std::string& path, int status) {
  platform::MutexLock lock(state_->mutex);
  state_->statuses[path] = status;
}

size_t GiftConfigHttp::hits(const std::string& path) const {
  platform::MutexLock lock(state_->mutex);
  const auto it = state_->hits.find(path);
  return it == state_->hits.end() ? 0 : it->second;
}

std::string GiftConfigHttp::coinsFor(uint32_t priceHundredths, uint32_t count) {
  // Widened first, as the product can pass 32 bits. Price 10 times 3 gives 30, printed as "0.30";
  // price 100 times 2 gives "2.00".
  const uint64_t hundredths = uint64_t(priceHundredths) * count;
  char text[32];
  snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(hundredths / 100),
           static_cast<unsigned long long>(hundredths % 100));
  return text;
}

std::map<uint32_t, uint32_t> GiftConfigHttp::v4Prices() {
  // Read from the list itself: each paid item's type and its price.
  std::map<uint32_t, uint32_t> prices;
  const std::string xml = v4Xml();
  const std::string typeKey = "PAID_PROPS_TYPE=\"", priceKey = "QXT_PROPS_PRICE=\"";
  for (size_t at = xml.find(typeKey); at != std::string::npos; at = xml.find(typeKey, at + 1)) {
    const size_t end = xml.find("/>", at);
    const size_t price = xml.find(priceKey, at);
    // The price search runs past the end of an item that has none: for type "bad" it finds the
    // price of type 30, which lies beyond the "/>", so the item is passed over.
    if (price == std::string::npos || price > end) continue;
    const std::string type =
        xml.substr(at + typeKey.size(), xml.find('"', at + typeKey.size()) - at - typeKey.size());
    // stoul throws on text without digits, so such types are left out before it.
    if (type.empty() || type.find_first_not_of("0123456789") != std::string::npos) continue;
    // stoul stops at the closing quote of the price. The built-in list gives 20 the price 10 and
    // 30 the price 100.
    prices[uint32_t(std::stoul(type))] = uint32_t(std::stoul(xml.substr(price + priceKey.size())));
  }
  return prices;
}

std::string GiftConfigHttp::v4Xml() {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<props>
  <paid>
    <item PAID_PROPS_TYPE="20" PAID_PROPS_NAME="Rose" PROPS_MOBILE_ICON_PATH="{base}/giftconfig/icons/20.png" QXT_PROPS_PRICE="10" PAID_PROPS_GRADE="3"/>
    <item PAID_PROPS_TYPE="bad" PAID_PROPS_NAME="Skipped"/>
    <item PAID_PROPS_TYPE="30" PAID_PROPS_NAME="Car" PROPS_MOBILE_ICON_PATH="{base}/giftconfig/icons/30.png" QXT_PROPS_PRICE="100" PAID_PROPS_GRADE="5"/>
  </paid>
  <free>
    <item FREE_PROPS_TYPE="7" FREE_PROPS_NAME="Clap" FREE_PROPS_ICON="{base}/giftconfig/icons/7.png"/>
    <item FREE_PROPS_TYPE="12" FREE_PROPS_NAME="Flower" PROPS_MOBILE_ICON_PATH="{base}/giftconfig/icons/12.png"/>
  </free>
</props>
)";
}

std::string GiftConfigHttp::normalXml() {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<props>
  <item PAID_PROPS_TYPE="20" PAID_PROPS_NAME="Rose5.0" PROPS_MOBILE_ICON_PATH="{base}/giftconfig/icons/n20.png" QXT_PROPS_PRICE="12" PAID_PROPS_GRADE="4"/>
  <item PAID_PROPS_TYPE="40" PAID_PROPS_NAME="Big5.0Cake" PROPS_MOBILE_ICON_PATH="{base}/giftconfig/icons/n40.png" QXT_PROPS_PRICE="50" PAID_PROPS_GRADE="6"/>
</props>
)";
}

std::string GiftConfigHttp::specialXml() {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<props>
  <item SPEC_PROPS_TYPE="50" SPEC_PROPS_NAME="Firework" SPEC_PROPS_ICON_PATH="{base}/giftconfig/icons/s50.png"/>
  <item SPEC_PROPS_TYPE="60" SPEC_PROPS_NAME="Rocket" PROPS_MOBILE_ICON_PATH="{base}/giftconfig/icons/s60.png"/>
</props>
)";
}

std::string GiftConfigHttp::freeXml() {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<props>
  <item FREE_PROPS_TYPE="7" FREE_PROPS_NAME="Clap too" FREE_PROPS_ICON="{base}/giftconfig/icons/f7.png"/>
  <item FREE_PROPS_TYPE="70" FREE_PROPS_NAME="Kiss" FREE_PROPS_ICON="{base}/giftconfig/icons/f70.png"/>
</props>
)";
}

std::string GiftConfigHttp::iconPng() {
  static const unsigned char png[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
      0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
      0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

}  // namespace kivotest
