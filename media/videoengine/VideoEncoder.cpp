#include "media/videoengine/VideoEncoder.h"

namespace videosdk {

struct VideoEncoder::Codecs {};

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;
bool VideoEncoder::open(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
void VideoEncoder::stop() {}
void VideoEncoder::putPicture(std::string&) {}
void VideoEncoder::updateParams(int32_t, int32_t, int32_t, bool, int32_t) {}
void VideoEncoder::setResolution(int32_t, int32_t, int32_t, int32_t) {}
void VideoEncoder::getParams(int32_t& codecKind, int32_t& frameRate, int32_t& codeRate, int32_t& width,
                             int32_t& height, int32_t& iFrameInterval) {
  codecKind = mCodecKind;
  frameRate = mRequestedFrameRate;
  codeRate = mRequestedCodeRate;
  width = mEncodeWidth;
  height = mEncodeHeight;
  iFrameInterval = mRequestedIFrameInterval;
}
int32_t VideoEncoder::encodePicture(uint32_t, const uint8_t*, int32_t) { return -1; }

}  // namespace videosdk
