// Several peer-to-peer managers in one process, each behind its own UDP socket on 127.0.0.1, with the
// loopback video proxy: discovery, punching (direct and relayed by the proxy), keep-alive, sub-streams spread
// over the peers, and a peer that vanishes. The managers' timers run on the manual clock in 100 ms steps;
// between steps every datagram in flight is delivered in real time.
#include <gtest/gtest.h>

#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/p2p/P2PLoopbackSupport.h"

namespace {

using namespace p2ptest;

class P2PLoopbackTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    mediatest::SetRecording(false);
    clock().advance(std::chrono::seconds(1));
    net = std::make_unique<LoopbackNet>(clock());
  }
  void TearDown() override {
    net.reset();
    mediatest::SetRecording(true);
    KivoTest::TearDown();
  }

  Client& add(uint32_t uid) { return net->add(uid); }
  void run(uint32_t ms) { net->run(ms); }

  // The packets published from `from` on (but the last upToBack) that every live client was given.
  bool allDelivered(size_t from, size_t upToBack) {
    bool ok = true;
    const auto& published = net->published;
    for (auto& c : net->clients) {
      if (!c->alive) continue;
      const std::set<uint32_t> got = c->delivered();
      for (size_t i = from; i + upToBack < net->published.size(); ++i)
        if (!got.count(published[i])) {
          std::string all;
          for (size_t j = i; j + upToBack < net->published.size(); ++j)
            if (!got.count(published[j])) all += std::to_string(published[j]) + " ";
          ADD_FAILURE() << "client " << c->uid << " misses " << all;
          ok = false;
          break;
        }
    }
    return ok;
  }

  std::unique_ptr<LoopbackNet> net;
};

TEST_F(P2PLoopbackTest, PeersFindEachOtherShareTheSubStreamsAndHandOverWhenOneVanishes) {
  // The fourth hears of nobody and takes no direct punch: it is reached through the proxy's relay only.
  net->relay->setListFilter([](uint32_t requester, uint32_t) { return requester != 204; });
  for (uint32_t uid : {201u, 202u, 203u}) add(uid);
  Client& hidden = add(204);
  hidden.dropDirectPunches = true;

  run(20000);
  const uint32_t now = PlatTickCountMs();
  for (auto& c : net->clients) {
    const auto& nodes = c->manager->nodeManager()->availableNodes();
    EXPECT_EQ(nodes.size(), 4u) << "client " << c->uid;  // three peers and the proxy
    // Kept alive: every peer was heard from within the last ping period.
    for (const auto& [uid, node] : nodes) {
      if (uid == P2pNodeManager::kProxyUid) continue;
      EXPECT_LE(now - node.lastRecvTime, 3100u) << c->uid << " hears " << uid;
    }
  }
  for (const auto& [uid, node] : hidden.manager->nodeManager()->availableNodes()) {
    if (uid == P2pNodeManager::kProxyUid) continue;
    EXPECT_FALSE(node.passive) << uid;  // it punched back on relayed requests
  }
  EXPECT_GE(net->relay->counters().relayedPunches, 3u);

  // Every sub-stream is subscribed, many of them from peers, and the proxy serves fewer than all.
  run(30000);
  size_t fromPeers = 0;
  std::set<uint32_t> peerPublishers;
  for (auto& c : net->clients) {
    EXPECT_EQ(c->manager->streamManager()->subscribedCount(), 10u) << "client " << c->uid;
    for (uint32_t i = 0; i < 10; ++i) {
      const PublisherInfo& p = c->manager->streamManager()->publisher(i);
      if (p.state == 2 && !isProxyUid(p.uid)) ++fromPeers, peerPublishers.insert(p.uid);
    }
  }
  EXPECT_GE(fromPeers, 10u);
  EXPECT_GE(peerPublishers.size(), 3u);
  EXPECT_LT(net->relay->serverSubscriptions(), 40u);
  const size_t mark = net->published.size();
  run(5000);
  EXPECT_TRUE(allDelivered(mark, 60));

  // One peer vanishes: the others notice, subscribe its sub-streams elsewhere and keep receiving everything.
  Client& gone = *net->clients[0];
  gone.alive = false;
  gone.link.closeSocket();
  net->relay->drop(gone.uid);
  run(15000);
  const size_t afterHandOver = net->published.size();
  run(5000);
  for (auto& c : net->clients) {
    if (!c->alive) continue;
    EXPECT_EQ(c->subscribedFrom(gone.uid), 0u) << "client " << c->uid;
    EXPECT_EQ(c->manager->streamManager()->subscribedCount(), 10u) << "client " << c->uid;
  }
  EXPECT_TRUE(allDelivered(afterHandOver, 60));
  run(16000);  // silent for more than 30 s: out of every table
  for (auto& c : net->clients) {
    if (!c->alive) continue;
    EXPECT_EQ(c->manager->nodeManager()->availableNodes().count(gone.uid), 0u) << "client " << c->uid;
  }
}

}  // namespace
