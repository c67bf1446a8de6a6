/*
 * Drives both AMR-WB codecs through Open, GetOutputSize and Process, and checks byte counts on
 * each side of a call. Encoder and decoder are first tested alone at the edges of their framing
 * rules, then chained so that coded speech is decoded and compared with its source. The last test
 * feeds damaged input to fresh decoders.
 */
#include "media/codec/AmrWbCodec.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/support/media/codec/CodecTestSupport.h"

using codectest::Format;

namespace {

// The mode matters to the encoder alone; the decoder's Open looks only at rate, sample size and
// channels.
MediaLibrary::AudioStreamFormat Wideband(uint32_t mode = 8) { return Format(2, 16000, 1, 16, 320, 0, mode); }

TEST(AmrWbCodecTest, EncoderTakesModeAndRejectsOtherRates) {
  CAmrwbEncoder encoder;
  EXPECT_FALSE(encoder.Open(Format(2, 8000, 1, 16, 160)));
  // Mode 12 lies above the top mode, so Open clamps it to 8 and does not refuse it.
  ASSERT_TRUE(encoder.Open(Wideband(12)));
  EXPECT_EQ(encoder.mode(), 8);
  EXPECT_EQ(encoder.outputReserve(), 62);
  auto pcm = codectest::Bytes(codectest::Chord(16000, 1, 640));
  ASSERT_EQ(pcm.size(), 1280u);
  std::vector<uint8_t> out(200);
  int length = 200;
  EXPECT_EQ(encoder.Process(pcm.data(), 1280, out.data(), &length), 1280);
  EXPECT_EQ(length, 2 * 61);  // mode 8 storage frames: header byte and 60 bytes
  EXPECT_EQ(out[0], 0x44);    // frame type 8, quality bit set
  // A 61-byte frame would fit, but the encoder wants its full reserve of 62 before it starts, so
  // it consumes nothing.
  length = 61;
  EXPECT_EQ(encoder.Process(pcm.data(), 1280, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(encoder.Process(nullptr, 1280, out.data(), &length), -1);
  int bytes = 0;
  encoder.GetOutputSize(&bytes, 0);
  EXPECT_EQ(bytes, 8 * 62);
}

TEST(AmrWbCodecTest, DecoderFramesByTheTypeTable) {
  CAmrWbDecoder decoder;
  EXPECT_FALSE(decoder.Open(Format(2, 8000, 1)));
  ASSERT_TRUE(decoder.Open(Wideband()));
  std::vector<uint8_t> input(34, 0);
  input[0] = 2 << 3;   // type 2: 33 bytes
  input[33] = 15 << 3;  // type 15: no data, 1 byte
  std::vector<uint8_t> out(4000);
  int length = 4000;
  EXPECT_EQ(decoder.Process(input.data(), 34, out.data(), &length), 34);
  // Both frames give 640 bytes: a type 15 frame has no speech data but still fills its 320
  // samples.
  EXPECT_EQ(length, 1280);
  length = 4000;
  EXPECT_EQ(decoder.Process(input.data(), 20, out.data(), &length), 0);  // a cut type-2 frame
  EXPECT_EQ(length, 0);
  // Type 12 has size 0 in the table, so the loop stops at the first byte and the valid frame
  // behind it is not reached.
  input[0] = 12 << 3;  // no size: left with the caller
  length = 4000;
  EXPECT_EQ(decoder.Process(input.data(), 34, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  int bytes = 0;
  decoder.GetOutputSize(&bytes, 0);
  EXPECT_EQ(bytes, 5120);
}

TEST(AmrWbCodecTest, RoundTripAndConcealment) {
  auto pcm = codectest::Chord(16000, 1, 16000);
  CAmrwbEncoder encoder;
  ASSERT_TRUE(encoder.Open(Wideband(8)));
  auto coded = codectest::RunCodec(encoder, codectest::Bytes(pcm), 4096, 4096);
  // 16000 samples fill exactly 50 frames of 320, with no remainder to lose.
  EXPECT_EQ(coded.size(), 50u * 61);
  CAmrWbDecoder decoder;
  ASSERT_TRUE(decoder.Open(Wideband()));
  auto decoded = codectest::RunCodec(decoder, coded, 1000, 8192);
  ASSERT_EQ(decoded.size(), pcm.size() * 2);
  double snr = codectest::AlignedSnrDb(pcm, codectest::Samples(decoded.data(), decoded.size()), 1, 400, 1600);
  EXPECT_GT(snr, 12.0);

  // A lost frame continues the voice from the decoder's history; it needs one frame of room.
  std::vector<uint8_t> out(700, 0xA5);
  // 700 bytes leave room beyond one frame, yet a null input makes a single 640-byte frame per
  // call.
  int length = 700;
  EXPECT_EQ(decoder.Process(nullptr, 0, out.data(), &length), 0);
  EXPECT_EQ(length, 640);
  auto concealed = codectest::Samples(out.data(), 640);
  EXPECT_TRUE(std::any_of(concealed.begin(), concealed.end(), [](int16_t s) { return s != 0; }));
  // The refill removes the concealed samples, so the final check can show that a buffer one byte
  // short is left untouched.
  std::fill(out.begin(), out.end(), 0xA5);
  length = 639;
  EXPECT_EQ(decoder.Process(nullptr, 0, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xA5; }));
}

TEST(AmrWbCodecTest, TruncatedAndGarbageInputNeverBreaksTheDecoder) {
  CAmrwbEncoder encoder;
  ASSERT_TRUE(encoder.Open(Wideband(8)));
  auto frame = codectest::RunCodec(encoder, codectest::Bytes(codectest::Chord(16000, 1, 320)), 640, 100);
  ASSERT_EQ(frame.size(), 61u);
  // Builds a newly opened decoder on every call, so no history carries over from another one.
  auto make = [] {
    auto d = std::make_unique<CAmrWbDecoder>();
    EXPECT_TRUE(d->Open(Wideband()));
    return d;
  };
  codectest::ExpectDecoderSurvives(make, frame, 5000, 300, 8 * 640, 11, "amr-wb", 1);
}

}  // namespace
