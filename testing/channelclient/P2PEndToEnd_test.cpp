// Peer-to-peer distribution of a channel's video among viewers that are each a kivo-channel-client process
// of its own, on loopback with the media proxy and its peer side: a scripted publisher's stream is cut into
// sub-streams; the viewers find each other through the proxy's peer lists, punch (one of them is listed at an
// address that takes nothing, so it is reached only through punches the proxy relays), keep each other
// alive, take sub-streams from each other (every viewer some, several viewers serving) and keep rendering;
// when one viewer dies the others notice and take its sub-streams elsewhere while pictures go on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "testing/channelclient/ChannelClientProcess.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/PeerRelay.h"
#include "testing/peers/mediaproxy/ScriptedPublisher.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

using kivotest::ChannelClientProcess;

constexpr uint32_t kTop = 900;
constexpr auto kPollStep = std::chrono::milliseconds(20);
constexpr uint32_t kSub = 100;
constexpr uint32_t kVideoApp = 5;
constexpr uint32_t kPublisher = 300;
constexpr uint32_t kSubStreams = 10;
constexpr uint32_t kLoopback = 0x0100007F;
const std::vector<uint32_t> kViewers = {101, 102, 104};
constexpr uint32_t kHidden = 104;  // listed at an address that takes nothing
// Real-time limits: generous, the machine may be loaded and the processes run under sanitizers.
constexpr int kJoinMs = 60000;
constexpr int kSpreadMs = 90000;

uint32_t MonotonicMs() { return uint32_t(platform::RealClock().monotonicMicros() / 1000); }

// One report line of a process: "p2p <app> mode <m> peers <uids|-> subscribed <n> from <p,...> served <n>".
struct P2PState {
  bool valid = false;
  int mode = 0;
  std::set<uint32_t> peers;
  uint32_t subscribed = 0;
  std::vector<std::string> from;  // per sub-stream: a uid, P (the proxy) or - (none)
  uint32_t served = 0;

  static P2PState parse(const std::string& line) {
    P2PState s;
    std::istringstream in(line);
    std::string word, peers, from;
    uint32_t app = 0;
    in >> word >> app >> word >> s.mode >> word >> peers >> word >> s.subscribed >> word >> from >> word >>
        s.served;
    if (!in) return s;
    s.valid = true;
    auto split = [](const std::string& text) {
      std::vector<std::string> out;
      std::istringstream items(text);
      for (std::string item; std::getline(items, item, ',');) out.push_back(item);
      return out;
    };
    if (peers != "-")
      for (const std::string& p : split(peers)) s.peers.insert(uint32_t(std::stoul(p)));
    if (from != "-") s.from = split(from);
    return s;
  }
  uint32_t fromPeers() const {
    return uint32_t(
        std::count_if(from.begin(), from.end(), [](const std::string& f) { return f != "P" && f != "-"; }));
  }
  uint32_t fromUid(uint32_t uid) const {
    return uint32_t(std::count(from.begin(), from.end(), std::to_string(uid)));
  }
};

P2PState LatestState(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->rfind("p2p " + std::to_string(kVideoApp) + " ", 0) == 0) return P2PState::parse(*it);
  return {};
}

size_t Renders(const std::vector<std::string>& lines) {
  return size_t(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.rfind("render ", 0) == 0; }));
}

