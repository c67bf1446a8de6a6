#pragma once
// For tests that launch the application against a loopback front end: its host and ports written into the
// configuration's "frontend" section.
#include <cstdint>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Value.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace accounttest {

// Points the installation's front end (the configuration the launched application reads) at the loopback
// peer's ports on 127.0.0.1, keeping every other section.
inline void pointConfigurationAt(const kivotest::FrontendPeer& peer) {
  platform::Value ports;
  for (uint16_t p : peer.ports()) ports.array().push_back(platform::Value(static_cast<int64_t>(p)));
  platform::Value root = platform::Configuration::sharedObject().root();
  root.set("frontend", platform::Value(platform::Value::Dictionary{{"host", platform::Value("127.0.0.1")},
                                                                   {"ports", ports}}));
  platform::Configuration::sharedObject().setRoot(root);
}

}  // namespace accounttest
