// Play-out pulls: decoded PCM copied into the caller's buffer with the audio play position advanced, pull
// lateness and underruns measured, video pictures handed over when due (following the audio position when
// there is an audio stream, else on their own clock), and queued audio dropped to cut latency.
#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/StreamCache.h"
#include "media/cache/StreamCacheLock.h"
#include "media/cache/CacheSessionState.h"

// One pull lock covers the whole call. Audio is pulled first because PullVideoStream reads
// iAudioPull.lastPullTs: with the order reversed, pictures would be chosen by the audio position
// of the previous pull. Streams in other states than playing are passed over, and their positions
// stay put.
int32_t StreamCache::PullStreams(float interval, StreamData* data) {
  CacheLockScope pull(this, true, 0);
  if (iAudioPull.state == kStreamPlaying) PullAudioStream(interval, data);
  for (StreamPull& p : iVideoPull) {
    if (p.state == kStreamPlaying) PullVideoStream(&p, interval, data);
  }
  return 0;
}

void StreamCache::PullAudioStream(float interval, StreamData* data) {
  StreamPull* p = &iAudioPull;
  const uint32_t expected = static_cast<uint32_t>(interval * 1000.0f);
  uint32_t now = PlatTickCountMs();
  AudioSegment* decoded = p->decodedAudio;
  // A tick of 0 marks a stream not pulled before, so the first pull has nothing to be late against
  // and adds no delay.
  if (p->lastPullTick != 0) {
    // Up to 50 ms beyond the interval is tolerated, but once that is exceeded the full lateness
    // counts. With a 20 ms interval, a gap of 70 ms adds nothing and a gap of 100 ms adds 80.
    if (now - p->lastPullTick > expected + 50) {
      uint32_t delay = now - (p->lastPullTick + expected);
      SaturatingAdd(p->pullDelay, delay);
      MediaLog(kMediaLogDebug, kCacheLogModule, "scb %p addaudiopulldelay cur %d delay %d\n",
               static_cast<void*>(this), p->pullDelay, delay);
    }
  } else {
    MediaLog(kMediaLogInfo, kCacheLogModule, "scb %p start audio pull framecnt %d\n", static_cast<void*>(this),
             decoded != nullptr ? decoded->GetNodeCnt() : 0);
  }
  // This exit comes before data is touched, so the caller's pulled size and timestamp keep their
  // earlier values.
  if (decoded == nullptr || decoded->GetNodeCnt() == 0) {
    // The input side's figures belong to the insert lock, which the pull side may not take (lock order):
    // the pull side logs its own.
    MediaLog(kMediaLogTrace, kCacheLogModule, "scb pull audio empty lastpullts %d\n", p->lastPullTs);
    SaturatingAdd(p->underrunCount, 1);
    SaturatingAdd(p->lifetimeUnderruns, 1);
    // The tick moves on empty pulls too; otherwise the next pull would count the same stretch
    // again as lateness.
    p->lastPullTick = now;
    return;
  }
  uint32_t capacity = 0;
  uint8_t* out = data->GetAudioBuffer(&capacity);
  LibAssert(capacity != 0, __FILE__, "PullAudioStream", "bufferlen %d pbuffer %p", capacity,
            static_cast<void*>(out));
  uint32_t need = capacity;
  uint32_t pulled = 0;
  while (need > 0 && decoded->GetNodeCnt() != 0) {
    CacheAudioFrame* f = decoded->PeekNode(0);
    LibAssert(f->data == nullptr && f->decodedData != nullptr && f->pulledOffset < f->decodedLength, __FILE__,
              "PullAudioStream", "length");
    // A node with nothing left to copy has to be erased here, because a copy of 0 bytes would
    // leave need unchanged and the loop would not end.
    if (f->decodedData == nullptr || f->pulledOffset >= f->decodedLength) {
      FreeBuffer(f->decodedData);
      FreeBuffer(f->data);
      decoded->EraseNode(0);
      continue;
    }
    uint32_t left = f->decodedLength - f->pulledOffset;
    uint32_t copy = need < left ? need : left;
    MediaLog(kMediaLogTrace, kCacheLogModule,
             "scb dopullaudio copy index %d, frameduration %d, processedlen %d, pulloffset %d, copylen %d, needlen "
             "%d\n",
             f->index, f->duration, f->decodedLength, f->pulledOffset, copy, need);
    // With a null buffer the frames are still consumed and the position still moves; only the copy
    // is left out.
    if (out != nullptr) {
      std::memcpy(out, f->decodedData + f->pulledOffset, copy);
      out += copy;
    }
    need -= copy;
    pulled += copy;
    f->pulledOffset += copy;
    // The fraction uses this copy alone, since f->ts is moved up after each partial pull. For a 20
    // ms frame at ts 20 with 1920 bytes, copying 960 gives 20 + 10 = 30.
    p->lastPullTs =
        f->ts + static_cast<uint32_t>(static_cast<float>(copy) / static_cast<float>(f->decodedLength) *
                                      static_cast<float>(f->duration));
    if (f->pulledOffset < f->decodedLength) {
      // What stays in the stage is the part not yet played.
      f->ts = p->lastPullTs;
      // The duration left is worked out from the total offset. The cast truncates, so 80 of 1920
      // bytes (0.83 ms) counts as 0 ms played and the whole 20 ms remains.
      uint32_t played = static_cast<uint32_t>(static_cast<float>(f->pulledOffset) /
                                              static_cast<float>(f->decodedLength) * static_cast<float>(f->duration));
      uint32_t remaining = f->duration > played ? f->duration - played : 0;
      decoded->UpdateNodeDuration(f, remaining);
    } else {
      FreeBuffer(f->decodedData);
      decoded->EraseNode(0);
    }
  }
  data->SetPulledSize(pulled);
  data->SetTimestamp(0, 0, p->lastPullTs);
  if (pulled < capacity) {
    MediaLog(kMediaLogTrace, kCacheLogModule, "scb pull audio not full lastpullts %d\n", p->lastPullTs);
    SaturatingAdd(p->underrunCount, 1);
    SaturatingAdd(p->lifetimeUnderruns, 1);
  }
  p->lastPullTick = now;
}

