#include "media/videoengine/VideoPlayThreadLegacy.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cstring>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/IVideoDecoder.h"
#include "media/videoengine/PlayStat.h"
#include "media/videoengine/SortCache.h"

namespace videosdk {

namespace {
int32_t clockNow() { return int32_t(kivomobile::MachClock::instance()->tick()); }
}  // namespace

VideoPlayThreadLegacy::VideoPlayThreadLegacy(SortCache* sortCache, IVideoJitterBuffer* jitterBuffer,
                                             IVideoDecoder* decoder)
    : mSortCache(sortCache), mJitterBuffer(jitterBuffer), mDecoder(decoder) {}

VideoPlayThreadLegacy::~VideoPlayThreadLegacy() {
  if (mThreadCreated) stopNow();  // the owner should have stopped it; never leave a thread behind
  mSortCache = nullptr;
  mJitterBuffer = nullptr;
  mDecoder = nullptr;
}

void VideoPlayThreadLegacy::onDataAvailable() { mCondition.signal(); }

bool VideoPlayThreadLegacy::start() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE) == 0 &&
            pthread_attr_setstacksize(&attr, kStackSize) == 0;
  ok = ok && pthread_create(
                 &mThread, &attr,
                 [](void* self) -> void* {
                   KIVO_RT_LOG('I', "[player]VideoPlayThread started~~~");
                   static_cast<VideoPlayThreadLegacy*>(self)->run();
                   KIVO_RT_LOG('I', "[player]VideoPlayThread stopped.");
                   return nullptr;
                 },
                 this) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return false;
  mThreadCreated = true;
  const int minPrio = sched_get_priority_min(SCHED_RR);
  const int maxPrio = sched_get_priority_max(SCHED_RR);
  if (minPrio < 0 || maxPrio < 0) return false;
  const int prio = ((maxPrio + minPrio) / 2 + minPrio) / 2;
  KIVO_RT_LOG('I', "[player]####### video dec thread, prio:%d, min:%d, max:%d", prio, minPrio, maxPrio);
  sched_param param{};
  param.sched_priority = prio;
  return pthread_setschedparam(mThread, SCHED_RR, &param) != EINVAL;
}

void VideoPlayThreadLegacy::stopNow() {
  KIVO_RT_LOG('I', "[player]VideoPlayThread->stopNow!!!");
  mStop = true;
  mCondition.signal();
  if (!mThreadCreated) return;
  const int err = pthread_join(mThread, nullptr);
  if (err != 0) KIVO_RT_LOG('E', "VideoPlayThread join failed:%d:%s", err, strerror(err));
  mThreadCreated = false;
}

void VideoPlayThreadLegacy::run() {
  while (!mStop) {
    const int32_t wait = runOnce();
    if (wait > 0 && !mStop) mCondition.wait(wait);
  }
}

int32_t VideoPlayThreadLegacy::runOnce() {
  if (!mJitterBuffer) return 0;
  // Collect what is due now; an I-frame makes the frames collected before it useless.
  for (;;) {
    std::unique_ptr<VideoData> d = mJitterBuffer->poll();
    if (!d) break;
    if (d->frame && d->frame->frameType == kVideoFrameI && !mCachedData.empty()) {
      const size_t skipped = mCachedData.size();
      mDiscarded += uint32_t(skipped);
      mCachedData.clear();
      KIVO_RT_LOG('V', "[player]skipped %lu p-frames.", static_cast<unsigned long>(skipped));
    }
    if (!d->frame && !mCachedData.empty()) break;
    const bool again = d->frame && d->wait == 0;
    mCachedData.push_back(std::move(d));
    if (!again) break;
  }
  if (mCachedData.empty()) return 0;
  std::unique_ptr<VideoData> d = std::move(mCachedData.front());
  mCachedData.pop_front();

  if (d->frame && d->decodable) {
    const VideoFrame& f = *d->frame;
    const int32_t seq = int32_t(f.frameSeq);
    const int32_t last = mLastPlayed;
    if (last != -1 && int64_t(seq) != int64_t(last) + 1) mGapLost += uint32_t(int64_t(seq) - last - 1);
    mLastPlayed = seq;
    ++mPlayed;
    const int32_t t0 = clockNow();
    if (IVideoDecoder* decoder = mDecoder.load())
      decoder->decode(f.frameType, reinterpret_cast<const uint8_t*>(f.data.data()), int32_t(f.data.size()));
    const int32_t spent = int32_t(uint32_t(clockNow()) - uint32_t(t0));
    mDecodeTimeTotal += uint64_t(spent > 0 ? spent : 0);
    d->wait -= spent;

    const int32_t now = clockNow();
    if (mLatenessBaseTimestamp == -1) {
      mLatenessBaseTimestamp = int32_t(f.timestamp);
      mLatenessBaseClock = now;
    } else {
      const int32_t e = int32_t(f.timestamp - uint32_t(mLatenessBaseTimestamp));
      const int32_t w = int32_t(uint32_t(now) - uint32_t(mLatenessBaseClock));
      if (w < e) {  // early against the reference: it becomes the new one
        mLatenessBaseTimestamp = int32_t(f.timestamp);
        mLatenessBaseClock = now;
      } else {
        mLatenessTotal += uint32_t(int64_t(w) - e);
        ++mLateCount;
      }
    }
  } else if (d->frame) {
    KIVO_RT_LOG('D', "[player]do not play seq(%d)", int(d->frame->frameSeq));
  }
  return d->wait;
}

void VideoPlayThreadLegacy::getPlayStat(PlayStat& stat) {
  stat.framePlayed = int32_t(mPlayed.load());
  stat.frameLoss = int32_t(mGapLost.load());
  stat.frameDiscard = int32_t(mDiscarded.load() + (mJitterBuffer ? mJitterBuffer->getDiscardFrameCount() : 0));
  stat.asmQueueLen = mSortCache ? mSortCache->size() : 0;
  stat.jitterLen = mJitterBuffer ? mJitterBuffer->bufferedFrameCount() : 0;
  stat.jitterTimeLen = mJitterBuffer ? mJitterBuffer->targetDelay() : 0;
  stat.decodeTimeTotalMs = mDecodeTimeTotal.load();
}

uint32_t VideoPlayThreadLegacy::takeAvgLateness() {
  const uint32_t late = mLateCount.exchange(0);
  const uint32_t total = mLatenessTotal.exchange(0);
  const uint32_t played = mPlayed.load();
  mAvgLateness = late == 0 || played == 0 ? 0 : total / played;
  return mAvgLateness;
}

}  // namespace videosdk
