#include "media/cache/StreamCacheHelpers.h"

#include <gtest/gtest.h>

#include "testing/support/media/base/MediaTestHost.h"

namespace {

TEST(StreamCacheHelpers, FrameTypesUnpackTwoBitsPerPosition) {
  EXPECT_EQ(GetVideoFrameTypeFromVideoPacketType(0xE4, 0), 0u);
  EXPECT_EQ(GetVideoFrameTypeFromVideoPacketType(0xE4, 1), 1u);
  EXPECT_EQ(GetVideoFrameTypeFromVideoPacketType(0xE4, 2), 2u);
  EXPECT_EQ(GetVideoFrameTypeFromVideoPacketType(0xE4, 3), 3u);
  EXPECT_EQ(GetVideoFrameTypeFromVideoPacketType(0xE4, 4), 255u);
}

TEST(StreamCacheHelpers, NetCodecTableGivesEachNumbersFormat) {
  struct Row {
    uint32_t netCodec, codec, rate, channels, samples, mode, codedSize, framesPerPacket, durationMs;
  };
  const Row rows[] = {
      {1, 16, 44100, 2, 2048, 0, 0, 2, 46}, {3, 2, 16000, 1, 320, 5, 41, 4, 20},
      {2, 4, 16000, 1, 320, 5, 0, 4, 20},   {22, 4, 24000, 1, 480, 5, 0, 4, 20},
      {0, 1, 8000, 1, 160, 8, 38, 4, 20},   {21, 1, 8000, 1, 160, 4, 20, 4, 20},
      {23, 1, 8000, 1, 160, 2, 15, 4, 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.netCodec);
    const NetCodecFormat* f = GetNetCodecAudioFormat(r.netCodec);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mediaKind, kNetMediaAudio);
    EXPECT_EQ(f->format.formatCode, r.codec);
    EXPECT_EQ(f->format.sampleRate, r.rate);
    EXPECT_EQ(f->format.channels, r.channels);
    EXPECT_EQ(f->format.bitsPerSample, 16u);
    EXPECT_EQ(f->format.samplesPerFrame, r.samples);
    EXPECT_EQ(f->format.codecMode, r.mode);
    EXPECT_EQ(f->format.bytesPerFrame, r.codedSize);
    EXPECT_EQ(f->format.reserved2, r.framesPerPacket);
    EXPECT_EQ(f->format.reserved3, r.netCodec);
    EXPECT_EQ(NetCodecFrameDurationMs(*f), r.durationMs);
  }
  const NetCodecFormat* video = GetNetCodecAudioFormat(2000);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->mediaKind, kNetMediaVideo);
  EXPECT_EQ(video->format.formatCode, 2u);
  EXPECT_EQ(video->format.sampleRate, 1u);
  EXPECT_EQ(video->format.reserved2, 2000u);
  EXPECT_EQ(video->format.reserved3, 0u);
  EXPECT_EQ(GetNetCodecAudioFormat(4), nullptr);
  EXPECT_EQ(GetNetCodecAudioFormat(2001), nullptr);
}

TEST(StreamCacheHelpers, CountersStopAtTheirLimits) {
  uint32_t c = 0xFFFFFFF0u;
  SaturatingAdd(c, 0x10);
  EXPECT_EQ(c, 0xFFFFFFFFu);
  SaturatingAdd(c, 1);
  EXPECT_EQ(c, 0xFFFFFFFFu);
  uint32_t d = 30;
  SaturatingSubtract(d, 60);
  EXPECT_EQ(d, 0u);
}

class LogTrackRecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::StartLibrary();
    mediatest::ClearLines();
  }
};

TEST_F(LogTrackRecTest, LogsHistoryOnlyWhenAGapExceedsTheThreshold) {
  LogTrackRec r;
  EXPECT_FALSE(r.AddAndCheck1(1000, 10, 1500, "tag", 7));
  EXPECT_FALSE(r.AddAndCheck1(1200, 11, 1500, "tag", 7));
  EXPECT_TRUE(r.AddAndCheck1(3000, 12, 1500, "tag", 7));
  EXPECT_TRUE(mediatest::HasLine("tag 7 [10 1000][11 1200][12 3000]\n"));
  EXPECT_FALSE(r.AddAndCheck1(3100, 13, 1500, "tag", 7));
  // A tick below the previous one is a huge unsigned gap.
  EXPECT_TRUE(r.AddAndCheck1(3000, 14, 1500, "tag", 7));
}

TEST_F(LogTrackRecTest, WindowShowsTheNewestSamplesOldestFirst) {
  LogTrackRec r;
  for (int i = 1; i < 20; ++i) r.AddAndCheck1(i * 10, i, 1500, "w", 0);
  EXPECT_TRUE(r.AddAndCheck1(5000, 20, 1500, "w", 0));
  EXPECT_TRUE(mediatest::HasLine("w 0 [13 130][14 140][15 150][16 160][17 170][18 180][19 190][20 5000]\n"));
  LogTrackRec five;
  for (int i = 1; i < 7; ++i) five.AddAndCheck2(i, i, -i, 800, "v", 1);
  EXPECT_TRUE(five.AddAndCheck2(2000, 7, -7, 800, "v", 1));
  EXPECT_TRUE(mediatest::HasLine("v 1 [3 -3 3][4 -4 4][5 -5 5][6 -6 6][7 -7 2000]\n"));
}

}  // namespace
