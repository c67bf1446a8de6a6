// The link manager against the loopback front end: server selection among ports and fallback addresses,
// its time-outs on the manual clock, state notifications, the wrapper registry and keep-alive.
#include "service/link/ProtoLink.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Configuration.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;
using linktest::RecordingWrapper;

class ProtoLinkTest : public linktest::LinkPeerTest {};

TEST_F(ProtoLinkTest, ConnectsAndAnnouncesOnlyTheConnectedChange) {
  EXPECT_EQ(link->state(), kProtoLinkStateIdle);
  ASSERT_TRUE(link->connect());
  EXPECT_EQ(link->state(), kProtoLinkStateConnectingHost);
  EXPECT_TRUE(stateNotices.empty());  // 0 -> 1 posts nothing
  ASSERT_TRUE(runUntil([this] { return link->isConnected(); }));
  EXPECT_EQ(link->state(), kProtoLinkStateConnected);
  EXPECT_EQ(stateNotices, std::vector<bool>{true});
  EXPECT_EQ(link->connectedHost(), "127.0.0.1");
  const auto ports = peer.ports();
  EXPECT_NE(std::find(ports.begin(), ports.end(), link->connectedPort()), ports.end());

  // Connecting again while connected changes nothing.
  EXPECT_TRUE(link->connect());
  EXPECT_EQ(link->state(), kProtoLinkStateConnected);

  link->disconnect();
  EXPECT_EQ(link->state(), kProtoLinkStateIdle);
  EXPECT_EQ((stateNotices), (std::vector<bool>{true, false}));
  EXPECT_EQ(link->connectedPort(), 0u);
}

TEST_F(ProtoLinkTest, WithoutAnRsaKeyTheAttemptFailsAtOnceAndTheNextOneTriesAgain) {
  int calls = 0;
  link->setKeyGenerator([&calls]() -> std::unique_ptr<WireRsaKey> {
    ++calls;
    return nullptr;
  });
  EXPECT_FALSE(link->connect());
  EXPECT_EQ(calls, WireRsaKey::kGenerateAttempts);
  EXPECT_EQ(link->state(), kProtoLinkStateIdle);
  EXPECT_EQ(failNotices, 1);
  EXPECT_TRUE(log->contains("The connection attempt fails: no RSA key for the key exchange"));
  runFor(30);
  EXPECT_TRUE(peer.sessions().empty());  // no probe was started

  link->setKeyGenerator({});
  ASSERT_TRUE(connectLink());
  EXPECT_EQ(failNotices, 1);
  EXPECT_EQ(calls, WireRsaKey::kGenerateAttempts);
}

TEST_F(ProtoLinkTest, FirstFinishedKeyExchangeWinsOverEarlierConnections) {
  // Probes whose TCP connection came first get their key late; the last one to connect answers at once.
  peer.setKeyExchange([](const kivotest::FrontendSession& s) {
    kivotest::FrontendKeyExchange plan;
    if (s.id() < 3) plan.delayMs = 400;
    return plan;
  });
  ASSERT_TRUE(connectLink());
  ASSERT_TRUE(link->writeProto(ProxyProtocol(linktest::transmitSend(4, "who"))));
  ASSERT_TRUE(peerGot(KvProto::TRANSMIT_DATA_SEND));
  const auto sent = peer.receivedOfType(KvProto::TRANSMIT_DATA_SEND);
  EXPECT_EQ(sent[0].session, 3u);
  EXPECT_EQ(link->connectedPort(), sent[0].localPort);
  // The slower probes were dropped by the client.
  ASSERT_TRUE(peerClosed(2));
  for (const auto& s : peer.sessions()) {
    EXPECT_EQ(s.open, s.id == 3) << s.id;
  }
  EXPECT_EQ(stateNotices, std::vector<bool>{true});
}

TEST_F(ProtoLinkTest, ProbesDrawTheirPortsFromTheList) {
  ASSERT_TRUE(connectLink());
  ASSERT_TRUE(runUntil([this] { return peer.sessions().size() == 3; }));
  const auto ports = peer.ports();
  for (const auto& s : peer.sessions()) {
    EXPECT_NE(std::find(ports.begin(), ports.end(), s.localPort), ports.end());
  }
  for (int i = 0; i < 200; ++i) {
    const uint16_t port = link->getPort();
    EXPECT_NE(std::find(ports.begin(), ports.end(), port), ports.end());
  }
}

