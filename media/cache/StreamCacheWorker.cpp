// The decoding worker: a thread per cache with an opened stream that, pass after pass, refreshes the pull
// statistics, lets the derived cache check its streams, and moves frames from the input stage through the
// decoder into the decoded stage, keeping each stream decoded ahead of play-out by its threshold. Decoding
// runs outside the cache's locks; the worker is started and stopped through two observer anchors so that a
// stop waits for a step in progress.
#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/PooledBuffer.h"
#include "media/base/TaskQueue.h"
#include "media/cache/CacheSessionState.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/StreamCache.h"
#include "media/cache/StreamCacheLock.h"

namespace {

// The messages of one pass, in the order RunPass delivers them; a decode message follows only when
// its collect message brought frames.
constexpr int32_t kMsgCheck = -1;
constexpr int32_t kMsgCollectAudio = -2;
constexpr int32_t kMsgDecodeAudio = -3;
constexpr int32_t kMsgCollectVideo = -4;
constexpr int32_t kMsgDecodeVideo = -5;
// Bounds the audio batch and also sizes the stack arrays in DecodeAudioFrames, so collecting may
// not go beyond it.
constexpr uint32_t kMaxAudioBatch = 31;

// Atomic because the flag is cleared after decoding without a cache lock held, while other threads
// may look at it.
void SetDecoding(StreamCache::StreamDetail* d, bool on) { __atomic_store_n(&d->decoding, on, __ATOMIC_RELEASE); }

}  // namespace

// What the steps of one pass hand to each other. The vectors live on the stack of RunPass, which
// frees whatever buffers are still in them after a step, so a step that gives a buffer away has to
// clear the vector or the pointer.
struct StreamCache::WorkerBlock {
  // Also serves as the stamp of a batch: collecting copies it to decodingTick, and results are
  // stored only if the stamp still matches.
  uint32_t tick = 0;
  uint32_t slot = 0;
  std::vector<CacheAudioFrame>* audio = nullptr;
  std::vector<CacheVideoFrame>* video = nullptr;
  std::vector<StreamData::VideoData>* pictures = nullptr;
};

bool StreamCache::HasWorker() {
  platform::MutexLock lock(iWorkerLock);
  return iWorkerAnchor != nullptr;
}

// Only wait decides what happens; start is merely logged. With wait the checker and the worker are
// torn down before returning. Without it a check is queued, and that check decides from the number
// of opened streams whether a worker is created or deleted.
void StreamCache::StartStreamCacheWorker(bool start, bool wait) {
  MediaLog(kMediaLogDebug, kCacheLogModule, "scb %p startworker start %d wait %d checking %d",
           static_cast<void*>(this), start ? 1 : 0, wait ? 1 : 0, iChecking ? 1 : 0);
  if (wait) {
    // A check in progress holds the worker lock: let it finish before taking that lock.
    // (The deletion waits for a running check, which still finds its anchor here.)
    MediaLibrary::ObserverAnchor* checker = iCheckerAnchor.load();
    // Works on a local copy, so iCheckerAnchor keeps its value during the wait and the assertion
    // in WorkerCheckHandler holds for a check still running.
    DeleteObserverAnchor(&checker);
    iCheckerAnchor = nullptr;
    platform::MutexLock lock(iWorkerLock);
    MediaLog(kMediaLogInfo, kCacheLogModule, "[StartStreamCacheWorker] destroy old worker anchor %p %p %lld",
             static_cast<void*>(this), static_cast<void*>(iWorkerAnchor), static_cast<long long>(iWorkerTaskId));
    // Waits for a step in progress. The thread itself ends a little later, when it next finds the
    // anchor gone.
    DeleteObserverAnchor(&iWorkerAnchor);
    iWorkerTaskId = 0;
    return;
  }
  MediaLibrary::ObserverAnchor* checker = iCheckerAnchor.load();
  // With iManualWorker set no thread is started from here, and passes run only when RunWorkerPass
  // is called. A null checker means the cache has been stopped.
  if (iManualWorker || checker == nullptr) return;
  // A queued check may outlive the checker anchor (a stop deletes it): it carries the anchor's serial, so it
  // finds that anchor gone rather than a newer one at the same address.
  TaskQueueDispatchConcurrent(&StreamCache::StreamCacheCheckTask, ObserverAnchorTaskContext(checker), 0,
                              MediaLibrary::kTaskPriorityHigh, 0);
}

void StreamCache::StreamCacheCheckTask(uint64_t, void* context) {
  PinAndNotifyObserver(ObserverAnchorOfTaskContext(context), nullptr, 0, nullptr);
}

