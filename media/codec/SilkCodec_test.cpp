#include "media/codec/SilkCodec.h"

#include <gtest/gtest.h>

#include "testing/support/media/codec/CodecTestSupport.h"

using codectest::Format;

namespace {

TEST(SilkPacketTest, HeaderWordCarriesTheMarkAndTheLength) {
  uint8_t header[2];
  WriteSilkPacketHeader(header, 0);
  EXPECT_EQ(header[0], 0x00);
  EXPECT_EQ(header[1], 0xFC);
  // 0x2A5 is 677; its high bits 0x2 join the mark, giving the word 0xFEA5, stored low byte first.
  WriteSilkPacketHeader(header, 0x2A5);
  EXPECT_EQ(header[0], 0xA5);
  EXPECT_EQ(header[1], 0xFE);  // 0xFC plus the two high bits of the length
}

TEST(SilkPacketTest, ReadingPackets) {
  const struct {
    std::vector<uint8_t> bytes;
    bool found;
    // Compared only when a packet is found; the zeros in the other rows are fillers.
    int payload, total;
  } kCases[] = {
      {{0x00, 0xFC}, true, 0, 2},              // empty packet: silence
      {{0x05, 0x00}, true, 0, 2},              // no mark: an empty packet too
      {{0x03, 0xFC, 1, 2, 3}, true, 3, 5},     //
      {{0x03, 0xFC, 1, 2}, false, 0, 0},       // payload cut short
      {{0xFC}, false, 0, 0},                   // header cut short
      {{}, false, 0, 0},                       //
      {{0xFF, 0xFF}, false, 0, 0},             // 1023 bytes claimed, none there
  };
  for (const auto& c : kCases) {
    auto packet = ReadSilkPacket(c.bytes.data(), int(c.bytes.size()));
    ASSERT_EQ(packet.has_value(), c.found) << c.bytes.size();
    if (packet) {
      EXPECT_EQ(packet->payloadBytes, c.payload);
      EXPECT_EQ(packet->totalBytes, c.total);
    }
  }
}

TEST(SilkPacketTest, UnpackingGivesSilenceForEmptyPacketsAndStopsAtCutOnes) {
  int frames = 0;
  SilkFrameDecoder decode = [&](const uint8_t* payload, int length, uint8_t* out, int capacity) {
    ++frames;
    EXPECT_EQ(length, 3);
    EXPECT_EQ(payload[0], 7);
    // Holds because the walk calls the decoder only with at least 960 bytes of room left.
    EXPECT_GE(capacity, 640);
    std::fill(out, out + 640, uint8_t(1));
    return 640;
  };
  const int silence = SilkSilenceBytes(16000);
  EXPECT_EQ(silence, 640);
  // The silence packet takes 2 bytes and the 3-byte payload 5, hence 7 consumed. The last header
  // needs 302 bytes but only 102 are there, so the walk stops before it.
  std::vector<uint8_t> input = {0x00, 0xFC, 0x03, 0xFC, 7, 8, 9, 0x2C, 0xFD /* 300 bytes claimed */};
  input.resize(input.size() + 100);
  // Filled with a non-zero pattern so that the zeros found later must have been written by the
  // walk.
  std::vector<uint8_t> out(8 * kSilkDecoderReserve, 0xA5);
  int produced = 0;
  EXPECT_EQ(UnpackSilkPackets(input.data(), int(input.size()), out.data(), int(out.size()), silence, decode, &produced),
            7);
  EXPECT_EQ(produced, 1280);
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 640, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(out.begin() + 640, out.begin() + 1280, [](uint8_t b) { return b == 1; }));

  // Less than one reserve of room: nothing; a failing frame ends the walk.
  EXPECT_EQ(UnpackSilkPackets(input.data(), 2, out.data(), kSilkDecoderReserve - 1, silence, decode, &produced), 0);
  EXPECT_EQ(produced, 0);
  SilkFrameDecoder failing = [](const uint8_t*, int, uint8_t*, int) { return -1; };
  // The silence packet before the failing frame still counts: 2 bytes consumed and 640 produced.
  EXPECT_EQ(UnpackSilkPackets(input.data(), 7, out.data(), int(out.size()), silence, failing, &produced), 2);
  EXPECT_EQ(produced, 640);
}

TEST(SilkPacketTest, GarbageIsWalkedWithinItsBounds) {
  // The fixed seed makes a failing input repeatable.
  std::mt19937 rng(3);
  SilkFrameDecoder decode = [](const uint8_t*, int length, uint8_t* out, int capacity) {
    int n = std::min(capacity, 640);
    std::fill(out, out + n, uint8_t(length));
    return n;
  };
  // Room for 3840 bytes: after five frames of 640 only 640 are left, below the reserve, so long
  // inputs also exercise the stop on a full output.
  std::vector<uint8_t> out(4 * kSilkDecoderReserve);
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 1199, past the largest packet of 1025 bytes. About one random header
    // in 64 carries the mark, so most packets read as empty.
    auto input = codectest::RandomBytes(rng, rng() % 1200);
    // Starts negative so that the check below fails if the walk leaves it unset.
    int produced = -1;
    int used = UnpackSilkPackets(input.data(), int(input.size()), out.data(), int(out.size()), 640, decode, &produced);
    ASSERT_GE(used, 0);
    ASSERT_LE(used, int(input.size()));
    ASSERT_GE(produced, 0);
    ASSERT_LE(produced, int(out.size()));
  }
}

TEST(SilkCodecTest, WithoutTheLibraryOpenFailsAndProcessRefuses) {
  CSilkEncoder encoder;
  EXPECT_FALSE(encoder.Open(Format(4, 16000, 1, 16, 320, 0, 5)));
  int bytes = 0;
  encoder.GetOutputSize(&bytes, 0);
  // Five frames of 250 bytes, the default for a count of 0; the size query works although Open
  // failed.
  EXPECT_EQ(bytes, 1250);
  std::vector<uint8_t> data(2000);
  int length = 2000;
  EXPECT_EQ(encoder.Process(data.data(), 640, data.data(), &length), -1);
  encoder.Close();
  encoder.Close();

  CSilkDecoder decoder;
  EXPECT_FALSE(decoder.Open(Format(4, 16000, 1, 16, 320)));
  decoder.GetOutputSize(&bytes, 0);
  // Eight frames of 960 bytes by default.
  EXPECT_EQ(bytes, 7680);
  length = 2000;
  EXPECT_EQ(decoder.Process(nullptr, 0, data.data(), &length), -1);
  EXPECT_EQ(decoder.Process(data.data(), 2, data.data(), &length), -1);
}

}  // namespace
