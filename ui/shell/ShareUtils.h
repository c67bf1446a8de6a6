#pragma once
// The addresses that shares and invitations of channels and lives carry, used by the channel room and the broadcast
// screens.
#include <cstdint>
#include <string>

// Addresses that shares and invitations carry.
class ShareUtils {
 public:
  // The web-site address of a channel and its sub-channel: http://<webSiteDomain>/go.html#<sid>/<subSid>.
  static std::string generateChannelShareUrl(uint32_t topSid, uint32_t sid);
};
