/*
 * Moves one audio stream and several video streams between opened, buffering and playing as frames
 * arrive and run low. PushNetFrame opens or reopens a stream under the insert lock and inserts the
 * frame; CheckStreamState later reads each stream's figures and switches its state. While audio is
 * open, a video that runs short does not buffer itself but makes the audio buffer for it, and
 * videoRequestCount counts these requests. A controller's state has to match the one in the base's
 * StreamDetail, so both are changed together.
 */
#include "media/cache/SessionStreamCache.h"

#include <algorithm>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/StreamCacheLock.h"

namespace {

// How long the stream's input has been silent at a check's tick. The worker reads its tick before it takes
// the insert side's lock, so a frame inserted while it waited is newer than the tick: the input is not
// silent then, where the wrapped difference would make a live stream look silent for weeks and close it.
uint32_t SilenceAt(uint32_t now, uint32_t lastInputTick) {
  // With now at 1000 and an input at 1005 the signed difference is -5 and the answer is 0; the
  // unsigned one would be 4294967291.
  return int32_t(now - lastInputTick) < 0 ? 0 : now - lastInputTick;
}

constexpr uint32_t kAudioOpenThreshold = 300;
constexpr uint32_t kVideoOpenThreshold = 500;
constexpr uint32_t kLargePicturePixels = 153599;

}  // namespace

SessionStreamCache::SessionStreamCache(MediaLibrary::ObserverAnchor* owner, CacheProcessor* processor,
                                       uint32_t flags)
    : StreamCache(owner, processor), cacheFlags(flags) {
  ResetStreamController(&audioController, true);
  for (StreamController& v : videoControllers) ResetStreamController(&v, false);
  MediaLog(kMediaLogInfo, kCacheLogModule, "ssc constructed %p\n", static_cast<void*>(this));
}

SessionStreamCache::~SessionStreamCache() {
  // Stopped first, so that no check runs on the controllers while they are being reset.
  StopWorker();
  ResetStreamController(&audioController, true);
  for (StreamController& v : videoControllers) ResetStreamController(&v, false);
  MediaLog(kMediaLogInfo, kCacheLogModule, "ssc destructed %p\n", static_cast<void*>(this));
}

// Brings a controller back to its defaults, which frees a video slot (appid -1, idle), and sets
// its two thresholds. At or below the low one a playing stream counts as short, and the high one
// is how much it then gathers.
void SessionStreamCache::ResetStreamController(StreamController* c, bool audio) {
  *c = StreamController{};
  if (audio) {
    bool low = (cacheFlags & kCacheFlagLowLatencyAudio) != 0;
    c->lowThreshold = low ? 120 : 200;
    c->highThreshold = low ? 500 : 800;
  } else {
    c->lowThreshold = 600;
    c->highThreshold = 2000;
  }
}

// Audio is answered in any state, so callers check for idle themselves. A video is found only
// while it holds a slot, and null means it is not open.
SessionStreamCache::StreamController* SessionStreamCache::GetStreamController(uint32_t appId) {
  if (appId == 0) return &audioController;
  for (StreamController& v : videoControllers) {
    if (v.appid == static_cast<int32_t>(appId)) {
      LibAssert(v.state != kStreamIdle, __FILE__, "GetStreamController", "state");
      return &v;
    }
  }
  return nullptr;
}

bool SessionStreamCache::GetControllerCopy(uint32_t appId, StreamController* out) {
  CacheLockScope insert(this, false, 0);
  StreamController* c = GetStreamController(appId);
  if (c == nullptr) return false;
  *out = *c;
  return true;
}

// The lock is chosen at run time, which the lock analysis cannot follow; CacheLockScope pairs the calls.
void SessionStreamCache::LockCache(bool lock, bool pullSide, int32_t tag) NO_THREAD_SAFETY_ANALYSIS {
  if (pullSide) {
    if (lock) {
      pullLock.lock();
    } else {
      pullLock.unlock();
    }
  } else if (lock) {
    insertLock.Lock(tag);
  } else {
    insertLock.Unlock();
  }
}

void SessionStreamCache::SetStreamCalibration(uint32_t appId, int32_t calibration) {
  SetStreamCalibrationInternal(appId, calibration);
}

