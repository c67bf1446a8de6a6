// The peer-to-peer manager with its node and stream managers over a fake session and a fake link: messages
// go through their wire form, time is the manual clock and every timer tick is driven by the test.
#include "media/p2p/P2PManager.h"

#include <gtest/gtest.h>

#include "media/base/MediaPlatform.h"
#include "media/p2p/P2PStaticsCollector.h"
#include "media/p2p/P2pNodeManager.h"
#include "media/p2p/PeerStreamManager.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/PeerSubscription.h"
#include "media/protocol/QualityStatistics.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/p2p/P2PTestSupport.h"

namespace {

using p2ptest::FakeHost;
using p2ptest::FakeLink;
using p2ptest::SentPacket;

constexpr uint32_t kApp = 7;
// This uid is both identity.uid and the target of the punches, permits and verdicts the tests
// send; a message meant for this client must carry it.
constexpr uint32_t kMe = 100;
constexpr uint32_t kSub = 9;
constexpr uint32_t kLo = 0x0100007F;  // 127.0.0.1
constexpr uint32_t kPublisher = 500;
// The publisher's uid fills the high half: 500 shifted up by 32, then 1 in the low half. The
// widening to 64 bits must come before the shift, since a 32-bit value cannot be shifted by 32.
constexpr uint64_t kStream = uint64_t(kPublisher) << 32 | 1;
// Built the same way as P2PManager::GetGroupId, from identity.subSid and the application id.
// Change kSub or kApp in one place only and the messages name another group than the manager's.
constexpr uint64_t kGroup = uint64_t(kSub) << 32 | kApp;
constexpr ProtocolUri kPunchRes = MakeUri(37, kPeerService);
constexpr ProtocolUri kLeave = MakeUri(39, kPeerService);
constexpr ProtocolUri kPing = MakeUri(50, kPeerService);
constexpr ProtocolUri kPingRes = MakeUri(51, kPeerService);
constexpr ProtocolUri kPunch = MakeUri(36, kPeerService);

// Each test gets a fresh manager over its own host and link. Input goes in through arrive and
// tick, and results are read from what the link recorded as sent, what the host recorded as
// tracked or fed, and the live tables of the node and stream managers.
class P2PManagerTest : public kivotest::KivoTest {
 protected:
  // The host gets its link, stream and publisher before the manager is built on it, so the manager
  // never sees a half-filled session.
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    host.link = &link;
    host.streamIds = {kStream};
    host.publishers = {kPublisher};
    identity.uid = kMe;
    identity.topSid = 1;
    identity.subSid = kSub;
    manager = std::make_unique<P2PManager>(&host, kApp, identity);
    manager->streamManager()->setPeerRole(1);
  }
  // The manager goes first, while the host it holds by plain pointer and the base fixture are
  // still up.
  void TearDown() override {
    manager.reset();
    KivoTest::TearDown();
  }

  PeerStreamManager& streams() { return *manager->streamManager(); }
  P2pNodeManager& nodes() { return *manager->nodeManager(); }

  // The message goes through its wire form, as the link would hand it over.
  void arrive(ProtocolBase* msg, const P2PSource& source) {
    auto parsed = p2ptest::Parse(p2ptest::Packet(msg));
    // A failed ASSERT here leaves only this helper, not the calling test, so a message that does
    // not parse shows up as this failure followed by later ones.
    ASSERT_TRUE(parsed);
    // The manager only borrows the message: parsed still owns it and frees it when the helper
    // returns.
    manager->onProtocolArrived(parsed.get(), source);
  }
  // Time moves before the timer runs, so the n-th call sees a clock n * 100 ms later: tick(30)
  // ends at 3 s and tick(200) at 20 s.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      clock().advance(std::chrono::milliseconds(100));
      manager->onTimer(PlatTickCountMs());
    }
  }
  // The addresses inside the punch equal the source it arrives from, so a test that needs a peer
  // at a given port has only to name that port.
  void punchFrom(uint32_t uid, uint16_t port) {
    ProtocolPtr<> punch(ProtocolPP2PNodePunch::New(uid, kLo, port, kLo, port, kMe, kSub, 1));
    arrive(punch.get(), P2PSource::Peer(kLo, port));
  }
  // Carries the current clock as its time stamp. The delays list is empty unless a test needs the
  // peer to offer sub-streams.
  void pingFrom(uint32_t uid, uint16_t port, uint32_t sendCount, std::vector<uint16_t> delays = {}) {
    ProtocolPtr<> ping(ProtocolP2PNodePingNew::New(uid, PlatTickCountMs(), 0, 5, 1, sendCount, 0, 0, delays, 0, kSub));
    arrive(ping.get(), P2PSource::Peer(kLo, port));
  }
  // Returns copies of the direct sends only; relayed ones are left out. Because it is a copy, a
  // caller may loop over it while feeding answers that make link.sent grow.
  std::vector<SentPacket> sentTo(uint32_t uri, uint16_t port) {
    std::vector<SentPacket> out;
    for (const auto& p : link.sent)
      if (p.uri == uri && p.way == SentPacket::kDirect && p.port == port) out.push_back(p);
    return out;
  }

  FakeHost host;
  FakeLink link;
  P2PSessionIdentity identity;
  // Declared last, so that it is destroyed before the host and link even if TearDown did not run
  // its reset.
  std::unique_ptr<P2PManager> manager;
};

