/*
 * Sends queued video packets at a pace set by senderSide_ and tracks every transmission under its
 * own link number. addNewFrame ties each packet to its group of pictures and queues it;
 * getNextSendInfo, once the pacing interval has passed, lets pick choose a timed-out packet or the
 * next queued one and records a new transmission. onAck maps link numbers back to packets and
 * feeds round trip and loss to senderSide_, whose rate sets the next interval. A packet given up
 * breaks a chain in the shared GOPInfo, which makes later packets of that chain droppable and
 * leads to a key frame request.
 */
#include "media/videoengine/SendWindowTcpFriendly.h"

#include <algorithm>
#include <atomic>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/ISendRateControl.h"
#include "media/videoengine/ISendWindowListener.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"
#include "media/videoengine/RTOProvider.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

namespace {

int32_t nowMs() { return int32_t(kivomobile::MachClock::instance()->tick()); }

constexpr int32_t kIpUdpHeaders = 28;
constexpr int32_t kMaxAgeMs = 5000;
constexpr int32_t kMaxResends = 2;
constexpr int32_t kQueueLimitMs = 99;
constexpr int32_t kDueSlackMs = 5;

// The packet's marshalled size.
int32_t wireSize(const PPackVideoStreamData& p) {
  const uint8_t f = p.getFlag();
  int32_t n = int32_t(PPackVideoStreamData::kFixedSize);
  if (f & PPackVideoStreamData::kHasFromUid) n += 4;
  if (f & PPackVideoStreamData::kHasFecData) n += 1;
  if (f & PPackVideoStreamData::kHasTimestamp) n += 4;
  if (f & PPackVideoStreamData::kHasStatus) n += 1;
  if (f & PPackVideoStreamData::kHasSegmentIndex) n += 1;
  if (f & PPackVideoStreamData::kHasExtraWord) n += 4;
  return n + int32_t(p.payload.size());
}

// One process-wide link numbering for this kind of window; the first number is 1.
std::atomic<uint16_t> linkCounter{0};

}  // namespace

void ReceiverNotifierImpl::onFeedback(int32_t seq, int32_t p, int32_t rate) {
  // The argument order differs here: rate comes before p. This call goes first so that the
  // bandwidth sample reads the rate after the update; the counters then restart for the next
  // average packet size.
  window_->senderSide_->onFeedback(seq, rate, p);
  if (window_->control_) window_->control_->addBandwidthSample(window_->senderSide_->instRate());
  window_->resetFeedbackCounters();
}

SendWindowTcpFriendly::SendWindowTcpFriendly(RTOProvider* rtoProvider)
    : SendWindowTcpFriendly(rtoProvider, std::make_unique<SenderSide>()) {}

SendWindowTcpFriendly::SendWindowTcpFriendly(RTOProvider* rtoProvider, std::unique_ptr<SenderSide> senderSide)
    : rtoProvider_(rtoProvider), senderSide_(std::move(senderSide)), notifier_(this) {}

SendWindowTcpFriendly::~SendWindowTcpFriendly() = default;

void SendWindowTcpFriendly::setControl(ISendRateControl* control) {
  control_ = control;
  senderSide_->setControl(control);
  if (control) {
    // The code rate is unsigned, so it is capped to keep the signed value from turning negative.
    const int32_t rate = int32_t(std::min<uint32_t>(control->getInitCodeRate(), INT32_MAX));
    senderSide_->initParam(rate, rate);
  }
}

// fetch_add returns the old value, hence the + 1; after 65535 the number wraps to 0. Windows share
// the counter, so the numbers of one window may have gaps.
uint16_t SendWindowTcpFriendly::nextLinkSeq() { return uint16_t(linkCounter.fetch_add(1) + 1); }

int32_t SendWindowTcpFriendly::intervalFor(int32_t size) {
  // Milliseconds the packet occupies at the current rate: 1200 bytes at 100000 bytes/s give 12.
  // The product is 64-bit to avoid overflow, and the floor of 1 avoids a division by zero.
  return int32_t(int64_t(size) * 1000 / std::max(senderSide_->instRate(), int32_t(1)));
}

