#pragma once
// Points the configuration's live section (the four host roles of the live-show web service) at a loopback
// live-show peer. Included by *_test.cpp and test support only.
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Value.h"
#include "testing/peers/live/LivePeer.h"

namespace livetest {

inline void pointLiveHostsAt(const kivotest::LivePeer& live) {
  platform::Value section;
  section.set("liveHost", live.liveHost());
  section.set("programHost", live.programHost());
  section.set("categoryHost", live.categoryHost());
  section.set("liveWorldHost", live.liveWorldHost());
  platform::Value root = platform::Configuration::sharedObject().root();
  root.set("live", section);
  platform::Configuration::sharedObject().setRoot(root);
}

}  // namespace livetest
