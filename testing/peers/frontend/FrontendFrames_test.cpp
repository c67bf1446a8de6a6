// The front end's own frame reader and RC4: streams split anywhere, several frames at once, a cipher
// that starts exactly at a frame boundary, and oversized length words.
#include "testing/peers/frontend/FrontendFrames.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kivotest {
namespace {

// Each case starts a fresh cipher, so the expected bytes pin the keystream from its very first
// byte; an implementation that discarded early output would fail here.
TEST(PeerRc4Test, ClassicTestVectors) {
  struct {
    const char* key;
    const char* plain;
    std::vector<uint8_t> cipher;
  } cases[] = {
      {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
      {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
      {"Secret",
       "Attack at dawn",
       {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
  };
  for (const auto& c : cases) {
    PeerRc4 rc4(c.key);
    std::string data = c.plain;
    rc4.process(data);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), c.cipher) << c.key;
  }
}

// Stops on NeedMore and on TooLong alike, so callers must check the number of frames they got
// back.
std::vector<PeerFrame> readAll(PeerFrameReader& reader) {
  std::vector<PeerFrame> out;
  PeerFrame frame;
  while (reader.next(&frame) == PeerFrameReader::Result::Frame) out.push_back(frame);
  return out;
}

TEST(PeerFrameReaderTest, FramesSplitAnywhereOrJoinedComeOutWhole) {
  const std::string stream = peerFrame("\x08\x05", false) +
                             peerFrame(peerDeflate(std::string(300, 'a')), true) +
                             peerFrame(std::string(1000, 'b'), false);
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    PeerFrameReader reader(1 << 20);
    std::vector<PeerFrame> frames;
    for (size_t off = 0; off < stream.size();) {
      // Odd rounds feed 1 to 3 bytes, which cuts even the 4-byte length word; even rounds feed 1
      // to 700, enough to join the two short frames and part of the long one.
      const size_t n = std::min<size_t>(1 + rng() % (round % 2 ? 3 : 700), stream.size() - off);
      reader.feed(stream.data() + off, n);
      off += n;
      for (auto& f : readAll(reader)) frames.push_back(f);
    }
    ASSERT_EQ(frames.size(), 3u) << round;
    EXPECT_EQ(frames[0].body, "\x08\x05");
    EXPECT_TRUE(frames[1].compressed);
    EXPECT_EQ(*peerInflate(frames[1].body, 1000), std::string(300, 'a'));
    EXPECT_EQ(frames[2].body, std::string(1000, 'b'));
  }
}

TEST(PeerFrameReaderTest, CipherAppliesFromTheNextFrameOn) {
  // First frame in clear, the second enciphered; both arrive in one read.
  PeerRc4 sender("0123456789abcdef");
  std::string second = peerFrame("ciphered", false);
  // The whole frame is enciphered, length word included, so a cipher applied too late would
  // already misread the length.
  sender.process(second);
  const std::string stream = peerFrame("clear", false) + second;

  PeerFrameReader reader(1 << 20);
  reader.feed(stream.data(), stream.size());
  PeerFrame frame;
  ASSERT_EQ(reader.next(&frame), PeerFrameReader::Result::Frame);
  EXPECT_EQ(frame.body, "clear");
  PeerRc4 receiver("0123456789abcdef");
  // The second frame's bytes are already buffered by now; deciphering them at feed time would have
  // passed them through in clear.
  reader.setCipher(&receiver);
  ASSERT_EQ(reader.next(&frame), PeerFrameReader::Result::Frame);
  EXPECT_EQ(frame.body, "ciphered");
}

TEST(PeerFrameReaderTest, LengthOverTheLimitIsRefused) {
  PeerFrameReader reader(100);
  const std::string stream = peerFrame(std::string(101, 'x'), false);
  // Only the length word is fed: 101 exceeds 100, and the refusal must not wait for a body.
  reader.feed(stream.data(), 4);
  PeerFrame frame;
  EXPECT_EQ(reader.next(&frame), PeerFrameReader::Result::TooLong);
}

TEST(PeerInflateTest, RefusesTruncatedGarbageAndOversizedStreams) {
  const std::string zipped = peerDeflate(std::string(5000, 'c'));
  // Tries every proper prefix, from empty to one byte short. The last few cuts lose only bytes of
  // zlib's trailing checksum, and must be refused too.
  for (size_t n = 0; n < zipped.size(); ++n) EXPECT_FALSE(peerInflate(zipped.substr(0, n), 1 << 20)) << n;
  EXPECT_FALSE(peerInflate("not zlib", 1 << 20));
  // The limit is inclusive: 5000 bytes of output pass under a limit of 5000 and fail under 4999.
  EXPECT_FALSE(peerInflate(zipped, 4999));
  EXPECT_TRUE(peerInflate(zipped, 5000));
}

}  // namespace
}  // namespace kivotest