TEST_F(ProtoLinkTest, FallsBackAfterSixSecondsAndConnectsThere) {
  // 127.0.0.2 refuses (the peer listens on 127.0.0.1 only); the fallback address answers.
  link = makeLink("127.0.0.2", {"127.0.0.1"});
  ASSERT_TRUE(link->connect());
  runFor(5.9);
  EXPECT_EQ(link->state(), kProtoLinkStateConnectingHost);
  EXPECT_TRUE(peer.sessions().empty());
  runFor(0.2);
  EXPECT_NE(link->state(), kProtoLinkStateConnectingHost);
  EXPECT_TRUE(log->contains("Use fall back address to connect"));
  ASSERT_TRUE(runUntil([this] { return link->isConnected(); }));
  EXPECT_EQ(stateNotices, std::vector<bool>{true});  // 1 -> 2 posted nothing
  // The fallback time-out was cancelled with the win.
  runFor(60);
  EXPECT_TRUE(link->isConnected());
  EXPECT_EQ(failNotices, 0);
}

TEST_F(ProtoLinkTest, GivesUpFifteenSecondsAfterTheFallbackStarted) {
  link = makeLink("127.0.0.2", {"127.0.0.3"});
  ASSERT_TRUE(link->connect());
  runFor(6.0);
  EXPECT_EQ(link->state(), kProtoLinkStateConnectingFallback);
  runFor(14.9);
  EXPECT_EQ(link->state(), kProtoLinkStateConnectingFallback);
  EXPECT_EQ(failNotices, 0);
  runFor(0.2);
  EXPECT_EQ(link->state(), kProtoLinkStateIdle);
  EXPECT_EQ(failNotices, 1);
  EXPECT_TRUE(stateNotices.empty());  // 2 -> 0 posts no state notification
  EXPECT_TRUE(log->contains("Failed to connect to proxy server fallback ip addresses"));
  // The link does not try again by itself.
  runFor(120);
  EXPECT_EQ(link->state(), kProtoLinkStateIdle);
  EXPECT_EQ(failNotices, 1);
  EXPECT_TRUE(peer.sessions().empty());
}

TEST_F(ProtoLinkTest, KeyExchangeThatNeverAnswersAlsoFallsBack) {
  peer.setKeyExchange([](const kivotest::FrontendSession&) {
    kivotest::FrontendKeyExchange plan;
    plan.action = kivotest::FrontendKeyExchange::Action::Drop;
    return plan;
  });
  ASSERT_TRUE(link->connect());
  ASSERT_TRUE(runUntil([this] { return peer.receivedOfType(KvProto::EXCHANGE_KEY_REQ).size() == 3; }));
  runFor(6.1);
  EXPECT_EQ(link->state(), kProtoLinkStateConnectingFallback);
  ASSERT_TRUE(peerClosed(3));  // the host's probes were dropped
  runFor(15);
  EXPECT_EQ(link->state(), kProtoLinkStateIdle);
  EXPECT_EQ(failNotices, 1);
}

TEST_F(ProtoLinkTest, AStaleTimeoutDoesNotCutANewAttemptShort) {
  link = makeLink("127.0.0.2", {"127.0.0.3"});
  ASSERT_TRUE(link->connect());
  runFor(4);
  link->disconnect();
  ASSERT_TRUE(link->connect());
  runFor(4);  // 8 s after the first attempt, 4 s into this one
  EXPECT_EQ(link->state(), kProtoLinkStateConnectingHost);
  runFor(2.1);
  EXPECT_EQ(link->state(), kProtoLinkStateConnectingFallback);
}

TEST_F(ProtoLinkTest, DoesNotConnectWhileTheNetworkIsUnreachable) {
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  EXPECT_FALSE(link->connect());
  EXPECT_EQ(link->state(), kProtoLinkStateIdle);
  runUntilIdle();
  EXPECT_TRUE(peer.sessions().empty());
  platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
  EXPECT_TRUE(connectLink());
}