int32_t SessionStreamCache::PushNetFrame(uint32_t appId, const CacheNetFrame* frame) {
  if (frame == nullptr) return kBaseBadArgument;
  MediaLog(kMediaLogTrace, kCacheLogModule,
           "ssc pushnetframe appid %d, index %d, length %d, netcodec %d, type %d, tick %d, ts %d, dura %d\n", appId,
           frame->index, frame->length, frame->netCodec, frame->type, frame->tick, frame->ts, frame->duration);
  LibAssert(appId != kNoValue, __FILE__, "PushNetFrame", "appid");
  LibAssert(frame->data != nullptr, __FILE__, "PushNetFrame", "framedata");
  if (appId != 0) LibAssert(frame->duration == 0, __FILE__, "PushNetFrame", "videoduration");
  NetCodecFormat format{};
  CacheProcessor* processor = GetProcessor();
  // Asked before the insert lock is taken, so a refused frame neither opens nor changes a stream.
  int32_t result = processor != nullptr ? processor->GetStreamFormat(appId, frame, &format) : 0;
  if (result != 0) return result;
  CacheLockScope insert(this, false, 0);
  StreamController* c = GetStreamController(appId);
  if (c != nullptr && c->state != kStreamIdle) {
    const StreamDetail* d = GetStreamDetail(appId);
    // A new codec reopens either kind of stream, a new frame duration only audio, since video
    // frames come with duration 0.
    if (d != nullptr && (d->netCodec != frame->netCodec || (appId == 0 && d->frameDuration != frame->duration))) {
      OpenStreamHelper(appId, frame->netCodec, frame->duration, true);
    }
  } else {
    result = OpenStreamHelper(appId, frame->netCodec, frame->duration, false);
    if (result != 0) return result;
  }
  result = InsertStreamFrame(appId, frame);
  if (result == 0) {
    if (appId != 0) {
      c = GetStreamController(appId);
      if (c != nullptr &&
          GetVideoFrameTypeFromVideoPacketType(static_cast<uint8_t>(frame->type), 0) == kVideoFrameKey &&
          (c->state == kStreamOpened || c->state == kStreamBuffering || (c->flags & kControllerVideoWaits))) {
        // Counted only while the video is opened or waiting, because key frames can end a wait
        // early: two are enough when audio waits for it, more than two when it buffers itself.
        SaturatingAdd(c->keyFrameCount, 1);
      }
    } else {
      // Fresh audio withdraws the stalled mark, which would otherwise close the stream once it has
      // run empty.
      audioController.flags &= ~kControllerStalled;
    }
  }
  return result;
}

// Opens the base's stream before touching a controller, so a failed first open leaves the
// controllers as they were. Reopening closes the old stream without notifying and asserts that the
// new open succeeds. Audio has its fixed controller; a video takes the first one with appid -1.
int32_t SessionStreamCache::OpenStreamHelper(uint32_t appId, uint32_t netCodec, uint32_t frameDuration,
                                             bool reopen) {
  if (reopen) CloseStreamHelper(appId, false, nullptr);
  int32_t result = OpenStreamInternal(appId, netCodec, frameDuration,
                                      appId == 0 ? kAudioOpenThreshold : kVideoOpenThreshold, !reopen);
  if (reopen) LibAssert(result == 0, __FILE__, "OpenStreamHelper", "reopen");
  if (result != 0) return result;
  if (appId == 0) {
    audioController.state = kStreamOpened;
    audioController.appid = 0;
    return 0;
  }
  StreamController* found = nullptr;
  for (StreamController& v : videoControllers) {
    if (v.appid != -1) continue;
    LibAssert(v.state == kStreamIdle, __FILE__, "OpenStreamHelper", "state");
    v.state = kStreamOpened;
    v.appid = static_cast<int32_t>(appId);
    if ((cacheFlags & kCacheFlagDummyVideoInBackground) && PlatHostQuery()) {
      v.flags |= kControllerDummy;
      SetDummyDecoding(appId, true);
      MediaLog(kMediaLogInfo, kCacheLogModule, "ssc %p enabledummy when opening appid %d\n",
               static_cast<void*>(this), appId);
    }
    found = &v;
    break;
  }
  LibAssert(found != nullptr, __FILE__, "OpenStreamHelper", "videoidx");
  return 0;
}