TEST_F(P2PManagerTest, APunchRequestAddsAPassivePeerAnsweredAtItsSource) {
  punchFrom(201, 6001);
  // The local name hides the accessor, hence this->. It refers to the live table, not to a
  // snapshot.
  const auto& nodes = this->nodes().availableNodes();
  ASSERT_EQ(nodes.count(201u), 1u);
  const UNodeInfo& node = nodes.at(201);
  EXPECT_TRUE(node.passive);
  EXPECT_TRUE(node.isWan);
  EXPECT_EQ(node.wanPort, 6001);
  ASSERT_EQ(sentTo(kPunchRes, 6001).size(), 1u);
  auto res = p2ptest::Parse(sentTo(kPunchRes, 6001)[0].packet);
  EXPECT_TRUE(static_cast<ProtocolPP2PNodePunchRes*>(res.get())->IsPermit());
  // Comparing the whole set proves that the peer's source was registered with the link and that
  // nothing else was.
  EXPECT_EQ(link.sources, (std::set<std::pair<uint32_t, uint16_t>>{{kLo, 6001}}));
  EXPECT_TRUE(host.pingInfo.punched);
  EXPECT_EQ(host.pingInfo.nodeCount, 1u);
}

// A peer's messages are taken only from its stored address; a fresh punch from a new source moves it.
TEST_F(P2PManagerTest, PeerMessagesComeOnlyFromTheStoredAddressUntilAPunchMovesIt) {
  punchFrom(201, 6001);
  // The uid is known but the port is not the stored one. The ping must get no answer at either
  // port, or a stray sender could draw traffic to the real peer.
  pingFrom(201, 6002, 1);
  EXPECT_TRUE(sentTo(kPingRes, 6002).empty());
  EXPECT_TRUE(sentTo(kPingRes, 6001).empty());
  pingFrom(201, 6001, 1);
  EXPECT_EQ(sentTo(kPingRes, 6001).size(), 1u);

  punchFrom(201, 6002);
  EXPECT_EQ(nodes().availableNodes().at(201).wanPort, 6002);
  EXPECT_TRUE(link.sources.count({kLo, 6002}));
  // The old source has to leave the link when the peer moves; otherwise both ports would stay
  // accepted.
  EXPECT_FALSE(link.sources.count({kLo, 6001}));
  pingFrom(201, 6001, 2);
  pingFrom(201, 6002, 2);
  // Nothing was cleared since the first ping, so a count still at 1 means the second ping from the
  // old port added no answer.
  EXPECT_EQ(sentTo(kPingRes, 6001).size(), 1u);
  EXPECT_EQ(sentTo(kPingRes, 6002).size(), 1u);
  // A leave notice in another's name from a stray address changes nothing.
  ProtocolPtr<> leave(ProtocolPP2PNotifyNodeLeave::New(201, 1));
  // The uid in the notice is that of a real peer, so only the source check keeps the peer from
  // being removed.
  arrive(leave.get(), P2PSource::Peer(kLo, 6009));
  EXPECT_EQ(nodes().availableNodes().count(201u), 1u);
}

