/*
 * Checks the link protocol's byte layout from the bottom up: first the cursor buffer, then the
 * ProtoUtil helpers for lengths, arrays and maps, then whole messages written and read through
 * them. Expected bytes are spelled out as hex, so a changed field order, width or byte order fails
 * here even when writer and reader still agree with each other. Two kinds of refusal are kept
 * apart: a read past the limit raises ByteBufferError, while a length or count out of bounds gives
 * an empty optional or false. The last test feeds cut-off and random input to eight message types.
 */
#include <gtest/gtest.h>

#include <random>

#include "mobilelink/util/SdkUtil.h"
#include "mobilelink/wire/LinkMessages.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

using kivotest::hexBytes;

namespace {

// Debug is a static switch that outlives a single test, so it is turned off again in TearDown. The
// base fixture is set up first and torn down last, which keeps the switch inside its lifetime.
class WireTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    Debug::setDebug(true);
  }
  void TearDown() override {
    Debug::setDebug(false);
    KivoTest::TearDown();
  }
};

// A location-service login answer: code 200, user "ann", uid 7, cookie "CK", ts 9, app 5, ip 1, one link
// server "10.0.0.1" in group 2 with ports 4001 and 5001.
const char* kLoginLbsResHex =
    "c8000000 0300 616e6e 07000000 0200 434b 09000000 05000000 01000000"
    "01000000 0800 31302e302e302e31 02000000 02000000 a10f 8913";

}  // namespace

TEST_F(WireTest, ByteBufferWritesLittleEndianAndGrowsToItsLimit) {
  ByteBuffer b(8);
  EXPECT_TRUE(b.data().empty());
  b.putInt16(0x0102).putInt32(0x03040506);
  EXPECT_EQ(b.data(), hexBytes("0201 06050403"));
  // An absolute write leaves the cursor at 6 but stretches the written extent to 6 + 2 = 8 bytes.
  // flip() then takes its limit from the cursor, so those two bytes fall outside the readable
  // part.
  b.putInt16At(0x0a0b, 6);
  EXPECT_EQ(b.data().size(), 8u);
  EXPECT_EQ(b.position(), 6);
  b.flip();
  EXPECT_EQ(b.position(), 0);
  EXPECT_EQ(b.limit(), 6);
}

TEST_F(WireTest, ReadPastTheLimitRaisesAndLeavesThePosition) {
  ByteBuffer b = ByteBuffer::wrap(hexBytes("01020304 050607"));
  EXPECT_EQ(b.getInt32(), 0x04030201);
  EXPECT_THROW(b.getInt32(), ByteBufferError);
  EXPECT_EQ(b.position(), 4);
  // Four bytes at index 4 would need 8, and the limit is 7. The absolute write is therefore held
  // to the limit just as the relative read is.
  EXPECT_THROW(b.putInt32At(1, 4), ByteBufferError);
  EXPECT_THROW(b.setPosition(8), ByteBufferError);
  EXPECT_THROW(b.setPosition(-1), ByteBufferError);
  // The limit itself is a legal position and means that nothing is left; only 8 and beyond are
  // refused.
  b.setPosition(7);
  EXPECT_FALSE(b.hasRemaining());
}

TEST_F(WireTest, LimitAndMarkFollowTheCursorRules) {
  ByteBuffer b = ByteBuffer::wrap(hexBytes("0102030405060708"));
  b.setPosition(6).mark();
  // Position and mark both stand at 6, past the new limit, but are treated differently: the
  // position is pulled back to 4, while the mark is dropped, so reset() goes to 0.
  b.setLimit(4);
  EXPECT_EQ(b.position(), 4);
  b.reset();
  EXPECT_EQ(b.position(), 0);  // the mark beyond the new limit was cleared
  EXPECT_EQ(b.data().size(), 4u);
  EXPECT_EQ(b.dumpData(), "1 2 3 4 ");
}

TEST_F(WireTest, EmptyMessagePacksToTheBareHeader) {
  auto packet = ProtoUtil::packProto(linkuri::kLoginLinkd, PCS_LoginLinkd());
  ASSERT_TRUE(packet);
  // The header is 10 bytes: a 32-bit length that counts itself (0x0a), the 32-bit URI 0x0007d317 =
  // 512791, and a 16-bit result code 0x00c8 = 200.
  EXPECT_EQ(packet->data(), hexBytes("0a000000 17d30700 c800"));
  EXPECT_EQ(ProtoUtil::peekUri(*packet), 512791);
  EXPECT_EQ(ProtoUtil::peekRes(*packet), 200);
}

