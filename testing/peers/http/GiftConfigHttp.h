#pragma once
// The loopback gift and props configuration host that the gift picker's configuration model downloads from:
// the version list, the normal, special and free props files and the items' icons.
#include <map>
#include <memory>
#include <string>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// The gift and props configuration host on a loopback HTTP peer, written from the server's side: the
// version-4 list, the normal, special and free props files under /giftconfig/, and the items' icons under
// /giftconfig/icons/ (1x1 PNG pictures). Start the peer before making this: icon addresses name it. A changed configuration is published under a new file name, as the
// service does; any path can be made to answer another status.
class GiftConfigHttp {
 public:
  explicit GiftConfigHttp(HttpPeer& peer);
  ~GiftConfigHttp();
  GiftConfigHttp(const GiftConfigHttp&) = delete;
  GiftConfigHttp& operator=(const GiftConfigHttp&) = delete;

  static constexpr const char* kV4Path = "/giftconfig/props_v4_1.xml";
  static constexpr const char* kNormalPath = "/giftconfig/props_normal_1.xml";
  static constexpr const char* kSpecialPath = "/giftconfig/props_special_1.xml";
  static constexpr const char* kFreePath = "/giftconfig/props_free_1.xml";
  static std::string v4Xml();       // paid 20 (grade 3, price 10), 30 (grade 5, price 100); free 7, 12
  static std::string normalXml();   // paid 20 "Rose5.0" (grade 4), 40 "Big5.0Cake" (grade 6)
  static std::string specialXml();  // 50, 60
  static std::string freeXml();     // 7, 70
  static std::string iconPng();
  // The prices of the paid props of the version-4 list, by type, in hundredths of a Kv coin as the list
  // gives them (the picker shows 10 as "0.1Kv币").
  static std::map<uint32_t, uint32_t> v4Prices();
  // What `count` gifts of a type cost at such a price, in Kv coins as a decimal text with two decimals.
  static std::string coinsFor(uint32_t priceHundredths, uint32_t count);

  // Serves (or replaces) a file at a path.
  void publish(const std::string& path, std::string body, std::string type = "text/xml");
  // Answers a path with a status and an empty body from now on (0 serves the file again).
  void setStatus(const std::string& path, int status);
  // The number of GET requests received for a path.
  size_t hits(const std::string& path) const;

  struct State;

 private:
  HttpPeer& peer_;
  std::shared_ptr<State> state_;
};

}  // namespace kivotest