// Brings the worker in line with the streams: no opened stream and a worker deletes it, opened
// streams and no worker creates one. In the other two cases nothing changes, so several queued
// checks in a row do no more than one.
bool StreamCache::WorkerCheckHandler(MediaLibrary::ObserverAnchor* anchor, void*, int32_t, void*) {
  auto* cache = static_cast<StreamCache*>(anchor->GetContext());
  LibAssert(anchor == cache->iCheckerAnchor.load(), __FILE__, "WorkerCheckHandler", "anchor");
  // Held to the end, including the wait for a running step in DeleteObserverAnchor. A worker step
  // must therefore not take iWorkerLock, or the two would wait for each other.
  platform::MutexLock lock(cache->iWorkerLock);
  uint32_t opened;
  {
    // The insert lock is given up right after the count, because the worker steps need it and the
    // deletion below waits for them.
    CacheLockScope insert(cache, false, 0);
    opened = cache->getOpenedStreamCnt();
  }
  MediaLog(kMediaLogInfo, kCacheLogModule, "scb %p workercheck opened %d workeranchor %p taskid %lld",
           static_cast<void*>(cache), opened, static_cast<void*>(cache->iWorkerAnchor),
           static_cast<long long>(cache->iWorkerTaskId));
  if (opened == 0 && cache->iWorkerAnchor != nullptr) {
    MediaLog(kMediaLogInfo, kCacheLogModule, "[WorkerCheckHandler]destroy old worker anchor %p %p %lld",
             static_cast<void*>(cache), static_cast<void*>(cache->iWorkerAnchor),
             static_cast<long long>(cache->iWorkerTaskId));
    DeleteObserverAnchor(&cache->iWorkerAnchor);
    cache->iWorkerTaskId = 0;
  } else if (opened != 0 && cache->iWorkerAnchor == nullptr) {
    LibAssert(cache->iWorkerTaskId == 0, __FILE__, "WorkerCheckHandler", "taskid");
    cache->iWorkerAnchor = NewObserverAnchor(&StreamCache::WorkerAnchorHandler);
    // The context has to be set before the task is dispatched, as the new thread reads the cache
    // from it straight away.
    cache->iWorkerAnchor->SetContext(cache);
    cache->iWorkerTaskId = TaskQueueDispatchConcurrent(&StreamCache::StreamCacheWorkerTaskHandler,
                                                       ObserverAnchorTaskContext(cache->iWorkerAnchor), 0,
                                                       MediaLibrary::kTaskPriorityDefault, kTaskHintThread);
    MediaLog(kMediaLogInfo, kCacheLogModule, "[WorkerCheckHandler]set new worker anchor %p %p %lld",
             static_cast<void*>(cache), static_cast<void*>(cache->iWorkerAnchor),
             static_cast<long long>(cache->iWorkerTaskId));
  }
  return false;
}

// Runs one step of a pass on behalf of the worker thread. The anchor is pinned for the length of
// the call, which is what makes its deletion wait for the step.
bool StreamCache::WorkerAnchorHandler(MediaLibrary::ObserverAnchor* anchor, void*, int32_t code, void* payload) {
  auto* cache = static_cast<StreamCache*>(anchor->GetContext());
  LibAssert(anchor == cache->iWorkerAnchor, __FILE__, "WorkerAnchorHandler", "anchor");
  cache->StreamCacheWorker(code, static_cast<WorkerBlock*>(payload));
  return false;
}

