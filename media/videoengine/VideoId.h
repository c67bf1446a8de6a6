#pragma once
#include <cstdint>

namespace videosdk {

// The call's identity and the features it uses.
struct VideoId {
  uint32_t sid = 0;
  uint32_t uid = 0;
  bool featureP2pInServer = false;  // the server relays the peer-to-peer path
  bool featureP2pPunch = false;     // the call may punch a direct path
};

}  // namespace videosdk
