#pragma once
// Small pieces the stream caches share: the stream format of every network codec number, the frame types
// packed in a video packet's type byte, a ring of recent samples that logs its history on a long gap, the
// notice of an opened or closed stream, and saturating counter arithmetic.
#include <cstdint>

#include "media/base/StreamFormat.h"

namespace MediaLibrary {
class ObserverAnchor;
}
class StreamCache;

// Media kinds of a codec format record.
inline constexpr uint32_t kNetMediaAudio = 1;
inline constexpr uint32_t kNetMediaVideo = 2;
inline constexpr uint32_t kNetCodecH264 = 2000;

// A network codec's record: the media kind, then the eleven-word stream format.
struct NetCodecFormat {
  uint32_t mediaKind;
  MediaLibrary::AudioStreamFormat format;
};

// The fixed table of network codec formats, built once.
class NetCodecStreamFormat {
 public:
  NetCodecStreamFormat();
  const NetCodecFormat* Find(uint32_t netCodec) const;

 private:
  static constexpr int kCount = 8;
  NetCodecFormat iRecords[kCount];
};

// The record of a network codec number (0, 1, 2, 3, 21, 22, 23 audio; 2000 video), or null.
const NetCodecFormat* GetNetCodecAudioFormat(uint32_t netCodec);
// Frame duration in ms of an audio record: samples per frame × 1000 / rate (46 for AAC); 0 for video.
uint32_t NetCodecFrameDurationMs(const NetCodecFormat& record);

// Frame types of the type byte: index 0 the frame's own (bits 0-1), 1..3 the frames before; 255 above 3.
inline constexpr uint32_t kVideoFrameKey = 0;
inline constexpr uint32_t kVideoFrameUnknown = 0xFF;
uint32_t GetVideoFrameTypeFromVideoPacketType(uint8_t packetType, uint32_t index);

// Counters that stop at their ceiling instead of wrapping back to small numbers.
inline void SaturatingAdd(uint32_t& counter, uint32_t amount) {
  counter = (counter > UINT32_MAX - amount) ? UINT32_MAX : counter + amount;
}
inline void SaturatingSubtract(uint32_t& counter, uint32_t amount) {
  counter = counter > amount ? counter - amount : 0;
}

// Recent (tick, value) samples; when one sample's tick lies more than the threshold after the previous one,
// the last five or eight samples are logged at level 2 under the stream caches' module.
struct LogTrackRec {
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t value[10] = {};
  int32_t second[10] = {};
  int32_t tick[10] = {};

  // Window 8, pieces "[value tick]". Answers whether it logged.
  bool AddAndCheck1(int32_t tickNow, int32_t sample, int32_t threshold, const char* tag, int32_t number);
  // Window 5, pieces "[value second tick]".
  bool AddAndCheck2(int32_t tickNow, int32_t sample, int32_t secondSample, int32_t threshold,
                    const char* tag, int32_t number);
  void Clear() { *this = LogTrackRec{}; }

 private:
  bool Add(int32_t window, bool withSecond, int32_t tickNow, int32_t sample, int32_t secondSample,
           int32_t threshold, const char* tag, int32_t number);
};

// Carries the notice of an opened or closed stream to the cache's owner (message 100).
inline constexpr int32_t kStreamStateChangedMessage = 100;
struct StreamCacheStateChangedParam {
  StreamCacheStateChangedParam(MediaLibrary::ObserverAnchor* anchor, StreamCache* cache, uint32_t appId)
      : cache(cache), anchor(anchor), appId(appId) {}
  StreamCache* cache;
  MediaLibrary::ObserverAnchor* anchor;
  uint32_t appId;
};

// The stream caches' log module.
inline constexpr int32_t kCacheLogModule = 1001;
