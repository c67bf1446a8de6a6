/*
 * Takes a received packet's payload apart into the sender's time stamp and the compressed bytes
 * after it.
 */
#include "media/videoengine/VideoFrame.h"

#include "media/videoengine/PPackVideoStreamData.h"

namespace videosdk {

uint32_t frameTimestampOf(const std::string& payload) {
  if (payload.size() < VideoFrame::kTimestampSize) return 0;
  uint32_t v = 0;
  // The cast to uint8_t keeps bytes from 0x80 up from spreading sign bits; 10 02 00 00 reads as
  // 0x210.
  for (uint32_t i = 0; i < VideoFrame::kTimestampSize; ++i) v |= uint32_t(uint8_t(payload[i])) << (8 * i);
  return v;
}

VideoFrame::VideoFrame(const PPackVideoStreamData& packet)
    : frameSeq(packet.frameSeq),
      frameType(packet.getFrameType()),
      codecType(packet.codecType),
      timestamp(frameTimestampOf(packet.payload)),
      interleave(packet.getInterleaveMode()) {
  if (packet.payload.size() > kTimestampSize) data.assign(packet.payload, kTimestampSize);
}

}  // namespace videosdk