void StreamCache::StreamCacheWorkerTaskHandler(uint64_t id, void* context) {
  // The thread knows its anchor by serial, not by address alone: once the anchor is deleted and, after its
  // parking, freed, the cache's next worker anchor may be made at the same address, and this thread must end
  // rather than run passes beside the next worker's.
  const ObserverAnchorRef anchor = ObserverAnchorOfTaskContext(context);
  // The cache is read under a pin: the anchor may be deleted at any moment.
  if (PinObserverAnchor(anchor) <= 0) return;
  auto* cache = static_cast<StreamCache*>(anchor.anchor->GetContext());
  // From here on the cache may go away between steps. RunPass must therefore reach the cache's
  // fields only through deliver, which pins the anchor anew for each step.
  Unpin(anchor.anchor, 0);
  MediaLog(kMediaLogInfo, kCacheLogModule, "scb %p workerstart id %lld, anchor %p", static_cast<void*>(cache),
           static_cast<long long>(id), static_cast<void*>(anchor.anchor));
  // Returns false once the anchor is gone. That ends the pass and, through the break below, the
  // thread.
  auto deliver = [anchor](int32_t message, WorkerBlock* block) {
    return PinAndNotifyObserver(anchor, nullptr, message, block);
  };
  while (IsObserverAnchorAlive(anchor)) {
    uint32_t tick = PlatTickCountMs();
    uint32_t audioCount = 0, videoCount = 0;
    if (!cache->RunPass(tick, deliver, &audioCount, &videoCount)) break;
    // Unsigned subtraction keeps the cost right when the tick counter wraps.
    uint32_t cost = PlatTickCountMs() - tick;
    if (cost > 100) {
      MediaLog(cost > 200 ? kMediaLogError : kMediaLogDebug, kCacheLogModule,
               "cache[%p] decoding speed is slow cost %d audiocnt %d videocnt %d\n", static_cast<void*>(cache), cost,
               audioCount, videoCount);
    }
    // Aims at a pass about every 15 ms with at least 10 ms of sleep after a quick one: a cost of 3
    // sleeps 12, a cost of 8 sleeps 10, and from 15 on the argument is 0.
    PlatSleepMs(cost < 15 ? (15 - cost > 10 ? 15 - cost : 10) : 0);
  }
  MediaLog(kMediaLogInfo, kCacheLogModule, "scb %p workerquit id %lld, anchor %p", static_cast<void*>(cache),
           static_cast<long long>(id), static_cast<void*>(anchor.anchor));
}

// Runs the same pass on the caller's thread, without an anchor. Each step is called directly and
// reported as delivered, so the pass does not break off early.
void StreamCache::RunWorkerPass(uint32_t tick) {
  uint32_t audioCount = 0, videoCount = 0;
  RunPass(
      tick, [this](int32_t message, WorkerBlock* block) { return StreamCacheWorker(message, block), true; },
      &audioCount, &videoCount);
}

// Delivers the steps in turn and owns the frames between them. The audio batch is decoded before
// any video. A false result means a step could not be delivered, and the pass stops after freeing
// what it holds.
template <typename Deliver>
bool StreamCache::RunPass(uint32_t tick, Deliver deliver, uint32_t* audioCount, uint32_t* videoCount) {
  WorkerBlock block;
  block.tick = tick;
  // Comes first because it brings over the figures of the pull side, and both collect steps
  // measure decodedDuration against the threshold.
  if (!deliver(kMsgCheck, &block)) return false;

  std::vector<CacheAudioFrame> audio;
  block.audio = &audio;
  if (!deliver(kMsgCollectAudio, &block)) {
    LibAssert(audio.empty(), __FILE__, "StreamCacheWorkerTaskHandler", "decodingaudios");
    return false;
  }
  *audioCount = static_cast<uint32_t>(audio.size());
  if (!audio.empty()) {
    bool ok = deliver(kMsgDecodeAudio, &block);
    // After a stored batch the vector is empty. Frames are left in it when the step was not
    // delivered, or when the stream went idle or its stamp changed during decoding.
    for (CacheAudioFrame& f : audio) {
      FreeBuffer(f.data);
      FreeBuffer(f.decodedData);
    }
    audio.clear();
    if (!ok) return false;
  }

  uint32_t start = PlatTickCountMs();
  uint32_t sweepCount = 0;
  // Each sweep takes at most one frame per slot, so streams share the decoder evenly. Sweeps go on
  // until none brings a frame or 20 ms have passed; the time is looked at only between sweeps,
  // after which the next pass can serve audio again.
  do {
    sweepCount = 0;
    for (uint32_t slot = 0; slot < kVideoSlots; ++slot) {
      std::vector<CacheVideoFrame> video;
      std::vector<StreamData::VideoData> pictures;
      block.slot = slot;
      block.video = &video;
      block.pictures = &pictures;
      if (!deliver(kMsgCollectVideo, &block)) {
        LibAssert(video.empty(), __FILE__, "StreamCacheWorkerTaskHandler", "decodingvideos");
        return false;
      }
      sweepCount += static_cast<uint32_t>(video.size());
      if (video.empty()) continue;
      bool ok = deliver(kMsgDecodeVideo, &block);
      // Frees what SetDecodedVideoFrames did not take over; stored pictures have been cleared from
      // the vector by then.
      for (CacheVideoFrame& f : video) FreeBuffer(f.data);
      for (StreamData::VideoData& p : pictures) FreeBuffer(p.picture.data);
      if (!ok) return false;
    }
    *videoCount += sweepCount;
  } while (sweepCount != 0 && PlatTickCountMs() - start < 20);
  return true;
}

