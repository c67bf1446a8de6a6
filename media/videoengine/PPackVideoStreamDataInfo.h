#pragma once
// A snapshot of a video packet's header fields, kept by the FEC generator per held packet and by the
// downlink resend control per received packet.
#include <cstdint>

namespace videosdk {

struct PPackVideoStreamDataInfo {
  uint16_t seq = 0;
  uint32_t frameSeq = 0;
  uint8_t status = 0;  // bit k-1 set: the server holds the packet seq - 2k
  uint8_t segmentIndex = 0;
  uint32_t fromUid = 0;
  uint8_t flag = 0;       // the packet's option flags
  uint8_t frameType = 0;  // the whole frame-type byte
  uint8_t codec = 0;

  uint8_t getFrameType() const { return frameType & 7; }
  uint8_t getSegmentIndex() const { return segmentIndex; }
  uint8_t getFlag() const { return flag; }
  bool isSubFrame() const { return (flag & 0x10) != 0; }
};

}  // namespace videosdk
