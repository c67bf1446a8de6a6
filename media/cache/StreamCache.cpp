/*
 * Runs the life of a session's streams: opening, closing, state switches, threshold changes and
 * the figures kept about them. A stream's data is split in two halves joined by slot, a
 * StreamDetail guarded by the insert side's lock and a StreamPull guarded by the pull side's.
 * Where both locks are needed here, the insert side's is taken first and the pull side's nested
 * inside it; the opposite order could deadlock. Opening a stream asks for the decoding worker, and
 * closing the last one asks for it to stop. State changes reach the owner through a queued task,
 * not by a direct call.
 */
#include "media/cache/StreamCache.h"

#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/PooledBuffer.h"
#include "media/base/TaskQueue.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/StreamCacheLock.h"

namespace {

// Owns param: PostStateChanged gives it up once the task is queued, so it is deleted here after
// the notification. The observer gets a pointer to a local copy of the app id, valid just for the
// duration of the call.
void StreamStateChangedTask(uint64_t, void* context) {
  auto* param = static_cast<StreamCacheStateChangedParam*>(context);
  uint32_t appId = param->appId;
  PinAndNotifyObserver(param->anchor, param->cache, kStreamStateChangedMessage, &appId);
  delete param;
}

}  // namespace

// The resets pass keep as true because no segment exists yet to be freed. The checker anchor made
// at the end carries this cache as its context, and it has to be gone again before the destructor
// runs.
StreamCache::StreamCache(MediaLibrary::ObserverAnchor* owner, CacheProcessor* processor)
    : iOwner(owner), iProcessor(processor) {
  ResetStreamDetail(&iAudio, true);
  ResetStreamPull(&iAudioPull, true);
  for (int i = 0; i < kVideoSlots; ++i) {
    ResetStreamDetail(&iVideo[i], true);
    ResetStreamPull(&iVideoPull[i], true);
  }
  MediaLibrary::ObserverAnchor* checker = NewObserverAnchor(&StreamCache::WorkerCheckHandler);
  checker->SetContext(this);
  iCheckerAnchor = checker;
}

// StopWorker has to come first: both anchors must be null by now, as a worker still running would
// use the streams freed below. The cache owns its processor and deletes it last.
StreamCache::~StreamCache() {
  LibAssert(iCheckerAnchor.load() == nullptr, __FILE__, "~StreamCache", "checker");
  LibAssert(iWorkerAnchor == nullptr, __FILE__, "~StreamCache", "worker");
  ResetStreamDetail(&iAudio, false);
  ResetStreamPull(&iAudioPull, false);
  for (int i = 0; i < kVideoSlots; ++i) {
    ResetStreamDetail(&iVideo[i], false);
    ResetStreamPull(&iVideoPull[i], false);
  }
  delete iProcessor;
}

// Locks nothing. Calls made while the base class is being constructed or destroyed also resolve to
// this body, because the derived override is not active then.
void StreamCache::LockCache(bool, bool, int32_t) {}

// The default answer depends on the stream alone, not on the frame: false for audio (app id 0),
// true for a video stream.
bool StreamCache::CheckSkipFrameForDecoding(const StreamDetail* detail, const CacheNetFrame*) {
  return detail->appId != 0;
}

// Passes wait as true, unlike CloseStreamInternal, which asks for the stop while it holds the
// insert side's lock.
void StreamCache::StopWorker() {
  MediaLog(kMediaLogInfo, kCacheLogModule, "Cache Destory %p", static_cast<void*>(this));
  StartStreamCacheWorker(false, true);
}

// Copies the pointer to the data, not the buffer, so the source and the result name the same
// buffer and just one of them may free it. A null frame gives a default one without data, which is
// a placeholder.
StreamCache::CacheAudioFrame StreamCache::MakeAudioFrame(const CacheNetFrame* frame) {
  CacheAudioFrame f;
  // The cast selects the base assignment, so the network fields are copied and the decoded fields
  // keep their defaults.
  if (frame != nullptr) static_cast<CacheNetFrame&>(f) = *frame;
  return f;
}

StreamCache::CacheVideoFrame StreamCache::MakeVideoFrame(const CacheNetFrame* frame) {
  CacheVideoFrame f;
  if (frame != nullptr) static_cast<CacheNetFrame&>(f) = *frame;
  return f;
}

