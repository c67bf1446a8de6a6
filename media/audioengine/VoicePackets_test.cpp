/*
 * Pins the wire layout of the voice packets to golden bytes and checks that reading gives the
 * fields back. Most tests marshal a packet from exPacket or by hand, compare it with a hex string
 * and unmarshal it again; others change a setting, a flag or the length to reach one branch. The
 * last one feeds cut and random input to all three packet readers. The SdkConfig instance of the
 * fixture matters throughout, since the compact writer and the composer read it.
 */
#include "media/audioengine/VoicePackets.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "media/audioengine/SdkConfig.h"
#include "media/runtime/PacketHeader.h"
#include "testing/fixture/Hex.h"

namespace audiosdk {
namespace {

using kivotest::wire;

// The instance is created before and released after each test, and a test changes settings through
// config without owning it.
class VoicePacketsTest : public ::testing::Test {
 protected:
  void SetUp() override { config = SdkConfig::createInstance(); }
  void TearDown() override { SdkConfig::releaseInstance(); }
  SdkConfig* config = nullptr;
};

// A SILK frame of n payload bytes (all 0xAA) behind its length word.
std::string silkFrame(int n) {
  // Same layout as voiceFrameLength expects: low byte, then the mark with the upper two length
  // bits.
  std::string f;
  f.push_back(char(n & 0xFF));
  f.push_back(char(0xFC | (n >> 8)));
  f.append(size_t(n), char(0xAA));
  return f;
}

// The ids and the timestamp have four different bytes each, so a swapped byte order would show in
// the golden strings. The frames are 5 and 3 bytes long with their length words.
PChatQualityVoiceEx exPacket(bool compact, int fnum) {
  return PChatQualityVoiceEx(1, uint8_t(fnum), 2, 0, 0x00, silkFrame(3), fnum == 2 ? 0x01 : 0xFF,
                             fnum == 2 ? silkFrame(1) : std::string(), 0x11223344, 0x55667788, 20000, 0x01020304,
                             compact, false);
}

// Golden bytes: a 4-frame packet of payload "ABC".
const std::string kVoice = wire(
    "25000000 02b30000 c800"  // length 37, uri 0xB302, 200
    "204e0000 04030201 44332211 88776655"
    "0900 feff 0200 0300 414243");

TEST_F(VoicePacketsTest, FourFramePacketHasItsGoldenBytesBothWays) {
  PChatQualityVoice v;
  v.seq = 20000;
  v.timestamp = 0x01020304;
  v.uid = 0x11223344;
  v.sid = 0x55667788;
  v.silenceMark = 0xFFFE;
  v.codecType = 2;
  v.payload = "ABC";
  std::string out;
  v.marshal(out);
  EXPECT_EQ(out, kVoice);
  char buf[512];
  // 34 fixed bytes and 3 of payload make 37; one byte less of buffer, below, has to be refused
  // with 0.
  ASSERT_EQ(v.marshalToBuffer(buf, sizeof buf, "ABC", 3), 37);
  EXPECT_EQ(std::string(buf, 37), kVoice);
  EXPECT_EQ(v.marshalToBuffer(buf, 36, "ABC", 3), 0);

  PChatQualityVoice back;
  back.unmarshal(kVoice.data(), int(kVoice.size()));
  EXPECT_EQ(back.seq, 20000u);
  EXPECT_EQ(back.silenceMark, 0xFFFE);
  EXPECT_EQ(back.payload, "ABC");

  // The relayed answer carries a trailing u32 after the inner block.
  std::string res = kVoice + wire("07000000");
  // The trailer adds 4 to the length of 37, and B4 in byte 5 turns the uri 0xB302 into 0xB402.
  res[0] = char(41);
  res[5] = char(0xB4);
  PChatQualityVoiceRes r;
  r.unmarshal(res.data(), int(res.size()));
  EXPECT_EQ(r.trailer(), 7u);
  EXPECT_EQ(r.payload, "ABC");
}

// Both packets share the 28 bytes up to the body, so the lengths are 28 + 16 = 44 and 28 + 20 =
// 48. The second frame costs its 3 bytes and one flag byte.
TEST_F(VoicePacketsTest, StandardExtendedPacketsHaveTheirGoldenBytes) {
  std::string one;
  exPacket(false, 1).marshal(one);
  EXPECT_EQ(one, wire("2c000000 02170100 c800"  // 44 = 28 + bodySize 16
                      "204e0000 04030201 44332211 88776655"
                      "1000 01 01 0200 00000000 0700"  // bodySize 5+11, frames length 5+2
                      "00 03fc aaaaaa"));
  std::string two;
  exPacket(false, 2).marshal(two);
  EXPECT_EQ(two, wire("30000000 02170100 c800"
                      "204e0000 04030201 44332211 88776655"
                      "1400 01 02 0200 00000000 0a00"  // bodySize 5+3+12, frames length 8+2
                      "00 03fc aaaaaa 01 01fc aa"));
  PChatQualityVoiceEx back;
  back.unmarshal(two.data(), int(two.size()));
  EXPECT_FALSE(back.compact);
  EXPECT_EQ(back.fnum, 2);
  EXPECT_EQ(back.frame1, silkFrame(3));
  EXPECT_EQ(back.frame2, silkFrame(1));
  EXPECT_EQ(back.frame2Flag, 0x01);
  // Reads the one-frame packet into the object that held two frames, which shows that the second
  // is cleared.
  back.unmarshal(one.data(), int(one.size()));
  EXPECT_EQ(back.frame2Flag, 0xFF);
  EXPECT_TRUE(back.frame2.empty());
}

TEST_F(VoicePacketsTest, CompactPacketLengthCountsExactlyTheBytesOfTheLayout) {
  std::string one;
  exPacket(true, 1).marshal(one);
  // 27 bytes of header and fields with a one-byte codec and the flag byte, then the 5-byte frame: 32.
  EXPECT_EQ(one, wire("0102 20 b8 204e0000 04030201 44332211 88776655 01 02 00000000 00 03fcaaaaaa"));
  EXPECT_EQ(kivomobile::peekCompactLen(one.data()), one.size());
  // The low four bits of the first two bytes are the type and the upper twelve the length: 0x0201
  // is type 1, length 32.
  EXPECT_EQ(kivomobile::peekCompactUri(one.data()), 1u);

  config->setFixCompactHeader(false);
  std::string wide;
  exPacket(true, 1).marshal(wide);
  EXPECT_EQ(wide.size(), 28u + 5);  // one more byte for the 16-bit codec field
  EXPECT_EQ(kivomobile::peekCompactLen(wide.data()), wide.size());

  // The setting is off by now, yet the packet with the one-byte codec must still be read: the
  // width comes from the bytes alone.
  for (const std::string& packet : {one, wide}) {
    PChatQualityVoiceEx back;
    back.unmarshal(packet.data(), int(packet.size()));
    EXPECT_TRUE(back.compact);
    EXPECT_EQ(back.codecType, 2);
    EXPECT_EQ(back.fnum, 1);
    EXPECT_EQ(back.uid, 0x11223344u);
    EXPECT_EQ(back.frame1, silkFrame(3));
  }
  std::string two;
  // Written with the wide codec field, so the reader's two-frame check applies: 9 bytes remain
  // after the first flag, 5 for a frame, 1 for the second flag and 3 for the last frame.
  exPacket(true, 2).marshal(two);
  PChatQualityVoiceEx back;
  back.unmarshal(two.data(), int(two.size()));
  EXPECT_EQ(back.frame2, silkFrame(1));
}

TEST_F(VoicePacketsTest, CompactPacketThatWouldOverflowTheLengthFieldIsNotWritten) {
  // The frame has 1025 + 3100 = 4125 bytes, and 27 of header bring the packet to 4152, over 4095.
  // marshal's own buffer would hold it, so it is the length field that refuses.
  PChatQualityVoiceEx big(1, 1, 2, 0, 0, silkFrame(1023) + std::string(3100, 'x'), 0xFF, "", 1, 2, 3, 4, true,
                          false);
  std::string out;
  big.marshal(out);
  EXPECT_TRUE(out.empty());
}

TEST_F(VoicePacketsTest, CompactFieldsFollowTheFlags) {
  // Flags 0xC8: extra and sid present, no timestamp or uid; extra shifts sid by 4 bytes.
  const std::string p = wire("0102 20 c8 01000000 09000000 07000000 01 17 00000000 00") + std::string(15, 'z');
  std::string packet = p;
  // The packet is 23 + 15 = 38 bytes, so the head is 38 * 16 + 2 = 0x0262, stored as 62 02.
  packet[0] = char((packet.size() << 4 | 2) & 0xFF);
  packet[1] = char(packet.size() >> 4);
  PChatQualityVoiceEx v;
  v.unmarshal(packet.data(), int(packet.size()));
  EXPECT_EQ(v.extra, 9u);
  EXPECT_EQ(v.sid, 7u);
  EXPECT_EQ(v.uid, 0u);
  EXPECT_EQ(v.timestamp, 0u);
  EXPECT_EQ(v.codecType, 23);
  EXPECT_EQ(v.frame1.size(), 15u);
}

// Byte 3 goes from 0xB8 to 0xBC in the compact packet; in the standard one it is the zero top byte
// of the length.
TEST_F(VoicePacketsTest, ResentMarkTouchesOnlyCompactPackets) {
  std::string compact, standard;
  exPacket(true, 1).marshal(compact);
  exPacket(false, 1).marshal(standard);
  const std::string before = standard;
  PChatQualityVoiceEx::markResent(compact.data(), true);
  PChatQualityVoiceEx::markResent(standard.data(), true);
  EXPECT_EQ(uint8_t(compact[3]), 0xBC);
  EXPECT_EQ(standard, before);
}

TEST_F(VoicePacketsTest, SilkLengthWordAndComposerChoices) {
  const std::string f200 = silkFrame(200), f300 = silkFrame(300);
  EXPECT_EQ(wire("c8fc"), f200.substr(0, 2));
  EXPECT_EQ(wire("2cfd"), f300.substr(0, 2));
  // Two bytes are enough for an answer of 302: the function reads the length word and leaves the
  // bounds check to its caller.
  EXPECT_EQ(voiceFrameLength(2, f300.data(), 2), 302);
  EXPECT_EQ(voiceFrameLength(97, "\x00\x00", 2), -1);  // length word not marked
  EXPECT_EQ(voiceFrameLength(5, f200.data(), 2), -1);

  ProtoComposer c;
  c.setUidSid(7, 8);
  PChatQualityVoice v;
  c.toChatQualityVoiceNoPayload(0, 20000, true, 5, v);
  EXPECT_EQ(v.codecType, 23);
  EXPECT_EQ(v.silenceMark, 0xFFFF);  // a silent Speex packet is not marked
  c.toChatQualityVoiceNoPayload(4, 20002, true, 5, v);
  EXPECT_EQ(v.codecType, 97);
  EXPECT_EQ(v.silenceMark, 0xFFFE);
  c.toChatQualityVoiceNoPayload(9, 1, false, 1, v);  // unknown type: untouched
  EXPECT_EQ(v.seq, 20002u);

  config->setChatQVoiceExHeaderZip(true);
  PChatQualityVoiceEx e;
  c.toChatQualityVoiceExNoPayload(2, false, 20000, true, 9, e);
  EXPECT_EQ(e.fnum, 2);
  EXPECT_EQ(e.frame1Flag, 0x40);
  EXPECT_EQ(e.frame2Flag, 0x41);
  EXPECT_TRUE(e.compact);
  // The counter starts at 1000 and grows by the two frames; the earlier 4-frame calls did not move
  // it.
  EXPECT_EQ(c.frameCounter(), 1002u);
  c.toChatQualityVoiceExNoPayload(1, true, 20002, false, 9, e);
  EXPECT_EQ(e.codecType, 0);
  EXPECT_EQ(e.frame2Flag, 0xFF);
}

// Every prefix of the golden packets, and random bytes, are refused or read without reading past the end.
TEST_F(VoicePacketsTest, TruncatedAndRandomInputIsRefusedSafely) {
  std::string compact, standard, two;
  exPacket(true, 1).marshal(compact);
  exPacket(false, 1).marshal(standard);
  exPacket(true, 2).marshal(two);
  for (const std::string& golden : {kVoice, compact, standard, two}) {
    for (size_t n = 0; n < golden.size(); ++n) {
      const std::string prefix = golden.substr(0, n);
      PChatQualityVoice v;
      PChatQualityVoiceRes r;
      PChatQualityVoiceEx e;
      // A prefix of the 4-frame packet only has to fail in one of the three readers. For the
      // extended packets the next check is stricter: their own reader must refuse each prefix.
      EXPECT_FALSE(parsePacket(v, prefix.data(), int(n)) && parsePacket(e, prefix.data(), int(n)) &&
                   parsePacket(r, prefix.data(), int(n)))
          << n;
      if (golden != kVoice) {
        EXPECT_FALSE(parsePacket(e, prefix.data(), int(n))) << n;
      }
    }
  }
  // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
  std::mt19937 rng(34);
  for (int i = 0; i < 100000; ++i) {
    std::string bytes(rng() % 64, '\0');
    for (auto& b : bytes) b = char(rng());
    // Sets bit 7 of the flags byte in every second input longer than 4 bytes, which steers it into
    // the compact branch.
    if (i % 2 && bytes.size() > 4) bytes[3] = char(bytes[3] | 0x80);
    PChatQualityVoice v;
    PChatQualityVoiceRes r;
    PChatQualityVoiceEx e;
    parsePacket(v, bytes.data(), int(bytes.size()));
    parsePacket(r, bytes.data(), int(bytes.size()));
    if (parsePacket(e, bytes.data(), int(bytes.size()))) {
      EXPECT_TRUE(e.fnum == 1 || e.fnum == 2);
      // Frames are cut out of the input without overlap, so together they cannot be longer than
      // it.
      EXPECT_LE(e.frame1.size() + e.frame2.size(), bytes.size());
    }
  }
}

}  // namespace
}  // namespace audiosdk