void SessionStreamCache::SetDummyDecoding(uint32_t appId, bool on) {
  uint8_t flag = on ? 1 : 0;
  StreamData empty;
  if (CacheProcessor* p = GetProcessor()) p->ProcessVideoFrame(appId, kVideoCommandDummy, &flag, nullptr, 0, &empty);
}

int32_t SessionStreamCache::CloseStream(uint32_t appId) {
  CacheLockScope insert(this, false, 0);
  CloseStreamHelper(appId, false, nullptr);
  return 0;
}

// Undoes the waits between audio and video before closing. When audio closes, waiting videos are
// just released, as the audio's request count goes with its controller. When a waiting video
// closes, its request is cancelled while its detail can still be looked up. The controller is
// reset last, which frees the slot.
void SessionStreamCache::CloseStreamHelper(uint32_t appId, bool notify, std::vector<CacheNetFrame>* collection) {
  StreamController* c = GetStreamController(appId);
  if (c == nullptr || c->state == kStreamIdle) return;
  if (appId == 0) {
    for (StreamController& v : videoControllers) {
      if (v.state == kStreamPlaying && (v.flags & kControllerVideoWaits)) {
        v.flags &= ~kControllerVideoWaits;
        v.keyFrameCount = 0;
      }
    }
  } else if (c->state == kStreamPlaying && (c->flags & kControllerVideoWaits)) {
    CancelAudioBufferringForVideo(c, GetStreamDetail(appId), true);
  }
  CloseStreamInternal(appId, notify, collection);
  ResetStreamController(c, appId == 0);
}

void SessionStreamCache::CheckStreamState(uint32_t now) {
  // Audio goes first because the video check depends on its state: if it closes here, the videos
  // can buffer for themselves in the same pass.
  if (audioController.state != kStreamIdle) CheckAudioStreamState(now);
  for (StreamController& v : videoControllers) {
    if (v.appid == -1) continue;
    LibAssert(v.state != kStreamIdle, __FILE__, "CheckStreamState", "state");
    CheckVideoStreamState(now, &v);
  }
}

