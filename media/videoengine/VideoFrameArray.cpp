#include "media/videoengine/VideoFrameArray.h"

namespace videosdk {

void VideoFrameData::clear() {
  header.reset();
  frame.reset();
  interval = -1;
  timestamp = -1;
  firstHandOut = -1;
  state = kSlotMissing;
}

VideoFrameArray::VideoFrameArray(int32_t capacity) : capacity_(capacity), slots_(size_t(capacity)) {}

bool VideoFrameArray::insert(std::unique_ptr<VideoFrame>) { return false; }
std::unique_ptr<VideoPollData> VideoFrameArray::poll(bool) { return nullptr; }
std::unique_ptr<VideoPollData> VideoFrameArray::peek() { return nullptr; }
bool VideoFrameArray::dropOldGops(int32_t, int32_t) { return false; }
int32_t VideoFrameArray::totalPlayTime() const { return 0; }
int32_t VideoFrameArray::gopPlayTime(const IFrameData&) const { return 0; }
const VideoFrameData* VideoFrameArray::slotOf(int32_t) const { return nullptr; }

}  // namespace videosdk
