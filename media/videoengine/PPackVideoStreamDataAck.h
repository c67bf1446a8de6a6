#pragma once
// The receiver's acknowledgement of one video data packet: 10 bytes behind the compact header 0x00A6.
#include <cstdint>

#include "media/runtime/KivomobileSox.h"

namespace videosdk {

class PPackVideoStreamDataAck : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint8_t kCompactType = 6;
  static constexpr uint16_t kHeader = (10 << 4) | kCompactType;
  static constexpr uint32_t kSize = 10;

  static constexpr uint8_t kInvalidTimeStamp = 0x04;
  static constexpr uint8_t kSoundAck = 0x08;
  static constexpr uint8_t kCompactMarker = 0x80;

  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  void setInvalidTimeStamp() { ackFlag |= kInvalidTimeStamp; }
  void setSoundAck() { ackFlag |= kSoundAck; }
  bool isValidTimeStamp() const { return !(ackFlag & kInvalidTimeStamp); }
  bool isSoundAck() const { return ackFlag & kSoundAck; }

  uint16_t seq = 0;
  uint32_t timestampWord = 0;
  uint8_t history = 0;
  uint8_t ackFlag = 0;
};

}  // namespace videosdk
