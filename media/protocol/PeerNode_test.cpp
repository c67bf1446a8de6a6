#include "media/protocol/PeerNode.h"

#include "testing/support/media/protocol/ProtocolTestHost.h"
#include "testing/support/media/runtime/TestBytes.h"

using namespace protocoltest;
using namespace protocol::session;

namespace {

class PeerNodeTest : public ProtocolTest {};

// A candidate of the proxy's node list with two local addresses.
ProxyPeerInfo2 samplePeer() {
  ProxyPeerInfo2 peer;
  peer.uid = 9;
  peer.wanIp = 0x04030201;
  peer.wanPort = 7000;
  peer.localIps = {0x0100000A, 0x0200000A};
  peer.localPort = 7001;
  peer.availPeerNodes = 3;
  peer.peerFlag = true;
  peer.uplinkBw = 500;
  return peer;
}

// Each message against its wire table, written field by field; the received ones are read back from those
// bytes into the same packet.
TEST_F(PeerNodeTest, MessagesFollowTheirWireTables) {
  const uint64_t group = JoinWords(16, 5);
  const ProxyPeerInfo2 peer = samplePeer();
  const Bytes peerBytes = cat({le(9, 4), le(0x04030201, 4), le(7000, 2), le(2, 4), le(0x0100000A, 4),
                               le(0x0200000A, 4), le(7001, 2), le(3, 2), Bytes{1}, le(500, 4)});
  PeerInfo info;
  info.uid = 3;
  info.localIp = 0x0100000A;
  info.localPort = 98;
  info.wanIp = 0x04030201;
  info.wanPort = 99;
  info.extra = 12;
  const Bytes pingBody = cat({le(1, 4), le(2, 4), le(3, 4), Bytes{4}, Bytes{5}, le(6, 4), le(7, 4), Bytes{1},
                              le(2, 4), le(10, 2), le(20, 2), le(9, 4), le(77, 4)});
  const Bytes throughProxyBody =
      cat({le(group, 8), le(1, 4), le(0x0100000A, 4), le(4000, 2), le(0x12345678, 4), le(6000, 2), le(2, 4)});
  const ProtocolP2PPing3::MeasureList rtts = {{JoinWords(8, 1), 120}};
  struct Case {
    const char* name;
    ProtocolBase* message;
    Bytes packet;
    bool received;
  };
  const Case cases[] = {
      {"nodes asked", NewProtocolP2PGetNodesProxy(7, group),
       packetWithBody(MakeUri(10443), cat({le(7, 4), le(group, 8)})), false},
      {"node list", new protocolPP2PGetNodesProxyRes(group, {peer}),
       packetWithBody(MakeUri(10444), cat({le(group, 8), le(1, 4), peerBytes})), true},
      {"punch", NewProtocolPP2PNodePunch(1, 0x0100000A, 4000, 0x04030201, 5000, 2, 77, 1),
       packetWithBody(MakeUri(36, kPeerService),
                      cat({le(1, 4), le(0x0100000A, 4), le(4000, 2), le(0x04030201, 4), le(5000, 2), le(2, 4),
                           le(77, 4), Bytes{1}})),
       true},
      {"punch answer", NewProtocolPP2PNodePunchRes(2, 1, true, 1),
       packetWithBody(MakeUri(37, kPeerService), cat({le(2, 4), le(1, 4), Bytes{1}, Bytes{1}})), true},
      {"punch through proxy",
       NewProtocolPP2PNodePunchThroughProxy3(group, 1, 0x0100000A, 4000, 0x12345678, 6000, 2),
       packetWithBody(MakeUri(10450), throughProxyBody), true},
      {"ping through proxy",
       NewprotocolPP2PNodePingThroughProxy3(group, 1, 0x0100000A, 4000, 0x12345678, 6000, 2),
       packetWithBody(MakeUri(10451), throughProxyBody), true},
      {"partner ping", NewProtocolP2PNodePingNew(1, 2, 3, 4, 5, 6, 7, 1, {10, 20}, 9, 77),
       packetWithBody(MakeUri(50, kPeerService), pingBody), true},
      {"partner ping answer", NewProtocolPP2PNodePingResNew(1, 2, 3, 4, 5, 6, 7, 1, {10, 20}, 9, 77),
       packetWithBody(MakeUri(51, kPeerService), pingBody), true},
      {"keep-alive", NewProtocolPP2PStreamAliveNew(1, 2, 3, 4, 5, 6, 7, 1, {10, 20}, 9, 77),
       packetWithBody(MakeUri(52, kPeerService), pingBody), true},
      {"keep-alive answer", NewProtocolPP2PStreamAliveResNew(1, 2, 3, 4, 5, 6, 7, 1, {10, 20}, 9, 77),
       packetWithBody(MakeUri(53, kPeerService), pingBody), true},
      {"leave", NewProtocolPP2PNotifyNodeLeave(7, 2),
       packetWithBody(MakeUri(39, kPeerService), cat({le(7, 4), Bytes{2}})), true},
      {"more peers asked", new ProtocolPP2PGetMorePeer(7, 4),
       packetWithBody(MakeUri(27, kPeerService), cat({le(7, 4), Bytes{4}})), true},
      {"more peers", new ProtocolPP2PGetMorePeerRes(7, {info}),
       packetWithBody(MakeUri(28, kPeerService), cat({le(7, 4), le(1, 4), le(3, 4), le(0x0100000A, 4),
                                                      le(98, 2), le(0x04030201, 4), le(99, 2), le(12, 4)})),
       true},
      {"media link ping", new ProtocolP2PPing3(200, 7, 5, 3, 1, &rtts),
       packetWithBody(MakeUri(161), cat({le(5, 4), le(7, 4), le(3, 4), Bytes{1}, le(1, 4),
                                         le(JoinWords(8, 1), 8), le(120, 4)})),
       true},
      {"video delay ping",
       new ProtocolP2PVideoPing3(group, 1, JoinWords(2, 77), 3, 1, {MeasureValueType(10, 100)}),
       packetWithBody(MakeUri(10437), cat({le(group, 8), le(1, 4), le(JoinWords(2, 77), 8), le(3, 4),
                                           Bytes{1}, le(1, 4), le(10, 8), le(100, 4)})),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProtocolPtr<> message(c.message);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(serialize(message.get()), c.packet);
    if (!c.received) continue;
    ProtocolPtr<> received = parse(c.packet);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(serialize(received.get()), c.packet);
  }
}

TEST_F(PeerNodeTest, MediaLinkPingBytes) {
  ProtocolPtr<ProtocolP2PPing3> ping(NewProtocolP2PPing3(/*uid*/ 7, /*sid*/ 5, /*seq*/ 3, /*rtt*/ 120));
  EXPECT_EQ(serialize(ping.get()),
            kivotest::bytes("27 00 00 00 02 A1 00 00 C8 00 05 00 00 00 07 00 00 00 03 00 00 00 "
                            "01 01 00 00 00 00 00 00 00 00 00 00 00 78 00 00 00"));
  auto back = roundTrip<ProtocolP2PPing3>(ping.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Uid(), 7u);
  EXPECT_EQ(back->MeasureType(), 1);
  EXPECT_EQ(back->MeasureValues(), (ProtocolP2PPing3::MeasureList{{0, 120}}));
  auto failed = parseAs<ProtocolP2PPing3>(packetWithBody(MakeUri(161), Bytes(17, 1), 500));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->GetResCode(), 500);
  EXPECT_EQ(failed->Uid(), 0u);
  ProtocolPtr<ProtocolP2PPing3> copy(static_cast<ProtocolP2PPing3*>(failed->Clone()));
  EXPECT_EQ(copy->GetResCode(), 500);
}

TEST_F(PeerNodeTest, PartnerPingsKeepEveryField) {
  const std::vector<uint16_t> delays = {10, 20, 30};
  ProtocolPtr<ProtocolP2PNodePingNew> none(NewProtocolP2PNodePingNew(1, 2, 3, 4, 5, 6, 0, 1, {}, 9, 10));
  EXPECT_EQ(none->GetBufferSize(), 45u);
  ProtocolPtr<ProtocolP2PNodePingNew> ping(NewProtocolP2PNodePingNew(1, 2, 3, 4, 5, 6, 0, 1, delays, 9, 10));
  EXPECT_EQ(ping->GetBufferSize(), 51u);
  ProtocolPtr<ProtocolP2PNodePingNew> copy(static_cast<ProtocolP2PNodePingNew*>(ping->Clone()));
  EXPECT_EQ(copy->AvailPeerNodes(), 5);
  EXPECT_EQ(copy->AvailPassiveNodes(), 1);
  auto back = roundTrip<ProtocolP2PNodePingNew>(ping.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->AvailPeerNodes(), 5);
  EXPECT_EQ(back->AvailPassiveNodes(), 1);
  EXPECT_EQ(back->StreamDelay(), delays);
  EXPECT_EQ(back->CurSid(), 10u);
  EXPECT_EQ(back->SubscriberMinBw(), 9u);

  ProtocolPtr<ProtocolPP2PNodePingResNew> res(
      NewProtocolPP2PNodePingResNew(1, 2, 3, 4, 5, 6, 77, 1, delays, 9, 10));
  auto resBack = roundTrip<ProtocolPP2PNodePingResNew>(res.get());
  ASSERT_NE(resBack, nullptr);
  EXPECT_EQ(resBack->RecvCount(), 77u);
  ProtocolPtr<> alive(NewProtocolPP2PStreamAliveNew(1, 2, 3, 4, 5, 6, 0, 1, {}, 9, 10));
  EXPECT_NE(roundTrip<ProtocolPP2PStreamAliveNew>(alive.get()), nullptr);
  ProtocolPtr<> aliveRes(NewProtocolPP2PStreamAliveResNew(1, 2, 3, 4, 5, 6, 8, 1, {}, 9, 10));
  auto aliveBack = roundTrip<ProtocolPP2PStreamAliveResNew>(aliveRes.get());
  ASSERT_NE(aliveBack, nullptr);
  EXPECT_EQ(aliveBack->RecvCount(), 8u);
}

TEST_F(PeerNodeTest, PartnerPingWithoutSessionReadsZero) {
  ProtocolPtr<> ping(NewProtocolP2PNodePingNew(1, 2, 3, 4, 5, 6, 0, 1, {}, 9, 10));
  Bytes body = bodyOf(serialize(ping.get()));
  body.resize(31);
  auto back = parseAs<ProtocolP2PNodePingNew>(packetWithBody(MakeUri(50, kPeerService), body));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->CurSid(), 0u);
  EXPECT_EQ(back->SubscriberMinBw(), 9u);
}