TEST_F(P2PManagerTest, VideoClaimingTheServerAndProxyMessagesAreTakenOnlyFromTheProxy) {
  punchFrom(201, 6001);
  auto video = p2ptest::PeerVideo(0xFFFFFFFFu, kStream, 10, 1000);
  // The sender is a known peer at its stored address, so the packet is refused for the uid it
  // claims and not for where it came from.
  arrive(video.get(), P2PSource::Peer(kLo, 6001));
  // An empty tracking list shows that the refusal comes before the loss accounting, so a forged
  // packet cannot distort the figures.
  EXPECT_TRUE(host.tracked.empty());
  arrive(video.get(), P2PSource::Proxy());
  EXPECT_EQ(host.tracked.size(), 1u);

  protocol::session::ProxyPeerInfo2 entry;
  entry.uid = 300, entry.wanIp = kLo, entry.wanPort = 7000, entry.localIps = {kLo}, entry.localPort = 7000;
  ProtocolPtr<> list(protocolPP2PGetNodesProxyRes::New(kGroup, std::vector<protocol::session::ProxyPeerInfo2>{entry}));
  // The same list is sent twice, first from a peer and then from the proxy, so the source is the
  // only difference between being ignored and being punched.
  arrive(list.get(), P2PSource::Peer(kLo, 6001));
  EXPECT_TRUE(nodes().punchingNodes().empty());
  arrive(list.get(), P2PSource::Proxy());
  EXPECT_EQ(nodes().punchingNodes().count(300u), 1u);
}

TEST_F(P2PManagerTest, PeerListQuotasFollowTheFreeRoom) {
  std::vector<protocol::session::ProxyPeerInfo2> list;
  // Fifty distinct uids and ports exceed the free room of 30, so the quota decides the result and
  // not the length of the list: 30 * 0.6 = 18.
  for (uint32_t i = 0; i < 50; ++i) {
    protocol::session::ProxyPeerInfo2 e;
    e.uid = 1000 + i, e.wanIp = kLo, e.wanPort = uint16_t(7000 + i), e.localIps = {kLo}, e.localPort = e.wanPort;
    list.push_back(e);
  }
  ProtocolPtr<> msg(protocolPP2PGetNodesProxyRes::New(kGroup, list));
  arrive(msg.get(), P2PSource::Proxy());
  EXPECT_EQ(nodes().punchingNodes().size(), 18u);  // free 30, group A takes 0.6 of it
}

TEST_F(P2PManagerTest, ACandidateIsPunchedThreeTimesRelayedOnTheSecondAndThenGivenUp) {
  protocol::session::ProxyPeerInfo2 e;
  e.uid = 300, e.wanIp = 0x0200000A, e.wanPort = 7000, e.localIps = {0x0300000A}, e.localPort = 7001;
  ProtocolPtr<> msg(protocolPP2PGetNodesProxyRes::New(kGroup, std::vector<protocol::session::ProxyPeerInfo2>{e}));
  arrive(msg.get(), P2PSource::Proxy());
  tick(50);  // the first attempt is due within 5 s
  EXPECT_EQ(link.count(kPunch), 2u);  // local address, then public
  EXPECT_EQ(nodes().punchesStarted(), 1u);
  // Cleared so that the counts below start at the second attempt.
  link.sent.clear();
  tick(50);
  EXPECT_EQ(link.count(kPunch), 1u);
  EXPECT_EQ(link.count(MakeUri(10450)), 1u);
  tick(50);
  // This total includes the punch of the second attempt, so the third attempt added one.
  EXPECT_EQ(link.count(kPunch), 2u);
  // After the third punch the candidate still has its waiting time; it counts as failed only when
  // a further interval has passed unanswered.
  EXPECT_FALSE(nodes().isPunchFailed(300));
  tick(50);
  EXPECT_TRUE(nodes().isPunchFailed(300));
  EXPECT_EQ(nodes().punchesGivenUp(), 1u);
  EXPECT_TRUE(nodes().punchingNodes().empty());
}

