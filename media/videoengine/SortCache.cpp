/*
 * Routes segments through a window check into one PacketSet per frame, while whole-frame packets
 * skip both. A set reports its finished frame through onFrameAssembled, which destroys the set and
 * hands the frame to the jitter buffer. That call arrives while push is still running, so push
 * works from copies and touches neither set nor iterator afterwards.
 */
#include "media/videoengine/SortCache.h"

#include "media/videoengine/IVideoJitterBuffer.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PacketSet.h"

namespace videosdk {

SortCache::SortCache(IVideoJitterBuffer* jitterBuffer) : mJitterBuffer(jitterBuffer) {}

SortCache::~SortCache() = default;

void SortCache::push(const std::shared_ptr<PPackVideoStreamData>& packet) {
  if (!packet) return;
  if (!packet->isSubFrame()) {
    if (mJitterBuffer) mJitterBuffer->push(std::make_unique<VideoFrame>(*packet));
    ++mValidPacketNum;
    return;
  }
  const uint32_t seq = packet->frameSeq;
  const uint32_t bytes = uint32_t(packet->payload.size());
  if (!checkFrameSeq(seq)) return;
  // Read before put, because the segment that completes the frame adds seq to mAssembled and its
  // own bytes would then go uncounted.
  const bool wasAssembled = mAssembled.count(seq) != 0;
  ++mValidPacketNum;
  bool stored;
  auto it = mFrames.find(seq);
  if (it == mFrames.end()) {
    auto set = std::make_unique<PacketSet>(seq, this);
    PacketSet* raw = set.get();
    mFrames.emplace(seq, std::move(set));
    mFrameCount.fetch_add(1, std::memory_order_relaxed);
    stored = raw->put(packet);  // may complete the frame and erase the set
  } else {
    stored = it->second->put(packet);
  }
  if (stored && !wasAssembled) mValidVideoBytes += bytes;
}

bool SortCache::checkFrameSeq(uint32_t seq) {
  const int32_t s = int32_t(seq);
  // Unsigned subtraction read as signed gives a distance that stays right when the numbering
  // wraps.
  const int32_t below = int32_t(uint32_t(mLow) - seq);
  const int32_t above = int32_t(seq - uint32_t(mHigh));
  if (below > kResetJump || above > kResetJump) {
    mFrames.clear();
    mFrameCount.store(0, std::memory_order_relaxed);
    mLow = mHigh = s;
    if (mJitterBuffer) mJitterBuffer->resetPlaySeq();
    return true;
  }
  if (below > kLateTolerance) return false;
  // Low and high both 0 stand for a window not yet opened, so a frame numbered 0 leaves it in that
  // state.
  if (mLow == 0 && mHigh == 0) {
    mLow = mHigh = s;
    return true;
  }
  if (int32_t(seq - uint32_t(mLow)) < 0) {
    mLow = s;
  } else if (int32_t(seq - uint32_t(mHigh)) > 0) {
    mHigh = s;
  }
  if (int32_t(uint32_t(mHigh) - uint32_t(mLow)) > kWindowSpan) {
    // Low 10 and high 61 span 51, so the edge moves to 11 and frame 10 is dropped.
    const uint32_t newLow = uint32_t(mHigh) - kWindowSpan;
    // At most a window's worth of numbers lie below the new edge, so walk the map, not the numbers.
    for (auto it = mFrames.begin(); it != mFrames.end();) {
      if (int32_t(it->first - newLow) < 0 && int32_t(it->first - uint32_t(mLow)) >= 0) {
        it = mFrames.erase(it);
        mFrameCount.fetch_sub(1, std::memory_order_relaxed);
      } else {
        ++it;
      }
    }
    mLow = int32_t(newLow);
  }
  return true;
}

void SortCache::eraseSet(uint32_t seq) {
  if (mFrames.erase(seq)) mFrameCount.fetch_sub(1, std::memory_order_relaxed);
}

void SortCache::onFrameAssembled(uint32_t frameSeq, std::unique_ptr<VideoFrame> frame) {
  eraseSet(frameSeq);
  // The set is ordered by number, so the smallest one is forgotten, not the one assembled longest
  // ago.
  if (mAssembled.size() >= kAssembledMemory) mAssembled.erase(mAssembled.begin());
  mAssembled.insert(frameSeq);
  if (mJitterBuffer) mJitterBuffer->push(std::move(frame));
}

}  // namespace videosdk
