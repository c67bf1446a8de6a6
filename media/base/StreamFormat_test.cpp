/*
 * Checks the audio format helpers: PCM comparison, the accepted sample rates and widths, and the
 * sizes and durations derived from a format.
 */
#include "media/base/StreamFormat.h"

#include <gtest/gtest.h>

using MediaLibrary::AudioStreamFormat;

namespace {

// Fields not set here get their initial values from f{}, so two results differ only in what a test
// changes.
AudioStreamFormat pcm(uint32_t rate, uint32_t channels, uint32_t bits, uint32_t samplesPerFrame) {
  AudioStreamFormat f{};
  f.formatCode = MediaLibrary::kFormatCodePCM;
  f.sampleRate = rate;
  f.channels = channels;
  f.bitsPerSample = bits;
  f.samplesPerFrame = samplesPerFrame;
  return f;
}

}  // namespace

TEST(StreamFormatTest, PcmEqualityIgnoresCodeAndFrameLength) {
  AudioStreamFormat a = pcm(16000, 1, 16, 1);
  AudioStreamFormat b = a;
  b.formatCode = 4;
  b.samplesPerFrame = 320;
  b.codecMode = 9;
  EXPECT_TRUE(AudioStreamFormat::IsPCMFormatEquals(a, b));
  // Pointers to members let one loop raise each compared field by one; a single difference must be
  // enough to break equality.
  for (auto change : {&AudioStreamFormat::flags, &AudioStreamFormat::sampleRate, &AudioStreamFormat::channels,
                      &AudioStreamFormat::bitsPerSample}) {
    AudioStreamFormat c = a;
    c.*change += 1;
    EXPECT_FALSE(AudioStreamFormat::IsPCMFormatEquals(a, c));
  }
}

TEST(StreamFormatTest, SupportedRatesAndBits) {
  for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u})
    EXPECT_TRUE(AudioStreamFormat::IsSupportedSampleRate(rate)) << rate;
  // 12000 lies between accepted rates, so this tests membership of a list, not a range.
  for (uint32_t rate : {0u, 12000u, 96000u}) EXPECT_FALSE(AudioStreamFormat::IsSupportedSampleRate(rate)) << rate;
  for (uint32_t bits : {8u, 16u, 32u}) EXPECT_TRUE(AudioStreamFormat::IsSupportedSampleBits(bits));
  for (uint32_t bits : {0u, 24u, 64u}) EXPECT_FALSE(AudioStreamFormat::IsSupportedSampleBits(bits));
}

TEST(StreamFormatTest, SampleSizeAndFrameDuration) {
  EXPECT_EQ(pcm(16000, 2, 16, 1).GetBytesOfInterleavedSample(), 4u);
  EXPECT_EQ(pcm(16000, 1, 16, 320).GetFrameDuration(), 20u);
  // 1024 * 1000 / 44100 is about 23.2, and the fraction is dropped.
  EXPECT_EQ(pcm(44100, 2, 16, 1024).GetFrameDuration(), 23u);
  // A zero rate answers 0 rather than dividing by it.
  EXPECT_EQ(pcm(0, 2, 16, 1024).GetFrameDuration(), 0u);
}
