/*
 * Keeps one audio slot and a map of picture lists, each buffer paired with a flag saying whether
 * the container must free it. Attaching and storing set the flag, detaching drops it while the
 * pointer stays readable, and Clear, which the destructor also runs, frees what is still flagged.
 * App id 0 means the audio slot in the calls that accept either kind.
 */
#include "media/cache/StreamData.h"

#include "media/base/MediaLog.h"
#include "media/base/PooledBuffer.h"

void StreamData::Clear() {
  if (iOwned && iAudioBuffer != nullptr) FreeBuffer(iAudioBuffer);
  for (auto& [appId, list] : iVideo) {
    for (VideoData& v : list) {
      if (v.owned && v.picture.data != nullptr) FreeBuffer(v.picture.data);
    }
  }
  iVideo.clear();
  iAudioBuffer = nullptr;
  iCapacity = 0;
  iPulledSize = 0;
  iAudioTs = kNoValue;
  iOwned = false;
}

void StreamData::Attach(uint8_t* buffer, uint32_t capacity, bool owned) {
  // Attaching the same pointer again must not free it; only its capacity and flag change.
  if (iOwned && iAudioBuffer != nullptr && iAudioBuffer != buffer) FreeBuffer(iAudioBuffer);
  iAudioBuffer = buffer;
  iCapacity = capacity;
  iOwned = owned;
}

uint8_t* StreamData::GetAudioBuffer(uint32_t* capacity) const {
  if (capacity != nullptr) *capacity = iCapacity;
  return iAudioBuffer;
}

void StreamData::SetTimestamp(uint32_t appId, uint32_t position, uint32_t ts) {
  if (appId == 0) {
    iAudioTs = ts;
    return;
  }
  auto it = iVideo.find(appId);
  if (it != iVideo.end() && position < it->second.size()) it->second[position].ts = ts;
}

void StreamData::SetVideoBuffer(uint32_t appId, uint32_t position, const MediaLibrary::PictureData& picture,
                                uint32_t ts, bool owned) {
  // Indexing creates the list for an unseen app id, so the id counts as a stream from here on.
  std::vector<VideoData>& list = iVideo[appId];
  VideoData entry{owned, ts, picture};
  if (position < list.size()) {
    list[position] = entry;
  } else {
    list.push_back(entry);
  }
}

// The result points into the list, so it holds only until that list grows or Clear runs.
const MediaLibrary::PictureData* StreamData::GetVideoBuffer(uint32_t appId, uint32_t position,
                                                            uint32_t* ts) const {
  auto it = iVideo.find(appId);
  LibAssert(it != iVideo.end(), __FILE__, "GetVideoBuffer", "appid");
  if (it == iVideo.end()) return nullptr;
  LibAssert(position < it->second.size(), __FILE__, "GetVideoBuffer", "index");
  if (position >= it->second.size()) return nullptr;
  if (ts != nullptr) *ts = it->second[position].ts;
  return &it->second[position].picture;
}

void StreamData::DetachBuffer(uint32_t appId, uint32_t position) {
  if (appId == 0) {
    iOwned = false;
    return;
  }
  auto it = iVideo.find(appId);
  if (it != iVideo.end() && position < it->second.size()) it->second[position].owned = false;
}

// The map yields ids in ascending order; slots of ids beyond the stream count stay untouched.
void StreamData::GetVideoAppIds(uint32_t* ids, uint32_t n) const {
  uint32_t i = 0;
  for (auto it = iVideo.begin(); it != iVideo.end() && i < n; ++it) ids[i++] = it->first;
}

uint32_t StreamData::GetVideoCount(uint32_t appId) const {
  auto it = iVideo.find(appId);
  return it == iVideo.end() ? 0 : static_cast<uint32_t>(it->second.size());
}