// Carries out one step and takes the locks it needs itself. The two decode steps call the decoder
// first and take the insert lock only to store the results, so frames can be inserted while
// decoding is under way.
int32_t StreamCache::StreamCacheWorker(int32_t message, WorkerBlock* block) {
  switch (message) {
    case kMsgCheck: {
      CacheLockScope insert(this, false, 10001);
      CollectStreamPullState();
      iChecking = true;
      CheckStreamState(block->tick);
      iChecking = false;
      break;
    }
    case kMsgCollectAudio: {
      // The state is read under the insert side's lock only: the host thread opens a stream under it.
      CacheLockScope insert(this, false, 10002);
      if (iAudio.state == kStreamIdle) break;
      LibAssert(!iAudio.decoding, __FILE__, "StreamCacheWorker", "audiodecoding");
      CollectAudioFramesForDecoding(block->audio);
      // An empty batch leaves the flag and the stamp alone, since no decode message will follow to
      // clear them.
      if (!block->audio->empty()) {
        iAudio.decodingTick = block->tick;
        SetDecoding(&iAudio, true);
      }
      break;
    }
    case kMsgDecodeAudio: {
      LibAssert(!block->audio->empty() && iAudio.decoding, __FILE__, "StreamCacheWorker", "audiodecoding2");
      DecodeAudioFrames(block->audio);
      SetDecoding(&iAudio, false);
      CacheLockScope insert(this, false, 10003);
      SetDecodedAudioFrames(block->tick, block->audio);
      break;
    }
    case kMsgCollectVideo: {
      StreamDetail* d = &iVideo[block->slot];
      CacheLockScope insert(this, false, 10004);
      if (d->state == kStreamIdle) break;
      LibAssert(!d->decoding, __FILE__, "StreamCacheWorker", "videodecoding");
      CollectVideoFramesForDecoding(d, block->video);
      if (!block->video->empty()) {
        d->decodingTick = block->tick;
        SetDecoding(d, true);
      }
      break;
    }
    case kMsgDecodeVideo: {
      StreamDetail* d = &iVideo[block->slot];
      LibAssert(!block->video->empty() && d->decoding && block->pictures->empty(), __FILE__, "StreamCacheWorker",
                "videodecoding2");
      DecodeVideoFrames(d, block->video, block->pictures);
      // Frames and pictures are counted apart because a frame may yield no picture or several.
      SaturatingAdd(iVideoFramesDecoded, static_cast<uint32_t>(block->video->size()));
      SaturatingAdd(iPicturesDecoded, static_cast<uint32_t>(block->pictures->size()));
      SetDecoding(d, false);
      CacheLockScope insert(this, false, 10005);
      SetDecodedVideoFrames(block->slot, block->tick, block->video, block->pictures);
      break;
    }
    default:
      break;
  }
  return 0;
}

// Called with the insert lock held, and takes the pull lock inside it. The figures are copied so
// that the insert side can use them afterwards without that lock. Both halves of a stream must be
// in the same state.
void StreamCache::CollectStreamPullState() {
  CacheLockScope pull(this, true, 0);
  LibAssert(iAudio.state == iAudioPull.state, __FILE__, "CollectStreamPullState", "audiostate");
  if (iAudio.state != kStreamIdle) {
    iAudio.lastPullTick = iAudioPull.lastPullTick;
    iAudio.lastPullTs = iAudioPull.lastPullTs;
    iAudio.pullDelay = iAudioPull.pullDelay;
    iAudio.underrunCount = iAudioPull.underrunCount;
    UpdateStreamStatisFromCacheSegment(&iAudio, false, &iAudioPull);
  }
  for (int i = 0; i < kVideoSlots; ++i) {
    LibAssert(iVideo[i].state == iVideoPull[i].state, __FILE__, "CollectStreamPullState", "videostate idx %d", i);
    if (iVideo[i].state == kStreamIdle) continue;
    // The underrun count is left out here because PullVideoStream does not keep one.
    iVideo[i].lastPullTick = iVideoPull[i].lastPullTick;
    iVideo[i].lastPullTs = iVideoPull[i].lastPullTs;
    iVideo[i].pullDelay = iVideoPull[i].pullDelay;
    UpdateStreamStatisFromCacheSegment(&iVideo[i], false, &iVideoPull[i]);
  }
}

