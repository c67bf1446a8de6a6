// The connection to the video proxies against the loopback proxy over real sockets, with the manual clock
// moved a tick (1001 ms) at a time and the network loop run on the test's thread.
#include "media/videoengine/VideoConnector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "media/runtime/MachClock.h"
#include "media/runtime/SelectorEPoll.h"
#include "media/runtime/SharedRecords.h"
#include "media/runtime/TcpSocket.h"
#include "media/runtime/UdpSocket.h"
#include "media/videoengine/VideoReceiverImpl.h"
#include "media/videoengine/VideoSender.h"
#include "media/videoengine/VideoId.h"
#include "media/videoengine/VideoRsaKey.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/videoproxy/VideoProxyPeer.h"

namespace videosdk {
namespace {

using kivotest::VideoProxyPeer;
using namespace std::chrono_literals;

constexpr uint32_t kCheck = 0x33002, kPing = 0x32E02, kLogin = 0x37902, kEnvelope = 0x36B202;

class Events : public VideoConnListener {
 public:
  void onVSConnected() override { ++connected; }
  void onVSDisConnected() override { ++disconnected; }
  void onVSReConnecting() override { ++reconnecting; }
  void onVSReGet() override { ++reget; }
  int connected = 0, disconnected = 0, reconnecting = 0, reget = 0;
};

class Recorder : public IUriHandler {
 public:
  bool onData(int uri, const char* data, uint32_t length) override {
    uris.push_back(uri);
    bytes.emplace_back(data, length);
    return true;
  }
  std::vector<int> uris;
  std::vector<std::string> bytes;
};

class VideoConnectorTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    selector.init();
    videoId.update(5, 7);
    connector = std::make_unique<VideoConnector>(&selector, &videoId);
    connector->setConnListener(&events);
  }
  void TearDown() override {
    connector.reset();
    proxy.stop();
    KivoTest::TearDown();
  }

  // Address entries, one per group, each with the given UDP ports of the proxy.
  void login(const std::vector<std::vector<uint16_t>>& groups, const std::string& cookie = "") {
    std::vector<kivomobile::protocol::session::IpInfo> infos;
    for (const auto& ports : groups) {
      kivomobile::protocol::session::IpInfo info;
      info.ip = VideoProxyPeer::loopbackIp();
      info.udpPorts = ports;
      infos.push_back(info);
    }
    connector->login(5, 7, 5, 9, 1234, cookie, infos);
  }

  // Runs the loop (without moving the clock) until pred holds; the proxy answers in real time.
  bool runUntil(const std::function<bool()>& pred) {
    for (int i = 0; i < 200; ++i) {
      if (pred()) return true;
      selector.runOnce();
    }
    return pred();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) selector.runOnce();
  }
  // One second of the connector's life: its tick, then what the proxy answered.
  void tick() {
    clock().advance(1001ms);
    selector.runOnce();
    settle();
  }

  kivomobile_network::SelectorEPoll selector;
  VideoId videoId;
  Events events;
  VideoProxyPeer proxy;
  std::unique_ptr<VideoConnector> connector;
};

TEST_F(VideoConnectorTest, FirstAnsweringGroupLogsInAndTheSecondStandsByWithoutLogin) {
  ASSERT_TRUE(proxy.start(2));
  const auto ports = proxy.udpPorts();
  login({{ports[0]}, {ports[1]}}, std::string(10, 'c'));
  EXPECT_EQ(proxy.count(kCheck), 0);  // nothing goes out before connect
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  settle();
  EXPECT_EQ(proxy.count(kCheck), 2);
  EXPECT_EQ(connector->state(), VideoConnector::kLoggedIn);
  ASSERT_NE(connector->mainSocket(), nullptr);
  ASSERT_NE(connector->secondarySocket(), nullptr);
  EXPECT_NE(connector->mainSocket()->groupId, connector->secondarySocket()->groupId);
  EXPECT_EQ(connector->secondaryKind(), 4);
  EXPECT_EQ(connector->candidateCount(), 0u);
  // One login, 32 bytes plus the 10-byte cookie, on the main link only.
  ASSERT_EQ(proxy.count(kLogin), 1);
  for (const auto& r : proxy.received())
    if (r.uri == kLogin) {
      EXPECT_EQ(r.bytes.size(), 42u);
    }
}

