#pragma once
// What the encoder, the control hub and the statistics ask of the video sender: room in its send window, the
// window's frame limit, its error-correction setting, and its counters.
#include <cstdint>

#include "media/videoengine/FecConfig.h"

namespace videosdk {

class IVideoSender {
 public:
  virtual ~IVideoSender() = default;

  // How many frames the send window can still take (not above 0: the encoder waits).
  virtual int32_t emptyFrameSize() = 0;

  // Frames the send window may hold.
  virtual void setFrameCountLimit(int frames) = 0;
  // Drops what the send window holds and starts it afresh.
  virtual void resetSendWindow() = 0;
  // Copies of the error-correction generator's setting, each taken under the generator's lock.
  virtual void getFecConfig(FecConfig& out) = 0;
  virtual void setFecConfig(const FecConfig& config) = 0;

  // Running totals.
  virtual uint32_t bytesVideoWriteNoDup() = 0;
  virtual uint32_t bytesVideoWrite() = 0;
  virtual uint32_t pktsVideoWriteAll() = 0;
  virtual uint32_t pktsVideoWriteNoDup() = 0;
  virtual uint32_t pktsNoAck() = 0;
  // Queue length (packets) and wait (ms) now and at most since the last reset.
  virtual uint32_t queueLength() = 0;
  virtual uint32_t maxQueueLength() = 0;
  virtual uint32_t waitTime() = 0;
  virtual uint32_t maxWaitTime() = 0;
  virtual void resetMaxWaitTime() = 0;
};

}  // namespace videosdk