TEST_F(ProtoLinkTest, WritesAreRefusedUntilConnected) {
  EXPECT_FALSE(link->writeProto(ProxyProtocol(linktest::transmitSend(4, "x"))));  // state 0
  EXPECT_TRUE(log->contains("Call writeProto while not connected"));
  link = makeLink("127.0.0.2", {"127.0.0.3"});
  ASSERT_TRUE(link->connect());
  EXPECT_FALSE(
      link->writeProto(ProxyProtocol::protocolWithKvProto(linktest::transmitSend(4, "x"))));  // state 1
  runFor(6);
  EXPECT_EQ(link->state(), kProtoLinkStateConnectingFallback);
  EXPECT_FALSE(link->writeProto(ProxyProtocol(linktest::transmitSend(4, "x"))));  // state 2
  EXPECT_FALSE(link->writeProto(std::shared_ptr<ProxyProtocol>()));
}

TEST_F(ProtoLinkTest, PeerCloseEndsTheLinkWithANotification) {
  ASSERT_TRUE(connectLink());
  ASSERT_TRUE(peer.closeSession(activeSession()));
  ASSERT_TRUE(runUntil([this] { return !link->isConnected(); }));
  EXPECT_EQ(link->state(), kProtoLinkStateIdle);
  EXPECT_EQ((stateNotices), (std::vector<bool>{true, false}));
  EXPECT_EQ(link->activeSocket(), nullptr);
  // The owner reconnects; a fresh attempt works.
  EXPECT_TRUE(connectLink());
  EXPECT_EQ((stateNotices), (std::vector<bool>{true, false, true}));
}

TEST_F(ProtoLinkTest, HeartbeatRoundTripThenDisconnectWhenUnanswered) {
  ASSERT_TRUE(connectLink());
  peer.onType(KvProto::HEART_BEAT_REQ, [](const KvProto&, kivotest::FrontendSession& s) {
    KvProto ack;
    ack.set_type(KvProto::HEART_BEAT_ACK);
    s.send(ack);
    s.send(linktest::transmitNotify(4, "acked"));  // read after the answer: the answer was handled
  });
  RecordingWrapper seen(link);
  link->activeSocket()->writeHeatBeat();
  ASSERT_TRUE(runUntil([&] { return !seen.seen.empty(); }));
  EXPECT_TRUE(peer.receivedOfType(KvProto::HEART_BEAT_REQ)[0].ciphered);
  runFor(10);
  EXPECT_TRUE(link->isConnected());

  peer.dropType(KvProto::HEART_BEAT_ACK);
  link->activeSocket()->writeHeatBeat();
  ASSERT_TRUE(peerGot(KvProto::HEART_BEAT_REQ, 2));
  runFor(5.1);
  ASSERT_TRUE(runUntil([this] { return !link->isConnected(); }));
  EXPECT_EQ((stateNotices), (std::vector<bool>{true, false}));
}

TEST_F(ProtoLinkTest, KeepAliveHandlerSendsHeartbeatsInTheBackground) {
  auto app = platform::Application::shared();
  app->launch(nullptr);
  ASSERT_TRUE(connectLink());
  app->enterBackground();
  ASSERT_TRUE(app->hasKeepAliveHandler());
  EXPECT_EQ(app->keepAliveTimeout(), ProtoLink::kKeepAliveInterval);
  ASSERT_TRUE(app->fireKeepAliveHandler());
  ASSERT_TRUE(peerGot(KvProto::HEART_BEAT_REQ));
  app->enterForeground();  // removes the handler; the socket sends its own foreground heartbeat
  EXPECT_FALSE(app->hasKeepAliveHandler());
  ASSERT_TRUE(peerGot(KvProto::HEART_BEAT_REQ, 2));
}

TEST_F(ProtoLinkTest, OffersEnvelopesInRegistrationOrderUntilOneTakesThem) {
  auto takesNotices = [](const ProxyProtocol& p) {
    return p.kvProto().type() == KvProto::TRANSMIT_DATA_NOTIFY;
  };
  RecordingWrapper first(link);
  RecordingWrapper second(link, takesNotices);
  RecordingWrapper third(link, takesNotices);  // also takes them, but comes later
  RecordingWrapper last(link, [](const ProxyProtocol&) { return true; });
  ASSERT_TRUE(connectLink());

  KvProto other;
  other.set_type(KvProto::LOGIN_EVENT);
  ASSERT_TRUE(peer.send(activeSession(), linktest::transmitNotify(4, "n")));
  ASSERT_TRUE(peer.send(activeSession(), other));
  ASSERT_TRUE(runUntil([&] { return last.seen.size() == 1; }));
  EXPECT_EQ(first.types(), (std::vector<int>{280, 15}));
  EXPECT_EQ(second.types(), (std::vector<int>{280, 15}));
  EXPECT_EQ(third.types(), (std::vector<int>{15}));
  EXPECT_EQ(last.types(), (std::vector<int>{15}));
  // Every wrapper shares the one message object.
  EXPECT_EQ(first.seen[0], second.seen[0]);
}

