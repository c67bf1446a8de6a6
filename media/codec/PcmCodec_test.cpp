/*
 * Runs both PCM codecs on 16 kHz mono and checks the chunk sizes, the bytes taken and written, and
 * what happens when room or input runs short.
 */
#include "media/codec/PcmCodec.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "testing/support/media/codec/CodecTestSupport.h"

using codectest::Format;

namespace {

// The values wrap after 255, so a copy shifted by less than 256 bytes would not match.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t(0));
  return v;
}

TEST(PcmCodecTest, EncoderCopiesFortyMillisecondChunks) {
  CPcmEncoder encoder;
  ASSERT_TRUE(encoder.Open(Format(32, 16000, 1)));
  EXPECT_EQ(encoder.chunkBytes(), 3840);  // counted at 48 kHz whatever the rate
  auto input = Ramp(5000);
  std::vector<uint8_t> out(10000);
  int length = 10000;
  EXPECT_EQ(encoder.Process(input.data(), 5000, out.data(), &length), 5000);
  EXPECT_EQ(length, 5000);
  EXPECT_TRUE(std::equal(input.begin(), input.end(), out.begin()));

  // Less than one chunk of room: nothing is taken and the length comes back as 0.
  length = 3000;
  EXPECT_EQ(encoder.Process(input.data(), 5000, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(encoder.Process(nullptr, 5000, out.data(), &length), -1);
  int bytes = 0;
  encoder.GetOutputSize(&bytes, 0);
  EXPECT_EQ(bytes, 3840);
  encoder.GetOutputSize(&bytes, 3);
  EXPECT_EQ(bytes, 3 * 3840);
}

TEST(PcmCodecTest, DecoderCopiesEightyMillisecondChunksAndTheTail) {
  CPcmDecoder decoder;
  ASSERT_TRUE(decoder.Open(Format(32, 16000, 1)));
  EXPECT_EQ(decoder.chunkBytes(), 2560);
  auto input = Ramp(6000);
  std::vector<uint8_t> out(8000);
  int length = 8000;
  EXPECT_EQ(decoder.Process(input.data(), 6000, out.data(), &length), 6000);
  EXPECT_EQ(length, 6000);
  EXPECT_TRUE(std::equal(input.begin(), input.end(), out.begin()));

  // The tail needs room of its own; whole chunks go first.
  length = 5200;
  // Two chunks make 5120, which leaves room for 80 bytes; the tail of 880 does not fit and stays
  // with the caller.
  EXPECT_EQ(decoder.Process(input.data(), 6000, out.data(), &length), 5120);
  EXPECT_EQ(length, 5120);
  length = 100;
  EXPECT_EQ(decoder.Process(nullptr, 0, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  int bytes = 0;
  decoder.GetOutputSize(&bytes, 0);
  // The decoder reserves two chunks per frame, and 0 frames count as one: 2 * 2560.
  EXPECT_EQ(bytes, 5120);
}

}  // namespace
