/*
 * Feeds proxy packets to the receive framing whole, split, damaged and oversized, and checks what
 * is taken and what stays behind. ParseProtocols carries state between calls in its buffer, so a
 * test makes a new buffer for each stream it starts, while ParseProtocolsOnFly gets one datagram
 * and keeps nothing. Messages are appended to the output list, so the expected counts add up over
 * the reads of one stream.
 */
#include "media/link/MLSocketBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "media/protocol/MediaProxyLink.h"
#include "media/startup/MediaStartup.h"
#include "testing/peers/mediaproxy/ProxyWire.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

using kivotest::proxyMediaPingRes;

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint32_t size(const std::string& s) { return uint32_t(s.size()); }

class MLSocketBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { mediatest::StartLibrary(DefaultMediaStartup()); }
};

TEST_F(MLSocketBufferTest, OneAndAHalfPacketsKeepTheHalfUntilTheNextRead) {
  const std::string a = proxyMediaPingRes(111);
  const std::string b = proxyMediaPingRes(222);
  const std::string first = a + b.substr(0, 7);
  MLSocketBuffer buffer;
  ProtocolList out;
  ParseOutcome outcome = ParseProtocols(buffer, bytes(first), size(first), out);
  EXPECT_FALSE(outcome.broken);
  EXPECT_EQ(outcome.parsed, size(a));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(dynamic_cast<ProtocolMediaProxyPingRes*>(out[0].get())->Stampc(), 111u);
  EXPECT_EQ(buffer.GetFilledLength(), 7u);
  EXPECT_EQ(buffer.capacity, kMLSocketBufferFirstSize);

  const std::string rest = b.substr(7);
  outcome = ParseProtocols(buffer, bytes(rest), size(rest), out);
  // Parsed counts the whole of b although this read brings only its bytes from the eighth on: the
  // 7 kept bytes are counted now, when the packet completes.
  EXPECT_EQ(outcome.parsed, size(b));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(dynamic_cast<ProtocolMediaProxyPingRes*>(out[1].get())->Stampc(), 222u);
  EXPECT_EQ(buffer.GetFilledLength(), 0u);
}

TEST_F(MLSocketBufferTest, GrowsFromTheFirstSizeToExactlyWhatIsNeeded) {
  MLSocketBuffer buffer;
  ASSERT_TRUE(EnsureBufferSize(buffer, 10));
  EXPECT_EQ(buffer.capacity, 1024u);
  // Content and filled are set by hand so that the next growth has bytes to carry into the new
  // allocation.
  std::memcpy(buffer.data, "0123456789", 10);
  buffer.filled = 10;
  ASSERT_TRUE(EnsureBufferSize(buffer, 3000));
  EXPECT_EQ(buffer.capacity, 3000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), 10), "0123456789");
  ASSERT_TRUE(EnsureBufferSize(buffer, 2000));  // never shrinks
  EXPECT_EQ(buffer.capacity, 3000u);
  // 262145 is one past the bound: the call refuses and leaves the old allocation in place.
  EXPECT_FALSE(EnsureBufferSize(buffer, kMLSocketBufferMaxSize + 1));
  EXPECT_EQ(buffer.capacity, 3000u);
}

TEST_F(MLSocketBufferTest, DatagramWithStrayBytesYieldsItsWholePackets) {
  const std::string datagram = proxyMediaPingRes(1) + proxyMediaPingRes(2) + std::string("\x01\x02\x03", 3);
  ProtocolList out;
  const ParseOutcome outcome = ParseProtocolsOnFly(bytes(datagram), size(datagram), out);
  // Three bytes cannot hold the four-byte length, so they count as unfinished, not as broken, and
  // are left out of parsed.
  EXPECT_EQ(outcome.parsed, size(datagram) - 3);
  EXPECT_FALSE(outcome.broken);
  EXPECT_EQ(out.size(), 2u);
}