TEST_F(ProtoLinkTest, RegistryChangesDuringADispatch) {
  auto late = std::make_unique<RecordingWrapper>(link);
  std::unique_ptr<RecordingWrapper> added;
  RecordingWrapper early(link);
  // `late` registered before `early`, so reorder: remove and re-add to put it last.
  EXPECT_TRUE(link->unregisterWrapper(late.get()));
  EXPECT_FALSE(link->unregisterWrapper(late.get()));
  EXPECT_TRUE(link->registerWrapper(late.get()));
  EXPECT_FALSE(link->registerWrapper(late.get()));
  early.onHandle = [&](const ProxyProtocol&) {
    late.reset();  // destroyed during the walk: never called afterwards
    if (!added) added = std::make_unique<RecordingWrapper>(link);  // sees the next message only
  };
  ASSERT_TRUE(connectLink());
  ASSERT_TRUE(peer.send(activeSession(), linktest::transmitNotify(4, "1")));
  ASSERT_TRUE(runUntil([&] { return early.seen.size() == 1; }));
  runUntilIdle();
  EXPECT_FALSE(late);
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->seen.empty());
  ASSERT_TRUE(peer.send(activeSession(), linktest::transmitNotify(4, "2")));
  ASSERT_TRUE(runUntil([&] { return added->seen.size() == 1; }));
  EXPECT_EQ(early.seen.size(), 2u);
  EXPECT_EQ(link->wrapperCount(), 2u);
}

TEST_F(ProtoLinkTest, SetHostNameAppliesFromTheNextAttempt) {
  link = makeLink("127.0.0.2", {"127.0.0.1"});
  ASSERT_TRUE(link->connect());
  const auto ports = peer.ports();
  link->setHostName("127.0.0.1", {ports[2]});  // the running probes go on as they were
  EXPECT_EQ(link->getHostName(), "127.0.0.1");
  EXPECT_EQ(link->state(), kProtoLinkStateConnectingHost);
  runFor(6);
  // The fallback attempt draws its ports from the new list.
  ASSERT_TRUE(runUntil([this] { return link->isConnected(); }));
  for (const auto& s : peer.sessions()) {
    EXPECT_EQ(s.localPort, ports[2]);
  }
  EXPECT_EQ(link->fallbackPorts(), ports);  // kept, never consulted
}

TEST_F(ProtoLinkTest, SharedLinkReadsTheFrontendSection) {
  platform::Value root;
  platform::Value frontend;
  frontend.set("host", "127.0.0.1");
  platform::Value ports;
  for (uint16_t p : peer.ports()) ports.push(static_cast<int>(p));
  frontend.set("ports", ports);
  platform::Value fallback;
  fallback.push("127.0.0.9");
  frontend.set("fallbackAddresses", fallback);
  root.set("frontend", frontend);
  platform::Configuration::sharedObject().setRoot(root);

  ProtoLink& shared = ProtoLink::sharedObject();
  EXPECT_EQ(shared.getHostName(), "127.0.0.1");
  EXPECT_EQ(shared.ports(), peer.ports());
  EXPECT_EQ(shared.fallbackIPs(), std::vector<std::string>{"127.0.0.9"});
  EXPECT_EQ(shared.getFallbackIp(), "127.0.0.9");
  ASSERT_TRUE(shared.connect());
  ASSERT_TRUE(runUntil([&] { return shared.isConnected(); }));
}

TEST_F(ProtoLinkTest, DefaultsPointAtKivoPeers) {
  ProtoLink& shared = ProtoLink::sharedObject();  // no configuration file in the test's home
  EXPECT_EQ(shared.getHostName(), "127.0.0.1");
  EXPECT_EQ(shared.ports(), (std::vector<uint16_t>{18000, 18001, 18002, 18003, 18004, 18005, 18006}));
  EXPECT_EQ(shared.fallbackIPs().size(), 6u);
  EXPECT_EQ(shared.fallbackPorts(), shared.ports());
}

}  // namespace
