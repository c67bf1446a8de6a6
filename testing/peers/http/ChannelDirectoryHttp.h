#pragma once
// The channel directory's loopback HTTP services: online counts of channels, the VIP face catalogue with its
// pictures and enciphered face files, the VIP emotion proxy and channel logos.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// One face of the VIP face catalogue: its catalogue entry, its picture and its face file (served
// enciphered).
struct PeerVipFace {
  std::string id;
  std::string key;
  std::string desc;
  std::string picture;  // the PNG bytes
  std::string face;     // the plain face file
};

struct PeerVipCategory {
  std::string name;
  std::vector<PeerVipFace> faces;
};

// The channel directory's HTTP services on a loopback HTTP peer, written from the server's side:
//   GET /channel/online_count?sids=a,b   {"a":n,...} for the channels it knows among those asked
//   GET /vipface/catalogue.json          the VIP face catalogue
//   GET /vipface/png/<id>                a face's picture
//   GET /vipface/face/<id>_<version>     a face file, TEA-enciphered (64 cycles) under the VIP key
//   GET /vipface/proxy?vfc=<address>     the VIP emotion proxy: the face file of that address
//   GET <logo path>                      channel logos
// Routes answer from state that tests may change at any time.
class ChannelDirectoryHttp {
 public:
  explicit ChannelDirectoryHttp(HttpPeer& peer);
  ~ChannelDirectoryHttp();

  void setOnlineCounts(std::map<uint32_t, uint32_t> counts);
  void setVipCatalogue(std::string version, std::vector<PeerVipCategory> categories, std::string key);
  // Face files fetched through the proxy are held until the peer's gate of this name opens ("" answers at once).
  void holdProxiedFaces(std::string gate);
  // The catalogue is held until the peer's gate of this name opens ("" answers at once).
  void holdCatalogue(std::string gate);
  void addLogo(const std::string& path, std::string bytes);

  // TEA with 64 cycles on every whole 8-byte block, little-endian words, the key's first 16 bytes (zero
  // padded); trailing bytes stay as they are.
  static std::string teaEncipher(const std::string& plain, const std::string& key);

 private:
  struct State;
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
};

}  // namespace kivotest
