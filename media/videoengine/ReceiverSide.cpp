/*
 * Turns packet arrivals into a loss event rate and a receive rate. Each arrival is counted, placed
 * in a sorted list of recent packets, and followed by a feedback computation. Gaps that persist in
 * the list become losses, which are grouped into loss events by round-trip time; a late arrival
 * can take a loss back. The weighted intervals between events give the rate. Sequence numbers are
 * 16 bits wide and wrap, so distances go through seqDiff.
 */
#include "media/videoengine/ReceiverSide.h"

#include <algorithm>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/TcpFriendlyEquation.h"

namespace videosdk {

namespace {

int32_t nowMs() { return int32_t(kivomobile::MachClock::instance()->tick()); }
int32_t mode() { return CongestionControlSettings::instance().mode(); }

constexpr int32_t kReorderWindow = 1000;
constexpr size_t kEventsKept = 15;
constexpr int kIntervalsUsed = 8;

}  // namespace

ReceiverSide::ReceiverSide(IReceiverNotifier* notifier) : ReceiverSide(notifier, 25) {}

ReceiverSide::ReceiverSide(IReceiverNotifier* notifier, int32_t discountFloor)
    : notifier_(notifier), discountFloor_(discountFloor) {}

ReceiverSide::~ReceiverSide() = default;

void ReceiverSide::countPacket(int32_t seq, int32_t size) {
  lastPacketSize_ = size;
  bytesSinceFeedback_ += size;
  packetsSinceFeedback_ += 1;
  lastSeq_ = seq;
}

void ReceiverSide::onPacketReceived(int32_t seq, int32_t, int32_t size) {
  const int32_t now = nowMs();
  if (lastFeedbackTime_ == -1) lastFeedbackTime_ = now;
  seq &= 0xFFFF;
  // Counted first because detectLoss reuses this packet's size when it writes a gap off as
  // reordering. Feedback comes last so that it includes losses this packet reveals.
  countPacket(seq, size);
  recordPacket(now, seq);
  computeFeedback(now);
}

// Keeps received_ in sequence order, its front marking the end of the unbroken run so far. With 5
// and 7 stored, the arrival of 6 replaces the 5, and the next call drops the 6 because 7 follows
// it directly.
void ReceiverSide::recordPacket(int32_t now, int32_t seq) {
  while (received_.size() >= 2 && std::next(received_.begin())->seq == ((received_.front().seq + 1) & 0xFFFF)) {
    received_.pop_front();
  }
  if (received_.empty()) {
    received_.push_back({seq, now});
    updateDiscount();
    return;
  }
  if (seq == ((received_.front().seq + 1) & 0xFFFF)) {
    received_.front() = {seq, now};
    updateDiscount();
    return;
  }
  // The distance is taken modulo 65536: up to 1000 means ahead of the front, and above 64535 means
  // at most 1000 behind it. Anything between is a jump too large to be reordering, so the list
  // restarts and the gap is not counted as loss.
  const int32_t d = seqDiff(seq, received_.front().seq);
  if (d <= kReorderWindow) {
    auto it = received_.begin();
    for (; it != received_.end(); ++it) {
      if (it->seq == seq) return;  // duplicate
      if (seqDiff(seq, it->seq) > 65536 - kReorderWindow) break;  // it lies after seq
    }
    received_.insert(it, {seq, now});
    updateDiscount();
    detectLoss();
  } else if (d > 65535 - kReorderWindow) {
    handleLatePacket(seq);
  } else {
    received_.clear();
    received_.push_back({seq, now});
    updateDiscount();
  }
}

// Judges the oldest gap once more than dupThreshold_ packets are stored. With 10, 13, 14 and 15
// held, 11 and 12 are declared lost; if 10 arrived at 100 ms and 13 at 130 ms, their loss times
// are estimated as 110 and 120.
void ReceiverSide::detectLoss() {
  while (received_.size() > size_t(dupThreshold_)) {
    const RecvData a = received_.front();
    received_.pop_front();
    const RecvData& b = received_.front();
    const int32_t span = seqDiff(b.seq, a.seq);
    const int32_t missing = span - 1;
    if (missing <= 0) continue;
    if (mode() == 1 || missing > 1) {
      const int32_t step = (b.arrivalTime - a.arrivalTime) / span;
      for (int32_t k = 1; k <= missing; ++k) {
        if (k > 10) KIVO_RT_LOG('E', "too much!!!");
        recordLoss((a.seq + k) & 0xFFFF, a.arrivalTime + step * k);
      }
    } else {
      // A single gap is taken as reordering, not loss.
      packetsSinceFeedback_ += 1;
      bytesSinceFeedback_ += lastPacketSize_;
    }
  }
}

void ReceiverSide::recordLoss(int32_t seq, int32_t t) {
  if (notifier_) notifier_->onLoss(seq);
  ++lostTotal_;
  LossEventData* previous = lossEvents_.empty() ? nullptr : lossEvents_.front().get();
  // Losses within one round trip of the event's start belong to that event, so a burst counts once
  // in the rate.
  if (previous && previous->startTime + rtt_ >= t) {
    previous->lostSeqs.push_back(seq);
    lossMap_[seq] = previous;
    return;
  }
  auto fresh = std::make_unique<LossEventData>();
  fresh->startTime = t;
  fresh->lostSeqs.push_back(seq);
  LossEventData* n = fresh.get();
  lossEvents_.push_front(std::move(fresh));
  lossMap_[seq] = n;
  if (lossEvents_.size() > kEventsKept) {
    LossEventData* oldest = lossEvents_.back().get();
    if (oldest == previous) previous = nullptr;
    // lossMap_ holds raw pointers into the events, so its entries have to go before the event is
    // destroyed.
    for (int32_t lost : oldest->lostSeqs) lossMap_.erase(lost);
    lossEvents_.pop_back();
  }
  if (previous && !previous->lostSeqs.empty()) n->interval = seqDiff(seq, previous->lostSeqs.front());
  // Makes the current discount permanent for the stored events: a factor of 50 turns 100 into 50
  // and 50 into 25. The factor then starts again at 100.
  for (auto& e : lossEvents_) e->discount = e->discount * discountFactor_ / 100;
  discountFactor_ = 100;
}

void ReceiverSide::handleLatePacket(int32_t seq) {
  auto found = lossMap_.find(seq);
  if (found == lossMap_.end()) return;
  LossEventData* e = found->second;
  lossMap_.erase(found);
  e->lostSeqs.remove(seq);

  auto pos = std::find_if(lossEvents_.begin(), lossEvents_.end(), [e](const auto& p) { return p.get() == e; });
  if (pos == lossEvents_.end()) return;
  LossEventData* newer = pos == lossEvents_.begin() ? nullptr : std::prev(pos)->get();

  bool cancelled = e->lostSeqs.empty();
  // Outside mode 1 a lone missing packet passes for reordering, as in detectLoss, so an event
  // reduced to one loss is cancelled too, unless the next event begins with the very next sequence
  // number.
  if (!cancelled && mode() != 1 && e->lostSeqs.size() == 1) {
    const int32_t v = e->lostSeqs.front();
    if (!newer || newer->lostSeqs.empty() || newer->lostSeqs.front() != ((v + 1) & 0xFFFF)) {
      cancelled = true;
      lossMap_.erase(v);
    }
  }
  if (!cancelled) return;
  // The newer event inherits the distance. With events starting at 100, 150 and 180, cancelling
  // the middle one makes the last interval 30 + 50 = 80.
  if (newer) newer->interval += e->interval;
  lossEvents_.erase(pos);
}

int32_t ReceiverSide::newestInterval() const {
  if (lossEvents_.empty() || lossEvents_.front()->lostSeqs.empty()) return 0;
  return seqDiff(highestSeq(), lossEvents_.front()->lostSeqs.front());
}

void ReceiverSide::updateDiscount() {
  int64_t sumI = 0, sumW = 0;
  int i = 0;
  for (const auto& e : lossEvents_) {
    if (i == kIntervalsUsed) break;
    sumI += int64_t(e->discount) * (int64_t(e->interval) * kWeights[i]) / 100;
    sumW += int64_t(e->discount) * kWeights[i] / 100;
    ++i;
  }
  meanInterval_ = sumW == 0 ? 0 : int32_t(sumI / sumW);
  discountFactor_ = 100;
  if (meanInterval_ != 0) {
    const int32_t i0 = newestInterval();
    if (2 * meanInterval_ < i0) {
      // A long loss-free stretch shrinks the weight of older history. With a mean of 100 and 400
      // packets since the last event the factor is 50; with 1000 it would be 20 and is raised to
      // the floor.
      discountFactor_ = std::max(200 * meanInterval_ / i0, discountFloor_);
    }
  }
}

// Computes the mean interval with and without the still open newest one and takes the lower rate,
// so the open interval can lower p but not raise it. With one interval of 100, 200 packets since
// and no discounting, the rates are 66 and 100, and p is 66, or 0.66%.
int32_t ReceiverSide::computeLossRate() const {
  if (lossEvents_.empty()) return 0;
  const int64_t i0 = newestInterval();
  int64_t tot0 = kWeights[0] * i0, wsum0 = kWeights[0], tot1 = 0, wsum1 = 0;
  int i = 1;
  for (const auto& e : lossEvents_) {
    tot1 += int64_t(e->discount) * (int64_t(e->interval) * kWeights[i - 1]) / 100;
    wsum1 += int64_t(e->discount) * kWeights[i - 1] / 100;
    if (i == kIntervalsUsed) break;
    tot0 += int64_t(e->discount) * e->interval * discountFactor_ * kWeights[i] / 10000;
    wsum0 += int64_t(e->discount) * kWeights[i] * discountFactor_ / 10000;
    ++i;
  }
  int64_t p = 0;
  if (tot0 >= 1 && tot1 == 0) {
    p = 10000 * wsum0 / tot0;
  } else if (tot0 == 0 && tot1 >= 1) {
    p = 10000 * wsum1 / tot1;
  } else if (tot0 != 0 && tot1 != 0) {
    p = std::min(10000 * wsum0 / tot0, 10000 * wsum1 / tot1);
  }
  if (p > 10000 || p < 0) p = 0;
  return int32_t(p);
}

void ReceiverSide::synthesizeFirstInterval(double fp) {
  const int32_t c = std::clamp(findBestP(fp), int32_t(1), int32_t(10000));
  // The interval is the reciprocal of the rate: 100 per 10000 gives 100 packets. The clamp rules
  // out division by zero and keeps the result between 1 and 10000.
  lossEvents_.back()->interval = 10000 / c;
}

void ReceiverSide::computeFeedback(int32_t now) {
  const int32_t delta = now - lastFeedbackTime_;
  if (rtt_ > delta) {
    // Blends the old rate with the new bytes over one round trip. With an rtt of 100, 20 ms
    // elapsed, an old rate of 50000 and 1200 new bytes, the result is 40000 + 12000 = 52000.
    receiveRate_ = int32_t(int64_t(rtt_ - delta) * receiveRate_ / rtt_ + int64_t(1000) * bytesSinceFeedback_ / rtt_);
  } else {
    receiveRate_ = int32_t(int64_t(1000) * bytesSinceFeedback_ / std::max(delta, int32_t(1)));
  }
  int32_t p = 0;
  if (!lossEvents_.empty()) {
    // The interval has to be filled in before computeLossRate, which would otherwise add the -1
    // marker as a length.
    if (firstIntervalUnknown()) {
      const double meanSize = double(bytesSinceFeedback_) / std::max(packetsSinceFeedback_, int32_t(1));
      synthesizeFirstInterval(meanSize * 1000.0 / (double(receiveRate_) * double(rtt_)));
    }
    p = computeLossRate();
  }
  lossEventRate_ = p;
  if (notifier_) notifier_->onFeedback(lastSeq_, p, receiveRate_);
  bytesSinceFeedback_ = packetsSinceFeedback_ = 0;
  lastFeedbackTime_ = now;
}

ReceiverSideStats ReceiverSide::stats() const {
  ReceiverSideStats s;
  s.loss_event_rate_per_10000 = lossEventRate_;
  s.receive_rate_bytes_per_s = receiveRate_;
  s.loss_events = int32_t(lossEvents_.size());
  s.lost_packets_total = lostTotal_;
  return s;
}

}  // namespace videosdk
