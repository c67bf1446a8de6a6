// Frame insertion: ordering by index, gap placeholders, late copies filling their placeholders, duplicates
// and frames older than anything held refused, audio time stamps smoothed, video starting at a key frame,
// and a jump beyond the gap window restarting the stream instead of filling the gap.
#include <algorithm>
#include <atomic>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/CacheSegment.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/StreamCache.h"
#include "media/cache/StreamCacheLock.h"

namespace {

std::atomic<uint32_t> g_audioLineTick{0};
std::atomic<uint32_t> g_videoLineTick{0};

bool PeriodicLineDue(std::atomic<uint32_t>& last) {
  uint32_t now = PlatTickCountMs();
  uint32_t before = last.load();
  if (now - before <= 5000) return false;
  return last.compare_exchange_strong(before, now);
}

}  // namespace

int32_t StreamCache::InsertStreamFrame(uint32_t appId, const CacheNetFrame* frame) {
  CacheAudioFrame audio;
  CacheVideoFrame video;
  if (appId == 0) {
    audio = MakeAudioFrame(frame);
  } else {
    video = MakeVideoFrame(frame);
  }
  CacheLockScope insert(this, false, 0);
  StreamDetail* detail = FindOpenedStreamDetail(appId, nullptr);
  if (detail == nullptr) return kCacheNoStream;
  LibAssert(frame->netCodec == detail->netCodec && frame->duration == detail->frameDuration &&
                frame->data != nullptr,
            __FILE__, "InsertStreamFrame", "frame");
  int32_t result = appId == 0 ? InsertAudioFrame(&audio) : InsertVideoFrame(&video, detail);
  detail->arrivalTrack.AddAndCheck1(static_cast<int32_t>(frame->tick), static_cast<int32_t>(frame->ts), 1500,
                                    "[S MARK] [0] [0] Slow Network Packets ", static_cast<int32_t>(appId));
  return result;
}

int32_t StreamCache::InsertAudioFrame(CacheAudioFrame* frame) {
  StreamDetail* d = &iAudio;
  LibAssert(d->state != kStreamIdle, __FILE__, "InsertAudioFrame", "state");
  AudioSegment* input = d->audioInput;
  int32_t result = 0;
  bool fill = false;
  if (!d->firstFrame) {
    d->firstFrame = true;
    CacheAudioFrame* stored = input->InsertNode(*frame, frame->index, frame->duration, nullptr);
    LibAssert(stored != nullptr && input->GetNodeCnt() == 1, __FILE__, "InsertAudioFrame", "first");
    SaturatingAdd(d->insertedCount, 1);
  } else {
    bool empty = input->GetNodeCnt() == 0;
    if (!empty) {
      LibAssert(input->PeekNode(0)->index == d->beginIndex, __FILE__, "InsertAudioFrame", "beginidx");
      LibAssert(input->PeekNode(kNoValue)->index == d->endIndex, __FILE__, "InsertAudioFrame", "endidx");
    }
    uint32_t index = frame->index;
    if ((!empty && index < d->beginIndex) || (empty && index <= d->beginIndex)) {
      result = kCacheLateFrame;
      SaturatingAdd(d->lateCount, 1);
    } else if (index > d->endIndex) {
      const bool restart = BeyondGapWindow(d, index);
      if (restart) {
        RestartStreamInput(d, index);
      } else if (index > d->endIndex + 1) {
        MediaLog(kMediaLogTrace, kCacheLogModule, "scb empty audio index %d, cnt %d, ts %d\n", d->endIndex + 1,
                 index - d->endIndex - 1, d->endTs);
        uint32_t ts = d->endTs;
        for (uint32_t missing = d->endIndex + 1; missing < index; ++missing) {
          CacheAudioFrame gap;
          gap.netCodec = d->netCodec;
          gap.duration = d->frameDuration;
          gap.index = missing;
          gap.ts = ts;
          gap.tick = frame->tick;
          gap.uid = frame->uid;
          gap.streamId = frame->streamId;
          LibAssert(input->InsertNode(gap, missing, d->frameDuration, nullptr) != nullptr, __FILE__,
                    "InsertAudioFrame", "insertempty");
          SaturatingAdd(d->insertedCount, 1);
          SaturatingAdd(d->placeholderCount, 1);
          ts += d->frameDuration;
        }
        d->endTs = ts;
      }
      if (!restart && frame->ts < d->endTs && d->endTs - frame->ts < 10000) frame->ts = d->endTs;
      LibAssert(input->InsertNode(*frame, index, frame->duration, nullptr) != nullptr, __FILE__,
                "InsertAudioFrame", "pushback");
      SaturatingAdd(d->insertedCount, 1);
    } else {
      CacheAudioFrame* node = input->FindNodeByKey(index);
      LibAssert(node != nullptr && node->decodedData == nullptr, __FILE__, "InsertAudioFrame",
                "dup index %d, endidx %d, beginidx %d", index, d->endIndex, d->beginIndex);
      if (node == nullptr || node->data != nullptr) {
        result = kCacheDuplicateFrame;
        SaturatingAdd(d->duplicateCount, 1);
      } else {
        *node = *frame;
        SaturatingSubtract(d->placeholderCount, 1);
        fill = true;
      }
    }
  }
  d->lastInputTick = frame->tick;
  if (result == 0) {
    if (!fill) d->endTs = frame->ts + frame->duration;
    UpdateStreamStatisFromCacheSegment(d, true, nullptr);
  }
  if (PeriodicLineDue(g_audioLineTick)) {
    MediaLog(kMediaLogInfo, kCacheLogModule,
             "scb %p audio %d s %d i %d ts %d tick %d pull %d/%d/%d cnt %d ci %d/%d %d/%d cd %d/%d delay %d/%d "
             "fcnt %d/%d/%d/%d\n",
             static_cast<void*>(this), result, d->state, frame->index, d->endTs, d->lastInputTick, d->lastPullTs,
             d->lastPullTick, d->underrunCount, d->totalCount, d->decodedFirstIndex, d->decodedLastIndex,
             d->beginIndex, d->endIndex, d->decodedDuration, d->inputDuration, d->peakTotalDuration, d->pullDelay,
             d->insertedCount, d->placeholderCount, d->duplicateCount, d->lateCount);
  }
  return result;
}

