#pragma once
// Decoding of received H.264 and VP8 frames over FFmpeg into packed Y, Cr, Cb pictures.
// The player makes it through createVideoDecoder (IVideoDecoder.h); this header lets tests and the
// benchmark read the picture size and whether the codec opened.
#include <cstdint>
#include <vector>

#include "media/videoengine/IVideoDecoder.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace videosdk {

class VideoDecoder : public IVideoDecoder {
 public:
  explicit VideoDecoder(int32_t codecKind);
  ~VideoDecoder() override;
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  int32_t decode(int32_t frameType, const uint8_t* data, int32_t length) override;
  void setCallback(IVideoDecoderCallBack* callback) override { mCallback = callback; }

  int32_t width() const { return mWidth; }
  int32_t height() const { return mHeight; }
  bool isOpen() const { return mContext != nullptr; }

 private:
  bool openCodec();
  void closeCodec();
  void deliver();

  int32_t mCodecKind;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  std::vector<uint8_t> mOutput;
  IVideoDecoderCallBack* mCallback = nullptr;
  const AVCodec* mCodec = nullptr;
  AVCodecContext* mContext = nullptr;
  AVFrame* mFrame = nullptr;
  AVPacket* mPacket = nullptr;
};

}  // namespace videosdk