// Takes no lock, so the caller holds the insert side's. A slot of 0 does not tell a result apart:
// it is also what audio and a failed lookup give, and the returned pointer decides.
StreamCache::StreamDetail* StreamCache::FindOpenedStreamDetail(uint32_t appId, uint32_t* slot) {
  if (slot != nullptr) *slot = 0;
  if (appId == 0) return iAudio.state != kStreamIdle ? &iAudio : nullptr;
  for (uint32_t i = 0; i < kVideoSlots; ++i) {
    if (iVideo[i].appId == appId) {
      // A free slot has kNoValue as its app id and is idle, so kNoValue must not be passed in as
      // an id: it would match a free slot and end up here.
      LibAssert(iVideo[i].state != kStreamIdle, __FILE__, "FindOpenedStreamDetail", "idle");
      if (iVideo[i].state == kStreamIdle) return nullptr;
      if (slot != nullptr) *slot = i;
      return &iVideo[i];
    }
  }
  return nullptr;
}

// For callers that require the stream to be open; where a closed stream is a normal case,
// FindOpenedStreamDetail answers null without asserting.
StreamCache::StreamDetail* StreamCache::GetStreamDetail(uint32_t appId) {
  StreamDetail* d = FindOpenedStreamDetail(appId, nullptr);
  LibAssert(d != nullptr, __FILE__, "GetStreamDetail", "appid");
  return d;
}

// Takes no lock. The pointer leads into the cache's own slot, whose contents are reset when the
// stream closes, so hold the insert side's lock while reading through it.
const StreamCache::StreamDetail* StreamCache::FindOpenedStream(uint32_t appId) {
  return FindOpenedStreamDetail(appId, nullptr);
}

bool StreamCache::IsStreamOpened(uint32_t appId) {
  CacheLockScope insert(this, false, 0);
  return FindOpenedStreamDetail(appId, nullptr) != nullptr;
}

uint32_t StreamCache::OpenedStreamBeginIndex(uint32_t appId) {
  CacheLockScope insert(this, false, 0);
  const StreamDetail* d = FindOpenedStreamDetail(appId, nullptr);
  return d != nullptr ? d->beginIndex : kNoValue;
}

// Takes no lock itself, as CloseStreamInternal calls it with the insert side's lock already held.
uint32_t StreamCache::getOpenedStreamCnt() {
  uint32_t n = iAudio.state != kStreamIdle ? 1 : 0;
  for (const StreamDetail& d : iVideo) n += d.state != kStreamIdle ? 1 : 0;
  MediaLog(kMediaLogTrace, kCacheLogModule, "scb getOpenedStreamCnt %d\n", n);
  return n;
}

// Replaces what ids held. Audio comes first as 0, then the video streams in slot order, which need
// not be the order they were opened in.
void StreamCache::GetOpenedStreamAppIds(std::vector<uint32_t>* ids) {
  // The worker switches a stream's state under the insert side's lock.
  CacheLockScope insert(this, false, 0);
  ids->clear();
  if (iAudio.state != kStreamIdle) ids->push_back(0);
  for (const StreamDetail& d : iVideo) {
    if (d.state != kStreamIdle) ids->push_back(d.appId);
  }
}

// The slot number comes from pointer arithmetic: &iVideo[2] gives 2 and so iVideoPull[2]. The
// argument must be &iAudio or an element of iVideo; a pointer to a copy of a detail would index
// out of range.
StreamCache::StreamPull* StreamCache::PullOf(const StreamDetail* detail) {
  if (detail == &iAudio) return &iAudioPull;
  return &iVideoPull[detail - iVideo];
}