void SessionStreamCache::CheckAudioStreamState(uint32_t now) {
  StreamController* a = &audioController;
  StreamDetail* d = GetStreamDetail(0);
  if (d == nullptr) return;
  LibAssert(a->state == d->state, __FILE__, "CheckAudioStreamState", "state");
  if (a->state == kStreamOpened) {
    if (d->endTs == kNoValue) return;
    if (d->totalDuration < a->highThreshold) {
      // The target is an end time stamp at least 100 past the current one. With a high threshold
      // of 800, a cached 150 asks for 650 more, and a cached 750 asks for 100 rather than 50.
      BeginStreamBufferring(a, 1, d->endTs + std::max<uint32_t>(100, a->highThreshold - d->totalDuration));
    } else {
      SwitchStreamState(0, kStreamPlaying, sessionStreamId);
      a->state = kStreamPlaying;
    }
    // Without audio the videos buffered by themselves. From now on they have to be playing and
    // wait through the audio, which CheckVideoStreamState asserts. Clearing lastCancelTick lets
    // them ask at once.
    for (StreamController& v : videoControllers) {
      if (v.state == kStreamIdle) continue;
      LibAssert((v.flags & kControllerVideoWaits) == 0, __FILE__, "CheckAudioStreamState", "flag");
      if (v.state == kStreamBuffering) {
        v.state = kStreamPlaying;
        v.lastCancelTick = 0;
        SwitchStreamState(static_cast<uint32_t>(v.appid), kStreamPlaying, sessionStreamId);
      }
    }
    return;
  }
  // Reason 1 is the audio's own shortage and ends at its target. Reason 2 is a wait for video and
  // ends in CancelAudioBufferringForVideo.
  if (a->state == kStreamBuffering && a->bufferReason == 1) {
    if (d->endTs < a->bufferTarget) {
      CheckAudioBufferringTimeout(now, d);
    } else {
      EndStreamBufferring(a);
      // If one of the videos asks for a wait here, the audio is buffering again and the state test
      // below ends the check.
      for (StreamController& v : videoControllers) {
        if (v.state == kStreamIdle) continue;
        RequestAudioBufferringForVideo(&v, GetStreamDetail(static_cast<uint32_t>(v.appid)));
      }
    }
  }
  if (a->state != kStreamPlaying) return;
  d = GetStreamDetail(0);
  if (d == nullptr) return;
  uint32_t cached = d->totalDuration;
  if (cached == 0 && (a->flags & kControllerStalled)) {
    CloseStreamHelper(0, true, nullptr);
  } else if (cached > a->lowThreshold) {
    if (d->pullDelay > a->pullDelayLimit) {
      if (d->pullDelay < d->inputDuration) DiscardAudioForPull(d->pullDelay);
    } else if (d->inputDuration > networkAudioLimit) {
      // Limited by the smallest excess an open video has over its high threshold, so that cutting
      // audio does not leave a video short. Videos holding 2500 and 2300 against thresholds of
      // 2000 allow 300; one at or below its threshold allows nothing.
      uint32_t amount = 2000;
      if (getOpenedStreamCnt() >= 2) {
        for (StreamController& v : videoControllers) {
          if (v.state == kStreamIdle) continue;
          const StreamDetail* vd = GetStreamDetail(static_cast<uint32_t>(v.appid));
          uint32_t excess = vd != nullptr && vd->totalDuration > v.highThreshold ? vd->totalDuration - v.highThreshold : 0;
          amount = std::min(amount, excess);
        }
      }
      if (amount != 0) DiscardAudioForPull(amount);
    }
    if (d->underrunCount > 50 && d->threshold < 500) {
      // Raises the threshold by 100 at a time up to 500: 300 becomes 400, and 450 becomes 500.
      AdjustStreamThreshold(0, std::min<uint32_t>(500, d->threshold + 100), true);
    }
  } else if ((a->flags & kControllerStalled) == 0) {
    // Audio that ran low but had input within the last second buffers again. Otherwise it is
    // marked stalled, plays out what is left, and is closed by a later check that finds nothing
    // cached.
    if (SilenceAt(now, d->lastInputTick) <= 1000) {
      BeginStreamBufferring(a, 1, d->endTs + a->highThreshold);
    } else {
      a->flags |= kControllerStalled;
    }
  }
}

void SessionStreamCache::CheckVideoStreamState(uint32_t now, StreamController* v) {
  const uint32_t appId = static_cast<uint32_t>(v->appid);
  StreamDetail* d = GetStreamDetail(appId);
  if (d == nullptr) return;
  LibAssert(d->state == v->state, __FILE__, "CheckVideoStreamState", "state");
  if (v->state == kStreamOpened) {
    // Happens once per opening, because both branches below leave the opened state. A threshold of
    // 2000 becomes 4000.
    if (d->width * d->height > kLargePicturePixels) v->highThreshold += 2000;
    if (audioController.state == kStreamIdle) {
      // Video needs no target: its buffering ends on key frames or cached duration.
      BeginStreamBufferring(v, 1, 0);
    } else {
      // The flag can be set already, when the audio check earlier in this pass ended its buffering
      // and asked for this video. The request asserts that it is clear.
      if ((v->flags & kControllerVideoWaits) == 0) RequestAudioBufferringForVideo(v, d);
      v->state = kStreamPlaying;
      SwitchStreamState(appId, kStreamPlaying, sessionStreamId);
    }
  }
  if (audioController.state != kStreamIdle) {
    LibAssert(v->state == kStreamPlaying, __FILE__, "CheckVideoStreamState", "playing");
    if (v->flags & kControllerVideoWaits) {
      LibAssert(audioController.state == kStreamBuffering, __FILE__, "CheckVideoStreamState", "bufferring");
      CancelAudioBufferringForVideo(v, d, false);
    } else {
      RequestAudioBufferringForVideo(v, d);
    }
    return;
  }
  (void)now;
  if (v->state == kStreamBuffering) {
    if (d->decodedDuration != 0 && (v->keyFrameCount > 2 || d->totalDuration > v->highThreshold)) {
      EndStreamBufferring(v);
    }
  } else if (v->state == kStreamPlaying) {
    if (d->totalDuration <= v->lowThreshold) BeginStreamBufferring(v, 1, 0);
  }
}

