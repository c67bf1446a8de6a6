#include "media/audioengine/AudioCodecAdapters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/audioengine/AudioProcessing.h"
#include "testing/fixture/KivoTest.h"

namespace audiosdk {
namespace {

// n samples of a tone at 16 kHz.
std::vector<int16_t> tone(int n, double hz = 440, double amplitude = 8000) {
  std::vector<int16_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = int16_t(amplitude * std::sin(2 * M_PI * hz * i / 16000.0));
  return v;
}

double rms(const int16_t* s, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / n);
}

TEST(AudioCodecAdaptersTest, SpeexFramesHaveTheWireSizesOfTheTwoPlayerSetups) {
  struct Case {
    int rate, quality, wireCodec, frameBytes;
  } cases[] = {{8000, 2, 23, 15}, {16000, 8, 0, 38}};
  for (const auto& c : cases) {
    CAudioEncoder enc;
    EXPECT_EQ(enc.Prepare(0, c.rate, 1, 16, c.quality), c.frameBytes);
    std::vector<int16_t> pcm = tone(320 * 10);
    std::vector<char> coded(4096);
    std::vector<int16_t> decoded(320);
    CAudioDecoder dec;
    ASSERT_GT(dec.PrepareForWireCodec(c.wireCodec), 0);
    double inEnergy = 0, outEnergy = 0;
    for (int f = 0; f < 10; ++f) {
      int n = enc.Encode(reinterpret_cast<const char*>(pcm.data() + 320 * f), 640, coded.data());
      ASSERT_EQ(n, c.frameBytes);
      int out = dec.Decode(coded.data(), n, decoded.data());
      ASSERT_GE(out, 636);  // 20 ms at 16 kHz (a resampler may hold back a sample or two)
      ASSERT_LE(out, 640);
      if (f >= 5) {  // past the codec's start-up
        inEnergy += rms(pcm.data() + 320 * f, 320);
        outEnergy += rms(decoded.data(), out / 2);
      }
    }
    EXPECT_NEAR(outEnergy / inEnergy, 1.0, 0.5) << c.wireCodec;
  }
}

TEST(AudioCodecAdaptersTest, ShortInputAndUnpreparedFrontsAnswerMinusOne) {
  CAudioDecoder dec;
  char data[64] = {};
  int16_t out[640];
  EXPECT_EQ(dec.Decode(data, 15, out), -1);  // not prepared
  ASSERT_GT(dec.PrepareForWireCodec(23), 0);
  EXPECT_EQ(dec.Decode(data, 14, out), -1);
  EXPECT_EQ(dec.PrepareForWireCodec(2), 0);  // SILK is not built: the front keeps nothing
  EXPECT_FALSE(dec.isReady());

  CAudioEncoder enc;
  EXPECT_EQ(enc.Encode(data, 640, data), -1);
  EXPECT_EQ(enc.Prepare(4, 16000, 1, 16, 1), -1);
  ASSERT_GT(enc.Prepare(0, 8000, 1, 16, 2), 0);
  EXPECT_EQ(enc.Prepare(0, 16000, 1, 16, 8), -1);  // twice: ignored
  std::vector<int16_t> pcm(100);
  EXPECT_EQ(enc.Encode(reinterpret_cast<const char*>(pcm.data()), 200, data), -1);
  EXPECT_EQ(enc.EncodeSilence(data, 640, data), 0);
}

TEST(AudioCodecAdaptersTest, LostFramesAreConcealedAtTwentyMsEach) {
  CAudioDecoder dec;
  ASSERT_GT(dec.PrepareForWireCodec(0), 0);
  std::vector<int16_t> out(3 * 320);
  int n = dec.DecodeLost(3, out.data());
  EXPECT_GE(n, 3 * 636);
  EXPECT_LE(n, 3 * 640);
}

TEST(AudioCodecAdaptersTest, VolumeStageScalesInTenthsAndSaturates) {
  struct Case {
    int level;
    int16_t in, out;
  } cases[] = {{5, 30000, 32767}, {5, -30000, -32768}, {-3, 1000, 700}, {-10, 1000, 0},
               {30, 1000, 4000},  {40, 1000, 4000},    {0, 1234, 1234}, {-3, -1001, -700}};
  for (const auto& c : cases) {
    CAdjustVol v;
    v.SetLevel(c.level);
    int16_t s = c.in;
    v.Process(&s, 1);
    EXPECT_EQ(s, c.out) << c.level << " " << c.in;
  }
}

TEST(AudioCodecAdaptersTest, FileSinkRefusesAnEmptyPathAndWritesWhatItIsGiven) {
  CFileWriter w;
  EXPECT_EQ(w.Open(""), -1);
  EXPECT_EQ(w.Write("ab", 2), 0);
  std::string dir = kivotest::makeTempDir();
  std::string path = dir + "/dump.raw";
  ASSERT_EQ(w.Open(path), 0);
  EXPECT_EQ(w.Write("abc", 3), 3);
  w.Close();
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[8];
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
  std::fclose(f);
  kivotest::removeTree(dir);
}

TEST(AudioProcessingTest, VoiceActivityAndNoiseSuppressionOnTheCaptureFrames) {
  std::vector<int16_t> quiet(320, 0);
  bool silent = false;
  voiceActivity(quiet.data(), 640, &silent);
  EXPECT_FALSE(silent);  // no instances: every frame counts as speech
  ASSERT_TRUE(init_handles());
  EXPECT_TRUE(init_handles());  // once per process
  enable_agc(true);
  voiceActivity(quiet.data(), 640, &silent);
  EXPECT_TRUE(silent);
  noiseSuppress(quiet.data(), 640);
  EXPECT_EQ(rms(quiet.data(), 320), 0.0);
  // Broadband noise is turned down over a few frames.
  uint32_t seed = 1;
  double before = 0, after = 0;
  for (int f = 0; f < 50; ++f) {
    std::vector<int16_t> noise(320);
    for (auto& s : noise) {
      seed = seed * 1103515245 + 12345;
      s = int16_t(int((seed >> 16) & 0x7FF) - 1024);
    }
    if (f >= 40) before += rms(noise.data(), 320);
    noiseSuppress(noise.data(), 640);
    if (f >= 40) after += rms(noise.data(), 320);
  }
  EXPECT_LT(after, before * 0.7);
  deinit_handles();
  EXPECT_FALSE(handlesReady());
}

}  // namespace
}  // namespace audiosdk