// The short form has a signed 16-bit length, the long form a 32-bit one with 0x40000 = 262144 as
// its highest accepted value. A refused length has still been consumed, so the cursor ends at 2 or
// 4 and the content bytes stay unread.
TEST_F(WireTest, ByteStringLengthsOutsideTheirBoundsReadAsAbsent) {
  kivotest::LogCapture log;
  struct Case {
    platform::Bytes bytes;
    bool longForm;
    bool readable;
    int32_t positionAfter;
  };
  platform::Bytes okLong = hexBytes("00000400");
  okLong.resize(4 + 0x40000, 'x');
  platform::Bytes tooLong = hexBytes("01000400");
  tooLong.resize(4 + 0x40001, 'x');
  const Case cases[] = {
      {hexBytes("0000"), false, false, 2},      // empty
      {hexBytes("0080 41"), false, false, 2},   // 0x8000 reads as negative
      {hexBytes("0100 41"), false, true, 3},
      {okLong, true, true, 4 + 0x40000},
      {tooLong, true, false, 4},                // rejected after the length was consumed
  };
  for (const auto& c : cases) {
    ByteBuffer b = ByteBuffer::wrap(c.bytes);
    auto d = c.longForm ? ProtoUtil::unmarshallData2(b) : ProtoUtil::unmarshallData(b);
    EXPECT_EQ(d.has_value(), c.readable);
    EXPECT_EQ(b.position(), c.positionAfter);
  }
  EXPECT_TRUE(log.contains("[biz] unmarshallData invalid len=0"));
  EXPECT_TRUE(log.contains("[biz] unmarshallData invalid len=-32768"));
  EXPECT_TRUE(log.contains("[biz] unmarshallData2 invalid len=262145"));
}

TEST_F(WireTest, ArrayCountsAreBoundedTo512) {
  kivotest::LogCapture log;
  for (int count : {0, 512, 513}) {
    ByteBuffer w(4 + 2 * std::max(count, 0));
    w.putInt32(count);
    for (int i = 0; i < count; ++i) w.putInt16(static_cast<int16_t>(i));
    ByteBuffer r = ByteBuffer::wrap(w.data());
    auto values = ProtoUtil::unmarshallNumberArray(r, ProtoUtil::kInt16);
    // Both edges are tried: 512 is the largest count accepted, and 0 is refused like 513, so an
    // empty array reads back as absent rather than as an empty vector.
    EXPECT_EQ(values.has_value(), count == 512) << count;
    if (values) {
      EXPECT_EQ((*values)[511], 511);
    }
  }
  EXPECT_TRUE(log.contains("unmarshallArray invalid size=0"));
  EXPECT_TRUE(log.contains("unmarshallArray invalid size=513"));
}

TEST_F(WireTest, SizesOfArraysAndMaps) {
  const std::map<int32_t, platform::Bytes> strings{{1, hexBytes("aabb")}, {2, {}}};
  // A map costs 4 bytes for its count, then 4 per key plus the value. Byte values carry a 2-byte
  // length, so the empty one still takes 4 + 2, giving 18 in all.
  EXPECT_EQ(ProtoUtil::sizeOfDictionary(strings, ProtoUtil::kData), 4 + (4 + 2 + 2) + (4 + 2));
  EXPECT_EQ(ProtoUtil::sizeOfArray(std::vector<int64_t>{1, 2, 3}, ProtoUtil::kInt64), 4 + 24);
  // The kind argument decides the width, not the C++ element type: an int64_t value sent as kInt16
  // takes 2 bytes, so 4 + 4 + 2 = 10. An unknown kind gives 0, without even the count's 4 bytes.
  EXPECT_EQ(ProtoUtil::sizeOfDictionary(std::map<int32_t, int64_t>{{1, 1}}, ProtoUtil::kInt16), 10);
  EXPECT_EQ(ProtoUtil::sizeOfArray(std::vector<int64_t>{1}, 9), 0);

  ByteBuffer w(ProtoUtil::sizeOfDictionary(strings, ProtoUtil::kData));
  ProtoUtil::marshallDictionary(w, strings, ProtoUtil::kData);
  ByteBuffer r = ByteBuffer::wrap(w.data());
  auto back = ProtoUtil::unmarshallDataDictionary(r, ProtoUtil::kData);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), 1u);  // the empty value fails its length check and is not stored
  EXPECT_EQ(back->at(1), hexBytes("aabb"));
}

