/*
 * Pins the byte layout of the messages and checks that damaged input is refused. The golden tests
 * fill a message, marshal it through bytesOf() and compare with bytes written out by hand, or with
 * a size where the layout is plain. The last two tests go the other way and feed parsePacket()
 * with bad counts, cut packets and random bytes. A failing golden means the format on the wire has
 * changed, not just the code.
 */
#include "media/audioengine/MediaMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "testing/fixture/Hex.h"

namespace audiosdk {
namespace {

using kivotest::wire;

template <class M>
std::string bytesOf(const M& m) {
  std::string out;
  m.marshal(out);
  return out;
}

// Each golden starts with a 10-byte header, little-endian: the length of the whole packet, the
// uri, then 200 as c800. For the UDP login that is 10 + 12 + 4 + 8 = 34, written 22000000.
TEST(MediaMessagesTest, LoginsHaveTheirGoldenBytes) {
  PLoginMediaProxyUdp2 udp;
  udp.uid = 1;
  udp.sid = 2;
  udp.cookie = "ck";
  udp.timestamp = 3;
  EXPECT_EQ(bytesOf(udp), wire("22000000 02230300 c800 01000000 02000000 00000000 0200 636b 03000000 07000000"));
  PLoginMediaProxy2 tcp;
  tcp.uid = 1;
  tcp.sid = 2;
  tcp.subSid = 9;
  tcp.timestamp = 3;
  // An empty cookie gives 32 bytes.
  EXPECT_EQ(bytesOf(tcp), wire("20000000 02790300 c800 01000000 02000000 09000000 0000 03000000 03000000"));
  // The UDP packet is read into the TCP class on purpose: both share one body layout, and the
  // loginType of 7 from the packet has to replace the 3 set by the constructor.
  PLoginMediaProxy2 back;
  const std::string b = bytesOf(udp);
  back.unmarshal(b.data(), int(b.size()));
  EXPECT_EQ(back.cookie, "ck");
  EXPECT_EQ(back.loginType, 7u);
}

TEST(MediaMessagesTest, ServerMessagesHaveTheirGoldenSizesAndFields) {
  PMediaProxyPing ping;
  ping.stamp = 0x1234;
  ping.pktsSent = 5;
  EXPECT_EQ(bytesOf(ping), wire("1e000000 022e0300 c800 00000000 00000000 34120000 00000000 05000000"));
  PMediaProxyCheck check;
  check.uid = 1;
  EXPECT_EQ(bytesOf(check).size(), 26u);
  PLeaveMediaProxyTcp leave;
  EXPECT_EQ(bytesOf(leave), wire("16000000 02290300 c800 000000000000000000000000"));
  EXPECT_EQ(bytesOf(PLeaveMediaProxyUdp()).size(), 22u);
  PMediaProxyRealRtt2 rtt;
  rtt.rtt1 = rtt.rtt2 = 80;
  EXPECT_EQ(bytesOf(rtt), wire("1a000000 02490300 c800 00000000 00000000 50000000 50000000"));
  EXPECT_EQ(bytesOf(PMediaProxyPingRes()).size(), 30u);
  EXPECT_EQ(bytesOf(PLoginMediaProxyRes()).size(), 18u);

  // This packet is written by hand rather than marshalled, so reading is checked on its own: code
  // is the last two bytes, 0500, which is 5.
  const std::string res = wire("14000000 027a0300 c800 01000000 02000000 0500");
  PLoginMediaProxyResNew n;
  n.unmarshal(res.data(), int(res.size()));
  EXPECT_EQ(n.code, 5);
}

// The ping with one hop is 10 + 17 + 12 = 39 bytes, hence 27000000. Its flag is never set here, so
// the 01 before the count also pins the default value.
TEST(MediaMessagesTest, PeerMessagesHaveTheirGoldenBytes) {
  PP2pPing3 ping;
  ping.sid = 1;
  ping.uid = 2;
  ping.seq = 1;
  ping.measures.emplace_back(0, 0xFFFFFFFFu);
  EXPECT_EQ(bytesOf(ping), wire("27000000 02a10000 c800 01000000 02000000 01000000 01 01000000"
                                "0000000000000000 ffffffff"));
  PP2pKeepAlive2 ka;
  ka.uid = 2;
  ka.stamp = 3;
  ka.seq = 4;
  EXPECT_EQ(bytesOf(ka), wire("16000000 02105200 c800 02000000 03000000 04000000"));
  PP2pKeepAlive2Ack ack;
  EXPECT_EQ(bytesOf(ack).size(), 18u);
  PCanUseP2pLink can;
  can.uid = 2;
  can.flags = 1;
  EXPECT_EQ(bytesOf(can), wire("0f000000 02125200 c800 02000000 01"));
  // Only the first 22 bytes are compared, the envelope without the inner packet; the length 0x28,
  // or 40, still covers the 18 inner bytes.
  EXPECT_EQ(wrapTransmission(5, 6, bytesOf(ack)).substr(0, 22),
            wire("28000000 02b23600 c800 05000000 06000000 ffffffff"));

  PExchangeKey key;
  // 64 bytes of modulus and 1 of exponent, each with a 2-byte length, make 69 bytes of body and 79
  // in all. The 4000 that ends the next golden is the modulus length, 64.
  key.publicKey = std::string(64, '\x80');
  key.rsaE = "\x03";
  EXPECT_EQ(bytesOf(key).size(), 79u);
  EXPECT_EQ(bytesOf(key).substr(0, 12), wire("4f000000 04110000 c800 4000"));
}

TEST(MediaMessagesTest, PeerPingRefusesAMeasureCountThePacketCannotHold) {
  const std::string huge = wire("17000000 02a10000 c800 01000000 02000000 01000000 01 ffffff7f");
  PP2pPing3 p;
  EXPECT_FALSE(parsePacket(p, huge.data(), int(huge.size())));
}

// Every prefix of every golden message is refused; random input never reads past its end.
TEST(MediaMessagesTest, TruncatedAndRandomInputIsRefusedSafely) {
  PLoginMediaProxy2 login;
  login.cookie = "cookie";
  PP2pPing3 ping;
  ping.measures.resize(2);
  PExchangeKeyRes key;
  key.encSessionKey = std::string(64, 'k');
  const std::vector<std::string> goldens = {bytesOf(login), bytesOf(ping), bytesOf(key),
                                            bytesOf(PLoginMediaProxyResNew()), bytesOf(PP2pKeepAlive2())};
  // The parsers are matched to goldens by index, so a message added to one list needs its parser
  // at the same place in the other.
  std::vector<std::function<bool(const std::string&)>> parsers = {
      [](const std::string& s) { PLoginMediaProxy2 m; return parsePacket(m, s.data(), int(s.size())); },
      [](const std::string& s) { PP2pPing3 m; return parsePacket(m, s.data(), int(s.size())); },
      [](const std::string& s) { PExchangeKeyRes m; return parsePacket(m, s.data(), int(s.size())); },
      [](const std::string& s) { PLoginMediaProxyResNew m; return parsePacket(m, s.data(), int(s.size())); },
      [](const std::string& s) { PP2pKeepAlive2 m; return parsePacket(m, s.data(), int(s.size())); },
  };
  for (size_t i = 0; i < goldens.size(); ++i) {
    EXPECT_TRUE(parsers[i](goldens[i]));
    // n starts at 0, so empty input is tried too; the full packet has passed just above, which
    // shows that the cut alone causes the refusal.
    for (size_t n = 0; n < goldens[i].size(); ++n) EXPECT_FALSE(parsers[i](goldens[i].substr(0, n))) << i << ":" << n;
  }
  // The fixed seed gives the same inputs on each run, so a failure can be repeated. Lengths run
  // from 0 to 47 and each of the five parsers gets 20000 inputs; the result is ignored, since the
  // point is that parsing ends without a crash.
  std::mt19937 rng(113);
  for (int i = 0; i < 100000; ++i) {
    std::string bytes(rng() % 48, '\0');
    for (auto& b : bytes) b = char(rng());
    parsers[size_t(i) % parsers.size()](bytes);
  }
}

}  // namespace
}  // namespace audiosdk
