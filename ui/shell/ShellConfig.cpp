#include "ui/shell/ShellConfig.h"

#include "platform/foundation/Configuration.h"

namespace {

constexpr const char* kLoopbackHost = "127.0.0.1:18080";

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
  return c;
}
