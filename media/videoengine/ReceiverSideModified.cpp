/*
 * Adapts the inherited loss history to periodic feedback. Packets are counted and recorded by the
 * base class, but rates are computed and reported when the period has run out, on the first
 * packet, or while the first loss interval is unknown.
 */
#include "media/videoengine/ReceiverSideModified.h"

#include <algorithm>

#include "media/runtime/MachClock.h"

namespace videosdk {

namespace {

int32_t nowMs() { return int32_t(kivomobile::MachClock::instance()->tick()); }

}  // namespace

// The null base notifier keeps inherited code from reporting; feedback goes through
// notifierModified_. The floor of 50 lets old history lose at most half its weight per step.
ReceiverSideModified::ReceiverSideModified(IReceiverNotifierModified* notifier)
    : ReceiverSide(nullptr, 50), notifierModified_(notifier) {}

bool ReceiverSideModified::onPacketReceived(int32_t seq, int32_t, int32_t size, bool recomputeOnly) {
  const int32_t now = nowMs();
  seq &= 0xFFFF;
  countPacket(seq, size);
  recordPacket(now, seq);
  // Checked after recordPacket, so a first loss found by this packet makes feedback due at once.
  bool due = firstIntervalUnknown();
  if (lastFeedbackTime_ == -1) {
    lastFeedbackTime_ = now;
    due = true;
  } else if (lastFeedbackTime_ + feedbackPeriod_ < now) {
    due = true;
  }
  // Refreshes the loss rate alone: the byte counters and the notifier are left untouched, and due
  // is still returned.
  if (recomputeOnly) {
    lossEventRate_ = computeLossRate();
  } else if (due) {
    computeFeedback(now);
  }
  return due;
}

void ReceiverSideModified::computeFeedback(int32_t now) {
  int32_t p = 0;
  if (rtt_ != 0) {
    // Two feedbacks within one millisecond (while the first loss interval is unknown) count as one apart.
    const int32_t elapsed = std::max(now - lastFeedbackTime_, int32_t(1));
    receiveRate_ = int32_t(int64_t(1000) * bytesSinceFeedback_ / elapsed);
    maxReceiveRate_ = std::max(maxReceiveRate_, receiveRate_);
    if (firstIntervalUnknown()) {
      const double meanSize = double(bytesSinceFeedback_) / std::max(packetsSinceFeedback_, int32_t(1));
      const int32_t period = std::max(feedbackPeriod_, int32_t(1));
      // Relates the mean packet size to the bytes delivered per period at the highest rate seen.
      const double fp = maxReceiveRate_ != 0 ? meanSize * 1000.0 / (double(maxReceiveRate_) * period)
                                             : double(1000 / period);
      synthesizeFirstInterval(fp);
    }
    p = computeLossRate();
  } else {
    // Without a round-trip time the rates restart from zero, yet feedback is still reported and
    // the counters are reset.
    receiveRate_ = maxReceiveRate_ = 0;
  }
  lossEventRate_ = p;
  if (notifierModified_) notifierModified_->onFeedback(lastSeq_, highestSeq(), p, receiveRate_);
  bytesSinceFeedback_ = packetsSinceFeedback_ = 0;
  lastFeedbackTime_ = now;
}

}  // namespace videosdk