TEST_F(WireTest, LoginLbsWithCookieAuthEndsWithTheUid) {
  PCS_LoginLbs m;
  m.appId = "a";
  m.appSecret = "s";
  m.userId = "u";
  m.token = hexBytes("c0ffee");
  m.deviceId = "d";
  m.sdkVersion = 1;
  m.userFlag = 0x11101;
  m.uid = 77;
  m.authType = 1;
  const int32_t tokenSize = m.size();
  m.authType = 3;
  // Auth type 3 appends the 32-bit uid, which type 1 leaves out although m.uid is set. The packet
  // is then 10 header bytes plus 33 of body, 43 = 0x2b, and ends in 77 = 0x4d.
  EXPECT_EQ(m.size(), tokenSize + 4);
  auto packet = ProtoUtil::packProto(linkuri::kLoginLbs, m);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->data(), hexBytes("2b000000 01d10700 c800 0100 61 0100 73 03000000 0100 75 0300 c0ffee 0100 64"
                                     "01000000 01110100 4d000000"));
}

TEST_F(WireTest, ForwardRecordsAndFlags) {
  CImForwardInfo info;
  ByteBuffer b(20);
  info.marshall(b);
  EXPECT_EQ(b.data(), platform::Bytes(20, 0));

  info.flag = 0x000F000F;
  // The number occupies bits 8 to 15 and is cut to 8 bits: 300 = 0x12c keeps 0x2c = 44. The bits
  // around it must survive, which the two 0x0F groups show.
  info.setNum(300);
  EXPECT_EQ(info.flag, 0x000F2C0F);
  EXPECT_EQ(info.num(), 44);

  PCS_PingImLinkd ping;
  ping.status = 6;
  // Screen state is bit 0 of the status, so 6 becomes 7 and returns to 6 with the upper bits
  // untouched.
  ping.markIsScreenOn(true);
  EXPECT_EQ(ping.status, 7);
  ping.markIsScreenOn(false);
  EXPECT_EQ(ping.status, 6);

  CForwardInfo fwd;
  fwd.setUpType(1);
  fwd.setForwardType(1);
  // The two setters write to separate nibbles of one flag; a value of 1 in each gives 0x11,
  // whichever is called first.
  EXPECT_EQ(fwd.flag, 0x11);
}

TEST_F(WireTest, WrapRequestBodyBounds) {
  PCS_WrapRequest absent;
  absent.uri = 5;
  ByteBuffer w(absent.size());
  ASSERT_TRUE(absent.marshall(w));
  EXPECT_EQ(w.data().size(), 26u);  // 22 + the empty key array's count
  ByteBuffer r = ByteBuffer::wrap(w.data());
  PCS_WrapRequest back;
  // A request without a body can be written but is refused on reading, so a true result from
  // marshall does not promise a readable message.
  EXPECT_FALSE(back.unmarshall(r));

  PCS_WrapRequest big;
  big.uri = 7;
  // 40000 is more than a signed 16-bit length can hold (32767), so getting the body back whole
  // proves that it travels with a wider length.
  big.packData.assign(40000, 0x5a);
  big.vecKeys = {1, 2};
  big.flags = 3;
  ByteBuffer w2(big.size());
  ASSERT_TRUE(big.marshall(w2));
  ByteBuffer r2 = ByteBuffer::wrap(w2.data());
  ASSERT_TRUE(back.unmarshall(r2));
  EXPECT_EQ(back.packData.size(), 40000u);
  EXPECT_EQ(back.vecKeys, (std::vector<int64_t>{1, 2}));
  EXPECT_TRUE(back.isFlagSet(3));
  EXPECT_FALSE(r2.hasRemaining());
}

TEST_F(WireTest, ClientVersionWordAndAddressText) {
  EXPECT_EQ(ClientVerUtil::composeClientVer(0), 0x10101);
  // The network type sits in bits 12 to 15: type 4 adds 0x4000 to 0x10101 and gives 0x14101, from
  // which getNetType reads 4 again.
  EXPECT_EQ(ClientVerUtil::composeClientVer(1), 0x11101);
  EXPECT_EQ(ClientVerUtil::composeClientVer(4), 0x14101);
  EXPECT_EQ(ClientVerUtil::getNetType(0x14101), 4);
  EXPECT_EQ(ClientVerUtil::utilNetTypeToClientNetType(6), 4);
  EXPECT_EQ(ClientVerUtil::utilNetTypeToClientNetType(5), 0);
  // The lowest byte is the first part of the address: 0x7f, 0x00, 0x00, 0x01.
  EXPECT_EQ(IpInfo::getIpString(0x0100007f), "127.0.0.1");
}