TEST_F(P2PManagerTest, PingsEveryThreeSecondsRoundTripAndTimeOutAfterThirtySeconds) {
  punchFrom(201, 6001);
  // 29 ticks make 2900 ms, one tick short of the 3 s interval; the next one reaches it exactly.
  tick(29);
  EXPECT_TRUE(sentTo(kPing, 6001).empty());
  tick(1);
  ASSERT_EQ(sentTo(kPing, 6001).size(), 1u);
  auto ping = p2ptest::Parse(sentTo(kPing, 6001)[0].packet);
  // The answer must echo the time stamp of the ping actually sent, because the round trip is the
  // arrival time less that stamp: here 180 ms.
  const uint32_t sentAt = nodes().pingFields(ping.get())->timeStampc;
  clock().advance(std::chrono::milliseconds(180));
  ProtocolPtr<> res(ProtocolPP2PNodePingResNew::New(201, sentAt, 0, 5, 1, 0, 0, 0, {}, 0, kSub));
  arrive(res.get(), P2PSource::Peer(kLo, 6001));
  EXPECT_EQ(nodes().availableNodes().at(201).rtt, 180u);
  // Heard last now: kept for 30 000 ms, gone after.
  clock().advance(std::chrono::milliseconds(29900));
  manager->onTimer(PlatTickCountMs());
  clock().advance(std::chrono::milliseconds(100));
  manager->onTimer(PlatTickCountMs());
  EXPECT_EQ(nodes().availableNodes().count(201u), 1u);
  // The limit itself is still inside: at 30 000 ms of silence the peer stays, at 30 001 ms it
  // goes.
  clock().advance(std::chrono::milliseconds(1));
  manager->onTimer(PlatTickCountMs());
  EXPECT_EQ(nodes().availableNodes().count(201u), 0u);
  // Dropping a silent peer also withdraws its address from the link.
  EXPECT_TRUE(link.sources.empty());
}

TEST_F(P2PManagerTest, SubStreamCountsAndIndexesFromTheNetworkAreChecked) {
  // Only the value under key 32 changes between these calls, and the sub-stream count follows it
  // within 1 to 200: 0 becomes 1 and 1000 becomes 200.
  manager->applyVideoConfig({{30, 1}, {31, 20}, {32, 0}});
  EXPECT_EQ(streams().getMaxSubStreamNum(), 1);
  manager->applyVideoConfig({{30, 1}, {31, 20}, {32, 1000}});
  EXPECT_EQ(streams().getMaxSubStreamNum(), 200);
  manager->applyVideoConfig({{30, 1}, {31, 20}, {32, 10}});
  punchFrom(201, 6001);
  link.sent.clear();
  protocol::session::PP2PSubscribeStream3 f;
  // With 10 sub-streams the valid indexes are 0 to 9, so 10 is the first one outside. The
  // subscriber is told so with result 7 rather than left without an answer.
  f.fromUid = 201, f.userGroupId = kGroup, f.subStreamNum = 10, f.streamIndex = 10;
  ProtocolPtr<> sub(NewHeapProtocol<ProtocolP2PSubscribeStream3>(f));
  arrive(sub.get(), P2PSource::Peer(kLo, 6001));
  auto answers = sentTo(ProtocolP2PSubscribeStreamRes3::kUri, 6001);
  ASSERT_EQ(answers.size(), 1u);
  auto res = p2ptest::Parse(answers[0].packet);
  EXPECT_EQ(static_cast<ProtocolP2PSubscribeStreamRes3*>(res.get())->result, 7);
  // An answer naming a sub-stream outside the tables is dropped.
  protocol::session::PP2PSubscribeStreamRes3 r;
  // Index 250 lies beyond even the largest count of 200, and result 0 would mean acceptance, so a
  // missing range check would show as a subscription.
  r.fromUid = 201, r.userGroupId = kGroup, r.streamIndex = 250, r.result = 0;
  ProtocolPtr<> answer(NewHeapProtocol<ProtocolP2PSubscribeStreamRes3>(r));
  arrive(answer.get(), P2PSource::Peer(kLo, 6001));
  EXPECT_EQ(streams().subscribedCount(), 0u);
}