TEST_F(PeerNodeTest, PunchAndItsOptionalTail) {
  ProtocolPtr<ProtocolPP2PNodePunch> punch(
      NewProtocolPP2PNodePunch(1, 0x0100000A, 4000, 0x04030201, 5000, 2, 77, 1));
  EXPECT_EQ(punch->GetBufferSize(), 35u);
  const Bytes body = bodyOf(serialize(punch.get()));
  auto whole = roundTrip<ProtocolPP2PNodePunch>(punch.get());
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->FromWanPort(), 5000);
  EXPECT_EQ(whole->CurSid(), 77u);
  EXPECT_EQ(whole->Version(), 1);
  auto twenty = parseAs<ProtocolPP2PNodePunch>(
      packetWithBody(MakeUri(36, kPeerService), Bytes(body.begin(), body.begin() + 20)));
  ASSERT_NE(twenty, nullptr);
  EXPECT_EQ(twenty->ToUid(), 2u);
  EXPECT_EQ(twenty->CurSid(), 0u);
  EXPECT_EQ(twenty->Version(), 0);
  auto twentyFour = parseAs<ProtocolPP2PNodePunch>(
      packetWithBody(MakeUri(36, kPeerService), Bytes(body.begin(), body.begin() + 24)));
  ASSERT_NE(twentyFour, nullptr);
  EXPECT_EQ(twentyFour->CurSid(), 77u);
  EXPECT_EQ(twentyFour->Version(), 0);

  // A failure code yields an empty punch of the class's own uri and code.
  auto failed = parseAs<ProtocolPP2PNodePunch>(packetWithBody(MakeUri(36, kPeerService), body, 404));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->GetResCode(), 200);
  EXPECT_EQ(failed->FromUid(), 0u);

  ProtocolPtr<ProtocolPP2PNodePunchRes> res(NewProtocolPP2PNodePunchRes(2, 1, true, 1));
  EXPECT_EQ(res->GetBufferSize(), 20u);
  auto resBack = roundTrip<ProtocolPP2PNodePunchRes>(res.get());
  ASSERT_NE(resBack, nullptr);
  EXPECT_TRUE(resBack->IsPermit());
  EXPECT_EQ(resBack->Version(), 1);
}