// Moves a batch from the input stage to the worker. The decoded stage may be filled just past the
// threshold: with a threshold of 100, 60 ms decoded and 20 ms frames, three are taken (80, 100,
// 120).
void StreamCache::CollectAudioFramesForDecoding(std::vector<CacheAudioFrame>* frames) {
  StreamDetail* d = &iAudio;
  LibAssert(d->state != kStreamIdle, __FILE__, "CollectAudioFramesForDecoding", "state");
  LibAssert(frames->empty(), __FILE__, "CollectAudioFramesForDecoding", "size");
  AudioSegment* input = d->audioInput;
  if (input == nullptr || input->GetNodeCnt() == 0 || d->decodedDuration > d->threshold) return;
  uint32_t ahead = d->decodedDuration;
  bool changed = false;
  while (input->GetNodeCnt() != 0) {
    CacheAudioFrame f = *input->PeekNode(0);
    // A node without data stands for a frame that has not arrived.
    bool lost = f.data == nullptr;
    bool dropped = false;
    // A gap that may be skipped is not given to the decoder, and its duration leaves the totals.
    // Clearing lost lets the batch end after it as after an ordinary frame.
    if (lost && CheckSkipFrameForDecoding(d, &f)) {
      dropped = true;
      SaturatingSubtract(d->peakTotalDuration, f.duration);
      SaturatingSubtract(d->totalDuration, f.duration);
      lost = false;
    }
    if (!dropped) {
      frames->push_back(f);
      // The decoding stage keeps a copy without the buffer, so the stream still accounts for these
      // frames during decoding while the buffer has a single owner.
      CacheAudioFrame held = f;
      held.data = nullptr;
      d->audioDecoding->InsertNode(held, f.index, f.duration, nullptr);
    }
    ahead += f.duration;
    input->EraseNode(0);
    changed = true;
    if (frames->size() >= kMaxAudioBatch) break;
    // A frame with data ends the batch once the threshold is passed or six frames are collected.
    if (!lost && (ahead > d->threshold || frames->size() > 5)) break;
    CacheAudioFrame* next = input->PeekNode(0);
    if (next == nullptr) break;
    // After a gap the limits give way if the next frame has data, so the decoder receives the gap
    // together with the frame behind it. A second gap in a row ends the batch when a limit is
    // reached.
    if (lost && next->data == nullptr && !(ahead <= d->threshold && frames->size() <= 5)) break;
  }
  if (changed) UpdateStreamStatisFromCacheSegment(d, true, nullptr);
  if (!frames->empty()) UpdateStreamStatisFromCacheSegment(d, false, nullptr);
}

// Runs without a cache lock and works only on the batch. All frames go to the processor in one
// call, gaps included, and the results are matched to them by position.
void StreamCache::DecodeAudioFrames(std::vector<CacheAudioFrame>* frames) {
  LibAssert(iProcessor != nullptr && iProcessor->IsStreamOpened(0), __FILE__, "DecodeAudioFrames", "opened");
  uint32_t count = static_cast<uint32_t>(frames->size());
  LibAssert(count >= 1 && count <= kMaxAudioBatch, __FILE__, "DecodeAudioFrames", "decodingsize %d\n", count);
  if (iProcessor == nullptr || count == 0 || count > kMaxAudioBatch) return;
  CacheAudioFrame* pointers[kMaxAudioBatch];
  // Starts as null, so an entry the processor does not fill is treated as a frame without sound
  // and not stored later.
  uint8_t* buffers[kMaxAudioBatch] = {};
  uint32_t lengths[kMaxAudioBatch] = {};
  for (uint32_t i = 0; i < count; ++i) pointers[i] = &(*frames)[i];
  iProcessor->ProcessAudioFrame(0, 0, pointers, count, buffers, lengths);
  for (uint32_t i = 0; i < count; ++i) {
    (*frames)[i].decodedData = buffers[i];
    (*frames)[i].decodedLength = buffers[i] != nullptr ? lengths[i] : 0;
  }
}

