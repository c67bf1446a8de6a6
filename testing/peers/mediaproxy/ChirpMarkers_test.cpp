#include "testing/peers/mediaproxy/ChirpMarkers.h"

#include <gtest/gtest.h>

#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/SpeexCodec.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace kivotest {
namespace {

TEST(ChirpMarkersTest, MarkersSitAtTheirScheduledSamplesOnSilence) {
  ChirpSchedule s;  // 8 kHz, first at 200 ms, one a second, 30 ms long
  EXPECT_EQ(s.markerSample(0), 1600u);
  EXPECT_EQ(s.markerSample(2), 17600u);
  struct {
    uint64_t sample;
    int64_t marker;
  } cases[] = {{0, -1}, {1599, -1}, {1600, 0}, {1839, 0}, {1840, -1}, {9600, 1}, {9839, 1}, {9840, -1}};
  for (const auto& c : cases) EXPECT_EQ(s.markerAt(c.sample), c.marker) << c.sample;

  const std::vector<int16_t> pcm = chirpSignal(s, 1500, 400);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(pcm[i], 0) << i;        // before marker 0
  for (size_t i = 340; i < 400; ++i) EXPECT_EQ(pcm[i], 0) << i;      // after its 240 samples
  int16_t peak = 0;
  for (size_t i = 100; i < 340; ++i) peak = std::max<int16_t>(peak, int16_t(std::abs(pcm[i])));
  EXPECT_GT(peak, 11000);
}

TEST(ChirpMarkersTest, OnsetsSurviveSpeexAtAFixedCodecDelay) {
  mediatest::StartLibrary();
  const NetCodecFormat* format = GetNetCodecAudioFormat(0);
  ASSERT_NE(format, nullptr);
  CSpeexEncoder encoder;
  CSpeexDecoder decoder;
  ASSERT_TRUE(encoder.Open(format->format));
  ASSERT_TRUE(decoder.Open(format->format));
  ChirpSchedule s;
  s.periodMs = 500;
  const std::vector<int16_t> pcm = chirpSignal(s, 0, 8000 * 2);  // 2 s: markers at 200, 700, 1200, 1700 ms
  std::vector<int16_t> decoded;
  for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
    uint8_t coded[128];
    int codedLength = int(sizeof coded);
    ASSERT_EQ(encoder.Process(reinterpret_cast<const uint8_t*>(pcm.data() + at), 320, coded, &codedLength), 320);
    int16_t out[160];
    int outLength = int(sizeof out);
    decoder.Process(coded, codedLength, reinterpret_cast<uint8_t*>(out), &outLength);
    ASSERT_EQ(outLength, 320);
    decoded.insert(decoded.end(), out, out + 160);
  }
  const std::vector<uint64_t> onsets = detectChirpOnsets(decoded, s);
  ASSERT_EQ(onsets.size(), 4u);
  const int64_t delay = int64_t(onsets[0]) - int64_t(s.markerSample(0));
  EXPECT_GE(delay, 0);
  EXPECT_LT(delay, 160);  // under one frame
  for (uint32_t k = 1; k < 4; ++k)
    EXPECT_NEAR(int64_t(onsets[k]) - int64_t(s.markerSample(k)), delay, 8) << k;  // within 1 ms
}

TEST(ChirpMarkersTest, LatencyPairsEachOnsetWithTheLastSendOfItsPeriod) {
  const std::vector<double> l = markerLatenciesMs({1150000, 500, 2300000, 5200000}, {3000000, 1000000, 2000000}, 1000);
  // 500 µs precedes every send; 5.2 s lies more than a period after the last one.
  EXPECT_EQ(l, (std::vector<double>{150.0, 300.0}));
  // The sends in the order they were given: the pairs name them by that order.
  EXPECT_EQ(pairMarkers({1150000, 500, 2300000, 5200000}, {3000000, 1000000, 2000000}, 1000),
            (std::vector<int>{1, -1, 2, -1}));
}

}  // namespace
}  // namespace kivotest
