/*
 * Turns acknowledgements into a send rate and paces transmissions by it. Each recorded
 * transmission enters the ring under its link number; an acknowledgement finds it there, updates
 * the round trip and feeds the receiver half, whose notifier hands loss and rate figures to the
 * sender half. Rate updates are followed by a new send interval.
 */
#include "media/videoengine/SendWindowTcpFriendlyModified.h"

#include <algorithm>
#include <atomic>

#include "media/runtime/MachClock.h"
#include "media/videoengine/ISendRateControl.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"

namespace videosdk {

namespace {

int32_t nowMs() { return int32_t(kivomobile::MachClock::instance()->tick()); }

constexpr int32_t kMinIntervalMs = 2;

// A link numbering of its own, separate from the first window's; the first number is 1.
std::atomic<uint16_t> modifiedLinkCounter{0};

}  // namespace

void ReceiverNotifierImplModified::onFeedback(int32_t lastSeq, int32_t highestSeq, int32_t p, int32_t rate) {
  SendWindowTcpFriendlyModified& w = *window_;
  // Measures from the end of the previous feedback, so it must run before lastEndSeq_ moves on;
  // the first feedback has no earlier end and skips it.
  if (w.lastEndSeq_ != -1) w.sender_->setDataLimited(!w.ring_.isSendInFullSpeed(w.lastEndSeq_, highestSeq));
  w.lastEndSeq_ = highestSeq;
  w.sender_->onFeedback(lastSeq, rate, p);
  w.refreshSendInterval();
  if (w.control_) w.control_->addBandwidthSample(w.sender_->instRate());
  w.resetFeedbackCounters();
  w.receiverSide_.setRtt(w.sender_->rtt());
}

SendWindowTcpFriendlyModified::SendWindowTcpFriendlyModified(RTOProvider* rtoProvider)
    : SendWindowTcpFriendly(rtoProvider, std::make_unique<SenderSideModified>()),
      sender_(static_cast<SenderSideModified*>(senderSide_.get())),
      notifierModified_(this),
      receiverSide_(&notifierModified_) {}

SendWindowTcpFriendlyModified::~SendWindowTcpFriendlyModified() = default;

void SendWindowTcpFriendlyModified::setControl(ISendRateControl* control) {
  SendWindowTcpFriendly::setControl(control);
}

// fetch_add returns the old value, hence the +1; the cast wraps 65535 to 0. All windows of this
// class draw from one counter.
uint16_t SendWindowTcpFriendlyModified::nextLinkSeq() { return uint16_t(modifiedLinkCounter.fetch_add(1) + 1); }

int32_t SendWindowTcpFriendlyModified::intervalFor(int32_t size) {
  return std::max(SendWindowTcpFriendly::intervalFor(size), kMinIntervalMs);
}

void SendWindowTcpFriendlyModified::refreshSendInterval() { sendInterval_ = intervalFor(lastPacketSize_); }

void SendWindowTcpFriendlyModified::onDue(int32_t t) {
  // After an idle period at most one round trip of backlog leaves at once.
  const int32_t rtt = sender_->rtt();
  // With a round trip of 100 ms and t = 2100, a schedule left at 35 moves to 2000.
  if (sendInterval_ < rtt && nextSendTime_ + rtt < t) nextSendTime_ = t - rtt;
}

void SendWindowTcpFriendlyModified::beforeRecord() {
  // The interval may have changed since the newest entry was recorded, and the full-speed check in
  // onFeedback relies on the stored values.
  if (auto newest = ring_.newest()) newest->interval = sendInterval_;
}

void SendWindowTcpFriendlyModified::onRecorded(const std::shared_ptr<LinkSendInfo>& link) {
  link->size = link->video->size;
  link->interval = sendInterval_;
  ring_.push(link);
}

int32_t SendWindowTcpFriendlyModified::onAck(PPackVideoStreamDataAck& ack) {
  if (!ack.isValidTimeStamp()) {
    const int32_t link = linkOfVideoSeq(ack.seq);
    if (link >= 0) acknowledgeModified(nullptr, link);
    return 0;
  }
  const int32_t s = int32_t(ack.timestampWord & 0xFFFF);
  for (int i = 8; i >= 1; --i) {
    // Bit i - 1 stands for the link i before s, oldest first: history 0x05 with s = 2 acknowledges
    // 65535, then 1.
    if (ack.history & (1 << (i - 1))) acknowledgeModified(nullptr, (s - i) & 0xFFFF);
  }
  return acknowledgeModified(&ack, s);
}

int32_t SendWindowTcpFriendlyModified::acknowledgeModified(PPackVideoStreamDataAck* ack, int32_t s) {
  std::shared_ptr<LinkSendInfo> link = ring_.get(s);
  if (!link) {
    if (ack) ack->setInvalidTimeStamp();
    return 0;
  }
  // A repeated acknowledgement must not count the link as received twice or give another
  // round-trip sample; its lateness and send time are still answered below.
  if (!link->acked) {
    link->acked = true;
    if (!ack) {
      receiverSide_.onPacketReceived(s, 0, link->size, true);
    } else {
      sender_->updateRtt(s, link->sendTime, 0);
      receiverSide_.setFeedbackPeriod(sender_->rtt());
      if (!receiverSide_.onPacketReceived(s, 0, link->size, false)) {
        sender_->updateRate();
        refreshSendInterval();
        if (control_) control_->addBandwidthSample(sender_->instRate());
      }
    }
  }
  int32_t result = 0;
  if (ack) {
    result = lateResult(*link, nowMs());
    ack->timestampWord = uint32_t(link->sendTime);
  }
  finishAcknowledged(s, link);
  return result;
}

}  // namespace videosdk
