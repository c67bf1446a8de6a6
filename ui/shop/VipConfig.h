#pragma once
// The hosts of the VIP pages (offer file, mobile site, authentication page) read from the configuration, used by
// the VIP recharge and VIP web screens.
#include <string>

// The hosts of the VIP pages, read from the configuration's "vip" section each time they are needed:
//   {"vip": {"downloadHost": "http://127.0.0.1:18080",   the VIP offer file
//            "siteHost": "http://127.0.0.1:18080",       the VIP mobile site (introduction, check-in)
//            "authHost": "http://127.0.0.1:18080"}}      the account service's authentication page
// Each is a scheme, host and optional port, without a trailing "/"; missing keys take these defaults,
// which point at the HTTP peer of kivo-peers.
struct VipConfig {
  std::string downloadHost;
  std::string siteHost;
  std::string authHost;

  static VipConfig current();
  static VipConfig defaults();

  static constexpr const char* kOfferFilePath = "/httpconfig/phone_pay_vip.xml";
  static constexpr const char* kIntroducePath = "/intro/index/";
  static constexpr const char* kSignPath = "/mood/index";
  static constexpr const char* kAuthenticationPath = "/authentication.do";
};