// Hands decoded audio to the pull side and frees the compressed data. Called with the insert lock
// held.
void StreamCache::SetDecodedAudioFrames(uint32_t tick, std::vector<CacheAudioFrame>* frames) {
  LibAssert(!frames->empty(), __FILE__, "SetDecodedAudioFrames", "size");
  StreamDetail* d = &iAudio;
  // The stream was closed, or its stamp changed, while the decoder ran. The batch is left in the
  // vector for RunPass to free.
  if (d->state == kStreamIdle || d->decodingTick != tick) return;
  d->decodingTick = 0;
  LibAssert(d->audioDecoding->GetNodeCnt() == frames->size(), __FILE__, "SetDecodedAudioFrames", "decodingsize");
  {
    CacheLockScope pull(this, true, 0);
    LibAssert(iAudioPull.state == d->state, __FILE__, "SetDecodedAudioFrames", "pullstate");
    for (CacheAudioFrame& f : *frames) {
      CacheAudioFrame decoded = f;
      // The pull side gets the PCM only; the compressed buffer stays with the batch, and
      // PullAudioStream asserts that there is none.
      decoded.data = nullptr;
      decoded.pulledOffset = 0;
      bool usable = decoded.decodedData != nullptr && decoded.decodedLength != 0;
      CacheAudioFrame* stored =
          usable ? iAudioPull.decodedAudio->InsertNode(decoded, f.index, f.duration, nullptr) : nullptr;
      LibAssert(stored != nullptr, __FILE__, "SetDecodedAudioFrames", "inserted");
      // Covers a frame that was decoded to nothing as well as one the stage refused.
      if (stored == nullptr) FreeBuffer(f.decodedData);
      // The buffer has been stored or freed by now, so the batch must not refer to it any longer.
      f.decodedData = nullptr;
    }
    UpdateStreamStatisFromCacheSegment(d, false, &iAudioPull);
  }
  // Done after the pull lock is released, which keeps play-out from waiting on the freeing.
  for (CacheAudioFrame& f : *frames) FreeBuffer(f.data);
  frames->clear();
  d->audioDecoding->Clear();
  UpdateStreamStatisFromCacheSegment(d, false, nullptr);
}