TEST_F(VideoConnectorTest, TheHostsConnectAndCheckAreCarriedOutByTheLoopNotTheCallingThread) {
  ASSERT_TRUE(proxy.start(1));
  login({{proxy.udpPorts()[0]}});
  connector->requestConnect();
  // Nothing is opened or sent on the host's thread.
  EXPECT_EQ(connector->candidateCount(), 0u);
  EXPECT_EQ(connector->mainSocket(), nullptr);
  clock().advance(20ms);  // the next send tick
  selector.runOnce();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  EXPECT_EQ(proxy.count(kCheck), 1);
  // A check while logged in leaves the link alone.
  auto* main = connector->mainSocket();
  connector->checkConnect();
  tick();
  EXPECT_EQ(connector->mainSocket(), main);
  EXPECT_EQ(proxy.count(kLogin), 1);
  EXPECT_EQ(connector->state(), VideoConnector::kLoggedIn);
}

TEST_F(VideoConnectorTest, ALateAnswerFromTheMainLinksOwnGroupIsClosedNotKeptAsStandby) {
  ASSERT_TRUE(proxy.start(2));
  const auto ports = proxy.udpPorts();
  proxy.setPortSilent(ports[1], true);
  login({{ports[0], ports[1]}});  // one group, two ports
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  // The main link's group gave up its other candidate when the main link was chosen.
  EXPECT_EQ(connector->candidateCount(), 0u);
  EXPECT_EQ(connector->secondarySocket(), nullptr);
}

TEST_F(VideoConnectorTest, AStatisticsSendFromAnotherThreadGoesOutOnTheLoopsNextSendTick) {
  ASSERT_TRUE(proxy.start(1));
  login({{proxy.udpPorts()[0]}});
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  const uint32_t before = connector->bytesWrite();
  const std::string packet = {10, 0, 0, 0, 2, 0x7A, 0, 0, char(200), 0};  // a 10-byte packet of uri 0x7A02
  std::thread other([&] {
    IRawDataSender* sender = connector.get();
    EXPECT_EQ(sender->send(packet.data(), uint32_t(packet.size())), 10);
  });
  other.join();
  EXPECT_EQ(connector->bytesWrite(), before);  // queued, not sent on the caller's thread
  clock().advance(20ms);
  selector.runOnce();
  EXPECT_EQ(connector->bytesWrite() - before, 38u);
  EXPECT_TRUE(runUntil([&] { return proxy.count(0x7A02) == 1; }));
}

TEST_F(VideoConnectorTest, AStatisticsSendWithoutAMainLinkIsRefusedAndNeverSentLater) {
  ASSERT_TRUE(proxy.start(1));
  login({{proxy.udpPorts()[0]}});
  const std::string early = {10, 0, 0, 0, 2, 0x7A, 0, 0, char(200), 0};  // uri 0x7A02
  const std::string late = {10, 0, 0, 0, 2, 0x7B, 0, 0, char(200), 0};   // uri 0x7B02
  IRawDataSender* sender = connector.get();
  std::thread before([&] { EXPECT_EQ(sender->send(early.data(), uint32_t(early.size())), -1); });
  before.join();
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  std::thread after([&] { EXPECT_EQ(sender->send(late.data(), uint32_t(late.size())), 10); });
  after.join();
  clock().advance(20ms);
  selector.runOnce();
  // The queue goes out in order on the main link: once the later packet arrived, the refused one never will.
  ASSERT_TRUE(runUntil([&] { return proxy.count(0x7B02) == 1; }));
  EXPECT_EQ(proxy.count(0x7A02), 0);
}

