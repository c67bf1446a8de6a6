/*
 * Files each arriving frame in a ring of slots by half its sequence number and counts losses only
 * when a slot leaves the window, so a late frame can still fill its hole. For the same frame,
 * linkIn must come before addFrame, which adds the arrival time to the slot already filled;
 * getDelayEstimate then walks those records from the newest back. Frame index s lives at slot (s -
 * origin_ + head_) % capacity_, so origin_ and head_ must advance together. The private methods
 * expect mutex_ to be held.
 */
#include "media/audioengine/CalcuMediaLinkLoss.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

// The ring has twice as many slots as the window has frames: 5000 ms at 40 ms gives 125 and 250.
// The initialisers depend on delaySize_, capacity_ and slots_ being declared in that order. With a
// period of zero or less, delaySize_ is 0 and linkIn releases every stored frame at once.
CalcuMediaLinkLoss::CalcuMediaLinkLoss(int windowMs, int packetPeriod)
    : windowMs_(std::max(windowMs, 0)),
      delaySize_(packetPeriod > 0 ? windowMs / packetPeriod : 0),
      capacity_(2 * delaySize_),
      packetPeriod_(packetPeriod),
      slots_(size_t(capacity_ > 0 ? capacity_ : 1)) {
  if (capacity_ <= 0) capacity_ = 1;  // a degenerate period still leaves one slot to work with
  KIVO_RT_LOG('I', "[calc-loss]window:%d,packetPeriod:%d,delaySize:%d", windowMs, packetPeriod, delaySize_);
}

// Each getter locks separately, so figures from two calls may differ by frames that arrived in
// between.
std::array<int, 7> CalcuMediaLinkLoss::getLinkLossArray() {
  platform::MutexLock lock(mutex_);
  std::array<int, 7> out;
  std::copy(std::begin(lossDist_), std::end(lossDist_), out.begin());
  return out;
}

uint32_t CalcuMediaLinkLoss::getLinkNormalCount() {
  platform::MutexLock lock(mutex_);
  return linkNormalCount_;
}

uint32_t CalcuMediaLinkLoss::getLinkInCount() {
  platform::MutexLock lock(mutex_);
  return linkInCount_;
}

uint32_t CalcuMediaLinkLoss::getLinkDupCount() {
  platform::MutexLock lock(mutex_);
  return linkDupCount_;
}

// Holes are included: indexes 0 and 4 alone span five slots.
int CalcuMediaLinkLoss::count() {
  platform::MutexLock lock(mutex_);
  return count_;
}

void CalcuMediaLinkLoss::linkIn(const VoiceFrame& frame) {
  platform::MutexLock lock(mutex_);
  if (frame.flagBit7()) ++linkInCount_;
  int s = frame.seq / 2;
  int r = putSlot(s, frame);
  // A result of 2 means the frame lies past the ring. With origin 0, capacity 250 and index 300, n
  // is 51, which brings the distance down to 249, the last slot. If the window empties sooner,
  // putSlot starts a new one at this frame.
  while (r == 2) {
    int n = s - origin_ - capacity_ + 1;
    engineAssert(n > 0, "distance > 0");
    for (int i = 0; i < n; ++i) {
      KIVO_RT_LOG('D', "[link-loss]too many,seq:%d", slots_[size_t(head_)].seq);
      linkOut();
    }
    r = putSlot(s, frame);
  }
  while (count_ >= delaySize_ && count_ > 0) linkOut();
}

// Answers 0 when stored, 1 when dropped as late, and 2 when nothing was stored because slots must
// be released first.
int CalcuMediaLinkLoss::putSlot(int s, const VoiceFrame& frame) {
  if (checkRollback(s)) {
    KIVO_RT_LOG('V', "[link-loss]disorder happen,curSeq:%d,origin:%d", frame.seq, origin_);
    return 1;
  }
  int distance = s - origin_;
  if (count_ == 0) {
    origin_ = s;
    initOrigin_ = true;
    distance = 0;
  }
  if (distance >= capacity_) {
    // After so large a jump the window restarts. reset() clears lossInit_, so the jump itself is
    // not counted as loss.
    if (distance > 3000) {
      reset();
      origin_ = s;
      initOrigin_ = true;
      KIVO_RT_LOG('V', "[link-loss]MAX_DROPCOUNT, initOrigin:%d", origin_);
      distance = 0;
    } else {
      KIVO_RT_LOG('V', "[link-loss]LINK_PUT_TOO_MANY, distance:%d,curSeq:%d,origin:%d", distance, frame.seq,
                  origin_);
      return 2;
    }
  }
  LinkPacket& slot = slots_[size_t((distance + head_) % capacity_)];
  if (slot.seq != frame.seq)
    slot.seq = frame.seq;
  else if (frame.flagBit7())
    ++linkDupCount_;
  // Only normalCount makes linkOut treat the frame as received; a slot holding just a resent copy
  // still counts as missing.
  if (frame.isResent())
    ++slot.resentCount;
  else if (frame.isBit1())
    ++slot.bit1Count;
  else if (frame.flagBit7())
    ++slot.normalCount;
  else
    ++slot.standardCount;
  slot.empty = 0;
  // A frame that fills a hole leaves the count alone; one past the end extends it over the holes
  // between.
  if (s >= origin_ + count_) count_ = distance + 1;
  return 0;
}

