#pragma once
#include <cstdint>
#include <string>

// Addresses that shares and invitations carry.
class ShareUtils {
 public:
  // The web-site address of a channel and its sub-channel: http://<webSiteDomain>/go.html#<sid>/<subSid>.
  static std::string generateChannelShareUrl(uint32_t topSid, uint32_t sid);
};