// Returns false and leaves *stats untouched when the stream is not open. Everything but the
// underruns is read from the insert side.
bool StreamCache::GetStreamStats(uint32_t appId, StreamCacheStats* stats, bool resetInterval) {
  CacheLockScope insert(this, false, 0);
  StreamDetail* d = FindOpenedStreamDetail(appId, nullptr);
  if (d == nullptr) return false;
  StreamPull* p = PullOf(d);
  uint32_t underruns;
  {
    // Underruns are counted on the pull side, so that lock is held just long enough to copy one
    // number.
    CacheLockScope pull(this, true, 0);
    underruns = p->lifetimeUnderruns;
  }
  StreamCacheStats s;
  s.app_id = d->appId;
  s.state = d->state;
  s.current_buffer_size_ms = d->totalDuration;
  s.decoded_buffer_ms = d->decodedDuration;
  s.decoding_buffer_ms = d->decodingDuration;
  s.input_buffer_ms = d->inputDuration;
  s.peak_buffer_size_ms = d->peakTotalDuration;
  s.target_decoded_ahead_ms = d->threshold;
  s.pull_delay_ms = d->pullDelay;
  s.lifetime_inserted_frames = d->insertedCount;
  s.lifetime_placeholder_frames = d->placeholderCount;
  s.lifetime_duplicate_frames = d->duplicateCount;
  s.lifetime_late_frames = d->lateCount;
  s.lifetime_buffering_events = d->bufferingCount;
  s.lifetime_underruns = underruns;
  s.lifetime_restarts = d->restartCount;
  // Interval figures are the lifetime counter minus its value at the last resetting read: 120
  // inserted with a marker of 100 gives 20.
  s.interval_inserted_frames = d->insertedCount - d->readInserted;
  s.interval_duplicate_frames = d->duplicateCount - d->readDuplicate;
  s.interval_late_frames = d->lateCount - d->readLate;
  s.interval_buffering_events = d->bufferingCount - d->readBuffering;
  s.interval_underruns = underruns - d->readUnderruns;
  // A read without reset leaves the interval running. There is one set of markers per stream, so
  // two readers that both reset would each see just part of the counts.
  if (resetInterval) {
    d->readInserted = d->insertedCount;
    d->readDuplicate = d->duplicateCount;
    d->readLate = d->lateCount;
    d->readBuffering = d->bufferingCount;
    d->readUnderruns = underruns;
  }
  *stats = s;
  return true;
}

uint32_t StreamCache::DecodedFrameCount(uint32_t appId) {
  CacheLockScope insert(this, false, 0);
  StreamDetail* d = FindOpenedStreamDetail(appId, nullptr);
  if (d == nullptr) return 0;
  // The decoded segments belong to the pull side, so counting their nodes needs its lock as well.
  CacheLockScope pull(this, true, 0);
  StreamPull* p = PullOf(d);
  if (p->decodedAudio != nullptr) return p->decodedAudio->GetNodeCnt();
  return p->decodedVideo != nullptr ? p->decodedVideo->GetNodeCnt() : 0;
}

// Has no effect on a stream that is not open, and closing resets the value to 0, so it has to be
// set again after each opening.
void StreamCache::SetStreamCalibrationInternal(uint32_t appId, int32_t calibration) {
  CacheLockScope insert(this, false, 0);
  StreamDetail* d = FindOpenedStreamDetail(appId, nullptr);
  if (d == nullptr) return;
  d->calibration = calibration;
  MediaLog(kMediaLogDebug, kCacheLogModule, "scb setcalibration appid %d, calibration %d\n", appId, calibration);
}

void StreamCache::AdjustStreamThreshold(uint32_t appId, uint32_t threshold, bool clearUnderruns) {
  CacheLockScope insert(this, false, 0);
  StreamDetail* d = FindOpenedStreamDetail(appId, nullptr);
  if (d == nullptr) return;
  MediaLog(kMediaLogInfo, kCacheLogModule, "scb %p adjuststreamthreshold appid %d oldval %d newval %d\n",
           static_cast<void*>(this), appId, d->threshold, threshold);
  d->threshold = threshold;
  if (clearUnderruns) {
    CacheLockScope pull(this, true, 0);
    // The count exists on both sides and both are cleared together. The pull side's
    // lifetimeUnderruns is left alone, so the statistics neither lose underruns nor see the
    // counter go backwards.
    PullOf(d)->underrunCount = 0;
    d->underrunCount = 0;
  }
}