void SendWindowTcpFriendly::addNewFrame(std::shared_ptr<PPackVideoStreamData> packet) {
  if (!packet) return;
  auto record = std::make_shared<VideoSendInfo>();
  record->size = wireSize(*packet) + kIpUdpHeaders;
  record->enqueueTime = nowMs();
  // Read now, because packet is moved into the record below.
  const bool frameEnd = packet->isFrameEnd;
  {
    platform::MutexLock lock(queueLock_);
    if (packet->getFrameType() == 1 && packet->isFrameStart) {
      // A new object rather than a reset one: packets of the previous group keep their own chain
      // state through their pointer.
      gop_ = std::make_shared<GOPInfo>();
      gop_->firstFrameSeq = int32_t(packet->frameSeq);
      if (keyFrameRequested_) {
        keyFrameRequested_ = false;
        if (encoder_) encoder_->requestKeyFrame(false);
      }
    }
    // The packet is dropped and a key frame requested, again for each packet that arrives before
    // one. The return also skips the blocking step below.
    if (!gop_) {
      // Nothing can be decoded before a key frame.
      keyFrameRequested_ = true;
      if (encoder_) encoder_->requestKeyFrame(true);
      return;
    }
    record->packet = std::move(packet);
    record->gop = gop_;
    queuedBytes_ += record->size;
    queue_.push_back(std::move(record));
  }
  // A complete frame holds the encoder back until pick finds the backlog short enough.
  if (frameEnd) {
    platform::MutexLock lock(blockLock_);
    blocked_ = 1;
  }
}

bool SendWindowTcpFriendly::discard(const VideoSendInfo& v) {
  if (!v.gop || !v.packet) return false;
  const GOPInfo& g = *v.gop;
  const PPackVideoStreamData& p = *v.packet;
  switch (p.getFrameType()) {
    case 2: {
      // Without interleaving, one broken chain makes every later type 2 frame useless. With it,
      // only the frame's own chain counts: with a first frame of 10, frame 13 is at distance 3 and
      // depends on the odd chain.
      if (!p.getInterleaveMode()) return g.oddChainBroken || g.evenChainBroken;
      const int32_t d = int32_t(p.frameSeq) - g.firstFrameSeq;
      return (d % 2 == 0 && g.evenChainBroken) || (d % 2 == 1 && g.oddChainBroken);
    }
    case 1:
      return g.oddChainBroken && g.evenChainBroken;
    default:
      return false;
  }
}

void SendWindowTcpFriendly::markChainBroken(VideoSendInfo& v) {
  if (!v.gop || !v.packet) return;
  GOPInfo& g = *v.gop;
  const PPackVideoStreamData& p = *v.packet;
  // Both chains start from the key frame, so its loss breaks both. A type 2 loss breaks one, which
  // is enough without interleaving because discard then tests either flag.
  if (p.getFrameType() == 1) {
    g.oddChainBroken = g.evenChainBroken = true;
  } else if (p.getFrameType() == 2) {
    const int32_t d = int32_t(p.frameSeq) - g.firstFrameSeq;
    if (d & 1) {
      g.oddChainBroken = true;
    } else {
      g.evenChainBroken = true;
    }
  }
}

// Other transmissions may still point to this record; the flag lets pick remove them when it next
// passes.
void SendWindowTcpFriendly::finish(VideoSendInfo& v) {
  v.finished = true;
  v.packet.reset();
}

void SendWindowTcpFriendly::giveUp(VideoSendInfo& v) {
  // Must precede finish, which releases the packet that the frame type and number are read from.
  markChainBroken(v);
  ++giveUpCount_;
  ++dropCount_;
  finish(v);
}

// Looks at transmissions first and the queue second, taking their locks one after the other. The
// order of the tests matters: finished, undecodable and too old packets go before any time-out is
// considered.
std::shared_ptr<VideoSendInfo> SendWindowTcpFriendly::pick(int32_t t) {
  const int32_t rto = rtoProvider_ ? rtoProvider_->rto() : 0;
  {
    platform::MutexLock lock(sentLock_);
    for (auto it = sentList_.begin(); it != sentList_.end();) {
      LinkSendInfo& link = **it;
      VideoSendInfo& v = *link.video;
      bool drop = false;
      if (v.finished) {
        drop = true;
      } else if (discard(v)) {
        ++dropCount_;
        finish(v);
        drop = true;
      } else if (v.enqueueTime + kMaxAgeMs < t) {
        giveUp(v);
        drop = true;
      } else if (link.resent || link.sendTime + rto >= t) {
        ++it;
        continue;
      } else if (v.resendCount > kMaxResends) {
        giveUp(v);
        drop = true;
      }
      if (drop) {
        auto m = sentMap_.find(link.linkSeq);
        // Link numbers repeat after 65536, so the entry may belong to a newer transmission and is
        // then left alone.
        if (m != sentMap_.end() && m->second == *it) sentMap_.erase(m);
        it = sentList_.erase(it);
        continue;
      }
      link.resent = true;
      v.resendCount += 1;
      // The parity record stays listed, marked as resent, until it is acknowledged or passes the
      // age limit.
      if (v.packet->getFrameType() == 0) {  // parity packets are not sent again
        ++it;
        continue;
      }
      // One resend per call keeps resends under the same pacing as new packets; the scan starts
      // over next time.
      return link.video;
    }
  }
  platform::MutexLock lock(queueLock_);
  while (!queue_.empty()) {
    std::shared_ptr<VideoSendInfo> v = queue_.front();
    queue_.pop_front();
    if (discard(*v)) {
      ++dropCount_;
      queuedBytes_ -= v->size;
      finish(*v);
      continue;
    }
    // Taken off first, so the delay covers only what is still queued. At 100000 bytes/s, 10000
    // bytes left make 100 ms, over the limit of 99, and the encoder stays blocked.
    queuedBytes_ -= v->size;
    const int64_t delay = int64_t(queuedBytes_) * 1000 / std::max(senderSide_->instRate(), int32_t(1));
    platform::MutexLock block(blockLock_);
    if (delay > kQueueLimitMs) {
      blocked_ = 1;
    } else if (blocked_ == 1) {
      blocked_ = 0;
      if (encoder_) encoder_->wake();
    }
    return v;
  }
  platform::MutexLock block(blockLock_);
  // Reached with an empty queue, for instance when the remaining packets were all discarded;
  // without this the encoder could stay blocked with nothing to send.
  if (blocked_ == 1) {
    blocked_ = 0;
    if (encoder_) encoder_->wake();
  }
  return nullptr;
}

