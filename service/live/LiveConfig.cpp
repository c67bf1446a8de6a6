/*
 * Starts from loopback defaults and overwrites each host only where the configuration's "live"
 * section holds a non-empty string, so an absent or wrongly typed entry leaves that one default in
 * place.
 */
#include "service/live/LiveConfig.h"

#include "platform/foundation/Configuration.h"

namespace {

constexpr const char* kLoopback = "http://127.0.0.1:18090";

void readHost(const platform::Value& section, const char* key, std::string* out) {
  const platform::Value& v = section[key];
  if (!v.isString() || v.asString().empty()) return;
  std::string host = v.asString();
  while (!host.empty() && host.back() == '/') host.pop_back();
  *out = host;
}

}  // namespace

LiveConfig LiveConfig::defaults() {
  LiveConfig c;
  c.liveHost = std::string(kLoopback) + "/lv";
  c.programHost = std::string(kLoopback) + "/pg";
  c.categoryHost = std::string(kLoopback) + "/ct";
  c.liveWorldHost = std::string(kLoopback) + "/lw";
  return c;
}

LiveConfig LiveConfig::current() {
  LiveConfig c = defaults();
  const platform::Value section = platform::Configuration::sharedObject().section("live");
  if (!section.isDictionary()) return c;
  readHost(section, "liveHost", &c.liveHost);
  readHost(section, "programHost", &c.programHost);
  readHost(section, "categoryHost", &c.categoryHost);
  readHost(section, "liveWorldHost", &c.liveWorldHost);
  return c;
}