TEST_F(VideoConnectorTest, TrafficCountersAddTheHeadersOfThePathAndDirectPathTimeEndsWhenRead) {
  ASSERT_TRUE(proxy.start(1));
  login({{proxy.udpPorts()[0]}});
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  const uint32_t before = connector->bytesWrite(), beforeSvr = connector->bytesWriteInSvr();
  const std::string hundred(100, '\0');
  EXPECT_EQ(connector->sendRawData(hundred.data(), 100), 100);
  EXPECT_EQ(connector->bytesWrite() - before, 128u);
  EXPECT_EQ(connector->bytesWriteInSvr() - beforeSvr, 128u);

  class Puncher : public IP2pPuncher {
   public:
    explicit Puncher(kivomobile_network::UdpSocket* s) : s_(s) {}
    kivomobile_network::UdpSocket* socket() override { return s_; }
    kivomobile_network::TimerHandler* timeHandler() override { return nullptr; }
    IUriHandler* uriHandler() override { return nullptr; }
    kivomobile_network::SocketHandler* socketHandler() override { return nullptr; }
    void createUdpSocket(kivomobile_network::UdpSocket*) override {}
    void setVsAddress(uint32_t, uint16_t) override {}
    void onP2pBroken() override { ++broken; }
    int broken = 0;

   private:
    kivomobile_network::UdpSocket* s_;
  };
  kivomobile_network::UdpSocket peer(nullptr);
  Puncher puncher(&peer);
  connector->onPunchSucceed(&puncher);
  EXPECT_TRUE(connector->hasP2pPath());
  clock().advance(2500ms);
  EXPECT_EQ(connector->getP2pLastTime(), 2500);
  clock().advance(1s);
  EXPECT_EQ(connector->getP2pLastTime(), 2500);
  // A send on the unopened peer socket fails: the puncher hears that the path broke.
  EXPECT_EQ(connector->sendRawDataPreferP2p(hundred.data(), 100), -1);
  EXPECT_EQ(puncher.broken, 1);
  // The peer's close command drops the path.
  const std::string close = {10, 0, 0, 0, 4, 0, 0, 0, char(200), 0};
  connector->onData(4, close.data(), uint32_t(close.size()));
  EXPECT_FALSE(connector->hasP2pPath());
  EXPECT_EQ(puncher.broken, 2);
}

TEST_F(VideoConnectorTest, SilentMainLinkIsPingedEveryThirdSecondClosedAfterSixAndTheStandbyLogsIn) {
  ASSERT_TRUE(proxy.start(2));
  const auto ports = proxy.udpPorts();
  login({{ports[0]}, {ports[1]}});
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1 && connector->secondarySocket(); }));
  const int mainGroup = connector->mainSocket()->groupId;
  proxy.setPortSilent(ports[size_t(mainGroup)], true);
  const int pingsBefore = proxy.count(kPing);
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(events.reconnecting, 0);
  tick();  // 6 s without an answer
  EXPECT_EQ(events.reconnecting, 1);
  ASSERT_NE(connector->mainSocket(), nullptr);
  EXPECT_NE(connector->mainSocket()->groupId, mainGroup);
  EXPECT_EQ(connector->secondarySocket(), nullptr);
  EXPECT_EQ(proxy.count(kPing) - pingsBefore, 0);  // the silent port hears nothing
  ASSERT_TRUE(runUntil([&] { return events.connected == 2; }));
  EXPECT_EQ(proxy.count(kLogin), 2);
}

TEST_F(VideoConnectorTest, NoAnswerAtAllReconnectsAsksForAddressesEveryFiveSecondsAndGivesUpAfterThirty) {
  ASSERT_TRUE(proxy.start(1));
  proxy.setPortSilent(proxy.udpPorts()[0], true);
  login({{proxy.udpPorts()[0]}});
  connector->connect();
  for (int i = 0; i < 6; ++i) tick();
  // The candidate was closed at the first tick six seconds after opening: the reconnect timer runs.
  EXPECT_EQ(connector->state(), VideoConnector::kUdpExhausted);
  EXPECT_EQ(connector->secondaryKind(), 6);
  EXPECT_TRUE(connector->reconnectTimer().isValid());
  int ticks = 0;
  while (events.disconnected == 0 && ticks < 40) {
    tick();
    ++ticks;
  }
  EXPECT_EQ(events.disconnected, 1);
  EXPECT_GE(events.reget, 5);
  EXPECT_LE(events.reget, 6);
  EXPECT_FALSE(connector->reconnectTimer().isValid());
}

