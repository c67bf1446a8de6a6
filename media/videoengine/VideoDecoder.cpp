/*
 * Decodes H.264 or VP8 frames with libavcodec and hands each picture to a callback as packed YV12.
 * The codec is opened lazily by the first key frame; decode() then sends one input, drains every
 * picture it yields, and deliver() copies each into a reused buffer. A null mContext stands for
 * "not open", so each failed open must end with closeCodec(). Success returns the input length,
 * failures a negative code.
 */
#include "media/videoengine/VideoDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "media/runtime/RuntimeLog.h"

namespace videosdk {

namespace {
// The loop-filter flag of the decoder context.
constexpr int kLoopFilterFlag = AV_CODEC_FLAG_LOOP_FILTER;
}  // namespace

VideoDecoder::VideoDecoder(int32_t codecKind) : mCodecKind(codecKind) {
  if (codecKind == kVideoCodecH264 || codecKind == kVideoCodecVP8) mPacket = av_packet_alloc();
}

VideoDecoder::~VideoDecoder() {
  closeCodec();
  av_packet_free(&mPacket);
}

void VideoDecoder::closeCodec() {
  // Both free calls accept null and set the pointer to null, so closing twice, or before any open,
  // does no harm.
  avcodec_free_context(&mContext);  // frees the extra data with it
  av_frame_free(&mFrame);
}

bool VideoDecoder::openCodec() {
  if (mPacket) av_packet_unref(mPacket);
  closeCodec();
  mCodec = nullptr;
  if (mCodecKind == kVideoCodecVP8) mCodec = avcodec_find_decoder(AV_CODEC_ID_VP8);
  if (mCodecKind == kVideoCodecH264) mCodec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!mCodec) {
    KIVO_RT_LOG('E', "codec not found");
    return false;
  }
  mContext = avcodec_alloc_context3(mCodec);
  mFrame = av_frame_alloc();
  if (!mContext || !mFrame) {
    closeCodec();
    return false;
  }
  mContext->codec_type = AVMEDIA_TYPE_VIDEO;
  if (mCodecKind == kVideoCodecH264) mContext->codec_tag = 7;
  mContext->pix_fmt = AV_PIX_FMT_YUV420P;
  mContext->time_base = AVRational{1, 10};
  mContext->flags |= kLoopFilterFlag;
  if (avcodec_open2(mContext, mCodec, nullptr) < 0) {
    KIVO_RT_LOG('E', "could not open codec");
    closeCodec();
    return false;
  }
  return true;
}

int32_t VideoDecoder::decode(int32_t frameType, const uint8_t* data, int32_t length) {
  // Bit 0 of the frame type marks a key frame. A failed open is caught by the pointer check below,
  // and the next key frame tries again.
  if ((frameType & 1) && !mContext) openCodec();
  if (!mContext && !(frameType & 1)) return -1;  // P frames before the first key frame are dropped
  if (mCodecKind == 2) return -2;
  if (mCodecKind > 2 || mCodecKind < 0) return -1;
  if (!mCodec || !mContext || !mFrame || !mPacket) return mCodecKind == kVideoCodecH264 ? -3 : -4;
  if (!data || length <= 0) return -1;

  // The library reads a little past the end of its input: hand it a padded copy.
  std::vector<uint8_t> padded(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::memcpy(padded.data(), data, size_t(length));
  av_packet_unref(mPacket);
  mPacket->data = padded.data();
  mPacket->size = length;
  int ret = avcodec_send_packet(mContext, mPacket);
  // The packet must not keep pointing at the local buffer, which is freed on return.
  mPacket->data = nullptr;
  mPacket->size = 0;
  if (ret < 0) {
    KIVO_RT_LOG('E', "Error while decoding frame");
    return mCodecKind == kVideoCodecH264 ? -5 : -6;
  }
  int32_t result = -1;
  bool gotPicture = false;
  // One input can yield several pictures or none; EAGAIN is the normal end and means that the
  // decoder wants more data.
  while ((ret = avcodec_receive_frame(mContext, mFrame)) >= 0) {
    gotPicture = true;
    deliver();
    av_frame_unref(mFrame);
    result = length;
  }
  if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
    KIVO_RT_LOG('E', "Error while decoding frame");
    return mCodecKind == kVideoCodecH264 ? -5 : -6;
  }
  if (!gotPicture) {
    KIVO_RT_LOG('E', "not pic output");
    return -1;
  }
  return result;
}

void VideoDecoder::deliver() {
  const int32_t width = mFrame->width;
  const int32_t height = mFrame->height;
  if (width == 0 || height == 0) {
    KIVO_RT_LOG('E', "picWidth == 0 || picHeight == 0");
    return;
  }
  if (width != mWidth || height != mHeight || mOutput.empty()) {
    mWidth = width;
    mHeight = height;
    // For 640 x 480 this is 307200 for Y and 2 x 76800 for the colour planes, plus 1024 spare
    // bytes.
    mOutput.assign(size_t(width) * size_t(height) * 3 / 2 + 1024, 0);
  }
  uint8_t* out = mOutput.data();
  // Copied row by row, because linesize may be wider than the picture.
  for (int32_t y = 0; y < height; ++y, out += width)
    std::memcpy(out, mFrame->data[0] + ptrdiff_t(y) * mFrame->linesize[0], size_t(width));
  // Y, then Cr (the library's third plane), then Cb: YV12 order.
  for (int plane : {2, 1}) {
    for (int32_t y = 0; y < height / 2; ++y, out += width / 2)
      std::memcpy(out, mFrame->data[plane] + ptrdiff_t(y) * mFrame->linesize[plane], size_t(width / 2));
  }
  // Runs before decode() returns; the buffer is overwritten by the next picture, so a callback
  // that needs it longer must copy it.
  if (mCallback) mCallback->onPicture(mOutput.data(), width, height);
}

}  // namespace videosdk

// Accepts any kind; an unsupported one shows only as a negative result from decode().
std::unique_ptr<IVideoDecoder> createVideoDecoder(int32_t codecKind) {
  return std::make_unique<videosdk::VideoDecoder>(codecKind);
}
