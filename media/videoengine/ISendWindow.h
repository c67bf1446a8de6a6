#pragma once
// The video sender's outgoing queue and retransmission memory. The sender hands it every packet of every
// encoded frame, asks it on each send step for the next packet to put on the wire, reports each transmission
// and passes it every acknowledgement.
#include <cstdint>
#include <memory>

namespace videosdk {

class PPackVideoStreamData;
class PPackVideoStreamDataAck;

// One packet handed out for transmission, shared between the window and the sender.
struct SendInfo {
  std::shared_ptr<PPackVideoStreamData> packet;
  // Plain window: transmissions recorded by saveResend. TCP-friendly windows: resends before this one.
  int32_t sendCount = 0;
  // Plain window: stamp of the last saveResend. TCP-friendly windows: time of the previous transmission.
  int32_t lastSendTime = 0;
  // Plain window: time the packet was handed out. TCP-friendly windows: the link stamp written into it.
  int32_t sendStamp = 0;
  bool acked = false;
  uint16_t linkSeq = 0;  // TCP-friendly windows: link sequence number of this transmission
  int32_t enqueueTime = 0;
};

class ISendWindow {
 public:
  virtual ~ISendWindow() = default;
  // Takes one packet of a frame (error-correction packets included), in order.
  virtual void addNewFrame(std::shared_ptr<PPackVideoStreamData> packet) = 0;
  // Answers 0, or for a late acknowledgement the milliseconds since the packet's latest transmission.
  virtual int32_t onAck(PPackVideoStreamDataAck& ack) = 0;
  // The next packet due at `now` (engine milliseconds), or empty.
  virtual std::shared_ptr<SendInfo> getNextSendInfo(int32_t now) = 0;
  virtual void checkNoFeedbackTimer() = 0;
  // Frames the encoder may still deliver; it waits while this is not positive.
  virtual int32_t getFreeFrameCount() = 0;
  virtual void saveResend(std::shared_ptr<SendInfo> info, int32_t stamp) = 0;
  virtual void clear() = 0;
  virtual int32_t getPendingCount() = 0;
  virtual void setFrameCountLimit(int32_t limit) = 0;
  virtual int32_t getGiveUpCount() = 0;
};

}  // namespace videosdk
