/*
 * Orders received frames by sequence number in a ring of slots and hands them out at the play
 * position. insert files a frame, sliding the window forward if needed, then estimates times
 * across gaps and follows the reference chains from the key frame to mark what can be decoded.
 * poll and peek both go through playSlot, which drops groups that are over. The map of key frames
 * steers all this: when its oldest entries are erased during playing, resync must follow to bring
 * the ring and the play position into line.
 */
#include "media/videoengine/VideoFrameArray.h"

#include <algorithm>

#include "media/runtime/MachClock.h"

namespace videosdk {

namespace {
int32_t clockNow() { return int32_t(kivomobile::MachClock::instance()->tick()); }

// Spacing per frame between two headers; a later frame stamped earlier than an older one is spaced 0.
int32_t spacing(int32_t fromTs, int32_t toTs, int32_t frames) {
  // The difference is taken in 64 bits so that it cannot overflow. Stamps 1000 and 1200 three
  // frames apart give 66.
  const int64_t diff = int64_t(toTs) - int64_t(fromTs);
  return diff <= 0 || frames <= 0 ? 0 : int32_t(diff / frames);
}
}  // namespace

void VideoFrameData::clear() {
  header.reset();
  frame.reset();
  interval = -1;
  timestamp = -1;
  firstHandOut = -1;
  state = kSlotMissing;
}

VideoFrameArray::VideoFrameArray(int32_t capacity) : capacity_(capacity), slots_(size_t(capacity)) {}

// base_, playPos_ and discardCount_ keep their values; moveWindow sets base_ itself right
// afterwards.
void VideoFrameArray::reset() {
  for (auto& slot : slots_) slot.clear();
  iframes_.clear();
  head_ = 0;
  count_ = 0;
}

const VideoFrameData* VideoFrameArray::slotOf(int32_t seq) const {
  // A gap inside the window still gives a slot, in state kSlotMissing; null means outside the
  // window.
  if (seq < base_ || seq - base_ >= count_) return nullptr;
  return &slots_[size_t(slotIndex(seq))];
}

const IFrameData* VideoFrameArray::iframe(int32_t seq) const {
  auto it = iframes_.find(seq);
  return it == iframes_.end() ? nullptr : &it->second;
}

// Does not check the window, so callers make sure first that the number lies in it, as gopPlayTime
// does with slotOf.
int32_t VideoFrameArray::slotTimestamp(int32_t seq) const { return slots_[size_t(slotIndex(seq))].timestamp; }
int32_t VideoFrameArray::slotInterval(int32_t seq) const { return slots_[size_t(slotIndex(seq))].interval; }

void VideoFrameArray::clearHeadSlot(bool countDiscard) {
  VideoFrameData& slot = slots_[size_t(head_)];
  // A frame already handed out has left its slot, so it is not counted as discarded.
  if (countDiscard && slot.frame) ++discardCount_;
  slot.clear();
  // Head and base move together, which keeps every other sequence number in its slot.
  head_ = (head_ + 1) % capacity_;
  ++base_;
  if (count_ > 0) --count_;
}

void VideoFrameArray::moveWindow(int32_t seq) {
  // Makes seq the last number of the window: with capacity 100, number 250 gives base 151. If
  // nothing held reaches that base, the ring is emptied at once instead of slot by slot.
  const int32_t newBase = seq - capacity_ + 1;
  if (newest() < newBase) {
    reset();
    base_ = newBase;
    return;
  }
  while (base_ < newBase) clearHeadSlot(false);
  iframes_.erase(iframes_.begin(), iframes_.lower_bound(base_));
}

bool VideoFrameArray::insert(std::unique_ptr<VideoFrame> frame) {
  if (!frame) return false;
  // Sequence numbers count up from the start of a call; past this bound the window's arithmetic would
  // overflow, so such a number (from a peer, never from a real call) is refused.
  if (frame->frameSeq > uint32_t(INT32_MAX - 2 * capacity_)) return false;
  const int32_t s = int32_t(frame->frameSeq);
  if (playPos_ != -1 && s < playPos_) return false;  // too late
  int64_t d = int64_t(s) - base_;
  if (d < 0) return false;
  if (d >= capacity_) {
    moveWindow(s);
    d = capacity_ - 1;
  }
  const int32_t i = int32_t((d + head_) % capacity_);
  VideoFrameData& slot = slots_[size_t(i)];
  // The header outlives the frame's hand-out, so a repeat is still recognised then. The state test
  // also refuses a late frame whose gap playSlot has already marked as skippable.
  if (slot.state != kSlotMissing || slot.header) return false;  // a duplicate
  slot.header = std::make_unique<VideoFrame>(frame->frameSeq, frame->frameType);
  slot.header->timestamp = frame->timestamp;
  slot.header->interleave = frame->interleave;
  slot.header->codecType = frame->codecType;
  slot.timestamp = int32_t(frame->timestamp);
  slot.state = kSlotReceived;
  slot.frame = std::move(frame);
  // Has to come before the two calls below, since both run up to newest(). Gaps before the frame
  // are counted in.
  if (newest() < s) count_ = int32_t(d) + 1;
  spreadTimestamps(i);
  extendChains(i, findIFrame(i));
  return true;
}

void VideoFrameArray::spreadTimestamps(int32_t i) {
  const int32_t seqI = seqOfSlot(i);
  const int32_t tsI = int32_t(slots_[size_t(i)].header->timestamp);
  if (i != head_) {
    int32_t p = i;
    bool found = false;
    do {
      p = (p - 1 + capacity_) % capacity_;
      if (slots_[size_t(p)].header) {
        found = true;
        break;
      }
    } while (p != head_);
    if (found) {
      const int32_t seqP = seqOfSlot(p);
      const int32_t tsP = int32_t(slots_[size_t(p)].header->timestamp);
      // Frame 10 at 1000 and frame 13 at 1200 give spacing 66, so slots 10, 11 and 12 get 1000,
      // 1066 and 1132. If 11 then arrives stamped 1070, slot 10 gets interval 70 and the part
      // below respaces 11 and 12 by 65.
      const int32_t v = spacing(tsP, tsI, seqI - seqP);
      for (int32_t k = 0, j = p; j != i; ++k, j = (j + 1) % capacity_) {
        slots_[size_t(j)].interval = v;
        slots_[size_t(j)].timestamp = int32_t(uint32_t(tsP) + uint32_t(k) * uint32_t(v));
      }
      if (slots_[size_t(i)].interval == -1) slots_[size_t(i)].interval = v;
    }
  }
  if (seqI != newest()) {
    int32_t n = i;
    do {
      n = (n + 1) % capacity_;
    } while (!slots_[size_t(n)].header && seqOfSlot(n) != newest());
    if (!slots_[size_t(n)].header) return;
    const int32_t seqN = seqOfSlot(n);
    const int32_t tsN = int32_t(slots_[size_t(n)].header->timestamp);
    const int32_t v = spacing(tsI, tsN, seqN - seqI);
    for (int32_t k = 0, j = i; j != n; ++k, j = (j + 1) % capacity_) {
      slots_[size_t(j)].interval = v;
      slots_[size_t(j)].timestamp = int32_t(uint32_t(tsI) + uint32_t(k) * uint32_t(v));
    }
    if (slots_[size_t(n)].interval == -1) slots_[size_t(n)].interval = v;
  }
}

IFrameData* VideoFrameArray::findIFrame(int32_t i) {
  VideoFrameData& slot = slots_[size_t(i)];
  const int32_t seq = seqOfSlot(i);
  if (slot.header->frameType == 1) {
    slot.state = kSlotDecodable;
    // A key frame starts a group with both chains empty (-1); a predicted frame joins the nearest
    // key frame before it.
    IFrameData& g = iframes_[seq];
    g = IFrameData{seq, -1, -1};
    return &g;
  }
  if (slot.header->frameType == 2) {
    auto it = iframes_.upper_bound(seq);
    if (it == iframes_.begin()) return nullptr;
    return &std::prev(it)->second;
  }
  return nullptr;
}

void VideoFrameArray::extendChains(int32_t i, IFrameData* g) {
  if (!g) return;
  // Walks on to the newest frame, so one that fills a gap also links frames received earlier. With
  // key frame 10, frame 11 opens chain A and interleaved 12 chain B; then 13 extends A and 14
  // extends B. If 13 is lost, 15 stays unlinked but 16 still follows 14.
  for (int32_t c = seqOfSlot(i); c <= newest(); ++c) {
    const int32_t h = std::max(g->chainA, g->chainB);
    if (h > 0 && c - h > 2) return;  // a gap of more than two frames ends both chains
    VideoFrameData& slot = slots_[size_t(slotIndex(c))];
    if (!slot.header) continue;
    const int32_t k = c - g->seq;
    const bool isI = slot.header->frameType == 1;
    const bool interleaved = slot.header->interleave;
    // The next key frame has its own group, so this one ends here.
    if (k > 0 && isI) return;
    if (k == 1) {
      g->chainA = c;
      slot.state = kSlotDecodable;
    } else if (k == 2 && interleaved) {
      g->chainB = c;
      slot.state = kSlotDecodable;
    } else if (k > 0) {
      if (h == -1) return;
      if (!interleaved) {
        // In the ordinary order a frame needs its direct predecessor, so one gap ends the walk.
        if (c == g->chainA + 1) {
          g->chainA = c;
          slot.state = kSlotDecodable;
        } else if (c != g->chainA) {
          return;
        }
      } else if (c == g->chainA + 2) {
        g->chainA = c;
        slot.state = kSlotDecodable;
      } else if (c == g->chainB + 2) {
        g->chainB = c;
        slot.state = kSlotDecodable;
      }
    }
  }
}

void VideoFrameArray::resync() {
  if (iframes_.empty()) return;
  const int32_t r = slotIndex(iframes_.begin()->first);
  while (head_ != r && count_ > 0) clearHeadSlot(true);
  base_ = iframes_.begin()->first;
  playPos_ = base_;
}

VideoFrameData* VideoFrameArray::playSlot() {
  if (iframes_.empty()) return nullptr;
  if (playPos_ < base_) resync();
  if (playPos_ - base_ >= count_) return nullptr;
  VideoFrameData* slot = &slots_[size_t(slotIndex(playPos_))];
  // Reaching a key frame releases the groups before it, along with their played slots, which are
  // kept until then.
  if (slot->frame && slot->frame->frameType == 1) {
    auto older = iframes_.lower_bound(playPos_);
    if (older != iframes_.begin()) {
      iframes_.erase(iframes_.begin(), older);
      resync();
      slot = &slots_[size_t(slotIndex(playPos_))];
    }
  }
  if (slot->state == kSlotMissing) {
    const IFrameData& oldest = iframes_.begin()->second;
    // A chain that runs past the gap shows that later frames decode without this one. With A at 11
    // and B at 14, a missing 13 need not be waited for.
    if (std::max(oldest.chainA, oldest.chainB) >= playPos_) slot->state = kSlotReceived;  // skippable
  }
  return slot;
}

std::unique_ptr<VideoPollData> VideoFrameArray::pollData(VideoFrameData& slot) {
  auto d = std::make_unique<VideoPollData>();
  d->ownsFrame = slot.frame != nullptr;
  d->firstHandOut = slot.firstHandOut;
  d->interval = slot.interval;
  d->state = slot.state;
  d->seq = playPos_;
  return d;
}

std::unique_ptr<VideoPollData> VideoFrameArray::poll(bool advance) {
  VideoFrameData* slot = playSlot();
  if (!slot) return nullptr;
  // Stamped once, so repeated polls without advance report the same first time.
  if (slot->firstHandOut == -1) slot->firstHandOut = clockNow();
  // Has to precede the move below, or ownsFrame would be false for a frame being handed out.
  auto d = pollData(*slot);
  d->frame = std::move(slot->frame);
  if (advance) ++playPos_;
  return d;
}

std::unique_ptr<VideoPollData> VideoFrameArray::peek() {
  // Neither takes the frame nor stamps it, but playSlot may still drop old groups and move the
  // play position.
  VideoFrameData* slot = playSlot();
  return slot ? pollData(*slot) : nullptr;
}

int32_t VideoFrameArray::gopPlayTime(const IFrameData& g) const {
  const int32_t a = std::max({g.seq, g.chainA, g.chainB});
  if (playPos_ > a) return 0;
  const int32_t f = std::max(g.seq, playPos_);
  if (!slotOf(a) || !slotOf(f)) return 0;
  // Runs from the play position, or the key frame if that is later, to the end of the last chained
  // frame. With 13 at 1200, interval 66, and play position 11 at 1066, this gives 200.
  const int64_t t = int64_t(slotTimestamp(a)) + slotInterval(a) - slotTimestamp(f);
  return t < 0 ? 0 : int32_t(t);
}

int32_t VideoFrameArray::totalPlayTime() const {
  int64_t total = 0;
  for (const auto& [seq, g] : iframes_) total += gopPlayTime(g);
  return int32_t(std::min<int64_t>(total, INT32_MAX));
}

bool VideoFrameArray::dropOldGops(int32_t target, int32_t bufferedPlayTime) {
  bool dropped = false;
  int32_t t = bufferedPlayTime;
  while (!iframes_.empty()) {
    const int32_t u = t - gopPlayTime(iframes_.begin()->second);
    // Drops a group if at least twice the target remains without it. With target 300, 1500
    // buffered and groups of 400, two go and 700 is left.
    if (u < target * 20 / 10) break;
    iframes_.erase(iframes_.begin());
    t = u;
    dropped = true;
  }
  // One resync after the loop clears the slots of all dropped groups together.
  if (dropped) resync();
  return dropped;
}

}  // namespace videosdk
