/*
 * Places incoming voice packets in a ring and gives each decode step one answer: a frame, a loss,
 * or a wait. putFrame maps seq / 2 to a slot and moves the state from empty through buffering to
 * playing once enough frames are held. get takes from the head, compares the held frames with the
 * wanted delay where speech and silence meet, and falls back to buffering or empty. Both work
 * under mutex_; the ageing of resend requests runs after get has released it, under a lock of its
 * own.
 */
#include "media/audioengine/JitterBuffer.h"

#include <algorithm>

#include "media/audioengine/SdkConfig.h"
#include "media/runtime/MachClock.h"

namespace audiosdk {

namespace {
// Atomic because each buffer raises it under its own mutex_, which gives no order against other
// buffers or readers.
std::atomic<int> gPlayRestartCount{0};
int32_t nowMs() { return int32_t(kivomobile::MachClock::instance()->tick()); }
}  // namespace

int playRestartCount() { return gPlayRestartCount.load(); }
void resetPlayRestartCount() { gPlayRestartCount.store(0); }

// ---- FrameList ----

FrameList::FrameList(int capacity, CalcuMediaLinkLoss* calc, PlaySeqState* playSeq, int* playLoss)
    : capacity_(std::max(capacity, 1)),
      frames_(size_t(capacity_)),
      states_(size_t(capacity_), kSlotEmpty),
      calc_(calc),
      playLoss_(playLoss),
      playSeq_(playSeq) {}

// Sets origin_ far enough back that the next frame takes the restart path of putAt: index 0 gives
// offset 9999, above 3000. Resend records, lateCount_ and the silence total are kept.
void FrameList::reset() {
  head_ = 0;
  size_ = 0;
  origin_ = -9999;
  discarded_ = 0;
  std::fill(states_.begin(), states_.end(), int32_t(kSlotEmpty));
}

// origin_ is the index of the slot at head_. A frame less than 200 behind it clears lateCount_ as
// well, so a restart needs 20 far-behind frames in a row.
int FrameList::putAt(int index, VoiceFrame& frame) {
  if (index >= origin_) {
    lateCount_ = 0;
  } else if (origin_ - index < 200) {
    lateCount_ = 0;
    return kLate;
  } else if (++lateCount_ >= 20) {
    // The sender restarted its numbering: start again at this frame.
    lateCount_ = 0;
    reset();
    origin_ = index;
    playSeq_->reset();
  } else {
    return kLate;
  }

  {
    // Comes before the slot check, so a duplicate or a frame past the ring also ends its request.
    // The list entry stays until checkResend sees received.
    platform::MutexLock lock(resendMutex_);
    auto it = resendMap_.find(frame.seq);
    if (it != resendMap_.end()) {
      it->second->received = true;
      resendMap_.erase(it);
    }
  }

  int offset = index - origin_;
  if (offset >= capacity_) {
    // Tells the caller to drop old slots and try again. An empty list has nothing to drop, so only
    // origin_ moves; beyond 3000 everything held is given up.
    if (offset <= 3000 && size_ > 0) return kBeyond;
    if (offset <= 3000) {
      engineAssert(discarded_ == 0, "discardedNum == 0");
    } else {
      reset();
      playSeq_->reset();
    }
    origin_ = index;
    offset = 0;
  }

  int slot = (head_ + offset) % capacity_;
  if (states_[size_t(slot)] != kSlotEmpty) return kDuplicate;
  frames_[size_t(slot)].takeFrom(frame);
  // Gives the caller its scalar fields back, since putFrame still passes this frame to calc_.
  frame.copyScalars(frames_[size_t(slot)]);
  states_[size_t(slot)] = kSlotFrame;

  if (offset >= size_) {
    int prevNewest = size_ == 0 ? head_ : (head_ + size_ - 1) % capacity_;
    size_ = offset + 1;
    // Every hole from the previous newest frame (the head of an empty span) up to this one is missing.
    for (int p = prevNewest; p != slot; p = (p + 1) % capacity_) {
      if (states_[size_t(p)] != kSlotEmpty) continue;
      int missingIndex = origin_ + (p - head_ + capacity_) % capacity_;
      // With 10001 to 10003 held, storing index 10007 asks for 20008, 20010 and 20012.
      int seq = 2 * missingIndex;
      if (missingHandler_ && registerResend(seq)) missingHandler_->onMissingPacket(seq);
    }
  }
  return kStored;
}

// Drops up to n slots, holes included, and returns how many went. origin_ must move together with
// head_, or later frames land in the wrong slots.
int FrameList::removeHead(int n) {
  n = std::min(n, size_);
  for (int i = 0; i < n; ++i) {
    size_t p = size_t((head_ + i) % capacity_);
    if (states_[p] == kSlotDiscarded) {
      engineAssert(discarded_ > 0, "discardedNum >0");
      --discarded_;
    }
    states_[p] = kSlotEmpty;
    frames_[p].payload.clear();
  }
  origin_ += n;
  head_ = (head_ + n) % capacity_;
  size_ -= n;
  return n;
}

// With remove false the caller gets scalars without the payload, yet marked silence at the head is
// still dropped. On false, out is unchanged.
bool FrameList::take(IJitterBuffer::Data& out, bool remove) {
  if (size_ == 0) return false;
  while (size_ > 0 && states_[size_t(head_)] == kSlotDiscarded) {
    // Noting skipped silence as played keeps it from being counted as loss when the next frame
    // plays.
    notePlayedSeq(*playSeq_, frames_[size_t(head_)].seq, playLoss_);
    ++playSilenceDiscard_;
    removeHead(1);
  }
  if (size_ == 0) return false;
  size_t h = size_t(head_);
  out.status = states_[h] == kSlotFrame ? IJitterBuffer::kFrame : IJitterBuffer::kLost;
  if (out.status == IJitterBuffer::kLost) {
    out.frame = VoiceFrame();
    out.frame.seq = 2 * origin_;
  } else if (remove) {
    out.frame.takeFrom(frames_[h]);
  } else {
    out.frame.copyScalars(frames_[h]);
  }
  if (remove) {
    states_[h] = kSlotEmpty;
    ++origin_;
    head_ = (head_ + 1) % capacity_;
    --size_;
  }
  return true;
}

// Marks up to n silent frames from the head, passing over holes and stopping at the first frame
// with speech. The slots stay in the ring until take reaches them, but getEffSize falls at once.
int FrameList::discardSilence(int n) {
  int marked = 0;
  for (int i = 0; i < size_ && marked < n; ++i) {
    size_t p = size_t((head_ + i) % capacity_);
    if (states_[p] != kSlotFrame) continue;
    if (!frames_[p].silence) break;
    states_[p] = kSlotDiscarded;
    ++discarded_;
    ++marked;
  }
  return marked;
}

// False means the number is already on record, so the caller does not ask twice.
bool FrameList::registerResend(int seq) {
  platform::MutexLock lock(resendMutex_);
  if (resendMap_.count(seq)) return false;
  auto info = std::make_shared<ResendVoiceInfo>();
  info->seq = seq;
  info->lastRequestMs = nowMs();
  info->count = 1;
  resendMap_[seq] = info;
  resendList_.push_back(info);
  // The new record is forgotten too, but true is still returned: the 21st packet is asked for once
  // and not followed up.
  if (resendMap_.size() > 20) {
    resendMap_.clear();
    resendList_.clear();
  }
  return true;
}

void FrameList::checkResend(int playedSeq) {
  int32_t now = nowMs();
  if (lastResendCheck_ != -1 && now - lastResendCheck_ < 20) return;
  lastResendCheck_ = now;
  int rtt = statusRender_ ? statusRender_->getConnectionRtt() : 20;
  // A round trip of 50 ms waits 60 ms before asking again; one of 5 ms is raised to 20 and waits
  // 30.
  int timeout = std::max(rtt, 20) + 10;
  std::vector<int> again;
  {
    platform::MutexLock lock(resendMutex_);
    for (auto it = resendList_.begin(); it != resendList_.end();) {
      ResendVoiceInfo& r = **it;
      if (r.received) {
        it = resendList_.erase(it);
      } else if (r.seq > playedSeq) {
        // count starts at 1 for the request made by putAt, so a packet is asked for three times at
        // most.
        if (r.count > 2) {
          it = resendList_.erase(it);
          continue;
        }
        if (now - r.lastRequestMs > timeout) {
          r.lastRequestMs = now;
          ++r.count;
          again.push_back(r.seq);
        }
        ++it;
      } else {
        // Play-out has passed this packet, so a resend would come too late.
        resendMap_.erase(r.seq);
        it = resendList_.erase(it);
      }
    }
  }
  // Asked outside the lock: the request goes out through the network side.
  if (missingHandler_)
    for (int seq : again) missingHandler_->onMissingPacket(seq);
}

size_t FrameList::outstandingResends() {
  platform::MutexLock lock(resendMutex_);
  return resendList_.size();
}

// ---- DummyJitterBuffer ----

DummyJitterBuffer::DummyJitterBuffer(int capacityMs, int initMs, int packetMs)
    : calc_(5000, std::max(packetMs, 1)),
      maxFrames_(capacityMs / std::max(packetMs, 1) + 1),
      list_(maxFrames_, &calc_, &playSeq_, playLoss_),
      packetMs_(std::max(packetMs, 1)),
      currentDelay_(initMs / std::max(packetMs, 1) + 1) {
  SdkConfig* config = SdkConfig::getInstance();
  minDelay_ = config ? config->getJBMinDelay() : 80;
  maxDelay_ = config ? config->getJBMaxDelay() : 1000;
  // Keeps the delay within what the ring can hold: a capacity of 600 ms lowers a maximum of 1000
  // to 600.
  if (capacityMs < maxDelay_ || maxDelay_ < minDelay_) maxDelay_ = capacityMs;
}

// Converts to frames, at least 3: with 40 ms packets, 240 ms gives 7 and anything up to 80 ms
// gives 3 under the default minimum.
int DummyJitterBuffer::delayToFrames(int ms) const {
  ms = std::max(ms, minDelay_);
  ms = std::min(ms, maxDelay_);
  return std::max(ms / packetMs_ + 1, 3);
}

// Positive means frames are missing, negative means surplus. The current delay can only rise here;
// get lowers it.
int DummyJitterBuffer::computeDelayChange() {
  targetDelay_ = delayToFrames(calc_.getDelayEstimate());
  currentDelay_ = std::max(targetDelay_, currentDelay_);
  return currentDelay_ - list_.getEffSize();
}

// The start-up window and trim are not armed again, and the delay and play counters carry on.
void DummyJitterBuffer::reset() {
  platform::MutexLock lock(mutex_);
  state_ = kStateEmpty;
  overTarget_ = 0;
  list_.reset();
}

std::array<int, 7> DummyJitterBuffer::getPlayLossArray() {
  platform::MutexLock lock(mutex_);
  std::array<int, 7> out;
  std::copy(std::begin(playLoss_), std::end(playLoss_), out.begin());
  return out;
}

int DummyJitterBuffer::getPlayedCount() {
  platform::MutexLock lock(mutex_);
  return played_;
}

int DummyJitterBuffer::getPlaySilenceDiscard() {
  platform::MutexLock lock(mutex_);
  return list_.getPlaySilenceDiscard();
}

int DummyJitterBuffer::getEffSize() {
  platform::MutexLock lock(mutex_);
  return list_.getEffSize();
}

int DummyJitterBuffer::state() {
  platform::MutexLock lock(mutex_);
  return state_;
}

int DummyJitterBuffer::currentDelay() {
  platform::MutexLock lock(mutex_);
  return currentDelay_;
}

int DummyJitterBuffer::targetDelay() {
  platform::MutexLock lock(mutex_);
  return targetDelay_;
}

// Returns how many frames were lost to this call: those pushed out, plus one if the new frame was
// late or a duplicate. Frames ignored in the first 50 ms return 0.
int DummyJitterBuffer::putFrame(VoiceFrame& frame) {
  int64_t now = kivomobile::MachClock::instance()->tick64();
  platform::MutexLock lock(mutex_);
  if (firstPutMs_ < 0) firstPutMs_ = now;
  if (trimPending_ && now < firstPutMs_ + 50) return 0;
  calc_.linkIn(frame);

  int index = frame.seq / 2;
  int discarded = 0;
  int r = list_.putAt(index, frame);
  while (r == FrameList::kBeyond) {
    // Index 10077 against origin 10001 and 76 slots gives 1, so one slot is freed and the retry
    // fits. If the list runs empty first, the retry moves the origin.
    int distance = index - list_.getOrigin() - maxFrames_ + 1;
    engineAssert(distance > 0, "distance > 0");
    discarded += list_.removeHead(distance);
    r = list_.putAt(index, frame);
  }
  if (r != FrameList::kStored) return discarded + 1;
  bool newest = list_.isLastElem(index);
  calc_.addFrame(frame, newest);
  if (state_ == kStateEmpty) {
    // Called for its effect on currentDelay_, which the check below compares with the frames held.
    computeDelayChange();
    state_ = kStateBuffering;
    ++gPlayRestartCount;
  }
  if (state_ == kStateBuffering && currentDelay_ <= list_.getEffSize()) state_ = kPlaying;
  return discarded;
}

// When the answer is buffering or empty, out.frame keeps what the caller had in it.
void DummyJitterBuffer::get(Data& out) {
  int playedSeq;
  {
    platform::MutexLock lock(mutex_);
    playedSeq = 2 * (list_.getOrigin() - 1);
    auto finish = [&](int status) {
      out.status = status;
      playedSeq = 2 * (list_.getOrigin() - 1);
    };
    if (state_ != kPlaying) {
      finish(kBuffering);
    } else {
      // Done once, at the first get while playing: six frames held against a delay of four drop
      // two, so play-out starts at the third.
      if (trimPending_) {
        int surplus = list_.getEffSize() - currentDelay_;
        Data dropped;
        for (int i = 0; i < surplus; ++i) list_.take(dropped, true);
        trimPending_ = false;
      }
      Data head;
      bool stop = false;
      // Only looks at the head, so a switch to buffering leaves that frame in the ring for later.
      if (!list_.take(head, false)) {
        state_ = kStateEmpty;
        overTarget_ = 0;
        finish(kEmpty);
        stop = true;
      }
      bool headIsFrame = !stop && head.status == kFrame;
      if (!stop && !inSilence_ && headIsFrame && head.frame.silence) {
        inSilence_ = true;
        int change = computeDelayChange();
        if (change > 0) {
          state_ = kStateBuffering;
          finish(kBuffering);
          stop = true;
        } else if (change < 0) {
          list_.discardSilence(-change);
        }
      } else if (!stop && inSilence_ && headIsFrame && !head.frame.silence) {
        inSilence_ = false;
        // Speech is about to start, so a surplus is left alone here; only a shortage is acted on.
        if (computeDelayChange() > 0) {
          state_ = kStateBuffering;
          finish(kBuffering);
          stop = true;
        }
      }
      if (!stop) {
        if (!list_.take(out, true)) {
          // Only discarded silence was left.
          state_ = kStateEmpty;
          overTarget_ = 0;
          finish(kEmpty);
        } else {
          if (out.status == kFrame) {
            ++played_;
            notePlayedSeq(playSeq_, out.frame.seq, playLoss_);
          }
          // The 51st take in a row above target lowers the delay by one frame. No frame is dropped
          // here; the lower value counts at the next silence.
          if (list_.getEffSize() > targetDelay_) {
            if (++overTarget_ > 50) {
              overTarget_ = 0;
              if (currentDelay_ > targetDelay_) --currentDelay_;
            }
          } else {
            overTarget_ = 0;
          }
          playedSeq = 2 * (list_.getOrigin() - 1);
        }
      }
    }
  }
  // Also runs while buffering or empty, so missing packets are still chased then.
  list_.checkResend(playedSeq);
}

}  // namespace audiosdk
