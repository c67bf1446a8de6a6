#include "media/videoengine/VideoJitterBufferImpl2.h"

namespace videosdk {

VideoJitterBufferImpl2::VideoJitterBufferImpl2(IRTOProvider* localRto, const VideoId& videoId)
    : mLocalRto(localRto), mVideoId(videoId) {}
VideoJitterBufferImpl2::~VideoJitterBufferImpl2() = default;
std::unique_ptr<VideoData> VideoJitterBufferImpl2::poll() {
  auto d = std::make_unique<VideoData>();
  d->wait = kBufferingWaitMs;
  return d;
}
void VideoJitterBufferImpl2::pollTo(std::list<std::unique_ptr<VideoData>>& out) { out.push_back(poll()); }
bool VideoJitterBufferImpl2::push(std::unique_ptr<VideoFrame>) { return false; }
int32_t VideoJitterBufferImpl2::bufferedFrameCount() { return 0; }
int32_t VideoJitterBufferImpl2::takeAvgStallTime() { return 0; }
uint32_t VideoJitterBufferImpl2::getDiscardFrameCount() { return 0; }

}  // namespace videosdk