// An unknown codec fails before a lock is taken. Otherwise the steps are: refuse a duplicate, pick
// a slot, open the processor, fill both halves of the stream, ask for the worker. A failure at one
// of the first three leaves the slot free.
int32_t StreamCache::OpenStreamInternal(uint32_t appId, uint32_t netCodec, uint32_t frameDuration,
                                        uint32_t threshold, bool notify) {
  const NetCodecFormat* format = GetNetCodecAudioFormat(netCodec);
  if (format == nullptr) return kCacheUnsupportedCodec;
  int32_t result = 0;
  {
    CacheLockScope insert(this, false, 0);
    MediaLog(kMediaLogInfo, kCacheLogModule, "open Stream internal sid %lld appid %d",
             static_cast<long long>(GetStreamId()), appId);
    StreamDetail* detail = nullptr;
    StreamPull* pull = nullptr;
    if (FindOpenedStreamDetail(appId, nullptr) != nullptr) {
      result = kCacheAlreadyOpened;
    } else {
      LibAssert(iProcessor == nullptr || !iProcessor->IsStreamOpened(appId), __FILE__, "OpenStreamInternal",
                "processor");
      if (appId == 0) {
        detail = &iAudio;
        pull = &iAudioPull;
      } else {
        for (int i = 0; i < kVideoSlots; ++i) {
          // The lowest free slot is taken, found by its app id: with slots 0 and 2 in use, the
          // next video stream gets slot 1. With all four in use the loop finds none and the result
          // is kCacheNoFreeSlot.
          if (iVideo[i].appId == kNoValue) {
            LibAssert(iVideo[i].state == kStreamIdle, __FILE__, "OpenStreamInternal", "idle");
            detail = &iVideo[i];
            pull = &iVideoPull[i];
            break;
          }
        }
        if (detail == nullptr) result = kCacheNoFreeSlot;
      }
    }
    if (detail != nullptr) {
      LibAssert(pull->state == kStreamIdle, __FILE__, "OpenStreamInternal", "pull");
      // The processor is opened before a field of the slot is written, so its refusal needs no
      // undoing; its code becomes the result.
      result = iProcessor != nullptr ? iProcessor->OpenStream(appId, format) : 0;
      if (result == 0) {
        detail->appId = appId;
        detail->state = kStreamOpened;
        detail->frameDuration = frameDuration;
        detail->threshold = threshold;
        detail->netCodec = netCodec;
        {
          // The pull side's lock covers the segment, app id and state together, so a puller
          // holding it cannot see an opened stream without its decoded segment.
          CacheLockScope pullLock(this, true, 0);
          if (appId == 0) {
            detail->audioInput = new AudioSegment;
            detail->audioDecoding = new AudioSegment;
            pull->decodedAudio = new AudioSegment;
          } else {
            // Video gets no segment for the decoding stage; UpdateStreamStatisFromCacheSegment
            // works out that stage from timestamps instead.
            detail->videoInput = new VideoSegment;
            pull->decodedVideo = new VideoSegment;
          }
          pull->appId = appId;
          pull->state = kStreamOpened;
        }
        StartStreamCacheWorker(true, false);
      }
    }
  }
  // Posted after the insert side's lock is released, and not for a failed opening.
  if (notify && result == 0 && iOwner != nullptr) PostStateChanged(appId);
  MediaLog(kMediaLogInfo, kCacheLogModule, "scb %p openstreaminternal ret %d appid %d codec %d duration %d msg %d observer %p",
           static_cast<void*>(this), result, appId, netCodec, frameDuration, notify ? 1 : 0,
           static_cast<void*>(iOwner));
  return result;
}