void SendWindowTcpFriendly::checkKeyFrame() {
  platform::MutexLock lock(queueLock_);
  // The flag limits this to one request until addNewFrame sees a key frame start and clears it.
  if (gop_ && (gop_->oddChainBroken || gop_->evenChainBroken) && !keyFrameRequested_) {
    keyFrameRequested_ = true;
    if (encoder_) encoder_->requestKeyFrame(true);
  }
}

bool SendWindowTcpFriendly::isDue(int32_t t) {
  // The first call starts the pacing clock and is due at once.
  if (nextSendTime_ == -1) {
    nextSendTime_ = t;
    return true;
  }
  // With a last slot at 1000 and an interval of 10, the next packet is due from 1015.
  return nextSendTime_ + sendInterval_ + kDueSlackMs <= t;
}

std::shared_ptr<SendInfo> SendWindowTcpFriendly::getNextSendInfo(int32_t) {
  const int32_t t = nowMs();
  const bool due = isDue(t);
  if (due) onDue(t);
  // Runs even when no packet is due, so a broken chain is reported without waiting for the pacing.
  checkKeyFrame();
  if (!due) return nullptr;
  std::shared_ptr<VideoSendInfo> v = pick(t);
  if (!v) return nullptr;

  beforeRecord();
  // Moves by the previous packet's interval, not to t, so a late call doesn't slow the pace: from
  // 1000 with interval 10, a send at 1018 sets 1010. It must come before the interval is replaced.
  nextSendTime_ += sendInterval_;
  lastPacketSize_ = v->size;
  sendInterval_ = intervalFor(lastPacketSize_);
  bytesSinceFeedback_ += lastPacketSize_;
  packetsSinceFeedback_ += 1;
  senderSide_->setPacketSize(bytesSinceFeedback_ / packetsSinceFeedback_);

  auto link = std::make_shared<LinkSendInfo>();
  link->video = v;
  link->sendTime = t;
  link->linkSeq = nextLinkSeq();
  {
    platform::MutexLock lock(sentLock_);
    sentList_.push_back(link);
    sentMap_[link->linkSeq] = link;
  }
  onRecorded(link);
  senderSide_->onPacketSent(link->linkSeq, lastPacketSize_);

  auto info = std::make_shared<SendInfo>();
  info->packet = v->packet;
  info->acked = false;
  // The time of the previous transmission, -1 on the first; v takes the new time only after this
  // copy.
  info->lastSendTime = v->lastSendTime;
  info->sendCount = v->resendCount;
  info->enqueueTime = v->enqueueTime;
  info->linkSeq = link->linkSeq;
  // The round trip travels in 16 bits: a longer one is written as the largest that fits.
  const uint32_t rtt = uint32_t(std::clamp(senderSide_->rtt(), int32_t(0), int32_t(0xFFFF)));
  // Link number in the low half, round trip in the high half: link 0x0102 with 50 ms gives
  // 0x00320102.
  info->sendStamp = int32_t(uint32_t(link->linkSeq) | (rtt << 16));
  v->packet->setTimestamp(uint32_t(info->sendStamp));
  v->lastSendTime = t;
  return info;
}

void SendWindowTcpFriendly::checkNoFeedbackTimer() { senderSide_->checkNoFeedbackTimer(); }

int32_t SendWindowTcpFriendly::getFreeFrameCount() {
  platform::MutexLock lock(blockLock_);
  return 1 - blocked_;
}

