#include "media/videoengine/PPackVideoStreamData.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "media/videoengine/VideoProxyMessages.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"
#include "testing/fixture/Hex.h"

namespace videosdk {
namespace {

using kivomobile::sox::Pack;
using kivomobile::sox::PackBuffer;
using kivomobile::sox::Unpack;
using kivomobile::sox::UnpackError;
using kivotest::wire;

template <class M>
std::string bytesOf(const M& m) {
  PackBuffer buffer;
  Pack p(buffer);
  m.marshal(p);
  return std::string(p.data(), p.size());
}

template <class M>
M read(const std::string& bytes) {
  M m;
  Unpack u(bytes.data(), uint32_t(bytes.size()));
  m.unmarshal(u);
  return m;
}

// What the sender builds for one predicted frame: type first, then the other fields, payload last.
PPackVideoStreamData samplePacket() {
  PPackVideoStreamData p;
  p.setFrameType(2);
  p.byte2 = 1;
  p.seq = 0x1234;
  p.frameSeq = 7;
  p.codecType = 0;
  p.setTimestamp(1000);
  p.payload = wire("010203");
  return p;
}

const std::string kSampleBytes = wire("3501 01 82 3412 07000000 00 04 E8030000 010203");

TEST(PPackVideoStreamDataTest, MarshalsTheWorkedExample) {
  EXPECT_EQ(bytesOf(samplePacket()), kSampleBytes);
  const auto back = read<PPackVideoStreamData>(kSampleBytes);
  EXPECT_EQ(back.seq, 0x1234);
  EXPECT_EQ(back.getFrameType(), 2);
  EXPECT_EQ(back.frameSeq, 7u);
  EXPECT_EQ(back.getTimestamp(), 1000u);
  EXPECT_EQ(back.payload, wire("010203"));
  EXPECT_FALSE(back.isSubFrame());
}

TEST(PPackVideoStreamDataTest, EveryOptionalFieldRoundTripsInItsPlace) {
  PPackVideoStreamData p;
  p.setFrameType(1);
  p.setResendPack();
  p.setInterleaveMode();
  p.setFromUid(0xA1A2A3A4);
  p.setFecData(9);
  p.setTimestamp(0x0003FFFF);
  p.flag |= PPackVideoStreamData::kHasStatus | PPackVideoStreamData::kHasExtraWord;
  p.status = 0x5A;
  p.extraWord = 0xCAFEBABE;
  p.setSegmentIndex(3);
  p.setSegmentEnd();
  p.payload = "z";
  const std::string bytes = bytesOf(p);
  EXPECT_EQ(bytes, wire("C501 00 A9 0000 00000000 00 BF A4A3A2A1 09 FFFF0300 5A 03 BEBAFECA 7A"));
  const auto back = read<PPackVideoStreamData>(bytes);
  EXPECT_EQ(back.getFromUid(), 0xA1A2A3A4u);
  EXPECT_EQ(back.getFecData(), 9);
  EXPECT_EQ(back.getStatus(), 0x5A);
  EXPECT_EQ(back.extraWord, 0xCAFEBABEu);
  EXPECT_EQ(back.getSegmentIndex(), 3);
  EXPECT_TRUE(back.isSubFrame());
  EXPECT_TRUE(back.isSegmentEnd());
  EXPECT_TRUE(back.isResendPack());
  EXPECT_TRUE(back.getInterleaveMode());
  EXPECT_FALSE(back.isP2pPacket());
}

TEST(PPackVideoStreamDataTest, SettingTheFrameTypeRewritesTheMarks) {
  PPackVideoStreamData p;
  p.setResendPack();
  p.setFrameType(2);
  EXPECT_FALSE(p.isResendPack());
  EXPECT_EQ(p.frameFlag, 0x82);
}

TEST(PPackVideoStreamDataTest, LinkSequenceOnlyWithCongestionControl) {
  PPackVideoStreamData p;
  p.setFrameType(2);
  p.setTimestamp(0x0003FFFF);
  EXPECT_EQ(p.getLinkSeq(), 0);
  p.setCongestionControl();
  EXPECT_EQ(p.getLinkSeq(), -1);
}

TEST(PPackVideoStreamDataTest, EveryPrefixWithoutAPayloadByteIsRefused) {
  PPackVideoStreamData p = samplePacket();
  p.setFromUid(1);
  p.setSegmentIndex(2);
  const std::string bytes = bytesOf(p);
  const size_t header = bytes.size() - p.payload.size();
  EXPECT_EQ(header, 21u);
  for (size_t n = 0; n < bytes.size(); ++n) {
    PPackVideoStreamData m;
    Unpack u(bytes.data(), uint32_t(n));
    if (n <= header) {
      EXPECT_THROW(m.unmarshal(u), UnpackError) << n;
    } else {
      m.unmarshal(u);  // the payload is whatever follows the fields
      EXPECT_EQ(m.payload, p.payload.substr(0, n - header));
    }
  }
}

TEST(PPackVideoStreamDataTest, APacketWithoutPayloadIsRefusedWithItsOwnText) {
  const std::string bytes = wire("C000 01 82 0100 01000000 00 00");
  try {
    read<PPackVideoStreamData>(bytes);
    FAIL() << "no error";
  } catch (const UnpackError& e) {
    EXPECT_STREQ(e.what(), "PPackVideoStreamData pop payload, not enough data");
  }
}

TEST(PPackVideoStreamDataTest, GeneratedPacketsEitherParseOrFailWithTheUnpackError) {
  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    std::string bytes(size_t(rng() % 48), '\0');
    for (auto& c : bytes) c = char(rng());
    if (i % 2 && bytes.size() > 11) bytes[11] = char(rng() & 0xBF);  // plausible option flags
    try {
      const auto p = read<PPackVideoStreamData>(bytes);
      EXPECT_FALSE(p.payload.empty());
      EXPECT_LE(p.payload.size(), bytes.size());
    } catch (const UnpackError&) {
    }
  }
}

TEST(PPackVideoStreamDataAckTest, TenBytesBehindTheCompactHeader) {
  PPackVideoStreamDataAck ack;
  ack.seq = 0x0102;
  ack.history = 0x0F;
  ack.ackFlag = 0x80;
  ack.setInvalidTimeStamp();
  ack.timestampWord = 0x11223344;
  EXPECT_EQ(bytesOf(ack), wire("A600 0F 84 0201 44332211"));
  const auto back = read<PPackVideoStreamDataAck>(wire("A600 00 88 0500 00000000"));
  EXPECT_TRUE(back.isSoundAck());
  EXPECT_TRUE(back.isValidTimeStamp());
  EXPECT_EQ(back.seq, 5);
  EXPECT_FALSE(read<PPackVideoStreamDataAck>(wire("A600 00 84 0500 00000000")).isValidTimeStamp());
  const std::string bytes = bytesOf(ack);
  for (size_t n = 0; n < bytes.size(); ++n) {
    PPackVideoStreamDataAck m;
    Unpack u(bytes.data(), uint32_t(n));
    EXPECT_THROW(m.unmarshal(u), UnpackError) << n;
  }
}

TEST(PP2pPing3Test, OneMeasureMakesAThirtyNineBytePacketWithTheHeader) {
  kivomobile::protocol::session::PP2pPing3 ping;
  ping.sid = 1;
  ping.uid = 2;
  ping.serial = 3;
  ping.flag = 1;
  ping.measures.emplace_back(0x1122334455667788ull, 0xAABBCCDDu);
  const std::string body = bytesOf(ping);
  EXPECT_EQ(body, wire("01000000 02000000 03000000 01 01000000 8877665544332211 DDCCBBAA"));
  EXPECT_EQ(10 + body.size(), 39u);
  const auto back = read<kivomobile::protocol::session::PP2pPing3>(body);
  ASSERT_EQ(back.measures.size(), 1u);
  EXPECT_EQ(back.measures[0].type, 0xAABBCCDDu);
}

TEST(PP2pPing3Test, AHugeMeasureCountStopsAtTheEndOfTheBytes) {
  const std::string body = wire("01000000 02000000 03000000 01 FFFFFFFF 8877665544332211 DDCCBBAA");
  kivomobile::protocol::session::PP2pPing3 ping;
  Unpack u(body.data(), uint32_t(body.size()));
  EXPECT_THROW(ping.unmarshal(u), UnpackError);
  EXPECT_LE(ping.measures.size(), 1u);
}

}  // namespace
}  // namespace videosdk