// Tears a stream down in a fixed order: wait for decoding to end, close the processor's stream,
// free the decoded frames, hand out the waiting input, reset the slot. With out given, the
// undecoded frames are appended to it and the caller owns their buffers; with null they are freed.
void StreamCache::CloseStreamInternal(uint32_t appId, bool notify, std::vector<CacheNetFrame>* out) {
  uint32_t slot = 0;
  size_t copied = 0;
  {
    CacheLockScope insert(this, false, 0);
    MediaLog(kMediaLogInfo, kCacheLogModule, "Close Stream internal sid %lld appid %d",
             static_cast<long long>(GetStreamId()), appId);
    StreamDetail* detail = FindOpenedStreamDetail(appId, &slot);
    if (detail == nullptr) {
      // Closing a stream that is not open is harmless to the others and sends no message.
      notify = false;
    } else {
      // The decoder and the segments must not go away under a decoding step, so the flag has to be
      // clear before going on. With iChecking set it must be clear already, so it is asserted
      // instead of waited for.
      if (iChecking) {
        LibAssert(!detail->decoding, __FILE__, "CloseStreamInternal", "decoding");
      } else {
        // The worker clears the flag before it asks for the insert-side lock again.
        while (__atomic_load_n(&detail->decoding, __ATOMIC_ACQUIRE)) PlatSleepMs(0);
      }
      if (iProcessor != nullptr) {
        LibAssert(iProcessor->IsStreamOpened(appId), __FILE__, "CloseStreamInternal", "processor");
        iProcessor->CloseStream(appId);
      }
      StreamPull* pull = PullOf(detail);
      LibAssert(pull->state == detail->state, __FILE__, "CloseStreamInternal", "state");
      {
        // The reset frees decoded frames not yet played, so play-out must be kept away from the
        // segment meanwhile.
        CacheLockScope pullLock(this, true, 0);
        ResetStreamPull(pull, false);
      }
      if (out != nullptr) {
        if (detail->audioInput != nullptr) {
          for (CacheAudioFrame* f = detail->audioInput->PeekNode(0); f; f = detail->audioInput->PeekNodeNext(f)) {
            // Placeholders have no data and are not handed out: five input nodes with two
            // placeholders give three frames.
            if (f->data == nullptr) continue;
            out->push_back(static_cast<CacheNetFrame&>(*f));
            // Ownership has moved to out. Without clearing the pointer, ResetStreamDetail below
            // would free a buffer the caller now holds.
            f->data = nullptr;
          }
        }
        if (detail->videoInput != nullptr) {
          for (CacheVideoFrame* f = detail->videoInput->PeekNode(0); f; f = detail->videoInput->PeekNodeNext(f)) {
            if (f->data == nullptr) continue;
            out->push_back(static_cast<CacheNetFrame&>(*f));
            f->data = nullptr;
          }
        }
        copied = out->size();
      }
      ResetStreamDetail(detail, false);
      // The count goes by state, so it must follow the reset; before it, the closing stream would
      // count itself and the result could not reach 0.
      if (getOpenedStreamCnt() == 0) StartStreamCacheWorker(false, false);
    }
  }
  if (notify && iOwner != nullptr) PostStateChanged(appId);
  MediaLog(kMediaLogInfo, kCacheLogModule, "scb %p closestreaminternal appid %d videoidx %d msg %d copied %d",
           static_cast<void*>(this), appId, slot, notify ? 1 : 0, static_cast<int>(copied));
}

// Callers check that iOwner is not null. A result of 0 from the dispatch means the task will not
// run, so param is freed here; otherwise StreamStateChangedTask frees it.
void StreamCache::PostStateChanged(uint32_t appId) {
  auto* param = new StreamCacheStateChangedParam(iOwner, this, appId);
  if (TaskQueueDispatchSerial(&StreamStateChangedTask, param, 0, MediaLibrary::kTaskPriorityDefault,
                              kTaskHintMain) == 0) {
    delete param;
  }
}

// Moves an open stream between buffering and playing; idle and opened are set by closing and
// opening, and asking for them here is a bad argument. Switching to the current state returns 0
// and leaves the counters as they are.
int32_t StreamCache::SwitchStreamState(uint32_t appId, uint32_t state, uint64_t streamId) {
  if (state != kStreamBuffering && state != kStreamPlaying) return kBaseBadArgument;
  CacheLockScope insert(this, false, 0);
  StreamDetail* d = FindOpenedStreamDetail(appId, nullptr);
  if (d == nullptr) return kCacheStreamNotOpened;
  uint32_t old = d->state;
  MediaLog(kMediaLogInfo, kCacheLogModule, "Switch stream %lld appid %d state from %d to %d",
           static_cast<long long>(streamId), appId, old, state);
  if (state == old) return 0;
  d->state = state;
  d->pullDelay = 0;
  d->underrunCount = 0;
  if (state == kStreamBuffering) {
    // Each entry into buffering counts, the first one after opening too: opened, buffering,
    // playing, buffering gives 2. The counter stops at its maximum instead of wrapping to 0.
    SaturatingAdd(d->bufferingCount, 1);
    if (PlayStaticsRef stats = QualityStatisticsMgr::Find(appId, streamId)) {
      stats->AddJitterChange(appId == 0 ? kPlayMediaAudio : kPlayMediaVideo);
    }
  }
  StreamPull* p = PullOf(d);
  // Both halves must carry the same state before and after a switch; CloseStreamInternal asserts
  // this too.
  LibAssert(p->state == old, __FILE__, "SwitchStreamState", "pullstate");
  {
    // The per-state figures restart on the pull side as they did on the insert side above, while
    // lifetimeUnderruns carries on across switches.
    CacheLockScope pull(this, true, 0);
    p->state = state;
    p->lastPullTick = 0;
    p->underrunCount = 0;
    p->pullDelay = 0;
    p->feedTrack.Clear();
  }
  MediaLog(kMediaLogDebug, kCacheLogModule, "scb %p switchstate appid %d oldstate %d newstate %d bufferrigncnt %d\n",
           static_cast<void*>(this), appId, old, state, d->bufferingCount);
  return 0;
}