void SessionStreamCache::BeginStreamBufferring(StreamController* c, uint32_t reason, uint32_t target) {
  LibAssert(c->state == kStreamPlaying || c->state == kStreamOpened, __FILE__, "BeginStreamBufferring", "state");
  uint32_t now = PlatTickCountMs();
  uint32_t finalTarget = target;
  bool adjusted = false;
  if (c == &audioController) {
    // bufferReason still holds the previous reason here. Audio that falls short again within 6000
    // ms of resuming gathers one more high threshold and gets twice the timeout: with 800, a
    // target of 10800 becomes 11600.
    if (c->bufferReason == 1 && now - c->lastBufferEndTick <= 6000) {
      finalTarget += c->highThreshold;
      c->bufferTimeout = 2000;
      adjusted = true;
    } else {
      c->bufferTimeout = 1000;
    }
  }
  c->state = kStreamBuffering;
  c->bufferReason = reason;
  c->bufferTarget = finalTarget;
  // The audio's own shortage starts with no video requests. For reason 2 the requesting video adds
  // itself after this call.
  if (reason == 1) c->videoRequestCount = 0;
  int32_t r = SwitchStreamState(static_cast<uint32_t>(c->appid), kStreamBuffering, sessionStreamId);
  LibAssert(r == 0, __FILE__, "BeginStreamBufferring", "ret");
  MediaLog(kMediaLogInfo, kCacheLogModule, "ssc %p setbufferring appid %d state %d reason %d target %d adjust %d\n",
           static_cast<void*>(this), c->appid, c->state, reason, target, adjusted ? 1 : 0);
}

void SessionStreamCache::EndStreamBufferring(StreamController* c) {
  LibAssert(c->state == kStreamBuffering, __FILE__, "EndStreamBufferring", "state");
  if (c != &audioController) c->keyFrameCount = 0;
  c->state = kStreamPlaying;
  c->lastBufferEndTick = PlatTickCountMs();
  int32_t r = SwitchStreamState(static_cast<uint32_t>(c->appid), kStreamPlaying, sessionStreamId);
  LibAssert(r == 0, __FILE__, "EndStreamBufferring", "ret");
  MediaLog(kMediaLogInfo, kCacheLogModule, "ssc %p endbufferring appid %d\n", static_cast<void*>(this), c->appid);
}

uint32_t SessionStreamCache::GetVideoDurationAfterTs(const StreamDetail* d, uint32_t ts) {
  uint32_t result = (d->endTs == kNoValue || d->endTs <= ts) ? 0 : d->endTs - ts;
  MediaLog(kMediaLogTrace, kCacheLogModule, "ssc getvideodurationafterts appid %d, ts %d, ret %d\n", d->appId, ts,
           result);
  return result;
}

// Makes the audio wait so that a short video can catch up, and answers whether it did. The audio
// must be playing and not stalled, or already be waiting for a video, and its peak must be below
// the limit. The video must not be in dummy decoding, silent for over 5000 ms, or within 20000 ms
// of its last cancelled wait.
bool SessionStreamCache::RequestAudioBufferringForVideo(StreamController* v, const StreamDetail* d) {
  LibAssert(v->state == kStreamPlaying || v->state == kStreamOpened, __FILE__, "RequestAudioBufferringForVideo",
            "state");
  LibAssert((v->flags & kControllerVideoWaits) == 0, __FILE__, "RequestAudioBufferringForVideo", "flag");
  StreamController* a = &audioController;
  const StreamDetail* d0 = FindOpenedStream(0);
  uint32_t now = PlatTickCountMs();
  uint32_t wanted = 0;
  bool audioServes = (a->state == kStreamPlaying && (a->flags & kControllerStalled) == 0) ||
                     (a->state == kStreamBuffering && a->bufferReason == 2);
  if (d != nullptr && d0 != nullptr && audioServes && d0->peakTotalDuration < networkAudioLimit &&
      (v->flags & kControllerDummy) == 0 && (v->lastCancelTick == 0 || now - v->lastCancelTick >= 20000) &&
      (d->lastInputTick == 0 || now - d->lastInputTick <= 5000) && d0->lastPullTs != kNoValue) {
    // Measured from the audio's last pulled time stamp. With thresholds of 600 and 2000, a playing
    // video that is 400 ahead asks for 1600. At 900 ahead it does not ask, but one just opened
    // would ask for 1100.
    uint32_t ahead = GetVideoDurationAfterTs(d, d0->lastPullTs);
    uint32_t limit = v->state == kStreamOpened ? v->highThreshold : v->lowThreshold;
    if (ahead <= limit) wanted = v->highThreshold - ahead;
  }
  if (wanted != 0) {
    v->flags |= kControllerVideoWaits;
    // A further video joins a running wait without moving its target and only raises the count.
    if (a->state == kStreamPlaying) BeginStreamBufferring(a, 2, d0->endTs + wanted);
    SaturatingAdd(a->videoRequestCount, 1);
  }
  MediaLog(wanted != 0 ? kMediaLogInfo : kMediaLogTrace, kCacheLogModule,
           "ssc %p requestbufferringforvideo appid %d dura %d bufdura %d astate %d aflag %d\n",
           static_cast<void*>(this), v->appid, wanted, v->highThreshold, a->state, a->flags);
  return wanted != 0;
}

