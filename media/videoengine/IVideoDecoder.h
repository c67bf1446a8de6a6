#pragma once
// The video decoder the play thread drives, and the receiver of its pictures.
#include <cstdint>
#include <memory>

// Codec kinds of the video engine, as carried in every packet's codec byte.
enum VideoCodecKind : int32_t { kVideoCodecH264 = 0, kVideoCodecVP8 = 1 };
// Frame types of the video engine.
enum VideoFrameKind : int32_t { kVideoFrameParity = 0, kVideoFrameI = 1, kVideoFrameP = 2 };

class IVideoDecoderCallBack {
 public:
  virtual ~IVideoDecoderCallBack() = default;
  // One decoded picture, packed Y, Cr, Cb (YV12); the buffer stays the decoder's.
  virtual void onPicture(const uint8_t* data, int32_t width, int32_t height) = 0;
};

class IVideoDecoder {
 public:
  virtual ~IVideoDecoder() = default;
  // Bit 0 of frameType marks a key frame, which may open the decoder. Answers the library's result, or a
  // negative code.
  virtual int32_t decode(int32_t frameType, const uint8_t* data, int32_t length) = 0;
  virtual void setCallback(IVideoDecoderCallBack* callback) = 0;
};

// A decoder for a codec kind (0 H.264, 1 VP8); other kinds decode nothing.
std::unique_ptr<IVideoDecoder> createVideoDecoder(int32_t codecKind);