TEST_F(P2PManagerTest, UplinkLimitsMoveTheBudgetToTheirMiddleAndLossMovesItByOne) {
  streams().setUplinkLimit(5, 10);
  // The middle is rounded down: (5 + 10) / 2 = 7.
  EXPECT_EQ(streams().curUplinkStreamNum(), 7);
  // 4 of 400 lost is 1 %, low enough to raise the budget by one.
  streams().checkUplinkLossRate(400, 396);
  EXPECT_EQ(streams().curUplinkStreamNum(), 8);
  streams().checkUplinkLossRate(400, 380);  // exactly 5 %: held
  EXPECT_EQ(streams().curUplinkStreamNum(), 8);
  // 100 of 400 lost is 25 %, yet the budget falls by a single step and not in proportion to the
  // loss.
  streams().checkUplinkLossRate(400, 300);  // no peer to blame: lowered
  EXPECT_EQ(streams().curUplinkStreamNum(), 7);
  streams().setUplinkLimit(5, 50);
  // The plain middle of 5 and 50 would be 27; the budget comes out at 10, so a large upper limit
  // does not raise it freely.
  EXPECT_EQ(streams().curUplinkStreamNum(), 10);
}

// Publishing that a peer was asked for and did not start within the subscribing time-out, three times within a
// minute, kicks the peer; a peer that publishes is not kicked.
TEST_F(P2PManagerTest, APeerThatDoesNotStartPublishingIsKicked) {
  host.subStreams = 10;
  punchFrom(201, 6001);
  punchFrom(202, 6002);
  // One delay for each of the 10 sub-streams, and the same for both peers, so neither is the
  // better choice and the subscriptions are shared out.
  const std::vector<uint16_t> delays(10, 40);
  pingFrom(201, 6001, 1, delays);
  pingFrom(202, 6002, 1, delays);
  tick();
  uint32_t from201 = 0, from202 = 0;
  for (uint32_t i = 0; i < 10; ++i) {
    from201 += streams().publisher(i).uid == 201;
    from202 += streams().publisher(i).uid == 202;
  }
  // Spread over both peers.
  ASSERT_EQ(from201 + from202, 10u);
  // Both peers need a real share: a peer that was asked for nothing could not fail to publish, and
  // the test would prove nothing.
  ASSERT_GE(from201, 4u);
  ASSERT_GE(from202, 4u);
  // 202 answers every subscription; 201 none.
  for (const auto& p : sentTo(ProtocolP2PSubscribeStream3::kUri, 6002)) {
    auto sub = p2ptest::Parse(p.packet);
    protocol::session::PP2PSubscribeStreamRes3 r;
    r.fromUid = 202, r.userGroupId = kGroup, r.subStreamNum = 10;
    // The answer names the sub-stream of the request it belongs to.
    r.streamIndex = static_cast<ProtocolP2PSubscribeStream3*>(sub.get())->streamIndex;
    ProtocolPtr<> answer(NewHeapProtocol<ProtocolP2PSubscribeStreamRes3>(r));
    arrive(answer.get(), P2PSource::Peer(kLo, 6002));
  }
  // Drops the earlier sends, so that the single leave notice counted at the end stems from the
  // kick.
  link.sent.clear();
  // 60 ticks are 6 s, far below the 30 s silence limit. Peer 201 can therefore vanish only through
  // the kick and not by timing out.
  for (int i = 0; i < 60; ++i) {
    pingFrom(202, 6002, 2 + i);
    tick();
  }
  EXPECT_TRUE(nodes().isLeftNode(201));
  EXPECT_FALSE(nodes().isLeftNode(202));
  EXPECT_EQ(nodes().availableNodes().count(201u), 0u);
  ASSERT_EQ(sentTo(kLeave, 6001).size(), 1u);
  auto leave = p2ptest::Parse(sentTo(kLeave, 6001)[0].packet);
  EXPECT_EQ(static_cast<ProtocolPP2PNotifyNodeLeave*>(leave.get())->Reason(), 1);
}

