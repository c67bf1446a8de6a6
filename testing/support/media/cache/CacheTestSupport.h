#pragma once
// Test helpers of the stream caches: a processor standing in for the session's stream processor (PCM and
// pictures that name the frame they came from), frame builders, and a bare cache exposing the base's
// protected operations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/StreamCache.h"

namespace cachetest {

inline constexpr uint8_t kConcealedByte = 0xEE;
inline constexpr uint32_t kSilk = 2;  // 16 kHz, 20 ms frames

// Decodes audio into pcmBytes per frame filled with the frame's index (low byte), or kConcealedByte for a
// placeholder; video into one small picture per frame (picturesPerFrame copies with the frame's ts) whose
// first byte is the frame's index, and none while dummy decoding is on.
class TestCacheProcessor : public CacheProcessor {
 public:
  struct VideoDecode {
    uint32_t index, type, ts;
  };
  struct AudioDecode {
    uint32_t index;
    bool lost;
  };

  uint32_t pcmBytes = 640;
  int32_t openResult = 0;
  uint32_t picturesPerFrame = 1;
  uint32_t size[3] = {320, 240, 15};
  std::set<uint32_t> opened;
  std::vector<AudioDecode> audioDecodes;
  std::vector<std::vector<uint32_t>> audioBatches;
  std::vector<VideoDecode> videoDecodes;
  std::set<uint32_t> dummy;
  int openCalls = 0;
  // Runs inside each audio decode, outside the cache's locks.
  std::function<void()> onAudioDecode;

