/*
 * Checks the Speex encoder and decoder, mostly by coding a synthetic chord and feeding the bytes
 * to a decoder opened with a matching format. Coded sizes are compared exactly, while the restored
 * signal is judged by its signal-to-noise ratio, because the codec is lossy. A frame size of 0 in
 * the format leaves the decoder to find the frame borders itself; any other value is the step it
 * takes through the input. The length argument of Process carries the room in and the bytes
 * written out, so it is set again before each call.
 */
#include "media/codec/SpeexCodec.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/support/media/codec/CodecTestSupport.h"

using codectest::Format;

namespace {

// Narrowband mono at quality 8 codes 38-byte frames of 160 samples.
MediaLibrary::AudioStreamFormat Narrowband(uint32_t quality = 8, uint32_t bytesPerFrame = 38, uint32_t channels = 1) {
  return Format(1, 8000, channels, 16, 160, 0, quality, bytesPerFrame);
}

// Uses a fresh encoder for each signal, so no codec history passes from one call to the next. The
// check is EXPECT_TRUE because the ASSERT macros return without a value and cannot be used in a
// function that returns one.
std::vector<uint8_t> Encode(const MediaLibrary::AudioStreamFormat& f, const std::vector<int16_t>& pcm) {
  CSpeexEncoder encoder;
  EXPECT_TRUE(encoder.Open(f));
  return codectest::RunCodec(encoder, codectest::Bytes(pcm), 4096, 4096);
}

TEST(SpeexCodecTest, EncoderReservesByQualityAndChannels) {
  CSpeexEncoder encoder;
  ASSERT_TRUE(encoder.Open(Narrowband(10)));
  EXPECT_EQ(encoder.outputReserve(), 62);
  EXPECT_EQ(encoder.inputFrameBytes(), 320);
  // Opened again without a Close in between: the sizes must follow the new format. Two channels
  // give 160 * 2 * 2 = 640 input bytes, and the reserve grows by two bytes.
  ASSERT_TRUE(encoder.Open(Narrowband(10, 0, 2)));
  EXPECT_EQ(encoder.outputReserve(), 64);
  EXPECT_EQ(encoder.inputFrameBytes(), 640);
  ASSERT_TRUE(encoder.Open(Format(1, 8000, 1, 16, 160, 7, 15)));  // band 7 is narrowband, quality 15 is 10
  EXPECT_EQ(encoder.inputFrameBytes(), 320);
  EXPECT_EQ(encoder.outputReserve(), 62);
  int bytes = 0;
  // Asked for 0 frames, the encoder answers with room for eight, here 496 bytes.
  encoder.GetOutputSize(&bytes, 0);
  EXPECT_EQ(bytes, 8 * 62);

  // Wideband frames at top quality are longer than the table's reserve; the reserve covers them.
  ASSERT_TRUE(encoder.Open(Format(1, 16000, 1, 16, 320, 1, 10)));
  EXPECT_EQ(encoder.inputFrameBytes(), 640);
  EXPECT_GE(encoder.outputReserve(), 106);
  auto pcm = codectest::Bytes(codectest::Chord(16000, 1, 320));
  std::vector<uint8_t> out(encoder.outputReserve());
  int length = int(out.size());
  // The return value is the input consumed, 320 samples of 2 bytes; the coded size comes back in
  // length.
  EXPECT_EQ(encoder.Process(pcm.data(), int(pcm.size()), out.data(), &length), 640);
  EXPECT_GT(length, 62);
}

TEST(SpeexCodecTest, EncoderRefusesWithoutRoomOrInput) {
  CSpeexEncoder encoder;
  std::vector<uint8_t> out(200);
  int length = 200;
  EXPECT_EQ(encoder.Process(out.data(), 320, out.data(), &length), -1);  // not open
  ASSERT_TRUE(encoder.Open(Narrowband(10)));
  auto pcm = codectest::Bytes(codectest::Chord(8000, 1, 160));
  // One byte below the reserve of 62. Too little room is not an error: nothing is consumed and
  // nothing written, while a null input answers -1.
  length = 61;
  EXPECT_EQ(encoder.Process(pcm.data(), int(pcm.size()), out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  length = 200;
  EXPECT_EQ(encoder.Process(nullptr, 320, out.data(), &length), -1);
  EXPECT_FALSE(encoder.Open(Format(1, 8000, 3, 16, 160)));
  // Close has to bear both a preceding failed Open and a second call.
  encoder.Close();
  encoder.Close();
}

TEST(SpeexCodecTest, RoundTripKeepsTheChordSignal) {
  const struct {
    uint32_t rate, band, channels, quality, frameSamples;
    double minSnr;
  } kCases[] = {{8000, 0, 1, 8, 160, 10.0}, {16000, 1, 1, 8, 320, 14.0}, {8000, 0, 2, 8, 160, 10.0}};
  for (const auto& c : kCases) {
    auto format = Format(1, c.rate, c.channels, 16, c.frameSamples, c.band, c.quality, 0);
    // One second is exactly 50 frames in each case (8000 / 160 and 16000 / 320), so no partial
    // frame is left over.
    auto pcm = codectest::Chord(int(c.rate), int(c.channels), int(c.rate));  // one second
    auto coded = Encode(format, pcm);
    ASSERT_FALSE(coded.empty());
    CSpeexDecoder decoder;
    ASSERT_TRUE(decoder.Open(format));  // frames vary: framed by what the decoder reads
    auto decoded = codectest::Samples(codectest::RunCodec(decoder, coded, coded.size(), 1 << 20).data(),
                                      pcm.size() * 2);
    ASSERT_EQ(decoded.size(), pcm.size()) << c.rate << "/" << c.channels;
    // The codec delays its output, so the two signals have to be lined up before they are
    // compared.
    double snr = codectest::AlignedSnrDb(pcm, decoded, int(c.channels), 400, 800);
    EXPECT_GT(snr, c.minSnr) << c.rate << "/" << c.channels;
  }
}

TEST(SpeexCodecTest, FixedFramesAreCountedByTheFormat) {
  auto format = Narrowband(8, 38);
  auto coded = Encode(format, codectest::Chord(8000, 1, 800));
  ASSERT_EQ(coded.size(), 5u * 38);
  CSpeexDecoder decoder;
  ASSERT_TRUE(decoder.Open(format));
  std::vector<uint8_t> out(8 * 320);
  int length = int(out.size());
  // 100 bytes hold two whole 38-byte frames; the remaining 24 are not consumed and stay with the
  // caller.
  EXPECT_EQ(decoder.Process(coded.data(), 100, out.data(), &length), 76);
  EXPECT_EQ(length, 640);
  // Room for one frame only.
  length = 639;
  // 639 bytes are one short of two 320-byte frames, so the decoder stops after the first and
  // leaves the second coded frame unconsumed.
  EXPECT_EQ(decoder.Process(coded.data(), 100, out.data(), &length), 38);
  EXPECT_EQ(length, 320);
}

TEST(SpeexCodecTest, VariableFramesAdvanceByTheBytesReallyUsed) {
  // Quality 4 codes 20-byte frames: a format that does not give the size still frames them exactly.
  auto coded = Encode(Narrowband(4, 0), codectest::Chord(8000, 1, 800));
  ASSERT_EQ(coded.size(), 5u * 20);
  CSpeexDecoder decoder;
  ASSERT_TRUE(decoder.Open(Narrowband(4, 0)));
  std::vector<uint8_t> out(8 * 320);
  int length = int(out.size());
  // Of the 50 bytes, the last 10 are half a frame. They must not be reported as consumed, or the
  // caller could not complete the frame with later data.
  EXPECT_EQ(decoder.Process(coded.data(), 50, out.data(), &length), 40);  // the third frame is cut short
  EXPECT_EQ(length, 640);
}

TEST(SpeexCodecTest, AFrameThatDoesNotDecodeProducesNothing) {
  CSpeexDecoder decoder;
  ASSERT_TRUE(decoder.Open(Narrowband(8, 38)));
  // Narrowband mode 15 is the terminator: the library answers "end of stream" for this frame.
  std::vector<uint8_t> frame(38, 0xFF);
  std::vector<uint8_t> out(320, 0);
  int length = 320;
  // The frame counts as consumed although it gives no samples, so a caller looping over its input
  // still moves on.
  EXPECT_EQ(decoder.Process(frame.data(), 38, out.data(), &length), 38);
  EXPECT_EQ(length, 0);
}

TEST(SpeexCodecTest, ConcealmentWritesOneFrameOnlyWhereItFits) {
  CSpeexDecoder decoder;
  std::vector<uint8_t> out(400, 0xA5);
  int length = 400;
  EXPECT_EQ(decoder.Process(nullptr, 0, out.data(), &length), -1);  // not open
  ASSERT_TRUE(decoder.Open(Narrowband(8, 38)));
  auto coded = Encode(Narrowband(8, 38), codectest::Chord(8000, 1, 800));
  length = 400;
  // Decodes real audio first, so that the concealment has a signal to continue. The 95 bytes hold
  // two frames, but the output has room for only one.
  decoder.Process(coded.data(), int(coded.size()) / 2, out.data(), &length);
  length = 400;
  // A null input asks for concealment: it consumes nothing, hence 0, and the frame shows only in
  // length.
  EXPECT_EQ(decoder.Process(nullptr, 0, out.data(), &length), 0);
  EXPECT_EQ(length, 320);
  // Refilled with a marker, so that a write of even part of a frame into the short buffer would
  // show.
  std::fill(out.begin(), out.end(), 0xA5);
  length = 319;
  EXPECT_EQ(decoder.Process(nullptr, 0, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xA5; }));
}

TEST(SpeexCodecTest, TruncatedAndGarbageInputNeverBreaksTheDecoder) {
  auto format = Narrowband(8, 0);
  auto frame = Encode(format, codectest::Chord(8000, 1, 160));
  ASSERT_EQ(frame.size(), 38u);
  // Covers both ways of framing: found by the decoder (0) and given by the format (38).
  for (uint32_t bytesPerFrame : {0u, 38u}) {
    auto make = [&] {
      auto d = std::make_unique<CSpeexDecoder>();
      EXPECT_TRUE(d->Open(Narrowband(8, bytesPerFrame)));
      return d;
    };
    codectest::ExpectDecoderSurvives(make, frame, 3000, 300, 8 * 320, 7 + bytesPerFrame, "speex");
  }
}

}  // namespace