TEST_F(P2PManagerTest, PeerVideoIsHeldByTheJitterBufferServerVideoIsNotAndBothFeedTheLossFigures) {
  punchFrom(201, 6001);
  auto first = p2ptest::PeerVideo(201, kStream, 20, 5000);
  arrive(first.get(), P2PSource::Peer(kLo, 6001));
  // Loss accounting sees the packet on arrival, before the jitter buffer releases it.
  EXPECT_EQ(host.tracked.size(), 1u);
  EXPECT_TRUE(host.fed.empty());  // held for the play-out delay
  ASSERT_EQ(streams().receiver(kStream)->pendingCount(), 1u);
  auto server = p2ptest::PeerVideo(0, kStream, 22, 0);
  arrive(server.get(), P2PSource::Proxy());
  // Number 22 from the proxy reaches the session ahead of the held 20: server video does not wait
  // behind peer video.
  ASSERT_EQ(host.fed.size(), 1u);
  EXPECT_EQ(host.fed[0].seq, 22u);
  EXPECT_EQ(host.fed[0].uid, kPublisher);  // presented as the stream's publisher
  // Four ticks leave the packet held at 400 ms; the fifth, at 500 ms, releases it.
  tick(4);
  EXPECT_EQ(host.fed.size(), 1u);
  tick(1);
  ASSERT_EQ(host.fed.size(), 2u);
  EXPECT_EQ(host.fed[1].seq, 20u);
  // A duplicate reaches the session again but is not kept twice.
  arrive(first.get(), P2PSource::Peer(kLo, 6001));
  EXPECT_EQ(host.fed.size(), 3u);
  // The stream has seen two distinct packets, 20 and 22; the repeat of 20 raises only the
  // duplicate counter.
  EXPECT_EQ(streams().receiver(kStream)->packetCount(), 2u);
  EXPECT_EQ(manager->getStatics()->duplicated(), 1u);
  // A stream nobody announced is dropped.
  auto stray = p2ptest::PeerVideo(201, uint64_t(777) << 32, 24, 5000);
  arrive(stray.get(), P2PSource::Peer(kLo, 6001));
  EXPECT_EQ(host.fed.size(), 3u);

  // The report of the 20 s cycle counts the distinct packets of the streams.
  tick(200);
  auto reports = link.take(MakeUri(10449));
  ASSERT_EQ(reports.size(), 1u);
  // The client only sends the report; its own parse member reads it back.
  ProtocolPtr<> report(
      ProtocolPP2PStaticsPkg3::ParseFrom(reports[0].packet.data(), uint32_t(reports[0].packet.size())));
  ASSERT_TRUE(report);
  const auto* pkg = static_cast<ProtocolPP2PStaticsPkg3*>(report.get());
  // Packets 20 and 22 make two. The repeat of 20 is reported separately and the stray 24 appears
  // in neither figure.
  EXPECT_EQ(pkg->statistics2.at(81), 2u);
  EXPECT_EQ(pkg->statistics.at(0), 1u);  // the duplicate
}

TEST_F(P2PManagerTest, LeavingPeerToPeerModeFlushesHeldVideoAndResubscribesAtTheProxy) {
  punchFrom(201, 6001);
  auto first = p2ptest::PeerVideo(201, kStream, 20, 5000);
  arrive(first.get(), P2PSource::Peer(kLo, 6001));
  EXPECT_TRUE(host.fed.empty());
  // No tick comes between arrival and switch, so the held packet can reach the session only
  // through the flush, not by its play-out time.
  manager->switchToNonP2PMode();
  EXPECT_EQ(host.fed.size(), 1u);
  EXPECT_TRUE(nodes().availableNodes().empty());
  EXPECT_EQ(sentTo(kLeave, 6001).size(), 1u);
  ASSERT_FALSE(host.resubscribes.empty());
  EXPECT_TRUE(host.resubscribes.back().second);
  EXPECT_EQ(streams().getPeerRole(), 0);
}