// Takes at most one frame per call, and the repeated sweeps of RunPass make up the rest. Three
// cases follow: the first frame of a stream, an ordinary frame, and a gap at the front that is
// either waited for or skipped.
void StreamCache::CollectVideoFramesForDecoding(StreamDetail* d, std::vector<CacheVideoFrame>* frames) {
  LibAssert(d->state != kStreamIdle, __FILE__, "CollectVideoFramesForDecoding", "state");
  LibAssert(frames->empty(), __FILE__, "CollectVideoFramesForDecoding", "size");
  VideoSegment* input = d->videoInput;
  if (input == nullptr || input->GetNodeCnt() == 0) return;
  uint32_t ahead = d->decodedDuration;
  // When audio starts later than the decoded video, pictures older than the audio do not count as
  // being ahead. With video from 1000 lasting 2500 and audio from 2000, ahead becomes 1500, so
  // under a threshold of 2000 decoding goes on.
  if (ahead > d->threshold && iAudio.state != kStreamIdle && iAudio.decodedFirstTs != kNoValue &&
      iAudio.decodedFirstTs > d->decodedFirstTs) {
    // Signed, because all decoded video may lie before the audio; the result is then 0.
    int64_t beyond = static_cast<int64_t>(d->decodedFirstTs) + ahead - iAudio.decodedFirstTs;
    ahead = beyond > 0 ? static_cast<uint32_t>(beyond) : 0;
  }
  if (ahead >= d->threshold) return;
  CacheVideoFrame* f = input->PeekNode(0);
  PlayStaticsRef stats = QualityStatisticsMgr::Find(d->appId, f->streamId);

  // Passes the front frame on to the batch. The buffer goes with the copy, and t is invalid after
  // the erase.
  auto take = [&](CacheVideoFrame* t) {
    LibAssert(t->data != nullptr, __FILE__, "CollectVideoFramesForDecoding", "nodata");
    LibAssert(t == input->PeekNode(0), __FILE__, "CollectVideoFramesForDecoding", "frame");
    CacheVideoFrame c = *t;
    c.type = GetVideoFrameTypeFromVideoPacketType(static_cast<uint8_t>(c.type), 0);
    if (c.type == 3) c.type = 1;
    // Keeps timestamps to the decoder strictly rising, since the decoded stage is ordered by them.
    // After 200, a frame at 180 is sent as 201.
    if (d->lastTsToDecoder >= c.ts) c.ts = d->lastTsToDecoder + 1;
    frames->push_back(c);
    if (stats) stats->AddPlayCount(kPlayMediaVideo);
    if (c.type == kVideoFrameKey) d->lastKeyFrameIndex = c.index;
    d->lastTsToDecoder = c.ts;
    input->EraseNode(0);
  };

  // No key frame has been sent yet, so this one has to be a key frame. Its ts sets the base for
  // the rising timestamps and is taken as it is.
  if (d->lastKeyFrameIndex == kNoValue && f->data != nullptr) {
    LibAssert(GetVideoFrameTypeFromVideoPacketType(static_cast<uint8_t>(f->type), 0) == kVideoFrameKey, __FILE__,
              "CollectVideoFramesForDecoding", "iframe");
    CacheVideoFrame c = *f;
    c.type = kVideoFrameKey;
    frames->push_back(c);
    if (stats) stats->AddPlayCount(kPlayMediaVideo);
    d->lastKeyFrameIndex = c.index;
    d->lastTsToDecoder = c.ts;
    input->EraseNode(0);
  } else if (f->data != nullptr) {
    take(f);
  } else {
    // The front is a gap. As long as it may not be skipped the input stays untouched, and the next
    // sweep asks again.
    if (!CheckSkipFrameForDecoding(d, f)) return;
    uint32_t count = 0;
    uint32_t skipType = 0;
    // count becomes the number of nodes in front of g, which are the ones to throw away if the
    // skip goes ahead.
    CacheVideoFrame* g = FindDecodedableVideoFrame(d, f, &count, &skipType);
    if (g == nullptr) return;
    // Skips at once if the search ended with type 2 or firstFrame is not set. Otherwise it skips
    // when time presses: with audio playing from 1000, a frame at 1200 is below 1300 and is
    // skipped to, while one at 1400 waits. Without audio, more than 2000 ms must be queued behind
    // g.
    bool skip = skipType == 2 || !d->firstFrame ||
                (iAudio.state == kStreamPlaying && iAudio.decodedFirstTs != 0 && g->ts < iAudio.decodedFirstTs + 300) ||
                (iAudio.state == kStreamIdle && d->endTs - g->ts > 2000);
    if (!skip) return;
    uint32_t gType = GetVideoFrameTypeFromVideoPacketType(static_cast<uint8_t>(g->type), 0);
    MediaLog(kMediaLogInfo, kCacheLogModule,
             "scb %p skip video decoding appid %d curidx %d curtype %d skipto %d totype %d skiptype %d\n",
             static_cast<void*>(this), d->appId, f->index, f->type, g->index, gType, skipType);
    if (stats && !IsSessionInBackground()) {
      // The index distance is the number of frames lost to play-out: a gap at 10 skipped to 13
      // counts 3. Distances above 100 are not counted, nor are skips within 70 seconds of coming
      // to the foreground.
      uint32_t span = g->index - f->index;
      if (!stats->TakeSkipPending() && PlatTickCountMs() - SessionForegroundTick() > 70000 && span <= 100) {
        stats->AddLossCount(kPlayMediaVideo, span);
      }
    }
    // Nodes with data can be among these too, when the search passed over them as not decodable.
    for (uint32_t i = 0; i < count; ++i) FreeBuffer(input->EraseNode(0).data);
    LibAssert(input->PeekNode(0) == g, __FILE__, "CollectVideoFramesForDecoding", "erase");
    take(input->PeekNode(0));
  }
  if (!frames->empty()) {
    UpdateStreamStatisFromCacheSegment(d, true, nullptr);
    UpdateStreamStatisFromCacheSegment(d, false, nullptr);
  }
}

// Walks from the gap to the first frame that can be decoded despite what is missing. skipType
// records the worst loss so far: 2 for none that matters, 3 for a lost type 1 or 3, 0 for a lost
// type 0 or unknown. Returns null if the stage holds no such frame.
StreamCache::CacheVideoFrame* StreamCache::FindDecodedableVideoFrame(StreamDetail* d, CacheVideoFrame* from,
                                                                   uint32_t* count, uint32_t* skipType) {
  VideoSegment* input = d->videoInput;
  LibAssert(from->data == nullptr && *count < input->GetNodeCnt(), __FILE__, "FindDecodedableVideoFrame",
            "curframe");
  *skipType = 2;
  for (CacheVideoFrame* node = from; node != nullptr; node = input->PeekNodeNext(node)) {
    if (node->data != nullptr) {
      uint32_t type = GetVideoFrameTypeFromVideoPacketType(static_cast<uint8_t>(node->type), 0);
      if (type == 1 || type == 2) {
        // Frames of type 1 and 2 are usable only while nothing they may depend on has been lost.
        // After a lost type 1, a type 1 with data is passed over as well.
        if (*skipType == 2) return node;
        if (type == 1 && *skipType != 0) *skipType = 3;
      } else if (type == 3) {
        // Type 3 depends on the key frame alone, so it is usable unless a key frame may have been
        // lost and its reference is not the last one sent to the decoder.
        if (!(*skipType == 0 && node->refIndex != d->lastKeyFrameIndex)) return node;
      } else {
        return node;
      }
    } else {
      // The type of a gap is used as stored, without the conversion applied to frames with data. A
      // lost type 2 leaves skipType at 2, so the frame behind it can be taken at once.
      uint32_t type = node->type;
      if (type == 1 || type == 3) {
        // A value of 0 is not raised back to 3: the possible loss of a key frame outweighs later
        // losses.
        if (*skipType != 0) *skipType = 3;
      } else if (type == 0 || type == kVideoFrameUnknown) {
        *skipType = 0;
      }
    }
    ++*count;
  }
  LibAssert(*count == input->GetNodeCnt(), __FILE__, "FindDecodedableVideoFrame", "idx");
  return nullptr;
}

