// The engine against the loopback media server over real sockets: connect, slave promotion, TCP fallback
// with its key exchange, hostile packets, and two engines punching a direct path. The engines' timers run on
// the manual clock, moved a second at a time, each step once the loop threads and the servers are idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/audioengine/MediaClient.h"
#include "media/audioengine/MediaMessages.h"
#include "media/audioengine/SdkConfig.h"
#include "media/audioengine/VoicePackets.h"
#include "media/audioengine/kivomedia.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/mediaserver/MediaServerPeer.h"

namespace audiosdk {
namespace {

using kivotest::MediaServerPeer;
using namespace std::chrono_literals;

std::mutex g_eventsMutex;
std::vector<int> g_events;

void recordEvent(int code) {
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  g_events.push_back(code);
}

std::vector<int> events() {
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  return g_events;
}

bool sawEvent(int code) {
  const auto e = events();
  return std::find(e.begin(), e.end(), code) != e.end();
}

class AudioEngineLoopbackTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_events.clear();
  }
  void TearDown() override {
    if (handle) {
      kivomedia_disconnect(handle);
      kivomedia_releaseSdkIns(&handle);
    }
    KivoTest::TearDown();
  }

  // The servers and the engines a clock step waits for; the engine of `handle` always counts.
  void watch(MediaServerPeer& server) { servers.push_back(&server); }
  void watch(MediaClient& engine) { engines.push_back(&engine); }

  // Moves the manual clock a second at a time until pred holds, each step only once the engines and the
  // servers settled: the engines' time-outs then see what their threads had to do by that time, however
  // slowly a loaded machine ran them.
  bool advanceUntil(const std::function<bool()>& pred, int maxSeconds) {
    for (int i = 0; i <= maxSeconds; ++i) {
      if (!settle()) return false;
      if (pred()) return true;
      clock().advance(1s);
    }
    return settle() && pred();
  }

  // Waits until the engines and the servers have nothing left to do but wait on time. A round is two
  // passes of each engine's loop (the second begun after the round began: it read what had come, ran its
  // due timers and sent what they sent), then three of each server's (the last two begun after the engines'
  // passes: a connection accepted, read and answered). A round in which nobody read anything is quiet; two
  // in a row end it, the second covering what was sent in the first after the reader's passes.
  bool settle() {
    const std::vector<NetworkLooper*> loops = runningLoops();
    auto reads = [&] {
      uint64_t n = 0;
      for (NetworkLooper* l : loops) n += l->reads();
      for (MediaServerPeer* s : servers) n += s->received().size();
      return n;
    };
    // Every one of `all` (engine loops or servers) made `more` passes beyond where it stood.
    auto passOn = [](const auto& all, uint64_t more, const char* what) {
      std::vector<uint64_t> passes;
      for (const auto* each : all) passes.push_back(each->passes());
      const bool went = kivotest::waitUntil([&] {
        for (size_t i = 0; i < all.size(); ++i)
          if (all[i]->passes() < passes[i] + more) return false;
        return true;
      });
      if (!went) ADD_FAILURE() << what << " stands still";
      return went;
    };
    for (int quiet = 0; quiet < 2;) {
      const uint64_t before = reads();
      if (!passOn(loops, 2, "an engine's network loop") || !passOn(servers, 3, "a server's thread")) return false;
      quiet = reads() == before ? quiet + 1 : 0;
    }
    return true;
  }

  // The network loops of the engines connected now.
  std::vector<NetworkLooper*> runningLoops() {
    std::vector<MediaClient*> all = engines;
    if (handle) all.push_back(&client().mediaClient());
    std::vector<NetworkLooper*> loops;
    for (MediaClient* e : all)
      if (NetworkLooper* l = e->looper()) loops.push_back(l);
    return loops;
  }

  void createEngine(const std::vector<kivomedia_ip_info>& addrs, uint32_t uid = 1001) {
    kivomedia_createSdkIns(&handle);
    kivomedia_set_msg_callback(handle, recordEvent);
    kivomedia_prepare(handle, uid, 77, 77, "cookie", 6, 5, 0, addrs.data(), int(addrs.size()));
  }

