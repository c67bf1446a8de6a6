#pragma once
// The resend request for a missing downlink video packet that the downlink resend controller sends to the
// video proxy.
#include <cstdint>

#include "media/runtime/KivomobileSox.h"

namespace videosdk {

// A downlink resend request to the video proxy; writes its own 10-byte header (20 bytes in all).
class PResendVideoStreamData : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 2571266;  // command 10044, service 2
  static constexpr uint32_t kSize = 20;

  void marshal(kivomobile::sox::Pack& p) const override {
    p.push_uint32(kSize).push_uint32(uri).push_uint16(200);
    p.push_uint32(uid).push_uint16(seq).push_uint32(timestamp);
  }
  // Never received.
  void unmarshal(const kivomobile::sox::Unpack&) override {}

  uint32_t uid = 0;
  uint16_t seq = 0;
  uint32_t timestamp = 0;
};

}  // namespace videosdk
