/*
 * Checks the AAC encoder and decoder against each other and at their limits. AdtsFrames encodes a
 * signal and cuts the stream at the header lengths, and Join glues chosen frames together as
 * decoder input. The tests then count consumed and produced bytes, since those two numbers are
 * what callers rely on to advance their buffers. Further cases cover lost, cut and damaged input
 * and channel counts the decoder cannot set up.
 */
#include "media/codec/AacCodec.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/support/media/codec/CodecTestSupport.h"

using codectest::Format;

namespace {

// The profile word serves both directions: the encoder looks in it for the ADTS request, the
// decoder for the object type.
MediaLibrary::AudioStreamFormat Aac(uint32_t rate, uint32_t channels, uint32_t profile, uint32_t quality = 2) {
  return Format(16, rate, channels, 16, 1024, profile, quality);
}

// ADTS frames of the signal, one vector per frame.
std::vector<std::vector<uint8_t>> AdtsFrames(uint32_t rate, uint32_t channels, const std::vector<int16_t>& pcm) {
  CAacEncoder encoder;
  EXPECT_TRUE(encoder.Open(Aac(rate, channels, kAacProfileAdts)));
  auto stream = codectest::RunCodec(encoder, codectest::Bytes(pcm), 1 << 16, 1 << 16);
  std::vector<std::vector<uint8_t>> frames;
  size_t at = 0;
  while (at + kAdtsHeaderBytes <= stream.size()) {
    size_t length = size_t(AdtsFrameLength(&stream[at]));
    EXPECT_EQ(stream[at], 0xFF);
    // A length below the header size or past the end would loop or read outside the stream;
    // stopping here makes the final size check fail instead.
    if (length < kAdtsHeaderBytes || at + length > stream.size()) break;
    frames.emplace_back(stream.begin() + long(at), stream.begin() + long(at + length));
    at += length;
  }
  EXPECT_EQ(at, stream.size());
  return frames;
}

// Asking for more frames than exist simply ends at the last one.
std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& frames, size_t first, size_t count) {
  std::vector<uint8_t> out;
  for (size_t i = first; i < first + count && i < frames.size(); ++i) out.insert(out.end(), frames[i].begin(), frames[i].end());
  return out;
}

TEST(AacCodecTest, SamplesPerFrameFollowTheObjectType) {
  EXPECT_EQ(AacSamplesPerFrame(kAacObjectLowComplexity), 1024);
  EXPECT_EQ(AacSamplesPerFrame(kAacObjectSbr), 2048);
  EXPECT_EQ(AacSamplesPerFrame(kAacObjectParametricStereo), 2048);
  EXPECT_EQ(AacFrameDurationMs(kAacObjectLowComplexity, 44100), 23);
  EXPECT_EQ(AacFrameDurationMs(kAacObjectSbr, 44100), 46);
  const uint8_t header[7] = {0xFF, 0xF1, 0x50, 0x81, 0x17, 0x20, 0xFC};  // 0x81: top bits of the length
  EXPECT_EQ(AdtsFrameLength(header), (1 << 11) + 185);
}