// Ends this video's wait for one of four causes and logs which: 1 is forced or silent for 5000 ms,
// 4 is two key frames, 3 is no audio position to measure from, 2 is far enough ahead. Answers
// false when the wait goes on. The detail may be null.
bool SessionStreamCache::CancelAudioBufferringForVideo(StreamController* v, const StreamDetail* d, bool force) {
  StreamController* a = &audioController;
  LibAssert((v->flags & kControllerVideoWaits) != 0, __FILE__, "CancelAudioBufferringForVideo", "flag");
  LibAssert(a->state == kStreamBuffering && a->bufferReason == 2, __FILE__, "CancelAudioBufferringForVideo", "state");
  const StreamDetail* d0 = FindOpenedStream(0);
  uint32_t now = PlatTickCountMs();
  uint32_t lastInput = d != nullptr ? d->lastInputTick : 0;
  uint32_t code = 0;
  if (force || (lastInput != 0 && now - lastInput >= 5000)) {
    code = 1;
  } else if (v->keyFrameCount >= 2) {
    code = 4;
  } else if (d0 == nullptr || d0->lastPullTs == kNoValue) {
    code = 3;
  } else if (d != nullptr && GetVideoDurationAfterTs(d, d0->lastPullTs) >= v->highThreshold) {
    code = 2;
  }
  MediaLog(code != 0 ? kMediaLogInfo : kMediaLogTrace, kCacheLogModule,
           "ssc %p cancelbufferringforvideo appid %d force %d cancel %d lasttick %d iframecnt %d\n",
           static_cast<void*>(this), v->appid, force ? 1 : 0, code, lastInput, v->keyFrameCount);
  if (code == 0) return false;
  v->flags &= ~kControllerVideoWaits;
  v->lastCancelTick = now;
  v->keyFrameCount = 0;
  SaturatingSubtract(a->videoRequestCount, 1);
  if (a->videoRequestCount == 0 && a->state == kStreamBuffering && d0 != nullptr) {
    // The last waiting video is gone. Audio with more than its low threshold cached resumes. With
    // less it would soon run short again, so the wait turns into its own shortage and needs a
    // further high threshold beyond its end time.
    if (d0->totalDuration > a->lowThreshold) {
      EndStreamBufferring(a);
    } else {
      a->bufferReason = 1;
      a->bufferTarget = d0->endTs + a->highThreshold;
    }
  }
  return true;
}

// Without new input the target cannot be reached, so after the timeout the audio either plays what
// it has or closes. The detail passed in must not be used after this call, since closing ends the
// stream it describes.
void SessionStreamCache::CheckAudioBufferringTimeout(uint32_t now, const StreamDetail* d) {
  StreamController* a = &audioController;
  LibAssert(a->state == kStreamBuffering, __FILE__, "CheckAudioBufferringTimeout", "state");
  if (SilenceAt(now, d->lastInputTick) <= a->bufferTimeout) return;
  MediaLog(kMediaLogInfo, kCacheLogModule, "ssc %p audiobufferringtimeout duration %d tick %d now %d timeout %d\n",
           static_cast<void*>(this), d->totalDuration, d->lastInputTick, now, a->bufferTimeout);
  if (d->totalDuration > a->lowThreshold) {
    a->flags |= kControllerStalled;
    EndStreamBufferring(a);
  } else {
    CloseStreamHelper(0, true, nullptr);
  }
}