TEST_F(WireTest, LoginLbsAnswerReadsFromItsWorkedBytes) {
  ByteBuffer b = ByteBuffer::wrap(hexBytes(kLoginLbsResHex));
  PCS_LoginLbsRes res;
  ASSERT_TRUE(res.unmarshall(b));
  EXPECT_EQ(res.resCode, 200);
  EXPECT_EQ(res.userId, "ann");
  EXPECT_EQ(res.uid, 7);
  EXPECT_EQ(res.cookie, hexBytes("434b"));
  EXPECT_EQ(res.appId, 5);
  ASSERT_TRUE(res.linkds);
  ASSERT_EQ(res.linkds->size(), 1u);
  EXPECT_EQ((*res.linkds)[0].ip, kivotest::bytesOf("10.0.0.1"));
  // Ports are little-endian 16-bit values: a1 0f is 0x0fa1 = 4001 and 89 13 is 0x1389 = 5001.
  EXPECT_EQ((*res.linkds)[0].arrPort, (std::vector<int16_t>{4001, 5001}));
  EXPECT_FALSE(b.hasRemaining());
  // size() of the message just read must equal the bytes consumed, which ties the size calculation
  // to the reader.
  EXPECT_EQ(res.size(), static_cast<int32_t>(b.limit()));
}

TEST_F(WireTest, EveryPrefixOfAnswersAndRandomBytesFailCleanly) {
  Debug::setDebug(false);
  // Offline answer: one sender key 9 with one record of text type 4.
  OfflineMsgRec rec;
  rec.uid = 3;
  rec.m_uOUri = linkuri::kTransparentMsg;
  rec.m_uTextType = 4;
  rec.text = hexBytes("010203");
  PSC_OfflineMsgRequestNormalRes offline;
  offline.msgDict[9].count = 1;
  offline.msgDict[9].msgList = {rec};
  ByteBuffer ob(offline.size());
  ASSERT_TRUE(offline.marshall(ob));

  const platform::Bytes goldens[] = {hexBytes(kLoginLbsResHex), ob.data()};
  // Reads the bytes as one message kind (which < 8) or as every kind (which < 0).
  auto readAs = [](const platform::Bytes& bytes, int which) {
    // The message is taken by value, so an attempt starts from a fresh object. Only
    // ByteBufferError is swallowed; another exception type would escape and fail the test. The
    // bool answer is ignored, since junk may happen to parse.
    auto attempt = [&](int kind, auto message) {
      if (which >= 0 && which != kind) return;
      ByteBuffer b = ByteBuffer::wrap(bytes);
      try {
        message.unmarshall(b);
      } catch (const ByteBufferError&) {
      }
    };
    attempt(0, PCS_LoginLbsRes());
    attempt(1, PSC_OfflineMsgRequestNormalRes());
    attempt(2, PCS_WrapRequest());
    attempt(3, PCS_ForwardToUser());
    attempt(4, PCS_ForwardToPeer());
    attempt(5, PCS_ForwardToUserAck());
    attempt(6, PExchangeKeyRes());
    attempt(7, PTransparentMsg());
  };
  for (const auto& golden : goldens) {
    // n stops short of the full size, so only true prefixes are tried, the empty one included. The
    // offline reader must raise on each of them, even on those cut from the login answer.
    for (size_t n = 0; n < golden.size(); ++n) {
      ByteBuffer b = ByteBuffer::wrap(golden.data(), n);
      EXPECT_THROW(PSC_OfflineMsgRequestNormalRes().unmarshall(b), ByteBufferError) << n;
      readAs(platform::Bytes(golden.begin(), golden.begin() + n), -1);
    }
  }
  // The fixed seed yields the same junk on every run, so a failure can be repeated. Lengths run
  // from 0 to 63, and i % 8 gives each of the eight kinds 12500 inputs.
  std::mt19937 rng(11);
  for (int i = 0; i < 100000; ++i) {
    platform::Bytes junk(rng() % 64);
    for (auto& byte : junk) byte = static_cast<uint8_t>(rng());
    readAs(junk, i % 8);
  }
}
