#include "testing/peers/http/ImageProxyHttp.h"

#include <cctype>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool hostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

}  // namespace

std::optional<ImageProxyHttp::Address> ImageProxyHttp::parseAddress(const std::string& url) {
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return std::nullopt;
  Address address;
  address.scheme = lower(url.substr(0, schemeEnd));
  for (char c : address.scheme)
    if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
  const size_t authorityStart = schemeEnd + 3;
  const size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  const std::string authority =
      url.substr(authorityStart, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - authorityStart);
  const size_t colon = authority.find(':');
  address.host = lower(authority.substr(0, colon));
  if (address.host.empty()) return std::nullopt;
  for (char c : address.host)
    if (!hostChar(c)) return std::nullopt;
  if (colon != std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    address.port = static_cast<uint16_t>(value);
  }
  std::string target = authorityEnd == std::string::npos ? "" : url.substr(authorityEnd);
  target = target.substr(0, target.find('#'));
  if (target.empty() || target[0] != '/') target = "/" + target;
  address.target = target;
  return address;
}

struct ImageProxyHttp::State {
  platform::Mutex mutex;
  std::map<uint16_t, HttpPeer*> origins GUARDED_BY(mutex);
  uint16_t ownPort GUARDED_BY(mutex) = 0;

  HttpResponse onProxy(const HttpRequest& request) {
    auto url = request.queryParams.find("url");
    if (url == request.queryParams.end()) return HttpResponse::text(400, "no address");
    const auto address = parseAddress(url->second);
    if (!address) return HttpResponse::text(400, "malformed address");
    HttpPeer* origin = nullptr;
    bool toProxy = false;
    {
      platform::MutexLock lock(mutex);
      auto found = origins.find(address->port);
      if (found != origins.end()) origin = found->second;
      toProxy = address->port == ownPort;
    }
    if (address->scheme != "http" || address->host != "127.0.0.1" || !origin)
      return HttpResponse::text(403, "not a peer of this service");
    HttpRequest forwarded;
    forwarded.method = "GET";
    forwarded.target = address->target;
    forwarded.headers = request.headers;
    forwarded.headers["host"] = address->host + ":" + std::to_string(address->port);
    const size_t q = forwarded.target.find('?');
    forwarded.path = HttpPeer::urlDecode(forwarded.target.substr(0, q));
    if (toProxy && (forwarded.path == kImagePath || forwarded.path == kPortraitPath || forwarded.path == kVoicePath))
      return HttpResponse::text(403, "an address of the proxy itself");
    HttpResponse answer = origin->answer(std::move(forwarded));
    // Only what the address answered goes back: its status, headers and body.
    HttpResponse relayed;
    relayed.status = answer.status;
    relayed.reason = answer.reason;
    relayed.headers = std::move(answer.headers);
    relayed.body = std::move(answer.body);
    return relayed;
  }
};

ImageProxyHttp::ImageProxyHttp(HttpPeer& peer) : state_(std::make_shared<State>()), peer_(peer) {
  serveFor(peer_);
  {
    platform::MutexLock lock(state_->mutex);
    state_->ownPort = peer_.port();
  }
  auto s = state_;
  for (const char* path : {kImagePath, kPortraitPath, kVoicePath})
    peer_.route("GET", path, [s](const HttpRequest& r) { return s->onProxy(r); });
}

ImageProxyHttp::~ImageProxyHttp() = default;

void ImageProxyHttp::serveFor(HttpPeer& origin) {
  platform::MutexLock lock(state_->mutex);
  state_->origins[origin.port()] = &origin;
}

}  // namespace kivotest