  KivoAudioClient& client() { return *static_cast<KivoAudioClient*>(handle->client); }

  MediaSDKHandle* handle = nullptr;
  std::vector<MediaServerPeer*> servers;
  std::vector<MediaClient*> engines;
};

TEST_F(AudioEngineLoopbackTest, ConnectLogsInOverUdpAndReportsConnected) {
  MediaServerPeer server;
  ASSERT_TRUE(server.start(1, true));
  watch(server);
  const auto udp = server.udpPorts();
  const uint16_t tcp = server.tcpPort();
  createEngine({{MediaServerPeer::loopbackIp(), 1, udp.data(), 1, &tcp}});
  kivomedia_connect(handle);
  ASSERT_TRUE(advanceUntil([] { return sawEvent(MEDIA_CONNECTED); }, 5));
  EXPECT_EQ(events().front(), MEDIA_CONNECTED);
  EXPECT_EQ(server.count(PMediaProxyCheck::uri), 1);
  ASSERT_EQ(server.count(PLoginMediaProxyUdp2::uri), 1);
  PLoginMediaProxyUdp2 login;
  const auto got = server.received();
  for (const auto& r : got)
    if (r.uri == PLoginMediaProxyUdp2::uri) login.unmarshal(r.bytes.data(), int(r.bytes.size()));
  EXPECT_EQ(login.uid, 1001u);
  EXPECT_EQ(login.cookie, "cookie");
  EXPECT_EQ(login.loginType, 7u);
  // Pings every 3 s keep the link up.
  ASSERT_TRUE(advanceUntil([&] { return server.count(PMediaProxyPing::uri) >= 2; }, 8));
  EXPECT_EQ(client().networkState(), CONNECTED);

  kivomedia_disconnect(handle);
  EXPECT_TRUE(kivotest::waitUntil([&] { return server.count(PLeaveMediaProxyUdp::uri) == 1; }));
}

TEST_F(AudioEngineLoopbackTest, PrimeLossPromotesTheStandbySlave) {
  MediaServerPeer a, b;
  ASSERT_TRUE(a.start(1, false));
  ASSERT_TRUE(b.start(1, false));
  watch(a);
  watch(b);
  const auto pa = a.udpPorts(), pb = b.udpPorts();
  createEngine({{MediaServerPeer::loopbackIp(), 1, pa.data(), 0, nullptr},
                {MediaServerPeer::loopbackIp(), 1, pb.data(), 0, nullptr}});
  kivomedia_connect(handle);
  ASSERT_TRUE(advanceUntil([] { return sawEvent(MEDIA_CONNECTED); }, 5));
  // One server got the login (the prime); the other one only checks (the slave stands by).
  ASSERT_TRUE(advanceUntil([&] { return a.count(PMediaProxyCheck::uri) + b.count(PMediaProxyCheck::uri) >= 3; }, 8));
  MediaServerPeer& prime = a.count(PLoginMediaProxyUdp2::uri) ? a : b;
  MediaServerPeer& slave = &prime == &a ? b : a;
  EXPECT_EQ(slave.count(PLoginMediaProxyUdp2::uri), 0);

  prime.setUdpBlocked(true);
  ASSERT_TRUE(advanceUntil([&] { return slave.count(PLoginMediaProxyUdp2::uri) == 1; }, 20));
  ASSERT_TRUE(advanceUntil([] { return events().size() >= 3; }, 5));
  EXPECT_EQ(events(), (std::vector<int>{MEDIA_CONNECTED, MEDIA_CONNECTING, MEDIA_CONNECTED}));
}