// The selector belongs to the network thread and goes on serving other connectors: a destroyed connector's
// second, millisecond and reconnect timers must not be called any more.
TEST_F(VideoConnectorTest, ASelectorThatOutlivesTheConnectorNeverCallsItsTimersAgain) {
  ASSERT_TRUE(proxy.start(2));
  const auto ports = proxy.udpPorts();
  proxy.setPortSilent(ports[1], true);
  login({{ports[0]}});
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  connector.reset();
  // A second connector whose only address never answers: its reconnect timer is armed when it goes.
  connector = std::make_unique<VideoConnector>(&selector, &videoId);
  connector->setConnListener(&events);
  login({{ports[1]}});
  connector->connect();
  for (int i = 0; i < 6; ++i) tick();
  ASSERT_TRUE(connector->reconnectTimer().isValid());
  connector.reset();
  const int reget = events.reget;
  for (int i = 0; i < 8; ++i) tick();
  EXPECT_EQ(events.reget, reget);
  EXPECT_EQ(events.disconnected, 0);
}

TEST_F(VideoConnectorTest, AddressesFetchedAgainAreUsedByTheNextTickAndIgnoredWhileLoggedIn) {
  ASSERT_TRUE(proxy.start(2));
  const auto ports = proxy.udpPorts();
  proxy.setPortSilent(ports[0], true);
  login({{ports[0]}});
  connector->connect();
  for (int i = 0; i < 6; ++i) tick();
  ASSERT_TRUE(connector->reconnectTimer().isValid());
  while (events.reget == 0) tick();
  kivomobile::protocol::session::IpInfo fresh;
  fresh.ip = VideoProxyPeer::loopbackIp();
  fresh.udpPorts = {ports[1]};
  connector->onRegetRes({fresh});
  tick();
  EXPECT_FALSE(connector->reconnectTimer().isValid());
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  EXPECT_EQ(connector->mainSocket()->groupId, 0);
  // Logged in: a later list only stops the timer and is dropped.
  connector->onRegetRes({fresh, fresh});
  tick();
  EXPECT_EQ(connector->state(), VideoConnector::kLoggedIn);
  EXPECT_EQ(events.connected, 1);
}

TEST_F(VideoConnectorTest, RefusedLoginHandsOverToTheStandbyWhichLogsInItself) {
  ASSERT_TRUE(proxy.start(2));
  const auto ports = proxy.udpPorts();
  proxy.setLoginCode(0);  // no answer yet
  login({{ports[0]}, {ports[1]}});
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return connector->secondarySocket() && proxy.count(kLogin) == 1; }));
  const int standbyGroup = connector->secondarySocket()->groupId;
  proxy.setLoginCode(201);
  // The refusal comes as the answer to the standby's login; the first login had no answer. Send the refusal
  // to the main link by hand.
  std::string refusal = {26, 0, 0, 0, 0x02, 0x24, 0x03, 0x00, char(201), 0};
  refusal += std::string(16, '\0');
  refusal[0] = char(refusal.size());
  proxy.sendRaw(ports[size_t(connector->mainSocket()->groupId)], refusal);
  ASSERT_TRUE(runUntil([&] { return events.reconnecting == 1; }));
  EXPECT_EQ(connector->mainSocket()->groupId, standbyGroup);
  EXPECT_EQ(connector->state(), VideoConnector::kLoginSent);
  EXPECT_TRUE(runUntil([&] { return proxy.count(kLogin) == 2; }));
}

