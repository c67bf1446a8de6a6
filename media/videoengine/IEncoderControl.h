#pragma once
// The interface through which the video encoder consults the video control: whether to interleave its
// reference frames, and the count of frames it has encoded.
#include <cstdint>

namespace videosdk {

// What the encoder asks of the video control: whether to use the interleaved reference order, and a count
// of every frame it encodes.
class IEncoderControl {
 public:
  virtual ~IEncoderControl() = default;
  virtual bool useInterleave() = 0;
  virtual void incEncodeFrameCount() = 0;
};

}  // namespace videosdk
