#include "ui/shell/ShellConfig.h"

#include "platform/foundation/Configuration.h"

namespace {

constexpr const char* kLoopbackHost = "127.0.0.1:18080";
constexpr const char* kDefaultMobileLinkAppId = "3f2c8a1e-6b4d-4e9a-9c17-5d0b2e7f4a61";
constexpr const char* kDefaultMobileLinkAppSecret = "S2l2b0xvb3BiYWNrTW9iaWxlTGlua1NlY3JldDIwMTM=";

void readText(const platform::Value& section, const char* key, std::string* out) {
  const platform::Value& v = section[key];
  if (v.isString() && !v.asString().empty()) *out = v.asString();
}

bool hasWebScheme(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

void readHost(const platform::Value& section, const char* key, std::string* out) {
  const platform::Value& v = section[key];
  if (!v.isString() || !hasWebScheme(v.asString())) return;
  std::string host = v.asString();
  while (!host.empty() && host.back() == '/') host.pop_back();
  *out = host;
}

}  // namespace

ShellConfig ShellConfig::defaults() {
  ShellConfig c;
  c.webSiteDomain = kLoopbackHost;
  c.feedbackHost = std::string("http://") + kLoopbackHost;
  c.downloadHost = std::string("http://") + kLoopbackHost;
  c.appStoreId = "100000001";
  return c;
}

ShellConfig ShellConfig::current() {
  ShellConfig c = defaults();
  const platform::Value section = platform::Configuration::sharedObject().section("shell");
  if (!section.isDictionary()) return c;
  const platform::Value& domain = section["webSiteDomain"];
  if (domain.isString() && !domain.asString().empty()) c.webSiteDomain = domain.asString();
  readHost(section, "feedbackHost", &c.feedbackHost);
  readHost(section, "downloadHost", &c.downloadHost);
  const platform::Value& timeout = section["urlExistsTimeoutSeconds"];
  if (timeout.isNumber() && !timeout.isBool() && timeout.asDouble() > 0 && timeout.asDouble() <= 60)
    c.urlExistsTimeoutSeconds = timeout.asDouble();
  // Only digits go into the review link.
  const platform::Value& storeId = section["appStoreId"];
  if (storeId.isString() && !storeId.asString().empty() &&
      storeId.asString().find_first_not_of("0123456789") == std::string::npos)
    c.appStoreId = storeId.asString();
  return c;
}

MobileLinkAppConfig MobileLinkAppConfig::defaults() {
  MobileLinkAppConfig c;
  c.appId = kDefaultMobileLinkAppId;
  c.appSecret = kDefaultMobileLinkAppSecret;
  c.statHost = "127.0.0.1";
  return c;
}

MobileLinkAppConfig MobileLinkAppConfig::current() {
  MobileLinkAppConfig c = defaults();
  const platform::Value section = platform::Configuration::sharedObject().section("mobilelink");
  if (!section.isDictionary()) return c;
  readText(section, "appId", &c.appId);
  readText(section, "appSecret", &c.appSecret);
  const platform::Value& stats = section["callStatistics"];
  if (stats.isDictionary()) {
    readText(stats, "host", &c.statHost);
    readText(stats, "secondHost", &c.statSecondHost);
    const platform::Value& port = stats["port"];
    if (port.isInt() && port.asInt() > 0 && port.asInt() < 65536) c.statPort = static_cast<int32_t>(port.asInt());
  }
  return c;
}