TEST_F(PeerNodeTest, ThroughProxyMessagesKeepPortAndAddressApart) {
  ProtocolPtr<protocolPP2PNodePingThroughProxy3> ping(NewprotocolPP2PNodePingThroughProxy3(
      JoinWords(16, 5), /*from*/ 1, 0x0100000A, 4000, 0x12345678, 6000, /*to*/ 2));
  EXPECT_EQ(ping->GetBufferSize(), 38u);
  EXPECT_EQ(ping->UserGroupId(), JoinWords(16, 5));
  EXPECT_EQ(ping->FromLocalPort(), 4000);
  EXPECT_EQ(ping->FromWanIp(), 0x12345678u);
  const Bytes body = bodyOf(serialize(ping.get()));
  EXPECT_EQ(Bytes(body.begin() + 16, body.begin() + 22), cat({le(4000, 2), le(0x12345678, 4)}));
  auto back = roundTrip<protocolPP2PNodePingThroughProxy3>(ping.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->ToUid(), 2u);

  ProtocolPtr<ProtocolPP2PNodePunchThroughProxy3> punch(
      NewProtocolPP2PNodePunchThroughProxy3(JoinWords(16, 5), 1, 2, 3, 4, 5, 6));
  auto punchBack = roundTrip<ProtocolPP2PNodePunchThroughProxy3>(punch.get());
  ASSERT_NE(punchBack, nullptr);
  EXPECT_EQ(punchBack->FromWanPort(), 5);
  auto failed = parseAs<ProtocolPP2PNodePunchThroughProxy3>(packetWithBody(MakeUri(10450), body, 500));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->FromUid(), 0u);
}

