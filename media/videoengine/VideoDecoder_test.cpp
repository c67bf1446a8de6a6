/*
 * Encodes a small picture with the real VideoEncoder and feeds the frames to VideoDecoder, so both
 * ends of the H.264 path are checked against each other. The fixture makes a key frame and a
 * predicted one, and the tests decode them out of order, in order and damaged. Results are read
 * from the return codes and from the pictures that reach the collector.
 */
#include "media/videoengine/VideoDecoder.h"

#include <gtest/gtest.h>

#include "testing/support/media/videoengine/VideoCodecTestSupport.h"
#include "media/videoengine/VideoEncoder.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

using videotest::FrameCollector;
using videotest::PictureCollector;

class VideoDecoderTest : public kivotest::KivoTest {
 protected:
  // Two H.264 frames (key, predicted) of a 64x48 picture whose first chroma plane (Cr) is 200 and
  // second (Cb) 60.
  std::vector<videotest::EncodedFrame> twoFrames() {
    VideoEncoder encoder;
    FrameCollector frames;
    encoder.setCallback(&frames);
    // Opens the codec without the encode thread, so encodePicture runs on the test's own thread
    // and both frames are collected before this returns.
    EXPECT_TRUE(encoder.openCodecOnly(kVideoCodecH264, 64, 48, 64, 48, 300000, 15));
    // The size must be exactly 64 * 48 * 3 / 2 = 4608 bytes, or encodePicture refuses the picture.
    std::string picture(64 * 48, char(90));
    picture.append(32 * 24, char(200));
    picture.append(32 * 24, char(60));
    for (int i = 0; i < 2; ++i)
      encoder.encodePicture(uint32_t(i), reinterpret_cast<const uint8_t*>(picture.data()), int32_t(picture.size()));
    return frames.frames;
  }
  int32_t decode(VideoDecoder& d, const videotest::EncodedFrame& f) {
    return d.decode(f.frameType, reinterpret_cast<const uint8_t*>(f.bytes.data()), int32_t(f.bytes.size()));
  }
};

TEST_F(VideoDecoderTest, APredictedFrameBeforeTheFirstKeyFrameIsDropped) {
  const auto frames = twoFrames();
  ASSERT_EQ(frames.size(), 2u);
  VideoDecoder decoder(kVideoCodecH264);
  PictureCollector pictures;
  decoder.setCallback(&pictures);
  // Refusal must leave the codec unopened; the same frame decodes below once the key frame has
  // come.
  EXPECT_EQ(decode(decoder, frames[1]), -1);
  EXPECT_FALSE(decoder.isOpen());
  EXPECT_GT(decode(decoder, frames[0]), 0);
  EXPECT_GT(decode(decoder, frames[1]), 0);
  EXPECT_EQ(pictures.pictures.size(), 2u);
}

TEST_F(VideoDecoderTest, PicturesComeOutAsLumaThenCrThenCb) {
  const auto frames = twoFrames();
  VideoDecoder decoder(kVideoCodecH264);
  PictureCollector pictures;
  decoder.setCallback(&pictures);
  decode(decoder, frames[0]);
  ASSERT_EQ(pictures.pictures.size(), 1u);
  ASSERT_EQ(pictures.width, 64);
  ASSERT_EQ(pictures.height, 48);
  const std::string& p = pictures.pictures[0];
  auto near = [](char c, int want) { return std::abs(int(uint8_t(c)) - want) <= 3; };
  EXPECT_TRUE(near(p[64 * 48 / 2], 90));
  // Byte 100 of a chroma plane 32 wide is row 3, column 4, away from the edges.
  EXPECT_TRUE(near(p[64 * 48 + 100], 200));            // Cr
  EXPECT_TRUE(near(p[64 * 48 + 32 * 24 + 100], 60));   // Cb
}

TEST_F(VideoDecoderTest, KindsWithoutADecoderAnswerTheirCodes) {
  const uint8_t bytes[] = {0, 0, 0, 1, 0x65, 0x88};
  struct Case {
    int32_t kind;
    int32_t want;
  };
  for (const Case c : {Case{2, -2}, Case{7, -1}, Case{-1, -1}}) {
    VideoDecoder decoder(c.kind);
    EXPECT_EQ(decoder.decode(1, bytes, sizeof bytes), c.want) << c.kind;
  }
}

TEST_F(VideoDecoderTest, GarbageAfterAKeyFrameIsAnErrorNotACrash) {
  const auto frames = twoFrames();
  VideoDecoder decoder(kVideoCodecH264);
  PictureCollector pictures;
  decoder.setCallback(&pictures);
  decode(decoder, frames[0]);
  std::string garbage = frames[1].bytes;
  // Starting at 5 keeps the start code and the NAL header, so the damage is in the slice data.
  for (size_t i = 5; i < garbage.size(); ++i) garbage[i] = char(garbage[i] ^ 0x5A);
  // FFmpeg may conceal it into a picture or refuse it; either answer is fine, a crash is not.
  decoder.decode(2, reinterpret_cast<const uint8_t*>(garbage.data()), int32_t(garbage.size()));
  EXPECT_EQ(decoder.decode(2, nullptr, 0), -1);
  EXPECT_GT(decode(decoder, frames[0]), 0);  // still usable
}

}  // namespace
}  // namespace videosdk
