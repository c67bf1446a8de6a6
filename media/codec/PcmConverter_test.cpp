#include "media/codec/PcmConverter.h"

#include <gtest/gtest.h>

#include "testing/support/media/codec/CodecTestSupport.h"

using codectest::Format;
using MediaLibrary::AudioStreamFormat;

namespace {

AudioStreamFormat Pcm(uint32_t rate, uint32_t channels, uint32_t bits = 16, uint32_t flags = 0) {
  auto f = Format(32, rate, channels, bits, 1);
  f.flags = flags;
  return f;
}

TEST(PcmConverterTest, OutputFramesAreExact) {
  EXPECT_EQ(PcmConverter::OutputFrames(4410, 44100, 16000), 1600);
  EXPECT_EQ(PcmConverter::OutputFrames(441, 44100, 16000), 160);
  EXPECT_EQ(PcmConverter::OutputFrames(1024, 44100, 16000), 371);
  EXPECT_EQ(PcmConverter::OutputFrames(160, 8000, 48000), 960);
  EXPECT_EQ(PcmConverter::OutputFrames(777, 16000, 16000), 777);
  EXPECT_EQ(PcmConverter::OutputFrames(0, 44100, 16000), 0);
}

TEST(PcmConverterTest, LayoutsItCannotConvert) {
  EXPECT_EQ(PcmConverter::Create(Pcm(16000, 1, 16, MediaLibrary::kFormatFlagNonInterleaved), Pcm(16000, 1)), nullptr);
  EXPECT_EQ(PcmConverter::Create(Pcm(16000, 1, 16, MediaLibrary::kFormatFlagFloat), Pcm(16000, 1)), nullptr);
  EXPECT_EQ(PcmConverter::Create(Pcm(16000, 1, 24), Pcm(16000, 1)), nullptr);
  EXPECT_EQ(PcmConverter::Create(Pcm(16000, 0), Pcm(16000, 1)), nullptr);
  EXPECT_NE(PcmConverter::Create(Pcm(16000, 2, 32, MediaLibrary::kFormatFlagFloat), Pcm(8000, 1, 8, 2)), nullptr);
}

TEST(PcmConverterTest, SampleTypesAndChannelsAtOneRate) {
  // Stereo float to mono 16-bit: channels averaged.
  auto toMono = PcmConverter::Create(Pcm(16000, 2, 32, MediaLibrary::kFormatFlagFloat), Pcm(16000, 1));
  const float stereo[] = {0.5f, 0.25f, -1.0f, -1.0f, 2.0f, 2.0f};
  int16_t mono[3];
  toMono->Convert(reinterpret_cast<const uint8_t*>(stereo), 3, reinterpret_cast<uint8_t*>(mono), 3);
  EXPECT_EQ(mono[0], 12288);
  EXPECT_EQ(mono[1], -32768);
  EXPECT_EQ(mono[2], 32767);  // clipped

  // Unsigned 8-bit mono to signed 16-bit stereo, with zeros where the input falls short.
  auto widen = PcmConverter::Create(Pcm(8000, 1, 8, MediaLibrary::kFormatFlagUnsigned), Pcm(8000, 2));
  const uint8_t u8[] = {192, 0};
  int16_t out[6];
  widen->Convert(u8, 2, reinterpret_cast<uint8_t*>(out), 3);
  EXPECT_EQ(std::vector<int16_t>(out, out + 6), (std::vector<int16_t>{16384, 16384, -32768, -32768, 0, 0}));
}

TEST(PcmConverterTest, FortyFourKilohertzStereoToSixteenKilohertzMono) {
  auto converter = PcmConverter::Create(Pcm(44100, 2), Pcm(16000, 1));
  ASSERT_NE(converter, nullptr);
  auto input = codectest::Chord(44100, 2, 44100);
  // In 10 ms blocks, as the capture side hands them over.
  std::vector<int16_t> output;
  for (size_t at = 0; at < 44100; at += 441) {
    std::vector<int16_t> block(160);
    converter->Convert(reinterpret_cast<const uint8_t*>(&input[at * 2]), 441, reinterpret_cast<uint8_t*>(block.data()),
                       160);
    output.insert(output.end(), block.begin(), block.end());
  }
  ASSERT_EQ(output.size(), 16000u);
  // The mono reference: the average of the two channels (the second is at 0.8), delayed by the filter.
  std::vector<int16_t> reference(16000);
  for (size_t j = 0; j < reference.size(); ++j)
    reference[j] = int16_t(std::lround(0.9 * codectest::ChordAt((double(j) * 44100 / 16000 - converter->delayFrames()) / 44100)));
  EXPECT_GT(codectest::AlignedSnrDb(reference, output, 1, 0, 100), 50.0);
  EXPECT_LE(converter->delayFrames(), 50);

  // One call over the whole second gives the same samples as the blocks.
  converter->Reset();
  std::vector<int16_t> whole(16000);
  converter->Convert(reinterpret_cast<const uint8_t*>(input.data()), 44100, reinterpret_cast<uint8_t*>(whole.data()),
                     16000);
  for (size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(whole[i], output[i], 1) << i;
}

TEST(PcmConverterTest, UnevenBlocksKeepTheDelayBounded) {
  auto converter = PcmConverter::Create(Pcm(44100, 1), Pcm(16000, 1));
  auto input = codectest::Chord(44100, 1, 44100 * 3);
  std::vector<int16_t> output;
  for (size_t at = 0; at + 1024 <= input.size(); at += 1024) {
    std::vector<int16_t> block(371);
    converter->Convert(reinterpret_cast<const uint8_t*>(&input[at]), 1024, reinterpret_cast<uint8_t*>(block.data()),
                       371);
    output.insert(output.end(), block.begin(), block.end());
  }
  // 0.52 output frames short on every block: the converter skips ahead by whole output frames instead of
  // drifting behind, so the last stretch still follows the input at a small delay.
  const size_t blocks = input.size() / 1024;
  ASSERT_EQ(output.size(), blocks * 371);
  double step = 44100.0 / 16000.0;
  double best = -100;
  int bestSkipped = -1;
  for (int skipped = 0; skipped <= 200; ++skipped) {
    std::vector<int16_t> reference(200), tail(output.end() - 200, output.end());
    size_t first = output.size() - 200;
    for (size_t j = 0; j < 200; ++j)
      reference[j] = int16_t(std::lround(codectest::ChordAt(((double(first + j) + skipped) * step - converter->delayFrames()) / 44100)));
    double snr = codectest::AlignedSnrDb(reference, tail, 1, 0, 0);
    if (snr > best) {
      best = snr;
      bestSkipped = skipped;
    }
  }
  EXPECT_GT(best, 40.0);
  // About one skipped frame for every two blocks.
  EXPECT_NEAR(bestSkipped, double(blocks) * (1024.0 / step - 371), 3.0);
}

}  // namespace

// A mono input widened to stereo at another rate (a voice codec's output played on the stereo unit): each
// output channel carries the mono conversion's samples.
TEST(PcmConverterTest, MonoWidenedToStereoAtAnotherRateCarriesTheMonoConversionInEachChannel) {
  auto stereo = PcmConverter::Create(Pcm(8000, 1), Pcm(44100, 2));
  auto mono = PcmConverter::Create(Pcm(8000, 1), Pcm(44100, 1));
  ASSERT_NE(stereo, nullptr);
  ASSERT_NE(mono, nullptr);
  auto input = codectest::Chord(8000, 1, 8000);
  for (size_t at = 0; at < 8000; at += 160) {
    std::vector<int16_t> two(882 * 2), one(882);
    stereo->Convert(reinterpret_cast<const uint8_t*>(&input[at]), 160, reinterpret_cast<uint8_t*>(two.data()), 882);
    mono->Convert(reinterpret_cast<const uint8_t*>(&input[at]), 160, reinterpret_cast<uint8_t*>(one.data()), 882);
    for (size_t j = 0; j < one.size(); ++j) {
      ASSERT_EQ(two[2 * j], one[j]) << at << " " << j;
      ASSERT_EQ(two[2 * j + 1], one[j]) << at << " " << j;
    }
  }
}