bool StreamCache::BeyondGapWindow(const StreamDetail* d, uint32_t index) const {
  const uint32_t missing = index - d->endIndex - 1;
  const uint32_t window = d->appId == 0 ? kStreamGapWindowMs / std::max<uint32_t>(d->frameDuration, 1)
                                        : kVideoGapWindowFrames;
  return missing > window;
}

// Drops the input stage (frames not yet handed to the decoder) so that the stream starts again at index;
// decoded frames stay and play out.
void StreamCache::RestartStreamInput(StreamDetail* d, uint32_t index) {
  uint32_t dropped = 0;
  if (d->audioInput != nullptr) {
    while (d->audioInput->GetNodeCnt() != 0) {
      FreeBuffer(d->audioInput->EraseNode(0).data);
      ++dropped;
    }
  }
  if (d->videoInput != nullptr) {
    while (d->videoInput->GetNodeCnt() != 0) {
      FreeBuffer(d->videoInput->EraseNode(0).data);
      ++dropped;
    }
  }
  SaturatingAdd(d->restartCount, 1);
  MediaLog(kMediaLogInfo, kCacheLogModule, "scb %p restart appid %d endidx %d newidx %d dropped %d restarts %d\n",
           static_cast<void*>(this), d->appId, d->endIndex, index, dropped, d->restartCount);
}

int32_t StreamCache::InsertVideoFrame(CacheVideoFrame* frame, StreamDetail* d) {
  LibAssert(d->state != kStreamIdle, __FILE__, "InsertVideoFrame", "state");
  SetStreamId(frame->streamId);
  const uint8_t packetType = static_cast<uint8_t>(frame->type);
  const bool keyFrame = GetVideoFrameTypeFromVideoPacketType(packetType, 0) == kVideoFrameKey;
  const int32_t result = d->firstFrame ? InsertLaterVideoFrame(frame, d, packetType, keyFrame)
                                       : InsertFirstVideoFrame(frame, d, keyFrame);
  if (result == 0 && keyFrame && iProcessor != nullptr) LearnVideoSize(frame, d);
  d->lastInputTick = frame->tick;
  if (result == 0) UpdateStreamStatisFromCacheSegment(d, true, nullptr);
  if (PeriodicLineDue(g_videoLineTick)) {
    MediaLog(kMediaLogInfo, kCacheLogModule,
             "scb %p video %d app %d s %d i %d ts %d tick %d pts %d cnt %d ci %d/%d cd %d/%d/%d delay %d fcnt "
             "%d/%d/%d/%d\n",
             static_cast<void*>(this), result, d->appId, d->state, frame->index, d->endTs, d->lastInputTick,
             d->lastPullTs, d->totalCount, d->beginIndex, d->endIndex, d->decodedDuration, d->decodingDuration,
             d->inputDuration, d->peakTotalDuration, d->insertedCount, d->placeholderCount, d->duplicateCount,
             d->lateCount);
  }
  return result;
}

int32_t StreamCache::InsertFirstVideoFrame(CacheVideoFrame* frame, StreamDetail* d, bool keyFrame) {
  if (!keyFrame) return kCacheNeedKeyFrame;
  VideoSegment* input = d->videoInput;
  d->firstFrame = true;
  CacheVideoFrame* stored = input->InsertNode(*frame, frame->index, 0, nullptr);
  LibAssert(stored != nullptr && input->GetNodeCnt() == 1, __FILE__, "InsertVideoFrame", "first");
  SaturatingAdd(d->insertedCount, 1);
  d->endTs = frame->ts;
  return 0;
}