TEST_F(AudioEngineLoopbackTest, BlockedUdpFallsBackToTcpWithTheKeyExchange) {
  MediaServerPeer server;
  ASSERT_TRUE(server.start(1, true));
  watch(server);
  server.setUdpBlocked(true);
  const auto udp = server.udpPorts();
  const uint16_t tcp = server.tcpPort();
  createEngine({{MediaServerPeer::loopbackIp(), 1, udp.data(), 1, &tcp}});
  kivomedia_connect(handle);
  ASSERT_TRUE(advanceUntil([] { return sawEvent(MEDIA_CONNECTED_TCP); }, 8));
  EXPECT_FALSE(sawEvent(MEDIA_CONNECTED));
  // The key request went in the clear (79 bytes with the 512-bit key), then the RC4-ciphered login.
  const auto got = server.received();
  ASSERT_GE(got.size(), 2u);
  auto key = std::find_if(got.begin(), got.end(), [](const auto& r) { return r.uri == PExchangeKey::uri; });
  ASSERT_NE(key, got.end());
  EXPECT_EQ(key->bytes.size(), 79u);
  ASSERT_EQ(server.count(PLoginMediaProxy2::uri), 1);
  for (const auto& r : got) {
    if (r.uri != PLoginMediaProxy2::uri) continue;
    PLoginMediaProxy2 login;
    login.unmarshal(r.bytes.data(), int(r.bytes.size()));
    EXPECT_EQ(login.loginType, 3u);
    EXPECT_EQ(login.subSid, 77u);
  }
  // Pings every 20 s over the ciphered stream are answered.
  ASSERT_TRUE(advanceUntil([&] { return server.count(PMediaProxyPing::uri) >= 1; }, 25));
}

TEST_F(AudioEngineLoopbackTest, KeyExchangeThatNeverAnswersTimesOut) {
  kivotest::LogCapture log;
  MediaServerPeer server;
  ASSERT_TRUE(server.start(1, true));
  watch(server);
  server.setUdpBlocked(true);
  server.setKeyExchange(MediaServerPeer::KeyExchange::Drop);
  const auto udp = server.udpPorts();
  const uint16_t tcp = server.tcpPort();
  createEngine({{MediaServerPeer::loopbackIp(), 1, udp.data(), 1, &tcp}});
  kivomedia_connect(handle);
  ASSERT_TRUE(advanceUntil([&] { return server.count(PExchangeKey::uri) == 1; }, 6));
  ASSERT_TRUE(advanceUntil([] { return sawEvent(MEDIA_CONNECTING); }, 8));
  EXPECT_TRUE(log.contains("key exchange timeout"));
  EXPECT_FALSE(sawEvent(MEDIA_CONNECTED_TCP));
}

TEST_F(AudioEngineLoopbackTest, ServerCloseDuringKeyExchangeIsReportedAtOnce) {
  kivotest::LogCapture log;
  MediaServerPeer server;
  ASSERT_TRUE(server.start(1, true));
  watch(server);
  server.setUdpBlocked(true);
  server.setKeyExchange(MediaServerPeer::KeyExchange::Close);
  const auto udp = server.udpPorts();
  const uint16_t tcp = server.tcpPort();
  createEngine({{MediaServerPeer::loopbackIp(), 1, udp.data(), 1, &tcp}});
  kivomedia_connect(handle);
  ASSERT_TRUE(advanceUntil([&] { return server.count(PExchangeKey::uri) == 1; }, 6));
  // Reported at the loop's next timer pass, with the clock standing: well before the 5 s time-out.
  ASSERT_TRUE(kivotest::waitUntil([] { return sawEvent(MEDIA_CONNECTING); }));
  EXPECT_TRUE(log.contains("server closed during key exchange"));
}

