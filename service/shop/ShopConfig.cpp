#include "service/shop/ShopConfig.h"

#include "platform/core/Log.h"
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

ShopConfig ShopConfig::defaults() {
  ShopConfig c;
  c.productListHost = "http://127.0.0.1:18080";
  c.gatewayHost = "https://127.0.0.1:18443";
  return c;
}

ShopConfig ShopConfig::current() {
  ShopConfig c = defaults();
  const platform::Value section = platform::Configuration::sharedObject().section("shop");
  if (!section.isDictionary()) return c;
  c.productListHost = hostOf(section, "productListHost", c.productListHost);
  const std::string gateway = hostOf(section, "gatewayHost", c.gatewayHost);
  if (gateway.rfind("https://", 0) == 0)
    c.gatewayHost = gateway;
  else
    logError("ShopConfig", "the payment gateway must be an https address; keeping %s", c.gatewayHost.c_str());
  return c;
}