// Works in two steps: first sets p->lastPullTs, the play position of the video, then hands over
// each front frame whose ts is not beyond it.
void StreamCache::PullVideoStream(StreamPull* p, float interval, StreamData* data) {
  VideoSegment* decoded = p->decodedVideo;
  if (decoded == nullptr || decoded->GetNodeCnt() == 0) return;
  PlayStaticsRef stats = QualityStatisticsMgr::Find(p->appId, GetStreamId());
  CacheVideoFrame* f = decoded->PeekNode(0);
  const uint32_t step = static_cast<uint32_t>(interval * 1000.0f);
  if (iAudioPull.state != kStreamIdle) {
    uint32_t a = iAudioPull.lastPullTs;
    // Audio exists but has no position yet, so video waits for it.
    if (a == kNoValue) return;
    if (iAudioPull.state == kStreamBuffering) {
      // While audio buffers, video creeps on from its own front frame, provided it stays more than
      // 500 ms behind audio. With audio at 1200 and a 40 ms step, a frame at 600 goes (1140 <
      // 1200) and one at 680 waits (1220).
      if (f->ts + step + 500 >= a) return;
      p->lastPullTs = f->ts + step;
    } else if (iAudioPull.state == kStreamPlaying) {
      p->lastPullTs = a;
    }
    if (stats) stats->AddSyncDelta(a > p->lastPullTs ? a - p->lastPullTs : p->lastPullTs - a);
  } else {
    // Without audio the position grows by one step per pull. If the front frame lies more than
    // 2000 ms ahead, the position jumps to it: from 120 with a frame at 3000 and a step of 40 it
    // becomes 3040.
    if (p->lastPullTs == kNoValue || p->lastPullTs + 2000 >= f->ts) {
      p->lastPullTs = (p->lastPullTs == kNoValue ? f->ts : p->lastPullTs) + step;
    } else {
      p->lastPullTs = f->ts + step;
    }
  }
  uint32_t now = PlatTickCountMs();
  // The position has already been moved when this holds the pictures back, so the first pull that
  // gets through may hand over several at once.
  if (!IsFastPushCompleted(GetStreamId()) && decoded->GetNodeCnt() < 5) {
    MediaLog(kMediaLogTrace, 100, "not enough video frame to play.");
    return;
  }
  uint32_t position = 0;
  while (decoded->GetNodeCnt() != 0 && decoded->PeekNode(0)->ts <= p->lastPullTs) {
    f = decoded->PeekNode(0);
    MediaLog(kMediaLogTrace, kCacheLogModule, "ssc dopullvideo out ts %d, lastpullts %d\n", f->ts, p->lastPullTs);
    p->feedTrack.AddAndCheck2(static_cast<int32_t>(now), static_cast<int32_t>(f->ts),
                              static_cast<int32_t>(p->lastPullTs), 800, "[S MARK] [0] [0] Slow Video Frame Feed",
                              static_cast<int32_t>(p->lastPullTs));
    data->SetVideoBuffer(p->appId, position++, f->picture, f->ts, true);
    // data now holds the picture, so the node lets go of it before being erased.
    f->picture = MediaLibrary::PictureData{};
    LibAssert(f->data == nullptr, __FILE__, "PullVideoStream", "data");
    FreeBuffer(f->data);
    decoded->EraseNode(0);
  }
  p->lastPullTick = now;
}

// Drops whole frames from the front of the input stage and returns the milliseconds dropped, which
// can exceed the request: 50 ms asked of 20 ms frames drops 60. Frames already decoded are left
// alone.
uint32_t StreamCache::DiscardAudioForPull(uint32_t duration) {
  if (duration == 0) return 0;
  uint32_t dropped = 0;
  uint32_t count = 0;
  uint32_t inputCount = 0;
  {
    CacheLockScope insert(this, false, 0);
    StreamDetail* d = FindOpenedStreamDetail(0, nullptr);
    if (d != nullptr && d->audioInput != nullptr) {
      while (dropped < duration && d->audioInput->GetNodeCnt() != 0) {
        CacheAudioFrame f = d->audioInput->EraseNode(0);
        FreeBuffer(f.data);
        dropped += f.duration;
        ++count;
      }
      if (count != 0) {
        {
          // The pull lock is taken inside the insert lock, the same order as in the worker; taking
          // them the other way round could deadlock.
          CacheLockScope pull(this, true, 0);
          // Dropped audio makes up for lateness, so the delay shrinks by the same amount, and the
          // copy in d follows at once instead of waiting for the next worker pass.
          SaturatingSubtract(iAudioPull.pullDelay, dropped);
          d->pullDelay = iAudioPull.pullDelay;
        }
        SaturatingSubtract(d->peakTotalDuration, dropped);
        UpdateStreamStatisFromCacheSegment(d, true, nullptr);
      }
      inputCount = d->inputCount;
    }
  }
  MediaLog(kMediaLogInfo, kCacheLogModule, "scb %p discardaudioforpull duration %d discardcnt %d ms %d inputcnt %d\n",
           static_cast<void*>(this), duration, count, dropped, inputCount);
  return dropped;
}