// With the proxy arbitrating, a subscription waits for its verdict: granted, the subscriber is answered 0;
// refused, it gets the proxy's code; no verdict in 10 s and the request is forgotten.
TEST_F(P2PManagerTest, ServerArbitratedSubscriptionsWaitForTheProxysVerdict) {
  // Must be set before the requests arrive; it is what sends them to the proxy instead of having
  // them answered at once.
  host.cycleDetect = true;
  punchFrom(201, 6001);
  punchFrom(202, 6002);
  auto request = [&](uint32_t uid, uint16_t port, uint8_t ssid) {
    protocol::session::PP2PSubscribeStream3 f;
    f.fromUid = uid, f.userGroupId = kGroup, f.subStreamNum = 10, f.streamIndex = ssid, f.seq = 4;
    ProtocolPtr<> sub(NewHeapProtocol<ProtocolP2PSubscribeStream3>(f));
    arrive(sub.get(), P2PSource::Peer(kLo, port));
  };
  // The index is 32 bits wide here so that 300 arrives intact; the uint8_t of the request helper
  // would turn it into 44.
  auto verdict = [&](uint32_t subscriber, uint32_t ssid, uint8_t result) {
    protocol::session::PP2PSubscribeRequestRes v;
    v.userGroupId = kGroup, v.publisherUid = kMe, v.subscriberUid = subscriber, v.streamIndex = ssid;
    v.subStreamNum = 10, v.result = result;
    ProtocolPtr<> msg(NewHeapProtocol<ProtocolP2PSubscribeRequestRes>(v));
    arrive(msg.get(), P2PSource::Proxy());
  };
  // Gives the newest answer sent to that port, or -1 while there is none, which tells a waiting
  // request from one answered with 0.
  auto lastResult = [&](uint16_t port) -> int {
    auto answers = sentTo(ProtocolP2PSubscribeStreamRes3::kUri, port);
    if (answers.empty()) return -1;
    auto res = p2ptest::Parse(answers.back().packet);
    return static_cast<ProtocolP2PSubscribeStreamRes3*>(res.get())->result;
  };
  request(201, 6001, 3);
  EXPECT_EQ(link.count(ProtocolP2PSubscribeRequest::kUri), 1u);
  EXPECT_EQ(lastResult(6001), -1);
  // The request is remembered as pending, and the later verdict is matched against this entry.
  EXPECT_TRUE(streams().subscribers().at(201).isSubscribing(3));
  verdict(201, 3, 0);
  EXPECT_EQ(lastResult(6001), 0);
  EXPECT_TRUE(streams().streamInfo(3).hasAccepted(201));

  request(202, 6002, 4);
  verdict(202, 4, 5);
  EXPECT_EQ(lastResult(6002), 5);
  EXPECT_FALSE(streams().streamInfo(4).hasAccepted(202));

  request(202, 6002, 5);
  // 100 ticks are the full 10 s wait, still well inside the 30 s after which the silent peers
  // themselves would be dropped.
  tick(100);
  verdict(202, 5, 0);  // too late: the request is gone
  EXPECT_FALSE(streams().streamInfo(5).hasAccepted(202));
  verdict(202, 300, 0);  // a sub-stream index no table has
  // The proxy's result was 0, but the range check wins and the subscriber gets 7, as for an
  // out-of-range request.
  EXPECT_EQ(lastResult(6002), 7);
}

// A relayed ping naming new addresses does not move the peer: it is punched there, and only its permit from
// the new address moves it.
TEST_F(P2PManagerTest, ARelayedPingMovesAPeerOnlyOnceItAnswersAPunchAtTheNewAddress) {
  punchFrom(201, 6001);
  ProtocolPtr<> relayed(protocolPP2PNodePingThroughProxy3::New(kGroup, 201, kLo, 6005, kLo, 6005, kMe));
  arrive(relayed.get(), P2PSource::Proxy());
  EXPECT_EQ(nodes().availableNodes().at(201).wanPort, 6001);
  // The relayed ping is taken only as a hint: it starts a punch to port 6005 while the stored port
  // stays 6001.
  EXPECT_EQ(sentTo(kPunch, 6005).size(), 1u);
  // A ping from the new port proves nothing yet, so it goes unanswered until the permit has
  // arrived from there.
  pingFrom(201, 6005, 1);
  EXPECT_TRUE(sentTo(kPingRes, 6005).empty());
  ProtocolPtr<> permit(ProtocolPP2PNodePunchRes::New(201, kMe, true, 1));
  arrive(permit.get(), P2PSource::Peer(kLo, 6005));
  EXPECT_EQ(nodes().availableNodes().at(201).wanPort, 6005);
  pingFrom(201, 6005, 2);
  // Exactly one answer: the ping sent before the move was dropped, not kept for later.
  EXPECT_EQ(sentTo(kPingRes, 6005).size(), 1u);
}

}  // namespace
