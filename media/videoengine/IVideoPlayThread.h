#pragma once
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
