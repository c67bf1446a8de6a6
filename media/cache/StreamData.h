#pragma once
// The output container of a play-out pull and of a video decode: a PCM buffer (attached, owned or not) with
// the bytes delivered and their time stamp, and per video app id the pictures handed over, each owned by the
// container unless a reader detaches it.
#include <cstdint>
#include <map>
#include <vector>

#include "media/device/PictureData.h"

inline constexpr uint32_t kNoValue = 0xFFFFFFFF;

class StreamData {
 public:
  struct VideoData {
    bool owned = false;
    uint32_t ts = 0;
    MediaLibrary::PictureData picture{};
  };

  StreamData() = default;
  ~StreamData() { Clear(); }
  StreamData(const StreamData&) = delete;
  StreamData& operator=(const StreamData&) = delete;

  void Clear();
  void Attach(uint8_t* buffer, uint32_t capacity, bool owned);
  uint8_t* GetAudioBuffer(uint32_t* capacity) const;
  uint32_t GetPulledSize() const { return iPulledSize; }
  void SetPulledSize(uint32_t size) { iPulledSize = size; }
  uint32_t GetAudioTimestamp() const { return iAudioTs; }
  void SetTimestamp(uint32_t appId, uint32_t position, uint32_t ts);
  void SetVideoBuffer(uint32_t appId, uint32_t position, const MediaLibrary::PictureData& picture, uint32_t ts,
                      bool owned);
  const MediaLibrary::PictureData* GetVideoBuffer(uint32_t appId, uint32_t position, uint32_t* ts) const;
  void DetachBuffer(uint32_t appId, uint32_t position);
  uint32_t GetVideoStreamCount() const { return static_cast<uint32_t>(iVideo.size()); }
  void GetVideoAppIds(uint32_t* ids, uint32_t n) const;
  uint32_t GetVideoCount(uint32_t appId) const;

 private:
  uint8_t* iAudioBuffer = nullptr;
  uint32_t iCapacity = 0;
  uint32_t iPulledSize = 0;
  uint32_t iAudioTs = kNoValue;
  bool iOwned = false;
  std::map<uint32_t, std::vector<VideoData>> iVideo;
};
