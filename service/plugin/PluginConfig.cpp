/*
 * Reads the plug-in service address afresh on each call and keeps the built-in loopback default
 * when the setting is not a string, is empty or holds nothing but slashes.
 */
#include "service/plugin/PluginConfig.h"

#include "platform/foundation/Configuration.h"

PluginConfig PluginConfig::defaults() { return PluginConfig{"http://127.0.0.1:18080/plugin"}; }

PluginConfig PluginConfig::current() {
  PluginConfig c = defaults();
  const platform::Value section = platform::Configuration::sharedObject().section("plugin");
  const platform::Value& v = section["baseUrl"];
  if (!v.isString() || v.asString().empty()) return c;
  std::string base = v.asString();
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!base.empty()) c.baseUrl = base;
  return c;
}
