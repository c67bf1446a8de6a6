#include "media/videoengine/VideoPlayThreadLegacy.h"

#include "media/videoengine/PlayStat.h"

namespace videosdk {

VideoPlayThreadLegacy::VideoPlayThreadLegacy(SortCache* sortCache, IVideoJitterBuffer* jitterBuffer,
                                             IVideoDecoder* decoder)
    : mSortCache(sortCache), mJitterBuffer(jitterBuffer), mDecoder(decoder) {}
VideoPlayThreadLegacy::~VideoPlayThreadLegacy() = default;
void VideoPlayThreadLegacy::onDataAvailable() { mCondition.signal(); }
bool VideoPlayThreadLegacy::start() { return false; }
void VideoPlayThreadLegacy::stopNow() { mStop = true; }
void VideoPlayThreadLegacy::getPlayStat(PlayStat&) {}
uint32_t VideoPlayThreadLegacy::takeAvgLateness() { return 0; }
int32_t VideoPlayThreadLegacy::runOnce() { return 0; }
void VideoPlayThreadLegacy::run() {}

}  // namespace videosdk