// Runs without a cache lock. Each frame gets its own scratch, and the pictures are gathered in the
// order the processor returns them.
void StreamCache::DecodeVideoFrames(StreamDetail* d, std::vector<CacheVideoFrame>* frames,
                                    std::vector<StreamData::VideoData>* pictures) {
  LibAssert(d->state != kStreamIdle, __FILE__, "DecodeVideoFrames", "stream");
  LibAssert(iProcessor != nullptr && iProcessor->IsStreamOpened(d->appId), __FILE__, "DecodeVideoFrames", "opened");
  LibAssert(pictures->empty(), __FILE__, "DecodeVideoFrames", "picsize");
  if (iProcessor == nullptr) return;
  for (CacheVideoFrame& f : *frames) {
    MediaLog(kMediaLogTrace, kCacheLogModule, "scb decode video idx %d, type %d, ts %d, datalen %d\n", f.index,
             f.type, f.ts, f.length);
    CacheVideoFrame* one = &f;
    StreamData scratch;
    iProcessor->ProcessVideoFrame(d->appId, kVideoCommandDecode, nullptr, &one, 1, &scratch);
    uint32_t n = scratch.GetVideoCount(d->appId);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t ts = 0;
      const MediaLibrary::PictureData* picture = scratch.GetVideoBuffer(d->appId, i, &ts);
      if (picture == nullptr) continue;
      pictures->push_back(StreamData::VideoData{true, ts, *picture});
      // The picture now belongs to the vector, so scratch has to give it up before it goes out of
      // scope.
      scratch.DetachBuffer(d->appId, i);
    }
  }
}

// Stores the pictures for the pull side under the insert lock. Pictures are tied to their ts and
// not to the frames that went in, as the decoder may return them later.
void StreamCache::SetDecodedVideoFrames(uint32_t slot, uint32_t tick, std::vector<CacheVideoFrame>* frames,
                                        std::vector<StreamData::VideoData>* pictures) {
  LibAssert(!frames->empty() && slot < kVideoSlots, __FILE__, "SetDecodedVideoFrames", "size");
  if (slot >= kVideoSlots) return;
  StreamDetail* d = &iVideo[slot];
  // As with audio, a closed stream or a changed stamp leaves everything in the vectors for RunPass
  // to free.
  if (d->state == kStreamIdle || d->decodingTick != tick) return;
  d->decodingTick = 0;
  for (CacheVideoFrame& f : *frames) FreeBuffer(f.data);
  frames->clear();
  // A decoder that holds a frame back gives no picture, which is no failure; the compressed data
  // has been freed by then.
  if (pictures->empty()) return;
  {
    CacheLockScope pull(this, true, 0);
    StreamPull* p = &iVideoPull[slot];
    LibAssert(p->state == d->state, __FILE__, "SetDecodedVideoFrames", "pullstate");
    for (StreamData::VideoData& picture : *pictures) {
      CacheVideoFrame decoded;
      decoded.ts = picture.ts;
      decoded.picture = picture.picture;
      // The ts takes the place of the index, and no duration is given. A refused picture is freed
      // here, and lastDecodedTs moves only for stored ones.
      if (p->decodedVideo->InsertNode(decoded, picture.ts, 0, nullptr) == nullptr) {
        FreeBuffer(picture.picture.data);
      } else {
        d->lastDecodedTs = picture.ts;
      }
    }
    // The buffers have been stored or freed, so the vector is emptied to keep RunPass from freeing
    // them again.
    pictures->clear();
    UpdateStreamStatisFromCacheSegment(d, false, p);
  }
  UpdateStreamStatisFromCacheSegment(d, false, nullptr);
}