// Tells late frames from a sender that restarted lower. Up to 199 indexes behind is late and
// clears the tally; the twentieth in a row at 200 or more behind restarts the window at s and
// answers false, so putSlot stores that frame.
bool CalcuMediaLinkLoss::checkRollback(int s) {
  if (!initOrigin_) return false;
  if (s >= origin_) {
    rollbackCount_ = 0;
    return false;
  }
  if (origin_ - s < 200) {
    rollbackCount_ = 0;
    return true;
  }
  ++rollbackCount_;
  KIVO_RT_LOG('D', "[link-loss]rollbackSeq:%d,headSeq:%d,times:%d", s * 2, slots_[size_t(head_)].seq,
              rollbackCount_);
  if (rollbackCount_ < 20) return true;
  rollbackCount_ = 0;
  KIVO_RT_LOG('I', "[link-loss]start roll back now.");
  reset();
  origin_ = s;
  initOrigin_ = true;
  return false;
}

int CalcuMediaLinkLoss::linkOut() {
  if (count_ == 0) return -1;
  LinkPacket& h = slots_[size_t(head_)];
  if (h.normalCount > 0) {
    int q = h.seq;
    // The first normal frame released only sets the expectation. After 2 the next expected is 4,
    // so releasing 8 reports the gap left by 4 and 6.
    if (lossInit_) {
      ++linkNormalCount_;
      if (expectedSeq_ < q) CalcuLossDistr::calcuLoss(uint32_t(q), uint32_t(expectedSeq_), lossDist_);
    } else {
      lossInit_ = true;
    }
    expectedSeq_ = q + 2;
  }
  if (latest_ == head_) latest_ = -1;  // the newest record leaves the window with its slot
  h.reset();
  ++origin_;
  head_ = (head_ + 1) % capacity_;
  --count_;
  return 0;
}

// Empties the window but keeps the running totals and the loss distribution.
void CalcuMediaLinkLoss::reset() {
  lossInit_ = false;
  initOrigin_ = false;
  head_ = 0;
  count_ = 0;
  latest_ = -1;
  for (auto& s : slots_) s.reset();
}

int CalcuMediaLinkLoss::addFrame(const VoiceFrame& frame, bool isNewest) {
  platform::MutexLock lock(mutex_);
  if (!initOrigin_) {
    KIVO_RT_LOG('D', "[link-loss]addFrame error, initOrgin=false");
    return 0;
  }
  int s = frame.seq / 2;
  int last = (head_ + count_ - 1 + capacity_) % capacity_;
  if (count_ == 0 || frame.seq < slots_[size_t(head_)].seq || frame.seq > slots_[size_t(last)].seq) {
    KIVO_RT_LOG('I', "[link-loss]linkAdd,out of delayArray,seq:%d,headSeq:%d,maxSeq:%d", frame.seq,
                slots_[size_t(head_)].seq, slots_[size_t(last)].seq);
    return 0;
  }
  int index = ((s - origin_ + head_) % capacity_ + capacity_) % capacity_;
  // A reference a whole ring or more away is dropped, so this frame gets no delay and measuring
  // starts again from it.
  if (latest_ != -1 && std::abs(frame.seq - slots_[size_t(latest_)].seq) / 2 >= capacity_) {
    KIVO_RT_LOG('I', "[link-loss]linkAdd,error,overflow");
    latest_ = -1;
  }
  LinkPacket& slot = slots_[size_t(index)];
  slot.timestamp = frame.timestamp;
  slot.arrivalMs = kivomobile::MachClock::instance()->tick();
  slot.delay = -1;
  slot.delayAdjusted = false;
  // Other frames are recorded without a delay and do not become the reference, but they still
  // narrow the gap adjustDelay sees.
  if (isNewest) {
    if (latest_ != -1) {
      const LinkPacket& l = slots_[size_t(latest_)];
      // Each clock's step is its difference modulo 2^32 read as signed, so a wrap is a small step; a sender's
      // jump stays a jump, but no variation is kept beyond the window this calculator watches.
      const int64_t arrivalStep = int32_t(slot.arrivalMs - l.arrivalMs);
      const int64_t senderStep = int32_t(slot.timestamp - l.timestamp);
      const int64_t variation =
          arrivalStep > senderStep ? arrivalStep - senderStep : senderStep - arrivalStep;
      slot.delay = int32_t(std::min<int64_t>(variation, windowMs_));
    }
    latest_ = index;
  }
  slot.added = true;
  return 1;
}

// Sequence numbers 100 and 106 leave two frames between, adding 80 ms at a 40 ms period. The flag
// stops repeated estimates from adding it again, and a gap over 10 adds nothing.
void CalcuMediaLinkLoss::adjustDelay(int older, int newer) {
  LinkPacket& n = slots_[size_t(newer)];
  if (n.delay == -1 || n.delayAdjusted) return;
  int gap = ((n.seq - slots_[size_t(older)].seq) / 2 - 1 + capacity_) % capacity_;
  if (gap < 0 || gap > 10) gap = 0;
  n.delay = int32_t(std::min<int64_t>(n.delay + int64_t(packetPeriod_) * gap, INT32_MAX));
  n.delayAdjusted = true;
}

int CalcuMediaLinkLoss::getDelayEstimate() {
  platform::MutexLock lock(mutex_);
  if (latest_ < 0) return 0;
  int maximum = 0;
  int measured = 0;
  int prev = -1;
  int idx = latest_;
  for (int walked = 0; walked < count_ && measured < 10; ++walked) {
    if (slots_[size_t(idx)].added) {
      // A delay is used only once an older record is found, so a single record yields 0.
      if (prev != -1) {
        adjustDelay(idx, prev);
        const LinkPacket& p = slots_[size_t(prev)];
        if (p.delay > maximum) maximum = p.delay;
        if (p.delay != -1) ++measured;
      }
      prev = idx;
    }
    idx = (idx - 1 + capacity_) % capacity_;
  }
  return int(std::min<int64_t>(int64_t(maximum) * 3 / 2, INT32_MAX));
}

}  // namespace audiosdk
