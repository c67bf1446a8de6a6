#pragma once
// The receiving half of rate control run inside the modified send window over acknowledged transmissions: a
// transmission counts as received when its acknowledgement arrives.
#include "media/videoengine/ReceiverSide.h"

namespace videosdk {

class IReceiverNotifierModified {
 public:
  virtual void onFeedback(int32_t lastSeq, int32_t highestSeq, int32_t p, int32_t receiveRate) = 0;
  virtual void onLoss(int32_t seq) = 0;

 protected:
  ~IReceiverNotifierModified() = default;
};

class ReceiverSideModified : public ReceiverSide {
 public:
  explicit ReceiverSideModified(IReceiverNotifierModified* notifier);

  // Answers whether a feedback was computed (and, unless recomputeOnly, reported).
  bool onPacketReceived(int32_t seq, int32_t ignored, int32_t size, bool recomputeOnly);
  void setFeedbackPeriod(int32_t ms) { feedbackPeriod_ = ms; }
  void resetFeedbackCounters() { bytesSinceFeedback_ = packetsSinceFeedback_ = 0; }

 private:
  void computeFeedback(int32_t now);

  IReceiverNotifierModified* notifierModified_;
  int32_t feedbackPeriod_ = 0;
  int32_t maxReceiveRate_ = 0;
};

}  // namespace videosdk