int32_t SendWindowTcpFriendly::getPendingCount() {
  int32_t n = 0;
  {
    // Counts transmissions, so a resent packet may count more than once, and acknowledged ones
    // count until pick removes them.
    platform::MutexLock lock(sentLock_);
    n += int32_t(sentList_.size());
  }
  platform::MutexLock lock(queueLock_);
  return n + int32_t(queue_.size());
}

std::shared_ptr<LinkSendInfo> SendWindowTcpFriendly::findLink(int32_t linkSeq) {
  platform::MutexLock lock(sentLock_);
  auto it = sentMap_.find(linkSeq);
  return it == sentMap_.end() ? nullptr : it->second;
}

int32_t SendWindowTcpFriendly::linkOfVideoSeq(uint16_t seq) {
  platform::MutexLock lock(sentLock_);
  // The list is in sending order, so the oldest transmission that still has its packet wins.
  for (const auto& link : sentList_) {
    const auto& p = link->video->packet;
    if (p && p->seq == seq) return link->linkSeq;
  }
  return -1;
}

int32_t SendWindowTcpFriendly::onAck(PPackVideoStreamDataAck& ack) {
  // Without a usable time stamp the packet is found by its video number and merely finished, with
  // no round trip or loss feedback.
  if (!ack.isValidTimeStamp()) {
    const int32_t link = linkOfVideoSeq(ack.seq);
    if (link >= 0) acknowledge(nullptr, link);
    return 0;
  }
  const int32_t s = int32_t(ack.timestampWord & 0xFFFF);
  const int32_t result = acknowledge(&ack, s);
  for (int i = 1; i <= 8; ++i) {
    // Bit i - 1 stands for the link number i before s; the mask wraps, so the one before 0 is
    // 65535.
    if (ack.history & (1 << (i - 1))) acknowledge(nullptr, (s - i) & 0xFFFF);
  }
  return result;
}

int32_t SendWindowTcpFriendly::lateResult(const LinkSendInfo& link, int32_t t) const {
  const VideoSendInfo& v = *link.video;
  // Positive only if the packet went out again after this transmission: sent at 1000, resent at
  // 1300, acknowledged at 1320 gives 20.
  return link.sendTime > 0 && v.lastSendTime - link.sendTime > 0 ? t - v.lastSendTime : 0;
}

void SendWindowTcpFriendly::finishAcknowledged(int32_t linkSeq, const std::shared_ptr<LinkSendInfo>& link) {
  platform::MutexLock lock(sentLock_);
  // Only the map entry goes here; the list entry is removed when pick meets the finished packet.
  // The lock covers finish because pick reads the same record under it.
  sentMap_.erase(linkSeq);
  if (!link->video->finished) finish(*link->video);
}

int32_t SendWindowTcpFriendly::acknowledge(PPackVideoStreamDataAck* ack, int32_t s) {
  std::shared_ptr<LinkSendInfo> link = findLink(s);
  if (!link) {
    // Also the case for a repeated acknowledgement, whose entry is gone; the caller then sees that
    // the time stamp can't be used.
    if (ack) ack->setInvalidTimeStamp();
    return 0;
  }
  int32_t result = 0;
  if (ack) {
    result = lateResult(*link, nowMs());
    senderSide_->updateRtt(link->sendTime, 0);
    // The high half of the returned word carries the loss value p, and must be read before the
    // word is overwritten below.
    notifier_.onFeedback(s, int32_t(ack->timestampWord >> 16), 0);
    ack->timestampWord = uint32_t(link->sendTime);  // the round trip is measured against this transmission
  }
  finishAcknowledged(s, link);
  return result;
}

void SendWindowTcpFriendly::clear() {
  {
    platform::MutexLock lock(sentLock_);
    for (auto& link : sentList_) link->video->packet.reset();
    sentList_.clear();
    sentMap_.clear();
  }
  {
    platform::MutexLock lock(queueLock_);
    for (auto& v : queue_) v->packet.reset();
    queue_.clear();
    queuedBytes_ = 0;
  }
  {
    platform::MutexLock lock(blockLock_);
    blocked_ = 0;
  }
  // The group of pictures, a pending key frame request, the pacing state and the drop count
  // survive a clear.
  giveUpCount_ = 0;
}

SendWindowStats SendWindowTcpFriendly::stats() {
  SendWindowStats s;
  {
    platform::MutexLock lock(queueLock_);
    s.queued_packets = int32_t(queue_.size());
    s.queued_bytes = queuedBytes_;
  }
  {
    platform::MutexLock lock(sentLock_);
    // Uses the map, since acknowledged transmissions leave it at once but linger in the list.
    s.sent_unacked_packets = int32_t(sentMap_.size());
  }
  s.give_up_count = giveUpCount_;
  s.drop_count = dropCount_;
  s.send_interval_ms = sendInterval_;
  return s;
}

}  // namespace videosdk