TEST_F(VideoConnectorTest, ReceivePathDispatchesByTypeAndUriAndRefusesMalformedPackets) {
  Recorder video, acks, unknown;
  connector->addUriHandler(5, &video);
  connector->addUriHandler(6, &acks);
  kivomobile_network::UdpSocket socket(nullptr);
  socket.handler = connector.get();
  socket.setLastPingResTime(0);
  clock().advance(5s);

  // A data packet (compact type 5), trailing bytes beyond its stated length cut off.
  std::string data = {char(0xD5), 0x00, 0x01, char(0x82), 0x02, 0x00, 1, 0, 0, 0, 0, 0, 'x', 'y'};
  EXPECT_EQ(connector->onSocketData(data.data(), int(data.size()), &socket), int(data.size()));
  ASSERT_EQ(video.bytes.size(), 1u);
  EXPECT_EQ(video.bytes[0].size(), 13u);
  EXPECT_EQ(socket.lastPingResTime(), 5000);

  // Refused: a compact packet stating more than it has, one too short for its type, a standard packet longer
  // than the datagram or above 100000 bytes, and fewer than four bytes.
  const std::vector<std::string> refused = {
      std::string{char(0xF5), 0x00, 0x01, char(0x82)} + std::string(8, '\0'),
      std::string{char(0xA5), 0x00, 0x01, char(0x82)} + std::string(6, '\0'),
      std::string{20, 0, 0, 0, 0x02, 0x24, 0x03, 0, char(200), 0},
      std::string{char(0xA1), char(0x86), 0x01, 0x00, 0x02, 0x24, 0x03, 0, char(200), 0},
      std::string{1, 2, 3}};
  for (const auto& r : refused) EXPECT_EQ(connector->onSocketData(r.data(), int(r.size()), &socket), -1) << r.size();
  EXPECT_EQ(video.bytes.size(), 1u);

  // An unknown uri is dropped, and still counts as an answer on the link.
  clock().advance(1s);
  const std::string other = {10, 0, 0, 0, 0x02, 0x77, 0, 0, char(200), 0};
  EXPECT_EQ(connector->onSocketData(other.data(), int(other.size()), &socket), 10);
  EXPECT_EQ(socket.lastCheckResTime(), 6000);
}

TEST_F(VideoConnectorTest, AnUnpackErrorInAHandlerDropsThePacketAndTheLoopGoesOn) {
  class Throwing : public IUriHandler {
   public:
    bool onData(int, const char* data, uint32_t length) override {
      kivomobile::sox::Unpack(data, length).pop_fetch_ptr(length + 1);
      return true;
    }
  } throwing;
  connector->addUriHandler(6, &throwing);
  kivomobile_network::UdpSocket socket(nullptr);
  const std::string ack = {char(0xA6), 0, 0, char(0x80), 2, 0, 0, 0, 0, 0};
  EXPECT_EQ(connector->onSocketData(ack.data(), int(ack.size()), &socket), -1);
  // The voice-packet count too short for its field.
  const std::string count = {12, 0, 0, 0, 0x02, 0x5C, 0x03, 0, char(200), 0, 1, 2};
  EXPECT_EQ(connector->onSocketData(count.data(), int(count.size()), &socket), -1);
}

TEST_F(VideoConnectorTest, ADatagramFromAnotherAddressIsNotTheProxysAndDoesNotMoveTheLink) {
  ASSERT_TRUE(proxy.start(1));
  login({{proxy.udpPorts()[0]}});
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  auto* main = connector->mainSocket();
  const uint16_t proxyPort = main->port;
  const char ping[] = {10, 0, 0, 0, 0x02, 0x2F, 0x03, 0, char(200), 0};
  main->ip = VideoProxyPeer::loopbackIp();
  main->port = uint16_t(proxyPort + 1);  // what the socket notes for a stranger's datagram
  EXPECT_EQ(connector->onSocketData(ping, sizeof ping, main), -1);
  EXPECT_EQ(main->port, proxyPort);
}

TEST_F(VideoConnectorTest, QueuedResendRequestsLeaveOldestFirstOnTheNextSendTick) {
  ASSERT_TRUE(proxy.start(1));
  login({{proxy.udpPorts()[0]}});
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  for (uint8_t tag : {uint8_t('A'), uint8_t('B'), uint8_t('C')}) {
    uint8_t packet[10] = {10, 0, 0, 0, 0x02, 0x44, 0x55, 0, 200, tag};
    connector->pushResendVideoData(packet, sizeof packet);
  }
  connector->Timer2();
  ASSERT_TRUE(runUntil([&] { return proxy.count(0x554402) == 3; }));
  std::string order;
  for (const auto& r : proxy.received())
    if (r.uri == 0x554402) order += r.bytes[9];
  EXPECT_EQ(order, "ABC");
}