// A header that claims less than itself, or an unfinished packet beyond the bound, can never be framed:
// the stream is broken and the buffer keeps nothing of it.
TEST_F(MLSocketBufferTest, UnframeableStreamsAreBroken) {
  struct Case {
    const char* name;
    std::string stream;
  };
  const std::string good = proxyMediaPingRes(5);
  std::string huge = kivotest::ProxyBody().u32(kMLSocketBufferMaxSize + 1).u32(kivotest::proxyUri(815)).bytes();
  // Two streams put a whole packet first, so the break must show even after a packet was taken. A
  // claim of 9 fails because the header, 4 + 4 + 2 bytes, is already 10.
  const Case cases[] = {
      {"header length 9", good + kivotest::ProxyBody().u32(9).u32(0).u16(200).bytes()},
      {"header length 0", kivotest::ProxyBody().u32(0).bytes()},
      {"compact length 2", std::string("\x22\x00\x00\x80", 4)},
      {"claims beyond the bound", good + huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole, and as a first read followed by the rest.
    MLSocketBuffer buffer;
    ProtocolList out;
    EXPECT_TRUE(ParseProtocols(buffer, bytes(c.stream), size(c.stream), out).broken);
    EXPECT_EQ(buffer.GetFilledLength(), 0u);
    MLSocketBuffer split;
    ProtocolList splitOut;
    // Two bytes are less than a length field, so the verdict has to come from kept bytes joined
    // with the second read.
    ParseOutcome outcome = ParseProtocols(split, bytes(c.stream), 2, splitOut);
    if (!outcome.broken)
      outcome = ParseProtocols(split, bytes(c.stream) + 2, size(c.stream) - 2, splitOut);
    EXPECT_TRUE(outcome.broken);
  }
}

TEST_F(MLSocketBufferTest, AnUnfinishedPacketThatNeverEndsBreaksAtTheBound) {
  // A length just inside the bound, then bytes that never complete it.
  const std::string head = kivotest::ProxyBody().u32(kMLSocketBufferMaxSize).u32(kivotest::proxyUri(815)).bytes();
  MLSocketBuffer buffer;
  ProtocolList out;
  EXPECT_FALSE(ParseProtocols(buffer, bytes(head), size(head), out).broken);
  // The 8 header bytes and four chunks make 240008; a fifth would make 300008, past 262144, so six
  // rounds are enough to reach the break.
  const std::string chunk(60000, 'x');
  bool broken = false;
  for (int i = 0; i < 6 && !broken; ++i) broken = ParseProtocols(buffer, bytes(chunk), size(chunk), out).broken;
  EXPECT_TRUE(broken);
  EXPECT_LE(buffer.capacity, kMLSocketBufferMaxSize);
}

TEST_F(MLSocketBufferTest, EveryPrefixOfAStreamParsesNoMoreThanItsWholePackets) {
  const std::string a = proxyMediaPingRes(7);
  const std::string b = kivotest::proxyLoginMediaRes(200, 4321);
  const std::string stream = a + b;
  for (uint32_t n = 1; n <= size(stream); ++n) {
    MLSocketBuffer buffer;
    ProtocolList out;
    const ParseOutcome outcome = ParseProtocols(buffer, bytes(stream), n, out);
    EXPECT_FALSE(outcome.broken);
    const size_t whole = n >= stream.size() ? 2 : n >= a.size() ? 1 : 0;
    EXPECT_EQ(out.size(), whole) << n;
    // No byte is lost or counted twice: with n three bytes past a, parsed is the size of a and 3
    // bytes stay in the buffer.
    EXPECT_EQ(outcome.parsed + buffer.GetFilledLength(), n);
    // The rest completes it.
    if (n < size(stream)) {
      ParseProtocols(buffer, bytes(stream) + n, size(stream) - n, out);
      EXPECT_EQ(out.size(), 2u) << n;
      EXPECT_EQ(buffer.GetFilledLength(), 0u);
    }
  }
}

TEST_F(MLSocketBufferTest, GeneratedStreamsNeverOverrunOrGrowBeyondTheBound) {
  mediatest::SetRecording(false);
  // The fixed seed makes each run produce the same streams, so a failing round can be repeated.
  std::mt19937 rng(20261217);
  const std::string seeds[] = {proxyMediaPingRes(1), kivotest::proxyLoginMediaRes(200, 1),
                               kivotest::proxyLoginVideoRes3(200, 1, 2, 3, 4, 5),
                               kivotest::proxyVideoPingRes4(1, 2, 3, 4)};
  for (int round = 0; round < 100000; ++round) {
    std::string stream;
    const int packets = 1 + int(rng() % 3);
    for (int i = 0; i < packets; ++i) stream += seeds[rng() % 4];
    const int flips = int(rng() % 4);
    // A flip may land in a length field, a uri or a body, and may hit the same byte twice; with 0
    // flips the stream stays whole.
    for (int i = 0; i < flips; ++i) stream[rng() % stream.size()] = char(rng());
    MLSocketBuffer buffer;
    ProtocolList out;
    size_t at = 0;
    while (at < stream.size()) {
      const size_t piece = std::min<size_t>(1 + rng() % 40, stream.size() - at);
      const ParseOutcome outcome = ParseProtocols(buffer, bytes(stream) + at, uint32_t(piece), out);
      at += piece;
      ASSERT_LE(buffer.GetFilledLength(), buffer.capacity);
      ASSERT_LE(buffer.capacity, kMLSocketBufferMaxSize);
      if (outcome.broken) break;
    }
  }
  mediatest::SetRecording(true);
}

}  // namespace