  int32_t GetStreamFormat(uint32_t appId, const CacheNetFrame* frame, NetCodecFormat* out) override {
    const NetCodecFormat* record = GetNetCodecAudioFormat(frame->netCodec);
    if (record == nullptr || frame->data == nullptr || frame->length == 0) return kCacheUnsupportedCodec;
    if (record->mediaKind == kNetMediaAudio && frame->duration == 0) return kCacheZeroDuration;
    if (appId != 0 && record->mediaKind != kNetMediaVideo) return kCacheUnsupportedCodec;
    *out = *record;
    return 0;
  }
  int32_t OpenStream(uint32_t appId, const NetCodecFormat*) override {
    ++openCalls;
    if (openResult != 0) return openResult;
    opened.insert(appId);
    return 0;
  }
  void CloseStream(uint32_t appId) override {
    opened.erase(appId);
    dummy.erase(appId);
  }
  bool IsStreamOpened(uint32_t appId) override { return opened.count(appId) != 0; }
  int32_t ProcessAudioFrame(int32_t, int32_t, StreamCache::CacheAudioFrame** frames, uint32_t count,
                            uint8_t** buffers, uint32_t* lengths) override {
    if (onAudioDecode) onAudioDecode();
    std::vector<uint32_t> batch;
    for (uint32_t i = 0; i < count; ++i) {
      bool lost = frames[i]->data == nullptr;
      audioDecodes.push_back({frames[i]->index, lost});
      batch.push_back(frames[i]->index);
      buffers[i] = static_cast<uint8_t*>(AllocBuffer(pcmBytes, false));
      std::memset(buffers[i], lost ? kConcealedByte : static_cast<int>(frames[i]->index & 0xFF), pcmBytes);
      lengths[i] = pcmBytes;
    }
    audioBatches.push_back(batch);
    return 0;
  }
  int32_t ProcessVideoFrame(uint32_t appId, int32_t command, void* argument, StreamCache::CacheVideoFrame** frames,
                            uint32_t count, StreamData* data) override {
    if (opened.count(appId) == 0) return kCacheUnsupportedCodec;
    if (command == kVideoCommandDummy) {
      if (*static_cast<uint8_t*>(argument) != 0) {
        dummy.insert(appId);
      } else {
        dummy.erase(appId);
      }
      return 0;
    }
    if (command == kVideoCommandPictureSize) {
      auto* out = static_cast<uint32_t*>(argument);
      bool readable = count == 1 && frames[0]->length >= 2;
      for (int i = 0; i < 3; ++i) out[i] = readable ? size[i] : 0;
      return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const StreamCache::CacheVideoFrame* f = frames[i];
      videoDecodes.push_back({f->index, f->type, f->ts});
      if (dummy.count(appId) != 0) continue;
      for (uint32_t n = 0; n < picturesPerFrame; ++n) {
        MediaLibrary::PictureData picture{};
        picture.width = static_cast<int32_t>(size[0]);
        picture.height = static_cast<int32_t>(size[1]);
        picture.size = 16;
        picture.data = static_cast<uint8_t*>(AllocBuffer(16, true));
        picture.data[0] = static_cast<uint8_t>(f->index);
        data->SetVideoBuffer(appId, data->GetVideoCount(appId), picture, f->ts, true);
      }
    }
    return 0;
  }
  std::vector<uint32_t> VideoDecodedIndexes() const {
    std::vector<uint32_t> out;
    for (const VideoDecode& d : videoDecodes) out.push_back(d.index);
    return out;
  }
};

inline CacheNetFrame AudioFrame(uint32_t index, uint32_t ts, uint32_t duration = 20, uint32_t netCodec = kSilk) {
  CacheNetFrame f;
  f.netCodec = netCodec;
  f.ts = ts;
  f.duration = duration;
  f.index = index;
  f.tick = PlatTickCountMs();
  f.length = 40;
  f.data = static_cast<uint8_t*>(AllocBuffer(f.length, true));
  f.data[0] = static_cast<uint8_t>(index);
  return f;
}

// Packet type byte from the frame types of this frame and the three before it.
inline uint32_t PacketType(uint32_t own, uint32_t back1 = 0, uint32_t back2 = 0, uint32_t back3 = 0) {
  return own | (back1 << 2) | (back2 << 4) | (back3 << 6);
}

inline CacheNetFrame VideoFrame(uint32_t index, uint32_t ts, uint32_t packetType, uint32_t refIndex = 0,
                                uint64_t streamId = 0x100000002ull) {
  CacheNetFrame f;
  f.netCodec = kNetCodecH264;
  f.type = packetType;
  f.ts = ts;
  f.index = index;
  f.refIndex = refIndex;
  f.tick = PlatTickCountMs();
  f.length = 100;
  f.streamId = streamId;
  f.data = static_cast<uint8_t*>(AllocBuffer(f.length, true));
  f.data[0] = static_cast<uint8_t>(index);
  return f;
}

// Pushes a frame the way the packet parser does: a refused frame's data stays with the caller, who frees it.
inline int32_t Push(StreamCache* cache, uint32_t appId, CacheNetFrame frame) {
  int32_t r = cache->PushNetFrame(appId, &frame);
  if (r != 0) FreeBuffer(frame.data);
  return r;
}

// The base cache with its protected operations opened up, no state machine, and a settable skip answer.
class BareCache : public StreamCache {
 public:
  BareCache(CacheProcessor* processor) : StreamCache(nullptr, processor) { SetManualWorker(true); }
  ~BareCache() override { StopWorker(); }
  using StreamCache::CloseStreamInternal;
  using StreamCache::InsertStreamFrame;
  using StreamCache::OpenStreamInternal;
  using StreamCache::SwitchStreamState;

  int32_t PushNetFrame(uint32_t appId, const CacheNetFrame* frame) override {
    return InsertStreamFrame(appId, frame);
  }
  int32_t CloseStream(uint32_t appId) override {
    CloseStreamInternal(appId, false, nullptr);
    return 0;
  }
  void SetStreamCalibration(uint32_t appId, int32_t calibration) override {
    SetStreamCalibrationInternal(appId, calibration);
  }
  void CheckStreamState(uint32_t) override {}
  bool CheckSkipFrameForDecoding(const StreamDetail* detail, const CacheNetFrame* frame) override {
    if (detail->appId == 0) return skipAudio;
    return StreamCache::CheckSkipFrameForDecoding(detail, frame);
  }
  bool skipAudio = false;
};

}  // namespace cachetest
