/*
 * Pins the header byte for byte as one side writes it and the other reads it: a 4-byte length, a
 * 4-byte uri and a 2-byte result code, low byte first. Sender cases compare hex dumps after
 * finish(), Request cases feed raw bytes through popHeader() before asking for fields, and the
 * peek cases read lengths and uris without building a Request. Two libraries are covered,
 * kivomobile::core and core, which agree on writing but differ on short input.
 */
#include "media/runtime/PacketHeader.h"

#include <gtest/gtest.h>

#include "media/runtime/SoxPacket.h"
#include "testing/support/media/runtime/TestBytes.h"

namespace {

using kivotest::bytes;
using kivotest::hex;

// Writes and reads no body bytes, so a packet built from it is the bare 10-byte header.
class EmptyKivo : public kivomobile::sox::Marshallable {
 public:
  void marshal(kivomobile::sox::Pack&) const override {}
  void unmarshal(const kivomobile::sox::Unpack&) override {}
};

// A body of exactly one uint32, so that its four bytes can be told apart in the dump.
class Word : public kivomobile::sox::Marshallable {
 public:
  void marshal(kivomobile::sox::Pack& p) const override { p << value; }
  void unmarshal(const kivomobile::sox::Unpack& p) override { p >> value; }
  uint32_t value = 0;
};

TEST(PacketSender, EmptyBodyGivesTheTenHeaderBytes) {
  kivomobile::core::Sender sender(0x36B202, EmptyKivo());
  sender.finish();
  EXPECT_EQ(sender.headerLength(), 10u);
  EXPECT_EQ(sender.bodyLength(), 0u);
  EXPECT_EQ(hex(sender.packetData(), 10), "0A 00 00 00 02 B2 36 00 C8 00");
  sender.finish();  // finishing again changes nothing
  EXPECT_EQ(hex(sender.packetData(), sender.packetLength()), "0A 00 00 00 02 B2 36 00 C8 00");
}

// The length word counts itself: 10 header bytes and 4 body bytes give 14, written 0E 00 00 00.
// The value 0x01020304 follows as 04 03 02 01.
TEST(PacketSender, LengthCountsHeaderAndBody) {
  Word w;
  w.value = 0x01020304;
  kivomobile::core::Sender sender(4, w);
  sender.finish();
  EXPECT_EQ(hex(sender.packetData(), sender.packetLength()), "0E 00 00 00 04 00 00 00 C8 00 04 03 02 01");
}

TEST(PacketSender, MediaLibrarySenderWritesTheSameBytes) {
  sox::Voidmable empty;
  core::Sender sender(0x36B202, empty);
  sender.finish();
  EXPECT_EQ(hex(sender.packetData(), sender.packetLength()), "0A 00 00 00 02 B2 36 00 C8 00");
}

TEST(PacketRequest, HeaderOnlyPacket) {
  const auto packet = bytes("0A 00 00 00 04 00 00 00 C8 00");
  kivomobile::core::Request request(packet.data(), uint32_t(packet.size()));
  request.popHeader();
  EXPECT_EQ(request.getUri(), 4u);
  EXPECT_EQ(request.getResCode(), 200);
  EXPECT_TRUE(request.getPackData().empty());
}

// The length word says 0x64 = 100 while 20 bytes are handed over. popHeader() takes 10 of them, so
// 10 remain as pack data; the announced 100 is only reported by getLength().
TEST(PacketRequest, ReaderCoversTheBytesGivenNotTheLengthWord) {
  auto packet = bytes("64 00 00 00 04 00 00 00 C8 00");
  packet.resize(20, 0x55);
  kivomobile::core::Request request(packet.data(), 20);
  request.popHeader();
  EXPECT_EQ(request.getLength(), 100u);
  EXPECT_EQ(request.getPackData().size(), 10u);
}

TEST(PacketRequest, ShortHeaderThrowsInKivomobileAndReadsZerosInSox) {
  const auto packet = bytes("0A 00 00 00 04 00 00 00 C8 00");
  // The lenient reader goes on after a field that did not fit: with 7 bytes the uri reads 0 and the result
  // code takes the uri's first two bytes.
  struct Case {
    uint32_t len;
    const char* text;
    uint32_t soxUri;
    uint16_t soxResCode;
  } cases[] = {{0, "pop_uint32: not enough data", 0, 0},
               {7, "pop_uint32: not enough data", 0, 4},
               {8, "pop_uint16: not enough data", 4, 0},
               {9, "pop_uint16: not enough data", 4, 0}};
  // The buffer stays whole and only the length given shrinks. With 8 or 9 bytes both 4-byte fields
  // fit and the 2-byte result code does not, so the strict reader fails in pop_uint16 and the
  // lenient one keeps uri 4 with code 0.
  for (const Case& c : cases) {
    kivomobile::core::Request strict(packet.data(), c.len);
    try {
      strict.popHeader();
      FAIL() << c.len;
    } catch (const kivomobile::sox::UnpackError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.len;
    }
    core::Request lenient(packet.data(), c.len);
    lenient.popHeader();
    EXPECT_EQ(lenient.getUri(), c.soxUri) << c.len;
    EXPECT_EQ(lenient.getResCode(), c.soxResCode) << c.len;
  }
}

TEST(PacketPeek, StandardAndCompactHeaders) {
  // Read low byte first this is 0x80000010, and its length is 0x10 >> 4 = 1. peekCompactLen
  // reports that as it stands; refusing lengths below the 4-byte header is left to
  // peekFrameLength.
  const auto compact = bytes("10 00 00 80");
  EXPECT_TRUE(kivomobile::peekCompactHeader(compact.data()));
  EXPECT_EQ(kivomobile::peekCompactLen(compact.data()), 1u);
  EXPECT_EQ(kivomobile::peekCompactUri(compact.data()), 0u);

  const auto standard = bytes("0A 00 00 00 02 B2 36 00 C8 00");
  EXPECT_FALSE(kivomobile::peekCompactHeader(standard.data()));
  EXPECT_EQ(kivomobile::peekLen(standard.data()), 10u);
  EXPECT_EQ(kivomobile::peekUri(standard.data()), 0x36B202u);

  // The leading FF pushes the number to offset 1, so it does not start on a 4-byte boundary.
  const auto unaligned = bytes("FF 04 03 02 01");
  EXPECT_EQ(kivomobile::readUint32Unaligned(unaligned.data() + 1), 0x01020304u);
}

// The last argument picks the order, true for low byte first, and the result is the number of
// bytes written. 258 is 0x0102, hence 02 01 and then 01 02.
TEST(PacketPeek, MarshalNumberInBothByteOrders) {
  uint8_t buf[4];
  EXPECT_EQ(kivomobile::MarshalNumber<uint32_t>(buf, 1, true), 4);
  EXPECT_EQ(hex(buf, 4), "01 00 00 00");
  EXPECT_EQ(kivomobile::MarshalNumber<uint32_t>(buf, 1, false), 4);
  EXPECT_EQ(hex(buf, 4), "00 00 00 01");
  EXPECT_EQ(kivomobile::MarshalNumber<uint16_t>(buf, 258, true), 2);
  EXPECT_EQ(hex(buf, 2), "02 01");
  EXPECT_EQ(kivomobile::MarshalNumber<uint16_t>(buf, 258, false), 2);
  EXPECT_EQ(hex(buf, 2), "01 02");
  EXPECT_EQ(kivomobile::MarshalNumber<uint8_t>(buf, 0xAB, false), 1);
  EXPECT_EQ(buf[0], 0xAB);
}

// Cutting a received stream into packets: whole packets, need-more, and length words that cannot be a packet.
TEST(PacketPeek, FrameLengthOfAStream) {
  // A positive result is the number of bytes to cut off, 0 means wait for more, and -1 means the
  // length word cannot be a packet.
  struct Case {
    const char* stream;
    int expected;
  } cases[] = {
      {"", 0},
      {"0A 00 00", 0},                           // not even a length word
      {"0A 00 00 00 04 00 00 00 C8", 0},         // one byte short
      {"0A 00 00 00 04 00 00 00 C8 00 FF", 10},  // a whole packet and more
      {"00 00 00 00", -1},                       // zero length would stall the stream
      {"09 00 00 00 04 00 00 00 C8", -1},        // shorter than its own header
      {"11 04 00 80", 0},                        // compact, 0x0411 >> 4 = 65 bytes, 4 at hand
      {"30 00 00 80", -1},                       // compact length 3
      {"40 00 00 80", 4},                        // compact length 4, the whole header
  };
  for (const Case& c : cases) {
    const auto b = bytes(c.stream);
    EXPECT_EQ(kivomobile::peekFrameLength(b.data(), uint32_t(b.size())), c.expected) << c.stream;
  }
  // The same compact header as in the table, now with all 65 bytes present, so the answer changes
  // from 0 to 65.
  std::vector<uint8_t> voice = bytes("11 04 00 80");
  voice.resize(65);
  EXPECT_EQ(kivomobile::peekFrameLength(voice.data(), 65), 65);
}

}  // namespace
