/*
 * Pushes decide when play-out may start and polls decide when it moves on, both under one mutex
 * over the shared frame store. Buffering ends only in push, once half the target is held; a poll
 * that meets a gap with too little buffered goes back to it. While playing, a poll first trims,
 * then hands out the current position without advancing, so a position may be polled repeatedly
 * but yields its frame once.
 */
#include "media/videoengine/VideoJitterBufferImpl2.h"

#include <algorithm>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/IRTOProvider.h"

namespace videosdk {

VideoJitterBufferImpl2::VideoJitterBufferImpl2(IRTOProvider* localRto, const VideoId& videoId)
    : mLocalRto(localRto), mVideoId(videoId) {}

VideoJitterBufferImpl2::~VideoJitterBufferImpl2() {
  // None of these is owned; pushes and polls call through the providers, so they must stay valid
  // while the buffer is in use.
  mListener = nullptr;
  mLocalRto = nullptr;
  mPeerRto = nullptr;
}

int32_t VideoJitterBufferImpl2::now() { return int32_t(kivomobile::MachClock::instance()->tick()); }

// Subtracting as unsigned keeps the result right across the clock's wrap: from INT32_MAX to
// INT32_MIN is 1 ms.
int32_t VideoJitterBufferImpl2::elapsedSince(int32_t then, int32_t at) { return int32_t(uint32_t(at) - uint32_t(then)); }
int32_t VideoJitterBufferImpl2::elapsedSince(int32_t then) { return elapsedSince(then, now()); }

int32_t VideoJitterBufferImpl2::delayBase() {
  const int32_t l = mLocalRto ? mLocalRto->rto() : 0;
  if (mVideoId.featureP2pInServer()) return l;
  const int32_t p = mPeerRto ? mPeerRto->rto() : 0;
  // Without a peer value the local one stands in for it: 100 alone gives 200, 100 with a peer's
  // 150 gives 250.
  return p <= 0 ? 2 * l : p + l;
}

int32_t VideoJitterBufferImpl2::targetDelayMs(int32_t base) const {
  const double t = double(base) * mFactor;
  return int32_t(std::clamp(t, double(kMinTargetMs), double(kMaxTargetMs)));
}

// Tenths of a frame's own spacing: 300 against 400 ms gives 7. An empty buffer gets the slowest
// pace, which also avoids dividing by zero.
int32_t VideoJitterBufferImpl2::speedRatio(int32_t target, int64_t playTime) {
  if (playTime == 0) return 20;
  return int32_t(std::clamp<int64_t>(int64_t(target) * 10 / playTime, 5, 20));
}

void VideoJitterBufferImpl2::updateTargetDelay(int32_t base) {
  const int32_t t = mFrames.totalPlayTime();
  // Publishes the play time after pacing, not the target itself: 528 ms against a 300 ms target
  // has ratio 5 and gives 264.
  mTargetDelay = int32_t(int64_t(t) * speedRatio(targetDelayMs(base), t) / 10);
}

bool VideoJitterBufferImpl2::push(std::unique_ptr<VideoFrame> frame) {
  int signals = 0;
  OnDataAvailable* listener = nullptr;
  {
    platform::MutexLock lock(mMutex);
    const int32_t before = mFrames.totalPlayTime();
    if (!mFrames.insert(std::move(frame))) return false;  // refused: dropped
    const int32_t base = delayBase();
    listener = mListener;
    if (mState == kBuffering && readyToPlay(base)) {
      mState = kPlaying;
      mLastFactorChange = int64_t(kivomobile::MachClock::instance()->tick64());
      ++signals;
    }
    if (mState == kPlaying) {
      const int32_t after = mFrames.totalPlayTime();
      const int32_t t = targetDelayMs(base);
      // Signals when this frame carries the play time across the target, so one push can signal
      // twice.
      if (before <= t && t <= after) ++signals;
    }
  }
  // Told without the lock: the play thread it wakes polls this buffer.
  if (listener)
    for (int i = 0; i < signals; ++i) listener->onDataAvailable();
  return false;
}

bool VideoJitterBufferImpl2::readyToPlay(int32_t base) {
  if (mFrames.totalPlayTime() < targetDelayMs(base) * 5 / 10) return false;
  skipToDecodable();
  return true;
}

// Moves only if the first slot is missing; it then also passes received frames that cannot be
// decoded, until a decodable one or the end.
void VideoJitterBufferImpl2::skipToDecodable() {
  auto first = mFrames.peek();
  if (!first) return;
  const bool firstMissing = first->state == kSlotMissing;
  for (;;) {
    auto d = mFrames.peek();
    if (!d || d->state == kSlotDecodable || (!firstMissing && d->state == kSlotReceived)) return;
    mFrames.poll(true);  // the polled frame, if any, is dropped here
    ++mSkipped;
  }
}

void VideoJitterBufferImpl2::trim(int32_t base) {
  const int32_t t = mFrames.totalPlayTime();
  if (speedRatio(targetDelayMs(base), t) == 5 && mFrames.dropOldGops(targetDelayMs(base), t)) return;
  auto d = mFrames.peek();
  if (!d || d->firstHandOut == -1) return;
  // The pace comes from what remains after the shown frame: 528 - 66 = 462 ms gives ratio 6, so it
  // is due after 39 ms. A slot still holding its frame is never passed.
  const int64_t t2 = int64_t(t) - d->interval;
  const int64_t due = int64_t(d->interval) * speedRatio(targetDelayMs(base), t2) / 10;
  if (elapsedSince(d->firstHandOut) >= due && !d->ownsFrame) mFrames.poll(true);
}

std::unique_ptr<VideoData> VideoJitterBufferImpl2::poll() {
  platform::MutexLock lock(mMutex);
  auto data = std::make_unique<VideoData>();
  const int32_t base = delayBase();
  if (mState == kBuffering) {
    data->wait = kBufferingWaitMs;
    updateTargetDelay(base);
    return data;
  }
  trim(base);
  auto slot = mFrames.poll(false);
  if (!slot || slot->state == kSlotMissing) {
    if (!readyToPlay(base)) {
      mFactor = std::min(4.0, mFactor + 0.5);
      data->wait = kBufferingWaitMs;
      mState = kBuffering;
      mStallStart = mLastFactorChange = int64_t(kivomobile::MachClock::instance()->tick64());
      updateTargetDelay(base);
      return data;
    }
    // Skipping may have run off the end of the buffered frames, hence the second null check.
    slot = mFrames.poll(false);
    if (!slot) {
      data->wait = kBufferingWaitMs;
      updateTargetDelay(base);
      return data;
    }
  }
  const int64_t now64 = int64_t(kivomobile::MachClock::instance()->tick64());
  const int32_t nowMs = int32_t(uint32_t(now64));
  // A stall is counted only when play resumes; the initial buffering is not, as no start was
  // recorded.
  if (mStallStart != -1) {
    mStallTotal += int32_t(now64 - mStallStart);
    ++mStallCount;
    mStallStart = -1;
  }
  mCurPlaySeq = slot->seq;
  const int32_t t = mFrames.totalPlayTime();
  const int32_t r = speedRatio(targetDelayMs(base), t);
  const int32_t elapsed = elapsedSince(slot->firstHandOut, nowMs);
  // Time already on show is deducted, so polling again early does not prolong the frame.
  const int64_t scaled = int64_t(slot->interval) * r / 10 - elapsed;
  const int32_t wait = scaled <= kMinWaitMs - 1 ? kMinWaitMs : int32_t(std::min<int64_t>(scaled, INT32_MAX));
  data->wait = wait;
  data->frame = std::move(slot->frame);
  data->decodable = slot->state == kSlotDecodable;
  // Ten seconds without a factor change lower it one step; even at 0 the target keeps its floor.
  if (now64 - mLastFactorChange > 10000) {
    mFactor = std::max(0.0, mFactor - 0.25);
    mLastFactorChange = now64;
  }
  if (wait > kBufferingWaitMs && data->frame) {
    KIVO_RT_LOG('W', "[player]wait(%d) long,seq:%d,type:%d,rto:%d,diff:%d,interv:%d,leftPlayTime:%d,bufDelay:%d",
                wait, int(data->frame->frameSeq), int(data->frame->frameType), base, r, elapsed, t,
                targetDelayMs(base));
  }
  updateTargetDelay(base);
  return data;
}

void VideoJitterBufferImpl2::pollTo(std::list<std::unique_ptr<VideoData>>& out) { out.push_back(poll()); }

int32_t VideoJitterBufferImpl2::bufferedFrameCount() {
  platform::MutexLock lock(mMutex);
  if (mFrames.playPos() == -1) return mFrames.count();
  // Includes the position on show and any missing slots in the window.
  return std::max(0, mFrames.base() + mFrames.count() - mFrames.playPos());
}

int32_t VideoJitterBufferImpl2::takeAvgStallTime() {
  // Reading also clears, so each call covers the stalls finished since the last.
  const int32_t count = mStallCount.exchange(0);
  const int32_t total = mStallTotal.exchange(0);
  mAvgStall = count == 0 ? 0 : total / count;
  return mAvgStall;
}

uint32_t VideoJitterBufferImpl2::getDiscardFrameCount() {
  platform::MutexLock lock(mMutex);
  // Skipped positions count even where no frame had arrived.
  return mFrames.discardCount() + mSkipped;
}

}  // namespace videosdk
