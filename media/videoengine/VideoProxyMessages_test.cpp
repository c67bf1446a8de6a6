#include "media/videoengine/VideoProxyMessages.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/fixture/Hex.h"
#include "testing/support/media/runtime/TestBytes.h"

namespace {

using namespace kivomobile::kivop;
using kivotest::hex;
using kivotest::wire;

std::string hexOf(const std::string& s) { return hex(s.data(), s.size()); }

TEST(VideoProxyMessages, LoginPacketWithoutKeyVersionIs22BytesPlusCookie) {
  LoginMediaProxy login{1, 2, 0, "ck", 0x11223344, 0};
  std::string out;
  packLoginMediaProxy(login, out);
  EXPECT_EQ(hexOf(out),
            "22 00 00 00 02 79 03 00 C8 00 "
            "01 00 00 00 02 00 00 00 00 00 00 00 02 00 63 6B 44 33 22 11 00 00 00 00");

  kivomobile::protocol::session::PLoginMediaProxy2 read;
  ASSERT_EQ(parsePacket(read, out.data(), uint32_t(out.size())), 200);
  EXPECT_EQ(read.cookie, "ck");
  EXPECT_EQ(read.timestamp, 0x11223344u);
  EXPECT_EQ(read.cookieKeyVer, 0u);
}

TEST(VideoProxyMessages, NonZeroKeyVersionIsWrittenTwiceAndReadBack) {
  LoginMediaProxy login{1, 2, 0, "", 5, 7};
  std::string out;
  packLoginMediaProxy(login, out);
  EXPECT_EQ(hexOf(out),
            "24 00 00 00 02 79 03 00 C8 00 "
            "01 00 00 00 02 00 00 00 00 00 00 00 00 00 05 00 00 00 07 00 00 00 07 00 00 00");
  kivomobile::protocol::session::PLoginMediaProxy2 read;
  ASSERT_EQ(parsePacket(read, out.data(), uint32_t(out.size())), 200);
  EXPECT_EQ(read.cookieKeyVer, 7u);
}

TEST(VideoProxyMessages, KeyExchangeWritesModulusFirstAndEmptiesTheRecord) {
  ExchangeKey key{std::string("\x01\x00\x01", 3), "\xC3\x5A"};
  std::string out;
  packExchangeKey(key, out);
  EXPECT_EQ(hexOf(out), "13 00 00 00 04 11 00 00 C8 00 02 00 C3 5A 03 00 01 00 01");
  EXPECT_TRUE(key.rsaE.empty());
  EXPECT_TRUE(key.publicKey.empty());
}

TEST(VideoProxyMessages, TwoPackingsGiveTwoPacketsBackToBack) {
  std::string out;
  packMediaProxyPing({1, 2, 3, 4}, out);
  packMediaProxyCheck({1, 2, 3, 4}, out);
  EXPECT_EQ(hexOf(out),
            "1A 00 00 00 02 2E 03 00 C8 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 "
            "1A 00 00 00 02 30 03 00 C8 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00");
}

TEST(VideoProxyMessages, PeerPingCarriesOneMeasureWithTheRoundTrip) {
  P2pPing3 ping;
  ping.sid = 9;
  ping.uid = 8;
  ping.serial = 3;
  ping.rtt = 120;
  std::string out;
  packP2pPing3(ping, out);
  EXPECT_EQ(hexOf(out),
            "27 00 00 00 02 A1 00 00 C8 00 09 00 00 00 08 00 00 00 03 00 00 00 01 "
            "01 00 00 00 00 00 00 00 00 00 00 00 78 00 00 00");
}

// A received peer ping from the other end, with the given measures (each u64 0, u32 value).
std::string peerPing(const std::vector<uint32_t>& measures, uint16_t resCode = 200) {
  kivomobile::protocol::session::PP2pPing3 message;
  message.sid = 9;
  message.uid = 8;
  message.serial = 77;
  message.flag = 0;
  for (uint32_t m : measures) message.measures.emplace_back(0, m);
  std::string out;
  packPacket(message.uri, message, out);
  out[8] = char(resCode & 0xFF);
  out[9] = char(resCode >> 8);
  return out;
}

TEST(VideoProxyMessages, ReceivedPeerPingSumsMeasuresBelowFiveSeconds) {
  P2pPing3 got;
  const std::string three = peerPing({30, 70, 6000});
  ASSERT_TRUE(unpackP2pPing3(three.data(), uint32_t(three.size()), got));
  EXPECT_EQ(got.rtt, 100u);
  EXPECT_EQ(got.rttCount, 2u);
  EXPECT_EQ(got.serial, 77u);
  EXPECT_EQ(got.flag, 0);

  const std::string none = peerPing({});
  ASSERT_TRUE(unpackP2pPing3(none.data(), uint32_t(none.size()), got));
  EXPECT_EQ(got.rtt, 0u);
  EXPECT_EQ(got.rttCount, 0u);

  // 5000 is not below the limit.
  const std::string edge = peerPing({4999, 5000});
  ASSERT_TRUE(unpackP2pPing3(edge.data(), uint32_t(edge.size()), got));
  EXPECT_EQ(got.rtt, 4999u);
  EXPECT_EQ(got.rttCount, 1u);
}

TEST(VideoProxyMessages, ResultCodeOtherThan200YieldsNoRecord) {
  P2pPing3 kept;
  kept.serial = 5;
  const std::string refused = peerPing({30}, 201);
  EXPECT_FALSE(unpackP2pPing3(refused.data(), uint32_t(refused.size()), kept));
  EXPECT_EQ(kept.serial, 5u);

  const std::string loginRes = wire("12 00 00 00 02 24 03 00 F4 01 01 00 00 00 02 00 00 00");
  std::unique_ptr<LoginMediaProxyRes> res;
  EXPECT_FALSE(unpackLoginMediaProxyRes(loginRes.data(), uint32_t(loginRes.size()), res));
  EXPECT_EQ(res, nullptr);
}

TEST(VideoProxyMessages, AnswersAreReadFieldByField) {
  const std::string loginRes = wire("12 00 00 00 02 24 03 00 C8 00 01 00 00 00 02 00 00 00");
  std::unique_ptr<LoginMediaProxyRes> res;
  ASSERT_TRUE(unpackLoginMediaProxyRes(loginRes.data(), uint32_t(loginRes.size()), res));
  EXPECT_EQ(res->value1, 1u);
  EXPECT_EQ(res->value2, 2u);

  const std::string keyRes = wire("11 00 00 00 02 87 00 00 C8 00 05 00 0A 0B 0C 0D 0E");
  std::unique_ptr<ExchangeKeyRes> key;
  ASSERT_TRUE(unpackExchangeKeyRes(keyRes.data(), uint32_t(keyRes.size()), key));
  EXPECT_EQ(hexOf(key->encSessionKey), "0A 0B 0C 0D 0E");

  // A check answer (uri 817) is read exactly like a ping answer; trailing bytes are ignored.
  const std::string checkRes =
      wire("1A 00 00 00 02 31 03 00 C8 00 10 27 00 00 02 00 00 00 03 00 00 00 FF FF");
  std::unique_ptr<MediaProxyPingRes> ping;
  ASSERT_TRUE(unpackMediaProxyCheckRes(checkRes.data(), uint32_t(checkRes.size()), ping));
  EXPECT_EQ(ping->stamp, 10000u);
  EXPECT_EQ(ping->value2, 2u);
  EXPECT_EQ(ping->value3, 3u);
}

TEST(VideoProxyMessages, OversizedCookieAppendsNothing) {
  LoginMediaProxy login{1, 2, 0, std::string(70000, 'c'), 0, 0};
  std::string out = "x";
  packLoginMediaProxy(login, out);
  EXPECT_EQ(out, "x");
}

uint32_t wordAt(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | uint8_t(b[at + size_t(k)]);
  return v;
}

// Feeds bytes to every reader of received packets and answers what was inconsistent (empty when nothing):
// a reader accepts exactly the packets with result code 200 and a body long enough for its fields, and
// then holds the fields as written; a refused read leaves the caller's record alone.
std::string readAll(const std::string& bytes) {
  const char* p = bytes.data();
  const uint32_t n = uint32_t(bytes.size());
  const bool ok200 = n >= 10 && uint8_t(bytes[8]) == 0xC8 && bytes[9] == 0;
  std::string problems;
  auto expect = [&](bool cond, const char* what) {
    if (!cond) problems += std::string(what) + "; ";
  };

  std::unique_ptr<ExchangeKeyRes> key;
  const bool keyRead = unpackExchangeKeyRes(p, n, key);
  const size_t keyLength = n >= 12 ? size_t(uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8) : 0;
  expect(keyRead == (ok200 && n >= 12 && 12 + keyLength <= n), "key answer accepted wrongly");
  expect(keyRead == bool(key), "key answer record");
  if (keyRead && key) expect(key->encSessionKey == bytes.substr(12, keyLength), "key answer bytes");

  std::unique_ptr<LoginMediaProxyRes> login;
  const bool loginRead = unpackLoginMediaProxyRes(p, n, login);
  expect(loginRead == (ok200 && n >= 18), "login answer accepted wrongly");
  expect(loginRead == bool(login), "login answer record");
  if (loginRead && login)
    expect(login->value1 == wordAt(bytes, 10) && login->value2 == wordAt(bytes, 14), "login answer fields");

  std::unique_ptr<MediaProxyPingRes> ping;
  const bool pingRead = unpackMediaProxyPingRes(p, n, ping);
  expect(pingRead == (ok200 && n >= 22), "ping answer accepted wrongly");
  expect(pingRead == bool(ping), "ping answer record");
  if (pingRead && ping) expect(ping->stamp == wordAt(bytes, 10), "ping answer stamp");

  P2pPing3 peer;
  peer.serial = 1234;
  peer.rtt = 77;
  const bool peerRead = unpackP2pPing3(p, n, peer);
  expect(!peerRead || ok200, "peer ping without result code 200 accepted");
  expect(peerRead || (peer.serial == 1234 && peer.rtt == 77), "refused peer ping changed the record");

  kivomobile::protocol::session::PLoginMediaProxy2 request;
  const int code = parsePacket(request, p, n);
  expect(n < 10 ? code == -1 : (!ok200 || code == 200 || code == -1), "login request result code");
  return problems;
}

TEST(VideoProxyMessages, EveryTruncatedAnswerIsRefused) {
  const std::vector<std::string> golden = {
      wire("12 00 00 00 02 24 03 00 C8 00 01 00 00 00 02 00 00 00"),
      wire("11 00 00 00 02 87 00 00 C8 00 05 00 0A 0B 0C 0D 0E"),
      wire("16 00 00 00 02 2F 03 00 C8 00 10 27 00 00 02 00 00 00 03 00 00 00"),
      peerPing({30, 70, 6000}),
  };
  for (const std::string& packet : golden) {
    for (size_t len = 0; len < packet.size(); ++len) {
      const std::string prefix = packet.substr(0, len);
      std::unique_ptr<ExchangeKeyRes> key;
      std::unique_ptr<LoginMediaProxyRes> login;
      std::unique_ptr<MediaProxyPingRes> ping;
      P2pPing3 peer;
      peer.serial = 1234;
      EXPECT_FALSE(unpackExchangeKeyRes(prefix.data(), uint32_t(len), key) && packet == golden[1]);
      EXPECT_FALSE(unpackLoginMediaProxyRes(prefix.data(), uint32_t(len), login) && packet == golden[0]);
      EXPECT_FALSE(unpackMediaProxyPingRes(prefix.data(), uint32_t(len), ping) && packet == golden[2]);
      EXPECT_FALSE(unpackP2pPing3(prefix.data(), uint32_t(len), peer) && packet == golden[3]);
      EXPECT_EQ(peer.serial, 1234u) << "a refused peer ping leaves the record alone";
      EXPECT_EQ(readAll(prefix), "") << hexOf(prefix);
    }
  }
}

TEST(VideoProxyMessages, HugeCountsAndLengthsAreRefused) {
  // A varstr claiming 0xFFFF bytes with 3 present.
  const std::string key = wire("11 00 00 00 02 87 00 00 C8 00 FF FF 0A 0B 0C");
  std::unique_ptr<ExchangeKeyRes> res;
  EXPECT_FALSE(unpackExchangeKeyRes(key.data(), uint32_t(key.size()), res));
  // A measure count of 2^32-1 with one measure present.
  std::string ping = peerPing({30});
  ping[23] = ping[24] = ping[25] = ping[26] = char(0xFF);
  P2pPing3 peer;
  EXPECT_FALSE(unpackP2pPing3(ping.data(), uint32_t(ping.size()), peer));
}

TEST(VideoProxyMessages, GeneratedPacketsNeverBreakTheReaders) {
  std::mt19937 rng(20261217);
  const std::vector<uint32_t> uris = {34562, 205826, 208642, 209154, 41218, 227586};
  for (int i = 0; i < 100000; ++i) {
    std::string packet(rng() % 48, '\0');
    for (char& c : packet) c = char(rng());
    if (packet.size() >= 10) {
      const uint32_t uri = uris[rng() % uris.size()];
      for (int b = 0; b < 4; ++b) packet[4 + b] = char(uri >> (8 * b));
      packet[8] = char(0xC8);
      packet[9] = 0;
    }
    ASSERT_EQ(readAll(packet), "") << "packet " << i << ": " << hexOf(packet);
  }
}

}  // namespace
