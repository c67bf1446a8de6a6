#pragma once
// The play-out buffer between frame assembly and the play thread.
#include <cstdint>
#include <list>
#include <memory>

#include "media/videoengine/VideoFrame.h"

namespace videosdk {

class IRTOProvider;

// Woken when play-out may start or the buffered play time reached its target.
class OnDataAvailable {
 public:
  virtual void onDataAvailable() = 0;
  virtual ~OnDataAvailable() = default;
};

// One answer of a poll: the frame to show (none while buffering, or when the slot was already handed
// out or is missing), how long to wait before asking again, and whether the frame can be decoded.
struct VideoData {
  std::unique_ptr<VideoFrame> frame;
  int32_t wait = 0;
  bool decodable = false;
};

class IVideoJitterBuffer {
 public:
  virtual std::unique_ptr<VideoData> poll() = 0;
  virtual void pollTo(std::list<std::unique_ptr<VideoData>>& out) = 0;
  // Takes the frame in every case (a refused frame is dropped).
  virtual bool push(std::unique_ptr<VideoFrame> frame) = 0;
  virtual void resetPlaySeq() = 0;
  virtual int32_t curPlaySeq() = 0;
  virtual void setDataAvailableListener(OnDataAvailable* listener) = 0;
  virtual int32_t bufferedFrameCount() = 0;
  virtual int32_t targetDelay() = 0;
  virtual int32_t takeAvgStallTime() = 0;
  virtual void setPeerRtoProvider(IRTOProvider* provider) = 0;
  virtual uint32_t getDiscardFrameCount() = 0;
  virtual ~IVideoJitterBuffer() = default;
};

}  // namespace videosdk
