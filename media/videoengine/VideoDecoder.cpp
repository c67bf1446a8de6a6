#include "media/videoengine/VideoDecoder.h"

namespace videosdk {

VideoDecoder::VideoDecoder(int32_t codecKind) : mCodecKind(codecKind) {}
VideoDecoder::~VideoDecoder() = default;
int32_t VideoDecoder::decode(int32_t, const uint8_t*, int32_t) { return -1; }

}  // namespace videosdk

std::unique_ptr<IVideoDecoder> createVideoDecoder(int32_t codecKind) {
  return std::make_unique<videosdk::VideoDecoder>(codecKind);
}
