#include "service/statistics/StatisticConfig.h"

#include "platform/foundation/Configuration.h"

namespace {

constexpr const char* kLoopbackHost = "127.0.0.1:18080";

// The public half of the development collector's key (128-bit modulus, exponent 65537).
constexpr const char* kDefaultClickReportPublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCwwDQYJKoZIhvcNAQEBBQADGwAwGAIRAP////////5CAAAAAAAAvb0CAwEAAQ==\n"
    "-----END PUBLIC KEY-----\n";

void readText(const platform::Value& section, const char* key, std::string* out) {
  const platform::Value& v = section[key];
  if (v.isString() && !v.asString().empty()) *out = v.asString();
}

}  // namespace

StatisticConfig StatisticConfig::defaults() {
  StatisticConfig c;
  c.reportHost = kLoopbackHost;
  c.collectorHost = kLoopbackHost;
  c.collectorFallbackAddresses.assign(6, kLoopbackHost);
  c.clickCollectorHost = kLoopbackHost;
  c.uploaderCollectorHost = kLoopbackHost;
  c.clickReportPublicKey = kDefaultClickReportPublicKey;
  c.signingSalt = "TrelmoKastrin";
  return c;
}

StatisticConfig StatisticConfig::current() {
  StatisticConfig c = defaults();
  const platform::Value section = platform::Configuration::sharedObject().section("statistics");
  if (!section.isDictionary()) return c;
  readText(section, "reportHost", &c.reportHost);
  readText(section, "collectorHost", &c.collectorHost);
  readText(section, "clickCollectorHost", &c.clickCollectorHost);
  readText(section, "uploaderCollectorHost", &c.uploaderCollectorHost);
  readText(section, "clickReportPublicKey", &c.clickReportPublicKey);
  readText(section, "signingSalt", &c.signingSalt);
  const platform::Value& fallbacks = section["collectorFallbackAddresses"];
  if (fallbacks.isArray()) {
    c.collectorFallbackAddresses.clear();
    for (const auto& v : fallbacks.asArray()) {
      if (v.isString() && !v.asString().empty()) c.collectorFallbackAddresses.push_back(v.asString());
    }
  }
  return c;
}

std::vector<std::string> StatisticConfig::collectorBaseUrls() const {
  std::vector<std::string> urls;
  urls.push_back("http://" + collectorHost);
  for (const auto& a : collectorFallbackAddresses) urls.push_back("http://" + a);
  return urls;
}