TEST(AacCodecTest, EncoderSettingsFromTheFormat) {
  CAacEncoder encoder;
  // Eight-bit samples are refused; the encoder takes 16-bit input only.
  EXPECT_FALSE(encoder.Open(Format(16, 44100, 2, 8, 1024, 2)));
  ASSERT_TRUE(encoder.Open(Aac(44100, 2, 2, 15)));
  EXPECT_EQ(encoder.bitRate(), 320000);
  EXPECT_FALSE(encoder.adts());
  EXPECT_EQ(encoder.inputFrameBytes(), 4096);
  // Reopening needs no Close in between. The negative quality wraps in the unsigned field and must
  // still end at a listed rate, and profile 5 is not the ADTS request.
  ASSERT_TRUE(encoder.Open(Aac(44100, 2, 5, uint32_t(-3))));
  EXPECT_EQ(encoder.bitRate(), 64000);
  EXPECT_FALSE(encoder.adts());
  ASSERT_TRUE(encoder.Open(Aac(44100, 2, kAacProfileAdts)));
  EXPECT_TRUE(encoder.adts());

  // One byte short of a 4096-byte stereo frame: nothing is consumed and nothing is produced, but
  // it is no error.
  std::vector<uint8_t> pcm(4095, 0);
  std::vector<uint8_t> out(8 * 4096);
  int length = int(out.size());
  EXPECT_EQ(encoder.Process(pcm.data(), 4095, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  length = int(out.size());
  EXPECT_EQ(encoder.Process(nullptr, 4096, out.data(), &length), -1);
  encoder.Close();
  encoder.Close();
  // The pointers are valid here, so -1 comes from the closed state alone.
  EXPECT_EQ(encoder.Process(pcm.data(), 4095, out.data(), &length), -1);
}

TEST(AacCodecTest, RoundTripThroughAdtsFrames) {
  const struct {
    uint32_t rate, channels;
  } kCases[] = {{44100, 2}, {16000, 1}};
  for (const auto& c : kCases) {
    auto pcm = codectest::Chord(int(c.rate), int(c.channels), int(c.rate));
    auto frames = AdtsFrames(c.rate, c.channels, pcm);
    // One second of signal holds at least 43 full frames at 44100 Hz and 15 at 16000 Hz.
    ASSERT_GE(frames.size(), size_t(c.rate / 1024)) << c.rate;
    CAacDecoder decoder;
    ASSERT_TRUE(decoder.Open(Aac(c.rate, c.channels, kAacObjectLowComplexity)));
    auto decoded = codectest::RunCodec(decoder, Join(frames, 0, frames.size()), 3000, 8 * decoder.outputFrameBytes());
    // Each coded frame must give exactly 1024 samples per channel of two bytes, the first one
    // included.
    EXPECT_EQ(decoded.size(), frames.size() * 1024 * c.channels * 2) << c.rate;
    double snr = codectest::AlignedSnrDb(pcm, codectest::Samples(decoded.data(), decoded.size()), int(c.channels),
                                         3000, 4096);
    // The coding is lossy, so the test asks for a signal-to-noise ratio and not for equal samples.
    EXPECT_GT(snr, 25.0) << c.rate;
  }
}

TEST(AacCodecTest, DecoderTakesWholeFramesWhileTheyFit) {
  auto frames = AdtsFrames(44100, 2, codectest::Chord(44100, 2, 4096));
  ASSERT_GE(frames.size(), 3u);
  CAacDecoder decoder;
  ASSERT_TRUE(decoder.Open(Aac(44100, 2, kAacObjectLowComplexity)));
  EXPECT_EQ(decoder.outputFrameBytes(), 8192);
  auto two = Join(frames, 1, 2);
  std::vector<uint8_t> out(2 * 8192);
  // Two reserves of 8192: after the first frame 12288 bytes are left, enough to start the second.
  int length = 2 * 8192;
  EXPECT_EQ(decoder.Process(two.data(), int(two.size()), out.data(), &length), int(two.size()));
  EXPECT_EQ(length, 2 * 4096);
  // The first frame uses 4096 bytes and leaves 4096, below the 8192 reserve, so the second stays
  // with the caller although it would fit.
  length = 8192;
  EXPECT_EQ(decoder.Process(two.data(), int(two.size()), out.data(), &length), int(frames[1].size()));
  EXPECT_EQ(length, 4096);
  length = 8192;
  // Seven bytes are a bare header without payload, below the minimum of eight.
  EXPECT_EQ(decoder.Process(two.data(), 7, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  // A length field beyond the input leaves the frame with the caller.
  length = 8192;
  EXPECT_EQ(decoder.Process(frames[1].data(), int(frames[1].size()) - 1, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
}

TEST(AacCodecTest, BandReplicationAndChannelCountsTheCallersExpect) {
  CAacDecoder sbr;
  ASSERT_TRUE(sbr.Open(Aac(44100, 2, kAacObjectSbr)));
  // The two channels give 2 * 2048 samples of two bytes, 8192 bytes in all.
  EXPECT_EQ(sbr.outputChannels(), 2);
  EXPECT_EQ(sbr.outputFrameBytes(), 8192);

  // A mono stream given to callers that expect two channels comes out as two equal channels.
  auto frames = AdtsFrames(22050, 1, codectest::Chord(22050, 1, 4096));
  CAacDecoder decoder;
  ASSERT_TRUE(decoder.Open(Aac(22050, 1, kAacObjectSbr)));
  auto one = Join(frames, 1, 1);
  std::vector<uint8_t> out(8 * 8192);
  int length = int(out.size());
  EXPECT_EQ(decoder.Process(one.data(), int(one.size()), out.data(), &length), int(one.size()));
  // The decoder was opened for band replication, but this stream carries none, so the frame has
  // 1024 samples per channel and not 2048.
  ASSERT_EQ(length, 1024 * 2 * 2);
  auto s = codectest::Samples(out.data(), size_t(length));
  for (size_t i = 0; i + 1 < s.size(); i += 2) ASSERT_EQ(s[i], s[i + 1]);

  // Three channels open but can never be configured: nothing is ever produced.
  CAacDecoder three;
  ASSERT_TRUE(three.Open(Aac(44100, 3, kAacObjectLowComplexity)));
  // Open succeeds all the same; the count stays pending and each Process tries it again in vain.
  EXPECT_FALSE(three.configured());
  length = int(out.size());
  EXPECT_EQ(three.Process(one.data(), int(one.size()), out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  CAacDecoder eightBit;
  EXPECT_FALSE(eightBit.Open(Format(16, 44100, 2, 8, 1024, 2)));
}

TEST(AacCodecTest, LostFramesBecomeSilenceOfTheRealFrameLength) {
  CAacDecoder decoder;
  ASSERT_TRUE(decoder.Open(Aac(44100, 2, kAacObjectLowComplexity)));
  // The nonzero fill proves that silence is really written, and below that a refused call leaves
  // the buffer alone. 9000 bytes also hold the 8192 of the band replication case.
  std::vector<uint8_t> out(9000, 0xA5);
  int length = int(out.size());
  EXPECT_EQ(decoder.Process(nullptr, 0, out.data(), &length), 0);
  EXPECT_EQ(length, 1024 * 2 * 2);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + length, [](uint8_t b) { return b == 0; }));
  std::fill(out.begin(), out.end(), 0xA5);
  // One byte less than the 4096 that the silent frame needs, so no partial silence may appear.
  length = 4095;
  EXPECT_EQ(decoder.Process(nullptr, 0, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xA5; }));

  CAacDecoder sbr;
  // No frame has been decoded yet, so the length comes from the object type: 2048 samples per
  // channel.
  ASSERT_TRUE(sbr.Open(Aac(44100, 2, kAacObjectSbr)));
  length = int(out.size());
  EXPECT_EQ(sbr.Process(nullptr, 0, out.data(), &length), 0);
  EXPECT_EQ(length, 2048 * 2 * 2);
}

TEST(AacCodecTest, TruncatedAndGarbageInputNeverBreaksTheDecoder) {
  auto frames = AdtsFrames(44100, 2, codectest::Chord(44100, 2, 4096));
  ASSERT_GE(frames.size(), 2u);
  // Hands out a newly opened decoder per call, so state left by one damaged input cannot affect
  // the next decoder.
  auto make = [] {
    auto d = std::make_unique<CAacDecoder>();
    EXPECT_TRUE(d->Open(Aac(44100, 2, kAacObjectLowComplexity)));
    return d;
  };
  codectest::ExpectDecoderSurvives(make, frames[1], 3000, 1500, 2 * 8192, 13, "aac", kAdtsHeaderBytes);
}

}  // namespace
