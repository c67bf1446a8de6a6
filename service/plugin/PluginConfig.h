#pragma once
// The base address of the plug-in web service, read from the configuration file's "plugin" section.
#include <string>

// The base address of the plug-in web service, read from the configuration's "plugin" section each time a
// request is built:
//   {"plugin": {"baseUrl": "http://127.0.0.1:18080/plugin"}}
// A scheme (http or https), host, optional port and the "/plugin" path, without a trailing "/"; an address
// without a scheme is fetched over http. The default points at the loopback plug-in service of kivo-peers.
struct PluginConfig {
  std::string baseUrl;

  static PluginConfig current();
  static PluginConfig defaults();
};
