#pragma once
// The callback through which a packet set hands each video frame it completes to the receiver's sort cache.
#include <cstdint>
#include <memory>

namespace videosdk {

class VideoFrame;

// Receives the frames a packet set completes; it owns each frame it is given.
class OnFrameAssembledListener {
 public:
  virtual void onFrameAssembled(uint32_t frameSeq, std::unique_ptr<VideoFrame> frame) = 0;
  virtual ~OnFrameAssembledListener() = default;
};

}  // namespace videosdk