// Refreshes one stage per call, then the totals. A non-null pull selects the decoded stage
// whatever fromInput says; without it, fromInput true selects input and false selects decoding.
// The other stages enter the totals with their stored figures, so a change to a segment needs a
// call for its own stage. No lock is taken here: the caller holds the insert side's, and the pull
// side's when it passes pull.
void StreamCache::UpdateStreamStatisFromCacheSegment(StreamDetail* d, bool fromInput, StreamPull* pull) {
  LibAssert(d->state != kStreamIdle, __FILE__, "UpdateStreamStatisFromCacheSegment", "state");
  bool audio = d->appId == 0;
  if (pull != nullptr) {
    LibAssert(pull->appId == d->appId, __FILE__, "UpdateStreamStatisFromCacheSegment", "appid");
    if (audio && pull->decodedAudio != nullptr) {
      AudioSegment* s = pull->decodedAudio;
      d->decodedCount = s->GetNodeCnt();
      d->decodedDuration = s->GetDuration();
      if (s->GetNodeCnt() != 0) {
        d->decodedFirstTs = s->PeekNode(0)->ts;
        d->decodedFirstIndex = s->PeekNode(0)->index;
        d->decodedLastIndex = s->PeekNode(kNoValue)->index;
      } else {
        // An empty stage keeps its place: the first index becomes the last one known, so after
        // holding 10 to 12 it reads 12 instead of falling back to kNoValue.
        d->decodedFirstIndex = d->decodedLastIndex;
        d->decodedFirstTs = pull->lastPullTs;
      }
    } else if (!audio && pull->decodedVideo != nullptr) {
      VideoSegment* s = pull->decodedVideo;
      d->decodedCount = s->GetNodeCnt();
      if (s->GetNodeCnt() != 0) {
        d->decodedFirstTs = s->PeekNode(0)->ts;
        // A video length is the span between the first and last timestamps, without the last
        // frame's own display time: 1000, 1040 and 1080 give 80, and a single frame gives 0.
        d->decodedDuration = s->PeekNode(kNoValue)->ts - d->decodedFirstTs;
      } else {
        d->decodedDuration = 0;
        d->decodedFirstTs = pull->lastPullTs;
      }
    }
  } else if (fromInput) {
    if (audio && d->audioInput != nullptr) {
      AudioSegment* s = d->audioInput;
      d->inputCount = s->GetNodeCnt();
      d->inputDuration = s->GetDuration();
      if (s->GetNodeCnt() != 0) {
        d->beginIndex = s->PeekNode(0)->index;
        d->inputFirstTs = s->PeekNode(0)->ts;
        d->endIndex = s->PeekNode(kNoValue)->index;
      } else {
        // With no input left, the range closes on the last index and timestamp seen, so the
        // stream's position survives an empty segment.
        d->beginIndex = d->endIndex;
        d->inputFirstTs = d->endTs;
      }
    } else if (!audio && d->videoInput != nullptr) {
      VideoSegment* s = d->videoInput;
      d->inputCount = s->GetNodeCnt();
      if (s->GetNodeCnt() != 0) {
        d->inputFirstTs = s->PeekNode(0)->ts;
        d->inputDuration = s->PeekNode(kNoValue)->ts - d->inputFirstTs;
        d->beginIndex = s->PeekNode(0)->index;
        d->endIndex = s->PeekNode(kNoValue)->index;
      } else {
        d->inputDuration = 0;
        d->inputFirstTs = d->endTs;
        d->beginIndex = d->endIndex;
      }
    }
  } else {
    if (!audio) {
      // What has gone to the decoder minus what has come back: 5000 sent and 4880 decoded leaves
      // 120 ms in decoding. The video branch does not touch decodingCount.
      d->decodingDuration = d->lastTsToDecoder - d->lastDecodedTs;
    } else if (d->audioDecoding != nullptr) {
      AudioSegment* s = d->audioDecoding;
      d->decodingCount = s->GetNodeCnt();
      d->decodingDuration = s->GetDuration();
      if (s->GetNodeCnt() != 0) {
        d->decodingFirstIndex = s->PeekNode(0)->index;
        d->decodingLastIndex = s->PeekNode(kNoValue)->index;
      } else {
        d->decodingFirstIndex = d->decodingLastIndex;
      }
    }
  }
  // For example, 60 ms decoded, 20 ms decoding and 100 ms of input give 180, which replaces a peak
  // of 150 but not one of 200.
  d->totalDuration = d->decodedDuration + d->decodingDuration + d->inputDuration;
  d->totalCount = d->decodedCount + d->decodingCount + d->inputCount;
  if (d->totalDuration > d->peakTotalDuration) d->peakTotalDuration = d->totalDuration;
  if (audio) {
    d->highestInputIndex = d->endIndex;
    // Decoded frames normally precede those in decoding, but the smaller index is taken: 12 and 15
    // give 12. If the decoded stage has no index yet the decoding one is used, and if that is
    // unset too, the start of the input.
    uint32_t lowest = d->decodedFirstIndex == kNoValue
                          ? d->decodingFirstIndex
                          : (d->decodingFirstIndex < d->decodedFirstIndex ? d->decodingFirstIndex
                                                                          : d->decodedFirstIndex);
    d->lowestHeldIndex = lowest == kNoValue ? d->beginIndex : lowest;
  }
}

