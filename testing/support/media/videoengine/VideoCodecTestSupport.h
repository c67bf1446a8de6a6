/*
 * Builds predictable test pictures and records what an encoder and a decoder report through their
 * callbacks. A movingPicture can serve as encoder input, FrameCollector keeps the compressed
 * frames, and PictureCollector keeps decoded pictures in the same 4:2:0 byte count. Both
 * collectors copy the callback's data, so results stay readable after the callback returns.
 */
#pragma once
// Pictures and frame collectors shared by the video engine's codec tests.
#include <cstdint>
#include <string>
#include <vector>

#include "media/videoengine/IEncoderControl.h"
#include "media/videoengine/IVideoDecoder.h"
#include "media/videoengine/IVideoEncoder.h"

namespace videotest {

// A planar 4:2:0 picture (luma, Cr, Cb) with a gradient and a square that moves with `n`, so that
// consecutive pictures differ and predict well from each other.
inline std::string movingPicture(int width, int height, int n) {
  std::string p(size_t(width) * height * 3 / 2, '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The square is 32 by 32 and shifts 3 right and 2 down per picture: for n = 1 it covers x 11
      // to 42 and y 22 to 53.
      const bool inSquare = x >= 8 + 3 * n && x < 40 + 3 * n && y >= 20 + 2 * n && y < 52 + 2 * n;
      p[size_t(y) * width + x] = char(inSquare ? 235 : (x * 2 + y + n * 5) & 0xFF);
    }
  const size_t chroma = size_t(width / 2) * (height / 2);
  for (size_t i = 0; i < chroma; ++i) {
    // Cr stays within 128 to 167 and its plane comes before Cb, which stays within 108 to 147.
    p[size_t(width) * height + i] = char(128 + (i * 7 + n) % 40);          // Cr
    p[size_t(width) * height + chroma + i] = char(108 + (i * 3 + n) % 40);  // Cb
  }
  return p;
}

struct EncodedFrame {
  std::string bytes;
  int32_t codecFlag = -1;
  int32_t frameType = 0;
  uint32_t timestamp = 0;
  uint32_t frameNumber = 0;
};

class FrameCollector : public IVideoEncoderCallBack {
 public:
  void onEncoded(bool success, const uint8_t* data, int32_t length, int32_t codecFlag, int32_t frameType,
                 uint32_t timestamp, uint32_t, uint32_t frameNumber) override {
    // A failed encode leaves no entry, so indexes into frames count successes.
    if (!success) return;
    // The values follow the field order of EncodedFrame.
    frames.push_back({std::string(reinterpret_cast<const char*>(data), size_t(length)), codecFlag, frameType,
                      timestamp, frameNumber});
  }
  std::vector<EncodedFrame> frames;
};

class PictureCollector : public IVideoDecoderCallBack {
 public:
  void onPicture(const uint8_t* data, int32_t width, int32_t height) override {
    pictures.emplace_back(reinterpret_cast<const char*>(data), size_t(width) * height * 3 / 2);
    // Size of the latest picture, not of each one.
    this->width = width;
    this->height = height;
  }
  std::vector<std::string> pictures;
  int32_t width = 0;
  int32_t height = 0;
};

class FakeEncoderControl : public videosdk::IEncoderControl {
 public:
  bool useInterleave() override { return interleave; }
  void incEncodeFrameCount() override { ++encoded; }
  bool interleave = false;
  int encoded = 0;
};

}  // namespace videotest