TEST_F(VideoConnectorTest, FailedPunchSendsTheWrappedCloseThreeTimesOnTheMainLink) {
  ASSERT_TRUE(proxy.start(1));
  login({{proxy.udpPorts()[0]}});
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  connector->onPunchFailed(nullptr);
  ASSERT_TRUE(runUntil([&] { return proxy.count(kEnvelope) == 3; }));
  for (const auto& r : proxy.received())
    if (r.uri == kEnvelope) {
      EXPECT_EQ(r.bytes, (std::string{32, 0, 0, 0, 0x02, char(0xB2), 0x36, 0, char(200), 0, 7, 0, 0, 0, 5, 0, 0, 0,
                                      char(0xFF), char(0xFF), char(0xFF), char(0xFF), 10, 0, 0, 0, 4, 0, 0, 0,
                                      char(200), 0}));
    }
}

TEST_F(VideoConnectorTest, PacketCountIsAnsweredWithTheGrowthSinceTheLastReport) {
  ASSERT_TRUE(proxy.start(1));
  login({{proxy.udpPorts()[0]}});
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  proxy.sendPacketCounts();
  ASSERT_TRUE(runUntil([&] { return proxy.lossReports().size() == 1; }));
  const auto r = proxy.lossReports()[0];
  EXPECT_EQ(r.uid, 5u);
  EXPECT_EQ(r.pkgNumDelta, 0u);
  EXPECT_EQ(r.recvDelta, 2u);  // the check answer and the login answer arrived on the main link
}

TEST_F(VideoConnectorTest, NoPeerPingBeforeARoundTripWasMeasured) {
  ASSERT_TRUE(proxy.start(1));
  proxy.setAnswerPings(false);
  login({{proxy.udpPorts()[0]}});
  connector->connect();
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  for (int i = 0; i < 7; ++i) tick();
  EXPECT_EQ(connector->rttMS(), -1);
  EXPECT_EQ(proxy.count(0xA102), 0);
}

TEST_F(VideoConnectorTest, TcpLinkExchangesKeysThenLogsInUnderRc4) {
  ASSERT_TRUE(proxy.start(0, true));
  kivomobile::protocol::session::IpInfo info;
  info.ip = VideoProxyPeer::loopbackIp();
  info.tcpPorts = {proxy.tcpPort()};
  connector->login(5, 7, 5, 9, 1234, "cookie", {info});
  connector->connect();  // opens nothing: the entry has no UDP port
  EXPECT_EQ(connector->candidateCount(), 0u);
  connector->connectOtherGroups(true);
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  EXPECT_EQ(connector->mainSocket()->type, 1);
  EXPECT_EQ(proxy.count(0x1104), 1);
  EXPECT_EQ(proxy.count(kLogin), 1);  // readable only after deciphering
}

TEST_F(VideoConnectorTest, OneConnectorsEndLeavesTheOthersKeyPairUsable) {
  auto other = std::make_unique<VideoConnector>(&selector, &videoId);
  EXPECT_EQ(VideoRsaKey::processKey().get(), &other->rsaKey());
  std::string enciphered;
  ASSERT_TRUE(connector->rsaKey().encrypt("session-key", enciphered));
  other.reset();  // the newest connector, whose pair was the process-wide one
  EXPECT_EQ(connector->rsaDecodeRc4(enciphered), "session-key");
  EXPECT_EQ(connector->rsaDecodeRc4("not enciphered"), "");
}

