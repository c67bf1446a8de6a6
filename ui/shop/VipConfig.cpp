/*
 * Builds the VIP hosts afresh on each call, starting from loopback defaults and replacing those
 * the configuration's section names.
 */
#include "ui/shop/VipConfig.h"

#include "platform/foundation/Configuration.h"

namespace {

std::string hostOf(const platform::Value& section, const char* key, const std::string& fallback) {
  const platform::Value& v = section[key];
  if (!v.isString() || v.asString().empty()) return fallback;
  std::string host = v.asString();
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host;
}

}  // namespace

VipConfig VipConfig::defaults() {
  const std::string loopback = "http://127.0.0.1:18080";
  return VipConfig{loopback, loopback, loopback};
}

VipConfig VipConfig::current() {
  VipConfig c = defaults();
  const platform::Value section = platform::Configuration::sharedObject().section("vip");
  if (!section.isDictionary()) return c;
  c.downloadHost = hostOf(section, "downloadHost", c.downloadHost);
  c.siteHost = hostOf(section, "siteHost", c.siteHost);
  c.authHost = hostOf(section, "authHost", c.authHost);
  return c;
}
