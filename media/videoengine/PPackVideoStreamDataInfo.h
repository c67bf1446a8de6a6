#pragma once
// The header fields of a received video data packet kept without its payload (sequence, frame, the server's
// holding status, segment), which the downlink resend controller and the FEC generator look at.
#include <cstdint>

#include "media/videoengine/PPackVideoStreamData.h"

namespace videosdk {

// A snapshot of a video data packet's header. Bit k-1 of `status` (k = 1 to 8) set: the server holds the
// packet `seq` - 2k.
struct PPackVideoStreamDataInfo {
  PPackVideoStreamDataInfo() = default;
  explicit PPackVideoStreamDataInfo(const PPackVideoStreamData& p)
      : seq(p.seq),
        frameSeq(p.frameSeq),
        status(p.getStatus()),
        segmentIndex(p.getSegmentIndex()),
        fromUid(p.getFromUid()),
        flag(p.getFlag()),
        frameType(p.frameFlag),
        codec(p.codecType) {}

  bool isSubFrame() const { return flag & PPackVideoStreamData::kHasSegmentIndex; }
  uint8_t getFrameType() const { return frameType & 7; }
  uint8_t getSegmentIndex() const { return segmentIndex; }
  uint8_t getFlag() const { return flag; }

  uint16_t seq = 0;
  uint32_t frameSeq = 0;
  uint8_t status = 0;
  uint8_t segmentIndex = 0;
  uint32_t fromUid = 0;
  uint8_t flag = 0;
  uint8_t frameType = 0;  // the whole frame-type byte
  uint8_t codec = 0;
};

}  // namespace videosdk