class P2PEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::StartLibrary();
    ASSERT_TRUE(proxy.start({0}, {0}));
    relay = std::make_unique<kivotest::ChannelRelay>(proxy);
    peers = std::make_unique<kivotest::PeerRelay>(proxy);
    for (uint32_t uid : kViewers) relay->setSubChannel(uid, kSub);
    relay->setSubChannel(kPublisher, kSub);
    // The proxy's clock in its video ping answers: the clients' estimate of it times the video's delay.
    proxy.setPing([](const kivotest::ProxyMessage&) {
      kivotest::ProxyPingPlan plan;
      plan.proxyTime = MonotonicMs();
      return plan;
    });
    // An address that takes every datagram and reads none.
    sink = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = kLoopback;
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(sink, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(sink, reinterpret_cast<sockaddr*>(&a), &n), 0);
    sinkPort = ntohs(a.sin_port);
  }
  void TearDown() override {
    stopClock = true;
    if (clockThread.joinable()) clockThread.join();
    publisher.reset();  // its thread calls into both relays
    viewers.clear();
    proxy.stop();  // its thread calls into the relays
    peers.reset();
    relay.reset();
    if (sink >= 0) close(sink);
  }

  kivotest::ChannelClientArgs argsFor(uint32_t uid) const {
    kivotest::ChannelClientArgs a;
    a.program = KIVO_CHANNEL_CLIENT;
    a.proxyIp = proxy.address();
    a.tcpPort = proxy.tcpPorts()[0];
    a.udpPort = proxy.udpPorts()[0];
    a.uid = uid;
    a.topSid = kTop;
    a.subSid = kSub;
    return a;
  }

  // The publisher's stream, also cut into sub-streams by the proxy's peer side, and the publisher's clock
  // sent to every viewer the peer side knows, every 500 ms.
  void startPublisher() {
    kivotest::VideoPublisherConfig video;
    video.uid = kPublisher;
    video.subSid = kSub;
    video.appId = kVideoApp;
    video.alsoTo = [this](const kivotest::RelayVideo& v) { peers->publishVideo(v); };
    publisher = std::make_unique<kivotest::ScriptedVideoPublisher>(*relay, video);
    ASSERT_TRUE(publisher->open());
    ASSERT_TRUE(publisher->start());
    stream.uid = kPublisher;
    stream.appId = kVideoApp;
    stream.streamId = publisher->streamId();
    stream.userGroupId = publisher->userGroupId();
    clockThread = std::thread([this] {
      while (!stopClock) {
        for (const auto& c : peers->clients()) {
          const uint32_t now = MonotonicMs();
          peers->sendSpeakerTime(c.uid, stream, now, now);
        }
        for (int i = 0; i < 10 && !stopClock; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }

  // Starts a viewer: its audio link logs in, its video link logs in over UDP with the stream opened, it is
  // told it is on Wi-Fi and reports its peer-to-peer state.
  ChannelClientProcess& join(uint32_t uid) {
    viewers[uid] = std::make_unique<ChannelClientProcess>(argsFor(uid));
    ChannelClientProcess& c = *viewers[uid];
    EXPECT_TRUE(c.started());
    EXPECT_TRUE(c.waitFor(
        [](const auto& lines) {
          return std::count(lines.begin(), lines.end(), "connected 0 1") >= 1 &&
                 std::count(lines.begin(), lines.end(), "connected 0 0") >= 1;
        },
        kJoinMs))
        << uid << ": the audio link did not log in";
    c.send("p2p " + std::to_string(kVideoApp));
    c.send("addrs " + std::to_string(kVideoApp) + " 2");
    c.send("open " + std::to_string(publisher->streamId()) + " " + std::to_string(kVideoApp));
    EXPECT_TRUE(c.waitFor(
        [](const auto& lines) { return std::count(lines.begin(), lines.end(), "connected 5 0") >= 1; },
        kJoinMs))
        << uid << ": the video link did not log in over UDP";
    return c;
  }

  // The proxy's video configuration switches the viewer to peer-to-peer distribution; it is sent again until
  // the viewer reports the mode (the viewer takes it up once it has seen it is on Wi-Fi).
  bool switchToPeers(uint32_t uid) {
    ChannelClientProcess& c = *viewers[uid];
    const std::map<uint8_t, uint32_t> config = {{25, 2}, {46, 1}, {47, 1}, {33, 1}};
    return kivotest::waitUntil(
        [&] {
          if (c.waitFor([](const auto& lines) { return LatestState(lines).mode == 1; }, 500)) return true;
          peers->sendVideoConfig(uid, kVideoApp, config);
          return false;
        },
        std::chrono::milliseconds(kJoinMs), kPollStep);
  }

  P2PState stateOf(uint32_t uid) {
    P2PState s;
    viewers[uid]->waitFor(
        [&](const auto& lines) {
          s = LatestState(lines);
          return true;
        },
        0);
    return s;
  }
  size_t rendersOf(uint32_t uid) {
    size_t n = 0;
    viewers[uid]->waitFor(
        [&](const auto& lines) {
          n = Renders(lines);
          return true;
        },
        0);
    return n;
  }
  // Waits until every live viewer's latest report satisfies the condition.
  bool allReport(const std::function<bool(uint32_t, const P2PState&)>& condition, int timeoutMs) {
    return kivotest::waitUntil(
        [&] {
          for (const auto& [uid, c] : viewers)
            if (c->started() && !condition(uid, stateOf(uid))) return false;
          return true;
        },
        std::chrono::milliseconds(timeoutMs), kPollStep);
  }
  // The latest report of every live viewer, for failure messages.
  std::string describe() {
    std::string out;
    for (const auto& [uid, c] : viewers) {
      const std::vector<std::string> lines = c->linesWith("p2p 5 ");
      if (c->started()) out += "\n" + std::to_string(uid) + ": " + (lines.empty() ? "-" : lines.back());
    }
    return out;
  }

  kivotest::MediaProxyPeer proxy;
  std::unique_ptr<kivotest::ChannelRelay> relay;
  std::unique_ptr<kivotest::PeerRelay> peers;
  std::unique_ptr<kivotest::ScriptedVideoPublisher> publisher;
  kivotest::RelayVideo stream;
  std::thread clockThread;
  std::atomic<bool> stopClock{false};
  std::map<uint32_t, std::unique_ptr<ChannelClientProcess>> viewers;
  int sink = -1;
  uint16_t sinkPort = 0;
};

TEST_F(P2PEndToEndTest, ViewersShareTheSubStreamsAndHandOverWhenOneDies) {
  startPublisher();
  ASSERT_TRUE(kivotest::waitUntil([&] { return publisher->framesSent() > 0; },
                                  std::chrono::milliseconds(kJoinMs), kPollStep));
  // The hidden viewer hears of nobody and the others are told an address of it that takes nothing.
  peers->setListFilter([](uint32_t requester, uint32_t) { return requester != kHidden; });
  peers->setListedAddress(kHidden, kLoopback, sinkPort);
  for (uint32_t uid : kViewers) join(uid);
  ASSERT_FALSE(HasFailure());
  relay->announceStreams(kSub, kVideoApp);
  for (uint32_t uid : kViewers)
    EXPECT_EQ(viewers[uid]->waitLine("streams ", kJoinMs), "streams 5 " + std::to_string(publisher->streamId()));
  // The hidden viewer first: it learns of the others only from the punches the proxy relays to it, which it
  // ignores before it distributes peer to peer.
  ASSERT_TRUE(switchToPeers(kHidden)) << "the hidden viewer did not switch to peer-to-peer distribution";
  for (uint32_t uid : kViewers)
    ASSERT_TRUE(uid == kHidden || switchToPeers(uid)) << uid << " did not switch to peer-to-peer distribution";

  // Discovery, punching and keep-alive: every viewer knows the others, the hidden one through punches
  // the proxy relayed; every sub-stream is subscribed, some from peers, and several viewers serve peers.
  EXPECT_TRUE(allReport(
      [](uint32_t uid, const P2PState& s) {
        return s.peers.size() == kViewers.size() - 1 && !s.peers.count(uid);
      },
      kSpreadMs))
      << describe();
  EXPECT_GE(peers->counters().relayedPunches, kViewers.size() - 1);
  const bool spread =
      allReport([](uint32_t, const P2PState& s) { return s.subscribed == kSubStreams && s.fromPeers() >= 2; },
                kSpreadMs);
  EXPECT_TRUE(spread) << describe();
  // Sessions publish to peers: several viewers are named as publishers and say themselves that they serve.
  EXPECT_TRUE(kivotest::waitUntil(
      [&] {
        std::set<uint32_t> named, serving;
        for (uint32_t uid : kViewers) {
          const P2PState s = stateOf(uid);
          if (s.served > 0) serving.insert(uid);
          for (uint32_t other : kViewers)
            if (s.fromUid(other) > 0) named.insert(other);
        }
        return named.size() >= 2 && serving.size() >= 2;
      },
      std::chrono::milliseconds(kSpreadMs), kPollStep))
      << describe();
  EXPECT_LT(peers->serverSubscriptions(), kViewers.size() * kSubStreams);
  ASSERT_TRUE(spread);

  // Pictures go on, built from the peers' sub-streams.
  std::map<uint32_t, size_t> renders;
  for (uint32_t uid : kViewers) renders[uid] = rendersOf(uid);
  for (uint32_t uid : kViewers)
    EXPECT_TRUE(kivotest::waitUntil([&] { return rendersOf(uid) >= renders[uid] + 10; },
                                    std::chrono::milliseconds(kJoinMs), kPollStep))
        << uid << " renders no more";
  for (uint32_t uid : kViewers) {
    viewers[uid]->send("p2pquery 5");
    const std::string q = viewers[uid]->waitLine("p2pquery 5 ", kJoinMs);
    EXPECT_GT(std::stoul(q.substr(q.rfind(' ') + 1)), 0u) << q;
  }

  // The viewer serving the most pairs dies without a word; the others stop taking anything from it, subscribe
  // its sub-streams elsewhere and keep rendering.
  uint32_t victim = 0, most = 0;
  for (uint32_t uid : kViewers) {
    uint32_t pairs = 0;
    for (uint32_t other : kViewers) pairs += stateOf(other).fromUid(uid);
    if (uid != kHidden && pairs > most) victim = uid, most = pairs;
  }
  ASSERT_NE(victim, 0u);
  ASSERT_TRUE(viewers[victim]->kill());
  peers->drop(victim);
  EXPECT_TRUE(allReport(
      [victim](uint32_t uid, const P2PState& s) {
        return uid == victim || (s.fromUid(victim) == 0 && s.subscribed == kSubStreams);
      },
      kSpreadMs))
      << describe();
  for (uint32_t uid : kViewers) {
    if (uid == victim) continue;
    const size_t mark = rendersOf(uid);
    EXPECT_TRUE(kivotest::waitUntil([&] { return rendersOf(uid) >= mark + 10; },
                                    std::chrono::milliseconds(kJoinMs), kPollStep))
        << uid << " renders no more";
  }
  for (uint32_t uid : kViewers)
    if (uid != victim) {
      EXPECT_EQ(viewers[uid]->quit(), 0);
    }
}

}  // namespace