bool SessionStreamCache::CheckSkipFrameForDecoding(const StreamDetail* detail, const CacheNetFrame* frame) {
  LibAssert(detail->state != kStreamIdle, __FILE__, "CheckSkipFrameForDecoding", "state %d, appid %d\n",
            detail->state, detail->appId);
  if (detail->appId != 0) return true;
  // Audio answers true only when no second stream is open and it has piled up beyond its high
  // threshold.
  if (getOpenedStreamCnt() <= 1 && detail->totalDuration > audioController.highThreshold) {
    MediaLog(kMediaLogDebug, kCacheLogModule, "ssc %p skip audio frame for decoding idx %d duration %d\n",
             static_cast<void*>(this), frame->index, detail->totalDuration);
    return true;
  }
  return false;
}

// Going to the background puts each open video into dummy decoding. Coming back rebuilds each
// marked stream from its cached frames. The mark makes a repeated call pass over streams that are
// already switched.
void SessionStreamCache::HandleApplicationBackground(bool background) {
  if ((cacheFlags & kCacheFlagDummyVideoInBackground) == 0) return;
  CacheLockScope insert(this, false, 0);
  for (StreamController& v : videoControllers) {
    if (v.state == kStreamIdle) continue;
    const uint32_t appId = static_cast<uint32_t>(v.appid);
    if (background) {
      if (v.flags & kControllerDummy) continue;
      v.flags |= kControllerDummy;
      SetDummyDecoding(appId, true);
      MediaLog(kMediaLogInfo, kCacheLogModule, "ssc %p enabledummy appid %d\n", static_cast<void*>(this), appId);
      continue;
    }
    if ((v.flags & kControllerDummy) == 0) continue;
    const StreamDetail* d = GetStreamDetail(appId);
    uint32_t netCodec = d != nullptr ? d->netCodec : kNetCodecH264;
    std::vector<CacheNetFrame> collected;
    CloseStreamHelper(appId, false, &collected);
    LibAssert(v.appid == -1 && v.state == kStreamIdle, __FILE__, "HandleApplicationBackground",
              "close preappid %d appid %d state %d", appId, v.appid, v.state);
    // Opened directly and not through OpenStreamHelper, so the video keeps the controller this
    // loop is on and is not put back into dummy decoding.
    int32_t r = OpenStreamInternal(appId, netCodec, 0, kVideoOpenThreshold, false);
    LibAssert(r == 0, __FILE__, "HandleApplicationBackground", "openstream ret %d", r);
    int32_t keyIndex = -1;
    int pushed = 0;
    if (r == 0) {
      v.state = kStreamOpened;
      v.appid = static_cast<int32_t>(appId);
    }
    for (CacheNetFrame& f : collected) {
      bool key = GetVideoFrameTypeFromVideoPacketType(static_cast<uint8_t>(f.type), 0) == kVideoFrameKey;
      // Decoding has to start at a key frame, so frames before the first one are freed: of delta,
      // delta, key, delta, two are freed and two are offered for insertion. If the open failed,
      // all are freed.
      if (r != 0 || (keyIndex == -1 && !key)) {
        FreeBuffer(f.data);
        continue;
      }
      if (keyIndex == -1) keyIndex = static_cast<int32_t>(f.index);
      if (InsertStreamFrame(appId, &f) == 0) {
        ++pushed;
      } else {
        // A frame that was not inserted still belongs to this function, so its buffer is released
        // here.
        FreeBuffer(f.data);
      }
    }
    MediaLog(kMediaLogInfo, kCacheLogModule, "ssc %p disabledummy appid %d iframeidx %d pushcnt %d frames %d\n",
             static_cast<void*>(this), appId, keyIndex, pushed, static_cast<int>(collected.size()));
  }
}
