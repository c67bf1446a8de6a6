#pragma once
// The video data packet: one piece of a compressed frame (or a parity packet, or a sound marker) behind
// the compact 2-byte header (total length << 4 | 5). Optional fields follow the fixed ones in the order
// fromUid, fecData, timestamp, status, segmentIndex, extraWord when their `flag` bits are set; the payload
// is the rest of the packet and is never empty.
#include <cstdint>
#include <string>

#include "media/runtime/KivomobileSox.h"

namespace videosdk {

class PPackVideoStreamData : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint8_t kCompactType = 5;
  // Fixed part of the wire form, before the optional fields.
  static constexpr uint32_t kFixedSize = 12;
  // The compact header's 12 length bits.
  static constexpr uint32_t kMaxPacketSize = 4095;

  // frameFlag bits.
  static constexpr uint8_t kResendBit = 0x08;
  static constexpr uint8_t kP2pBit = 0x10;
  static constexpr uint8_t kInterleaveBit = 0x20;
  static constexpr uint8_t kCongestionControlBit = 0x40;
  static constexpr uint8_t kCompactMarker = 0x80;
  // flag bits.
  static constexpr uint8_t kHasFromUid = 0x01;
  static constexpr uint8_t kHasFecData = 0x02;
  static constexpr uint8_t kHasTimestamp = 0x04;
  static constexpr uint8_t kHasStatus = 0x08;
  static constexpr uint8_t kHasSegmentIndex = 0x10;
  static constexpr uint8_t kSegmentEnd = 0x20;
  static constexpr uint8_t kHasExtraWord = 0x80;
  // codecType bit of a sound packet.
  static constexpr uint8_t kSoundBit = 0x08;

  // Writes the whole packet; the packer must be empty, since the header states the packer's size.
  void marshal(kivomobile::sox::Pack& p) const override;
  // Throws kivomobile::sox::UnpackError on a short packet or one without a payload byte.
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  // Writes the whole frameFlag byte (0x80 | type): set the type before the other marks.
  void setFrameType(uint8_t t) { frameFlag = uint8_t(kCompactMarker | (t & 7)); }
  void setResendPack() { frameFlag |= kResendBit; }
  void setP2pPacket() { frameFlag |= kP2pBit; }
  void setInterleaveMode() { frameFlag |= kInterleaveBit; }
  void setCongestionControl() { frameFlag |= kCongestionControlBit; }
  void setFromUid(uint32_t uid) {
    fromUid = uid;
    flag |= kHasFromUid;
  }
  void setFecData(uint8_t b) {
    fecData = b;
    flag |= kHasFecData;
  }
  void setTimestamp(uint32_t t) {
    timestamp = t;
    flag |= kHasTimestamp;
  }
  void setSegmentIndex(uint8_t i) {
    segmentIndex = i;
    flag |= kHasSegmentIndex;
  }
  void setSegmentEnd() { flag |= kSegmentEnd; }

  uint8_t getFrameType() const { return frameFlag & 7; }
  bool isResendPack() const { return frameFlag & kResendBit; }
  bool isP2pPacket() const { return frameFlag & kP2pBit; }
  bool getInterleaveMode() const { return frameFlag & kInterleaveBit; }
  bool isCongestionConrol() const { return frameFlag & kCongestionControlBit; }
  bool isSoundPacket() const { return codecType & kSoundBit; }
  uint8_t getFlag() const { return flag; }
  bool isSubFrame() const { return flag & kHasSegmentIndex; }
  bool isSegmentEnd() const { return flag & kSegmentEnd; }
  uint32_t getFromUid() const { return fromUid; }
  uint8_t getFecData() const { return fecData; }
  uint32_t getTimestamp() const { return timestamp; }
  uint8_t getStatus() const { return status; }
  uint8_t getSegmentIndex() const { return segmentIndex; }
  // With the congestion-control mark, the link number in the timestamp's low 16 bits (signed); else 0.
  int16_t getLinkSeq() const { return isCongestionConrol() ? int16_t(uint16_t(timestamp & 0xFFFF)) : 0; }

  uint16_t seq = 0;
  uint8_t byte2 = 0;
  uint32_t frameSeq = 0;
  uint8_t frameFlag = 0;
  uint8_t codecType = 0;
  uint8_t flag = 0;
  uint32_t fromUid = 0;
  uint8_t fecData = 0;
  uint32_t timestamp = 0;
  uint8_t status = 0;
  uint8_t segmentIndex = 0;
  uint32_t extraWord = 0;
  std::string payload;

  // In memory only.
  bool isFrameStart = false;
  bool isFrameEnd = false;
  uint32_t addDelay = 0;  // extra delay before a first resend, ms
  uint8_t restored = 0;   // rebuilt by the error-correction receiver
};

}  // namespace videosdk
