/*
 * Checks the sample converters, the chunk's bookkeeping and the mixer's gain with small inputs
 * whose results can be worked out by hand. Chunk tests feed raw bytes or samples through SetData
 * and AppendData and read the floats back. Mixer tests build constant-level mono chunks with a
 * helper, and reuse one mixer across calls where the carried gain matters.
 */
#include "media/audioengine/AudioChunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace audiosdk {
namespace {

// Each case is a single mono sample. Rows with flags 0 use native order and are written for a
// little-endian machine. The 24-bit row 00 00 C0 is 0xC00000, which sign-extends to -4194304, and
// divided by 8388608 gives -0.5.
TEST(AudioChunkTest, IntegerPcmBecomesFloatByWidthSignAndOrder) {
  struct Case {
    std::vector<uint8_t> bytes;
    int bits, flags;
    float expected;
  } cases[] = {
      {{0x80}, 8, 0, 0.0f},                  // 8-bit native is unsigned
      {{0xFF}, 8, 0, 127.0f / 128},
      {{0x00}, 8, 0, -1.0f},
      {{0x00, 0x40}, 16, 0, 0.5f},           // little-endian signed
      {{0xC0, 0x00}, 16, 2, 0.5f},           // big-endian unsigned
      {{0x40, 0x00}, 16, 2 | 4, 0.5f},       // big-endian signed
      {{0x00, 0x80}, 16, 0, -1.0f},
      {{0x00, 0x00, 0xC0}, 24, 0, -0.5f},    // packed, sign-extended
      {{0xC0, 0x00, 0x00}, 24, 2 | 4, -0.5f},
      {{0x00, 0x00, 0x00, 0x40}, 32, 0, 0.5f},
      {{0, 0, 0, 0, 0x40}, 40, 0, 0.5f},
      {{0, 0, 0, 0, 0, 0xE0}, 48, 0, -0.25f},
  };
  for (const auto& c : cases) {
    CAudioChunk chunk;
    ASSERT_TRUE(chunk.SetData(c.bytes.data(), int(c.bytes.size()), 16000, 1, c.bits, false, c.flags));
    EXPECT_EQ(chunk.GetSampleCount(), 1);
    EXPECT_FLOAT_EQ(chunk.GetData()[0], c.expected) << c.bits << " bits, flags " << c.flags;
  }
}

TEST(AudioChunkTest, FormatAppendAndCopy) {
  CAudioChunk chunk;
  EXPECT_TRUE(chunk.IsEmpty());
  int16_t pcm[4] = {0x4000, -0x4000, 0x2000, 0};
  ASSERT_TRUE(chunk.SetData(pcm, 8, 16000, 2, 16, false));
  EXPECT_EQ(chunk.GetSampleCount(), 2);
  EXPECT_EQ(chunk.GetTotalSamples(), 4);
  EXPECT_FALSE(chunk.AppendData(pcm, 8, 8000, 2, 16, false));  // another rate: refused, unchanged
  EXPECT_EQ(chunk.GetSampleCount(), 2);
  // Four bytes are one stereo frame, stored at indices 4 and 5, so index 5 holds pcm[1], -0x4000 /
  // 32768 = -0.5.
  ASSERT_TRUE(chunk.AppendData(pcm, 4, 16000, 2, 16, false));
  EXPECT_EQ(chunk.GetSampleCount(), 3);
  EXPECT_FLOAT_EQ(chunk.GetData()[5], -0.5f);
  float floats[2] = {0.25f, -0.75f};
  CAudioChunk f;
  EXPECT_FALSE(f.SetData(floats, 8, 16000, 1, 16, true));  // floats are 32 or 64 bits
  ASSERT_TRUE(f.SetData(floats, 8, 16000, 1, 32, true));
  CAudioChunk copy;
  copy.CopyFrom(f);
  EXPECT_EQ(copy.GetSampleCount(), 2);
  EXPECT_FLOAT_EQ(copy.GetData()[1], -0.75f);
  // Free also gives up the storage, hence the zero capacity; ClearFormat alone would keep it.
  copy.Free();
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(copy.GetCapacity(), 0);
}

TEST(AudioChunkTest, FloatToShortRoundsAndSaturates) {
  // 1/65536 is half a 16-bit step, a tie that rounds to the even value 0. The values 2 and -3
  // check saturation.
  float v[] = {1.0f, -1.0f, 0.5f, 0.0f, 2.0f, -3.0f, 1.0f / 65536, -0.5f};
  int n = FloatToShortInPlace(v, int(sizeof v));
  EXPECT_EQ(n, 16);
  int16_t s[8];
  std::memcpy(s, v, sizeof s);
  EXPECT_EQ(std::vector<int16_t>(s, s + 8), (std::vector<int16_t>{32767, -32768, 16384, 0, 32767, -32768, 0, -16384}));
  EXPECT_EQ(FloatToShortInPlace(v, 3), -1);
}

CAudioChunk level(float value, int count = 4) {
  std::vector<float> v(size_t(count), value);
  CAudioChunk c;
  c.SetData(v.data(), count * 4, 16000, 1, 32, true);
  return c;
}

TEST(AudioMixerTest, GainStepsDownByOneThirtySecondAndBackUp) {
  AudioMixer mixer;
  CAudioChunk a = level(0.5f), b = level(0.5f), c = level(0.5f), out;
  // The sum 1.5 asks for a gain near 0.667, but one call moves only from 1.0 to 0.96875.
  ASSERT_TRUE(mixer.Process({&a, &b, &c}, out));
  EXPECT_DOUBLE_EQ(mixer.gains()[0], 0.96875);
  EXPECT_FLOAT_EQ(out.GetData()[0], 1.0f);  // clamped
  CAudioChunk q = level(0.1f);
  // A sum of 0.2 asks for 1.0, which is one step away, so the gain is fully restored in this call.
  ASSERT_TRUE(mixer.Process({&q, &q}, out));
  EXPECT_DOUBLE_EQ(mixer.gains()[0], 1.0);
  EXPECT_FLOAT_EQ(out.GetData()[0], 0.2f);
}

TEST(AudioMixerTest, SustainedOverflowReachesItsGainInSteps) {
  AudioMixer mixer;
  CAudioChunk a = level(1.0f), out;
  double expected = 1.0;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(mixer.Process({&a, &a}, out));  // needs 0.5
    expected = std::max(0.5, expected - 1.0 / 32);
    if (expected > 0.5) {
      EXPECT_DOUBLE_EQ(mixer.gains()[0], expected) << i;
    }
    EXPECT_LE(out.GetData()[0], 1.0f);
  }
  EXPECT_NEAR(mixer.gains()[0], 0.5, 1.0 / 32);
}

// Chunk b differs in sample count and empty has no format at all; out must keep its initial empty
// state through each refusal.
TEST(AudioMixerTest, RefusesUnequalOrEmptyInputsAndLeavesTheOutput) {
  AudioMixer mixer;
  CAudioChunk a = level(0.1f, 4), b = level(0.1f, 5), empty, out;
  EXPECT_FALSE(mixer.Process({}, out));
  EXPECT_FALSE(mixer.Process({&a, &b}, out));
  EXPECT_FALSE(mixer.Process({&a, &empty}, out));
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
}  // namespace audiosdk