// With keep false the segments and the buffers of waiting input are freed before the slot returns
// to its defaults. With keep true the pointers are simply overwritten, so that is for a slot that
// owns no segments, as in the constructor.
void StreamCache::ResetStreamDetail(StreamDetail* d, bool keep) {
  MediaLog(kMediaLogInfo, kCacheLogModule, "Reset stream detail %d", d->appId);
  if (!keep) {
    if (d->audioInput != nullptr) {
      while (d->audioInput->GetNodeCnt() != 0) FreeBuffer(d->audioInput->EraseNode(0).data);
      delete d->audioInput;
    }
    delete d->audioDecoding;
    if (d->videoInput != nullptr) {
      while (d->videoInput->GetNodeCnt() != 0) FreeBuffer(d->videoInput->EraseNode(0).data);
      delete d->videoInput;
    }
  }
  *d = StreamDetail{};
}

// The pull half's counterpart of ResetStreamDetail, with the same meaning of keep. It takes no
// lock, so a caller that can meet play-out holds the pull side's.
void StreamCache::ResetStreamPull(StreamPull* p, bool keep) {
  MediaLog(kMediaLogInfo, kCacheLogModule, "Reset stream pull %d", p->appId);
  if (!keep) {
    if (p->decodedAudio != nullptr) {
      while (p->decodedAudio->GetNodeCnt() != 0) {
        // EraseNode removes the node and returns the frame by value, so the copy is the last
        // holder of its pointers. A decoded frame can have two buffers, the PCM and the network
        // data, and both are released.
        CacheAudioFrame f = p->decodedAudio->EraseNode(0);
        FreeBuffer(f.decodedData);
        FreeBuffer(f.data);
      }
      delete p->decodedAudio;
    }
    if (p->decodedVideo != nullptr) {
      while (p->decodedVideo->GetNodeCnt() != 0) {
        // The same for video, where the decoded buffer is the picture's data.
        CacheVideoFrame f = p->decodedVideo->EraseNode(0);
        FreeBuffer(f.picture.data);
        FreeBuffer(f.data);
      }
      delete p->decodedVideo;
    }
  }
  *p = StreamPull{};
}