int32_t StreamCache::InsertLaterVideoFrame(CacheVideoFrame* frame, StreamDetail* d, uint8_t packetType,
                                           bool keyFrame) {
  VideoSegment* input = d->videoInput;
  const bool empty = input->GetNodeCnt() == 0;
  if (!empty) {
    LibAssert(input->PeekNode(0)->index == d->beginIndex, __FILE__, "InsertVideoFrame", "beginidx");
    LibAssert(input->PeekNode(kNoValue)->index == d->endIndex, __FILE__, "InsertVideoFrame", "endidx");
  }
  const uint32_t index = frame->index;
  if ((!empty && index < d->beginIndex) || (empty && index <= d->beginIndex)) {
    SaturatingAdd(d->lateCount, 1);
    if (PlayStaticsRef stats = QualityStatisticsMgr::Find(d->appId, frame->streamId)) stats->AddLateCount();
    return kCacheLateFrame;
  }
  if (index > d->endIndex && BeyondGapWindow(d, index)) return RestartVideoInput(frame, d, keyFrame);
  if (index > d->endIndex) {
    AppendVideoFrame(frame, d, packetType);
    return 0;
  }
  return FillVideoPlaceholder(frame, d, packetType);
}

int32_t StreamCache::RestartVideoInput(CacheVideoFrame* frame, StreamDetail* d, bool keyFrame) {
  // Only a key frame can start the stream again; anything else waits for the next one.
  RestartStreamInput(d, frame->index);
  if (!keyFrame) {
    d->firstFrame = false;
    UpdateStreamStatisFromCacheSegment(d, true, nullptr);
    return kCacheNeedKeyFrame;
  }
  LibAssert(d->videoInput->InsertNode(*frame, frame->index, 0, nullptr) != nullptr, __FILE__, "InsertVideoFrame",
            "restart");
  SaturatingAdd(d->insertedCount, 1);
  d->endTs = frame->ts;
  return 0;
}

void StreamCache::AppendVideoFrame(CacheVideoFrame* frame, StreamDetail* d, uint8_t packetType) {
  VideoSegment* input = d->videoInput;
  const uint32_t index = frame->index;
  // The frames missing before it go in as placeholders, with the types the packet type tells (up to three back).
  for (uint32_t missing = d->endIndex + 1; missing < index; ++missing) {
    CacheVideoFrame gap;
    gap.netCodec = frame->netCodec;
    gap.ts = frame->ts;
    gap.streamId = frame->streamId;
    gap.uid = frame->uid;
    gap.tick = frame->tick;
    gap.index = missing;
    uint32_t back = index - missing;
    gap.type = back < 4 ? GetVideoFrameTypeFromVideoPacketType(packetType, back) : kVideoFrameUnknown;
    LibAssert(input->InsertNode(gap, missing, 0, nullptr) != nullptr, __FILE__, "InsertVideoFrame", "insertempty");
    SaturatingAdd(d->insertedCount, 1);
    SaturatingAdd(d->placeholderCount, 1);
  }
  LibAssert(input->InsertNode(*frame, index, 0, nullptr) != nullptr, __FILE__, "InsertVideoFrame", "pushback");
  SaturatingAdd(d->insertedCount, 1);
  if (d->endTs == kNoValue || frame->ts > d->endTs) d->endTs = frame->ts;
}

int32_t StreamCache::FillVideoPlaceholder(CacheVideoFrame* frame, StreamDetail* d, uint8_t packetType) {
  VideoSegment* input = d->videoInput;
  const uint32_t index = frame->index;
  CacheVideoFrame* node = input->FindNodeByKey(index);
  LibAssert(node != nullptr, __FILE__, "InsertVideoFrame", "dup index %d, endidx %d, beginidx %d", index,
            d->endIndex, d->beginIndex);
  if (node == nullptr || node->data != nullptr) {
    SaturatingAdd(d->duplicateCount, 1);
    return kCacheDuplicateFrame;
  }
  *node = *frame;
  SaturatingSubtract(d->placeholderCount, 1);
  // Placeholders in front learn their type (up to three back) and, while only placeholders were met, the
  // filled frame's time stamp.
  bool allEmpty = true;
  uint32_t k = 1;
  for (CacheVideoFrame* prev = input->PeekNodePrev(node); prev != nullptr; prev = input->PeekNodePrev(prev), ++k) {
    if (k > 3 && !allEmpty) break;
    if (prev->data != nullptr) {
      allEmpty = false;
      continue;
    }
    if (k <= 3 && prev->type == kVideoFrameUnknown) {
      prev->type = GetVideoFrameTypeFromVideoPacketType(packetType, k);
    }
    if (allEmpty) prev->ts = frame->ts;
  }
  return 0;
}

void StreamCache::LearnVideoSize(CacheVideoFrame* frame, StreamDetail* d) {
  uint32_t size[3] = {0, 0, 0};
  CacheVideoFrame* one = frame;
  StreamData scratch;
  iProcessor->ProcessVideoFrame(d->appId, kVideoCommandPictureSize, size, &one, 1, &scratch);
  MediaLog(kMediaLogInfo, kCacheLogModule, "scb %p decidevideosize appid %d width %d height %d fps %d\n",
           static_cast<void*>(this), d->appId, size[0], size[1], size[2]);
  if (static_cast<int32_t>(size[0]) > 0 && static_cast<int32_t>(size[1]) > 0 && static_cast<int32_t>(size[2]) > 0) {
    d->width = size[0];
    d->height = size[1];
    d->frameRate = size[2];
  }
}