TEST_F(VideoConnectorTest, EveryPrefixAndManyGeneratedPacketsAreHandledOrRefusedOverUdpAndTcp) {
  VideoSender sender(connector.get(), &videoId);
  sender.createSendWindow();
  VideoReceiverImpl receiver(connector.get(), nullptr, connector.get(), &videoId);
  receiver.resendController().stop();
  MediaTransmissionHandler relay;
  relay.registerWrapDataHandler(2, &receiver);
  relay.registerWrapDataHandler(4, connector.get());
  connector->addUriHandler(int(PMediaTransmissionData::uri), &relay);
  kivomobile_network::UdpSocket udp(nullptr);
  kivomobile_network::TcpSocket tcp(nullptr);
  auto std = [](uint32_t uri, const std::string& body) {
    std::string p(10, '\0');
    const uint32_t n = uint32_t(p.size() + body.size());
    for (int i = 0; i < 4; ++i) p[size_t(i)] = char(n >> (8 * i)), p[size_t(4 + i)] = char(uri >> (8 * i));
    p[8] = char(200);
    return p + body;
  };
  const std::vector<std::string> golden = {
      std::string{char(0x35), 0x01, 0x01, char(0x82), 0x34, 0x12, 7, 0, 0, 0, 0, 0x04, char(0xE8), 3, 0, 0, 1, 2, 3},
      std::string{char(0xA6), 0x00, 0x06, char(0x80), char(0xC8), 0x00, 1, 2, 3, 4},
      std(0x32402, std::string(8, '\0')),
      std(0x33102, std::string(12, '\1')),
      std(0xA102, std::string{7, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0} + std::string(12, '\0')),
      std(0x36B202, std::string{7, 0, 0, 0, 9, 0, 0, 0, -1, -1, -1, -1} + std(2, std::string{1, 0, 0, 0})),
      std(0x35C02, std::string{12, 0, 0, 0, 0, 0, 0, 0})};
  for (const auto& g : golden)
    for (size_t n = 0; n <= g.size(); ++n)
      for (kivomobile_network::SocketBase* s : {static_cast<kivomobile_network::SocketBase*>(&udp),
                                                static_cast<kivomobile_network::SocketBase*>(&tcp)}) {
        const int answer = connector->onSocketData(g.data(), int(n), s);
        EXPECT_LE(answer, int(n));
      }
  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    std::string p = golden[size_t(rng()) % golden.size()];
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) p[rng() % p.size()] = char(rng());
    if (rng() % 4 == 0) p.resize(rng() % (p.size() + 8), char(rng()));
    const int answer = connector->onSocketData(p.data(), int(p.size()), (i & 1) ? static_cast<kivomobile_network::SocketBase*>(&tcp) : &udp);
    ASSERT_LE(answer, int(p.size()));
  }
}

// On the test's manual clock, so that a send time 20 ms back is a sample of exactly 20 ms however long the
// machine takes between the two readings.
class CalcRTOTest : public kivotest::KivoTest {};

TEST_F(CalcRTOTest, WorkedExamples) {
  CalcRTO rto;
  // A sample below 50 ms counts as 50: rttvar (0 + 200 - 50) / 8 = 18, srtt (1400 + 50) / 8 = 181,
  // rto 181 + 18 + 99 = 298.
  rto.update(kivomobile::MachClock::instance()->tick() - 20, 0);
  EXPECT_EQ(rto.srtt(), 181);
  EXPECT_EQ(rto.rttvar(), 18);
  EXPECT_EQ(rto.rto(), 298);
  EXPECT_EQ(rto.maxRto(), 298);
  EXPECT_EQ(rto.minRto(), 298);
  // Back-off grows by the extra value up to 1000, then shrinks by 19/20 per update without extra.
  for (int i = 0; i < 3; ++i) rto.update(kivomobile::MachClock::instance()->tick() - 20, 400);
  EXPECT_EQ(rto.backoff(), 1000);
  rto.update(kivomobile::MachClock::instance()->tick() - 20, 0);
  EXPECT_EQ(rto.backoff(), 950);
  // A send time from a hostile acknowledgement counts as one minute, no more.
  CalcRTO far;
  far.update(kivomobile::MachClock::instance()->tick() - 0x7FFFFFFF, 0);
  EXPECT_EQ(far.srtt(), (2 * 200 + CalcRTO::kMaxSampleMs) / 3);
  rto.resetMaxMinRto();
  EXPECT_EQ(rto.maxRto(), 100);
  EXPECT_EQ(rto.minRto(), 1000);
}

}  // namespace
}  // namespace videosdk