TEST_F(AudioEngineLoopbackTest, ShortPacketsAreDroppedAndTheLoopGoesOn) {
  kivotest::LogCapture log;
  MediaServerPeer server;
  ASSERT_TRUE(server.start(1, false));
  watch(server);
  const auto udp = server.udpPorts();
  createEngine({{MediaServerPeer::loopbackIp(), 1, udp.data(), 0, nullptr}});
  kivomedia_connect(handle);
  ASSERT_TRUE(advanceUntil([] { return sawEvent(MEDIA_CONNECTED); }, 5));
  uint16_t clientPort = 0;
  for (const auto& r : server.received())
    if (r.uri == PLoginMediaProxyUdp2::uri) clientPort = r.fromPort;
  // A ping answer and a new-style login answer cut short, an envelope of 24 bytes, a 3-byte scrap.
  std::string pingRes;
  PMediaProxyPingRes().marshal(pingRes);
  std::string loginRes;
  PLoginMediaProxyResNew().marshal(loginRes);
  std::string keepAlive;
  PP2pKeepAlive2().marshal(keepAlive);
  const std::string envelope = wrapTransmission(1, 2, keepAlive).substr(0, 30);
  for (const std::string& bytes : {pingRes.substr(0, 13), loginRes.substr(0, 12), envelope, std::string("abc")})
    server.sendRawUdp(udp[0], clientPort, bytes);
  ASSERT_TRUE(kivotest::waitUntil([&] { return log.contains("drop malformed pack"); }));
  const int pings = server.count(PMediaProxyPing::uri);
  ASSERT_TRUE(advanceUntil([&] { return server.count(PMediaProxyPing::uri) > pings; }, 5));
  EXPECT_EQ(client().networkState(), CONNECTED);
}

// Two media clients of one session, each told of its connection and direct-path states.
class StateRecorder : public IMediaNetworkListener {
 public:
  void onNetworkStateChange(int state, int) override {
    std::lock_guard<std::mutex> lock(mutex);
    states.push_back(state);
  }
  bool saw(int state) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(states.begin(), states.end(), state) != states.end();
  }
  std::mutex mutex;
  std::vector<int> states;
};

TEST_F(AudioEngineLoopbackTest, TwoEnginesPunchADirectPathAndMoveVoiceOntoIt) {
  SdkConfig::createInstance();
  MediaServerPeer server;
  ASSERT_TRUE(server.start(1, false));
  watch(server);
  IPInfo addr;
  addr.ip = MediaServerPeer::loopbackIp();
  addr.udpPorts = server.udpPorts();
  StateRecorder ra, rb;
  MediaClient a(&ra), b(&rb);
  watch(a);
  watch(b);
  LoginInfo la, lb;
  la.setUid(1);
  la.setSid(500);
  lb.setUid(2);
  lb.setSid(500);
  a.setLoginInfo(la);
  b.setLoginInfo(lb);
  a.setMediaAddrs({addr});
  b.setMediaAddrs({addr});
  a.setLinkQualityMode(true);
  a.enableP2p(true);
  b.enableP2p(true);
  ASSERT_TRUE(b.connect());
  ASSERT_TRUE(advanceUntil([&] { return rb.saw(CONNECTED); }, 5));
  ASSERT_TRUE(a.connect());
  ASSERT_TRUE(advanceUntil([&] { return ra.saw(CONNECTED); }, 5));
  // The punchers live on the loop threads: they are looked at once the listeners were told (through the
  // recorders' lock), not polled while the loops create them.
  ASSERT_TRUE(advanceUntil([&] { return ra.saw(P2P_CONNECTED) && rb.saw(P2P_CONNECTED); }, 55));
  ASSERT_TRUE(a.puncher() && b.puncher());
  EXPECT_TRUE(a.puncher()->peerAddress(nullptr));
  EXPECT_TRUE(b.puncher()->peerAddress(nullptr));
  EXPECT_EQ(server.count(PP2PPunchReq::uri) > 0, true);

  // Voice now goes straight to the peer: the server sees none of it.
  const int relayedBefore = server.count(0x11702);
  PChatQualityVoiceEx voice(1, 1, 2, 0, 0, std::string("\x01\xfc\x55", 3), 0xFF, "", 1, 500, 20000, 7, false,
                            false);
  std::string bytes;
  voice.marshal(bytes);
  EXPECT_TRUE(a.sendVoice(bytes.data(), int(bytes.size())));
  EXPECT_EQ(server.count(0x11702), relayedBefore);
  a.disconnect();
  b.disconnect();
  SdkConfig::releaseInstance();
}

}  // namespace
}  // namespace audiosdk