TEST_F(PeerNodeTest, NodeListFromTheProxy) {
  const ProxyPeerInfo2 peer = samplePeer();
  EXPECT_EQ(peer.marshalledSize(), 31u);
  protocolPP2PGetNodesProxyRes list(JoinWords(16, 5), {peer, peer});
  EXPECT_EQ(list.GetBufferSize(), 84u);
  auto back = roundTrip<protocolPP2PGetNodesProxyRes>(&list);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->peerList.size(), 2u);
  EXPECT_EQ(back->peerList[1].localIps, peer.localIps);
  EXPECT_TRUE(back->peerList[1].peerFlag);
  EXPECT_EQ(back->peerList[1].uplinkBw, 500u);

  ProtocolPtr<> ask(NewProtocolP2PGetNodesProxy(7, JoinWords(16, 5)));
  EXPECT_EQ(serialize(ask.get()), packetWithBody(MakeUri(10443), cat({le(7, 4), le(JoinWords(16, 5), 8)})));
}

TEST_F(PeerNodeTest, LeaveNotice) {
  ProtocolPtr<ProtocolPP2PNotifyNodeLeave> leave(NewProtocolPP2PNotifyNodeLeave(7, 2));
  EXPECT_EQ(leave->GetBufferSize(), 15u);
  auto back = roundTrip<ProtocolPP2PNotifyNodeLeave>(leave.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Reason(), 2);
  auto bare = parseAs<ProtocolPP2PNotifyNodeLeave>(packetWithBody(MakeUri(39, kPeerService), le(7, 4)));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->Uid(), 7u);
  EXPECT_EQ(bare->Reason(), 0);
  EXPECT_EQ(parse(packetWithBody(MakeUri(39, kPeerService), le(7, 4), 500)), nullptr);
}

TEST_F(PeerNodeTest, MorePeersExchangeIsParsed) {
  PeerInfo info;
  info.uid = 3;
  info.wanPort = 99;
  ProtocolPP2PGetMorePeerRes res(7, {info});
  EXPECT_EQ(res.GetBufferSize(), 38u);
  auto back = roundTrip<ProtocolPP2PGetMorePeerRes>(&res);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->peers.size(), 1u);
  EXPECT_EQ(back->peers[0].wanPort, 99);
  auto ask = parseAs<ProtocolPP2PGetMorePeer>(packetWithBody(MakeUri(27, kPeerService), le(7, 4)));
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->peerNum, 0);
  ProtocolPP2PGetMorePeer more(7, 4);
  auto moreBack = roundTrip<ProtocolPP2PGetMorePeer>(&more);
  ASSERT_NE(moreBack, nullptr);
  EXPECT_EQ(moreBack->peerNum, 4);
}

TEST_F(PeerNodeTest, VideoDelayPing) {
  ProtocolP2PVideoPing3 ping(JoinWords(16, 5), 1, JoinWords(2, 77), 3, 1, {{10, 100}, {11, 50}});
  EXPECT_EQ(ping.GetBufferSize(), 63u);
  Bytes out(63);
  EXPECT_EQ(ping.Serialize(out.data(), 63), 63u);
  auto back = roundTrip<ProtocolP2PVideoPing3>(&ping);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->measureValues.size(), 2u);
  EXPECT_EQ(back->measureValues[1].value, 50u);
  EXPECT_EQ(back->stampLow, 3u);
  EXPECT_EQ(back->streamId, JoinWords(2, 77));
}

}  // namespace
