#pragma once
// The loopback image, portrait and voice download proxies that the login result names, passing requests on
// to the loopback peers they serve for and refusing any other address.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// The image and voice download proxies of the login results on a loopback HTTP peer, written from the
// server's side:
//   GET /image_proxy.php?url=<address>         IM pictures and group logos
//   GET /download_portrait.php?url=<address>   portraits (the client puts "download_portrait.php?url=" after
//                                              the directory of the image download proxy)
//   GET /voice_proxy.php?url=<address>         IM voice messages
// answer the resource at <address> (percent-encoded after the prefix) as its peer answers it, request
// headers passed on, so validators and ranges behave as at the address itself. It is no open proxy: only
// "http://127.0.0.1:<port>/..." addresses of the peers it serves for are fetched; any other host, port or
// scheme, and an address that leads back to the proxy, is refused with 403; a missing or malformed address
// with 400.
class ImageProxyHttp {
 public:
  // An address the proxy reads: host, port (80 when not given) and the target, path and query.
  struct Address {
    std::string scheme;  // lower case
    std::string host;    // lower case
    uint16_t port = 80;
    std::string target;  // starts with "/"; without any fragment
  };
  // Reads "scheme://host[:port][/target]"; nothing for an address that is not of that form (no host, user
  // information, a port that is not 1 to 65535, spaces or control characters).
  static std::optional<Address> parseAddress(const std::string& url);

  static constexpr const char* kImagePath = "/image_proxy.php";
  static constexpr const char* kPortraitPath = "/download_portrait.php";
  static constexpr const char* kVoicePath = "/voice_proxy.php";

  explicit ImageProxyHttp(HttpPeer& peer);
  ~ImageProxyHttp();
  ImageProxyHttp(const ImageProxyHttp&) = delete;
  ImageProxyHttp& operator=(const ImageProxyHttp&) = delete;

  // The image download proxy of the login results: a prefix the client puts before an encoded address.
  std::string downloadProxyUrl() const { return peer_.baseUrl() + kImagePath + "?url="; }
  // The voice download proxy of the login results, of the same form.
  std::string voiceDownloadProxyUrl() const { return peer_.baseUrl() + kVoicePath + "?url="; }
  // Fetches the addresses of this (started) peer too; the proxy's own peer is served from the start.
  void serveFor(HttpPeer& origin);

  struct State;

 private:
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
};

}  // namespace kivotest
