#pragma once
// The video player's play thread as an interface: woken by the jitter buffer when frames become available, it
// decodes and shows them and reports play statistics; the legacy play thread implements it.
#include <cstdint>

#include "media/videoengine/IVideoJitterBuffer.h"

class IVideoDecoder;

namespace videosdk {

class PlayStat;

class IVideoPlayThread : public OnDataAvailable {
 public:
  virtual bool start() = 0;
  virtual void stopNow() = 0;
  virtual void setDecoder(IVideoDecoder* decoder) = 0;
  virtual int32_t lastPlaySeq() = 0;
  virtual void getPlayStat(PlayStat& stat) = 0;
  virtual uint32_t takeAvgLateness() = 0;
};

}  // namespace videosdk
