// The shared server core: stream framing, and both peers served datagrams over real loopback sockets by a
// second media server peer, whose raw sends stand for a hostile client and which records the answers.
#include "testing/peers/proxycore/ProxyServerCore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaserver/MediaServerPeer.h"
#include "testing/peers/proxycore/ProxyPacket.h"
#include "testing/peers/videoproxy/VideoProxyPeer.h"

namespace kivotest {
namespace {

constexpr uint32_t kPing = 0x32E02, kPingRes = 0x32F02, kPunchReq = 0x520A02, kPkgLoss = 861 << 8 | 2;

TEST(ProxyPacketTest, FrameLengthOfTheStreamHead) {
  struct Case {
    const char* hex;
    long length;
  } cases[] = {
      {"", 0},
      {"0a 00 00", 0},                                    // the length word is not all there
      {"0a 00 00 00 02 2e 03 00 c8", 0},                  // one byte short of its ten
      {"0a 00 00 00 02 2e 03 00 c8 00", 10},
      {"0a 00 00 00 02 2e 03 00 c8 00 ff ff", 10},        // the next packet's bytes stay
      {"03 00 00 00", -1},                                // shorter than its own length word
      {"01 00 01 00", -1},                                // 65537 bytes: more than a packet may be
      {"00 00 01 00", 0},                                 // 65536 bytes: waits for them
      {"65 00 00 80 00 00", 6},                           // compact: six bytes, type 5
      {"65 00 00 80 00", 0},
      {"35 00 00 80", -1},                                // compact of three bytes
  };
  for (const Case& c : cases) EXPECT_EQ(proxywire::frameLength(wire(c.hex)), c.length) << c.hex;
}

std::string ping(uint32_t stamp) {
  return proxywire::packet(kPing, [&](kivomobile::sox::Pack& p) { p.push_uint32(1).push_uint32(2).push_uint32(stamp); });
}

// Every prefix of a punch request and of a loss report, and packets shorter than a header, are dropped;
// the server keeps serving and answers the next ping with its stamp and its own count of zero words.
TEST(ProxyServerCoreTest, TruncatedDatagramsAreDroppedAndPingsStillAnswered) {
  const std::string punch = proxywire::packet(kPunchReq, [](kivomobile::sox::Pack& p) {
    p.push_uint32(7).push_uint32(8).push_uint32(0).push_uint32(0x0100007F).push_uint16(9);
  });
  const std::string loss = proxywire::packet(kPkgLoss, [](kivomobile::sox::Pack& p) {
    p.push_uint32(26).push_uint32(860 << 8 | 2).push_uint16(200);
    p.push_uint32(5).push_uint32(4).push_uint32(3).push_uint32(2);
  });
  MediaServerPeer media;
  VideoProxyPeer video;
  MediaServerPeer client;
  ASSERT_TRUE(media.start(1, false));
  ASSERT_TRUE(video.start());
  ASSERT_TRUE(client.start(1, false));
  const uint16_t from = client.udpPorts()[0];
  for (const uint16_t to : {media.udpPorts()[0], video.udpPorts()[0]}) {
    for (const std::string& golden : {punch, loss})
      for (size_t n = 1; n < golden.size(); ++n) client.sendRawUdp(from, to, golden.substr(0, n));
    client.sendRawUdp(from, to, ping(0x01020304));
  }
  ASSERT_TRUE(kivotest::waitUntil([&] { return client.count(kPingRes) == 2; }));
  EXPECT_TRUE(kivotest::waitUntil([&] { return video.count(kPkgLoss) == int(loss.size()) - 10; }));
  EXPECT_TRUE(video.lossReports().empty());
  EXPECT_EQ(media.count(kPunchReq), int(punch.size()) - 10);

  const auto answers = client.received();
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& answer : answers) {
    const bool fromMedia = answer.fromPort == media.udpPorts()[0];
    EXPECT_EQ(answer.bytes, wire(fromMedia ? "1e000000 022f0300 c800 04030201 00000000 00000000 00000000 00000000"
                                           : "16000000 022f0300 c800 04030201 00000000 00000000"));
  }
}

}  // namespace
}  // namespace kivotest
