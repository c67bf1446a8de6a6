#pragma once
// One compressed video frame as the jitter buffer orders it and the play thread decodes it: the sender's
// 4-byte little-endian time stamp taken off the front of the payload, the rest as `data`.
#include <cstdint>
#include <string>

namespace videosdk {

class PPackVideoStreamData;

class VideoFrame {
 public:
  // Bytes of the sender's time stamp at the head of a frame's payload.
  static constexpr uint32_t kTimestampSize = 4;

  VideoFrame(uint32_t seq, uint8_t type) : frameSeq(seq), frameType(type) {}
  // A frame from one whole packet. A payload shorter than the time stamp leaves `timestamp` 0 and `data`
  // empty (a frame with nothing to decode).
  explicit VideoFrame(const PPackVideoStreamData& packet);

  uint32_t frameSeq = 0;
  uint8_t frameType = 0;
  uint8_t codecType = 0;
  uint32_t timestamp = 0;
  std::string data;
  bool interleave = false;
  uint32_t resendCount = 0;
};

// The little-endian time stamp at the head of a payload; 0 when the payload is shorter.
uint32_t frameTimestampOf(const std::string& payload);

}  // namespace videosdk
