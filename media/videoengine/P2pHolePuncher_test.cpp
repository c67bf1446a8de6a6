#include "media/videoengine/P2pHolePuncher.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "media/runtime/MachClock.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/SelectorEPoll.h"
#include "media/runtime/SharedRecords.h"
#include "media/runtime/UdpSocket.h"
#include "media/videoengine/ConnectorInterfaces.h"
#include "media/videoengine/MsgListener.h"
#include "media/videoengine/VideoId.h"
#include "testing/fixture/KivoTest.h"

namespace {

using kivomobile_network::SelectorEPoll;
using kivomobile_network::SocketBase;
using kivomobile_network::UdpSocket;
using videosdk::IP2pPuncher;
using videosdk::P2pHolePuncher;

struct Sent {
  uint32_t ip;
  uint16_t port;
  uint32_t uri;
  std::string body;
};

// A socket that keeps what the puncher sends instead of sending it.
class RecordingSocket : public UdpSocket {
 public:
  RecordingSocket(SelectorEPoll* selector, std::vector<Sent>* log) : UdpSocket(selector), log_(log) {}
  int sendPacket(uint32_t ip, uint16_t port, const kivomobile::sox::Marshallable& body,
                 uint32_t uri) override {
    kivomobile::sox::PackBuffer buffer;
    kivomobile::sox::Pack p(buffer);
    body.marshal(p);
    log_->push_back({ip, port, uri, std::string(p.data() ? p.data() : "", p.size())});
    return int(p.size());
  }

 private:
  std::vector<Sent>* log_;
};

class FakeNetStat : public videosdk::INetStatProvider {
 public:
  uint32_t bytesRead() override { return 0; }
  uint32_t bytesReadInSvr() override { return 0; }
  uint32_t bytesWriteInSvr() override { return 0; }
  uint32_t pktsReadInSvr() override { return 0; }
  uint32_t pktsWriteInSvr() override { return 0; }
  int32_t getP2pLastTime() override { return 0; }
  uint32_t latestRttMS() override { return rtt; }
  uint32_t rtt = 50;
};

// The connection's side: hands the puncher a socket and the proxy's address, counts the outcomes.
class FakeConnection : public videosdk::IP2pPunchListener {
 public:
  explicit FakeConnection(SelectorEPoll* selector) : selector_(selector) {}
  void onPunchInit(IP2pPuncher* puncher) override {
    ++inits;
    UdpSocket* socket = record ? new RecordingSocket(selector_, &sent) : new UdpSocket(selector_);
    if (!record) socket->open(0, 0, false);
    puncher->createUdpSocket(socket);
    puncher->setVsAddress(vsIp, vsPort);
  }
  void onPunchFailed(IP2pPuncher*) override { ++failed; }
  void onPunchSucceed(IP2pPuncher*) override { ++succeeded; }
  void onPunchData(const char* data, int length, SocketBase*) override {
    media.emplace_back(data, size_t(length));
  }

  bool record = true;
  uint32_t vsIp = htonl(0x0A000001);
  uint16_t vsPort = 8000;
  int inits = 0, failed = 0, succeeded = 0;
  std::vector<std::string> media;
  std::vector<Sent> sent;

 private:
  SelectorEPoll* selector_;
};

std::string packet(uint32_t uri, const kivomobile::sox::Marshallable& body, uint16_t resCode = 200) {
  kivomobile::core::Sender sender(uri, body);
  sender.finish();
  std::string bytes(sender.packetData(), sender.packetLength());
  bytes[8] = char(resCode & 0xFF);
  bytes[9] = char(resCode >> 8);
  return bytes;
}

std::string forwardPacket(uint32_t ip1, uint16_t port1, uint32_t ip2, uint16_t port2) {
  PP2PPunchReqForward forward;
  forward.localIp = ip1;
  forward.localPort = port1;
  forward.otherIp = ip2;
  forward.otherPort = port2;
  return packet(PP2PPunchReqForward::uri, forward);
}

class P2pHolePuncherTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    id.update(7, 1000);
    id.featureEnableP2pPunch(true, htonl(0xC0A80002));
    msgs.setMsgHandler([this](int code) { hostCodes.push_back(code); });
    puncher.setRttProvider(&netStat);
  }
  // Hands a datagram to the puncher's socket handler as if it came from `from`.
  int receive(const std::string& bytes, uint32_t ip, uint16_t port) {
    UdpSocket* socket = puncher.socket();
    socket->ip = ip;
    socket->port = port;
    return puncher.socketHandler()->onSocketData(bytes.data(), int(bytes.size()), socket);
  }
  void deliverForward(uint32_t ip1, uint16_t port1, uint32_t ip2, uint16_t port2) {
    const std::string f = forwardPacket(ip1, port1, ip2, port2);
    puncher.uriHandler()->onData(int(PP2PPunchReqForward::uri), f.data(), uint32_t(f.size()));
  }
  std::vector<Sent> sentWithUri(uint32_t uri) const {
    std::vector<Sent> out;
    for (const Sent& s : conn.sent)
      if (s.uri == uri) out.push_back(s);
    return out;
  }
  uint32_t nowMs() const { return kivomobile::MachClock::instance()->tick(); }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) puncher.timeHandler()->Timer();
  }
  // One heartbeat from the peer and the peer's answer to ours, with the given round trips.
  void exchangeHeartbeats(int n, uint32_t directMs, uint32_t hisRtt) {
    for (int i = 0; i < n; ++i) {
      tick();
      videosdk::PPeerKeepAlive beat;
      beat.uid = 9;
      beat.stamp = 1;
      receive(packet(beat.uri, beat), peerIp, 6000);
      videosdk::PPeerKeepAliveAck ack;
      ack.uid = 7;
      ack.stamp = nowMs() - directMs;
      ack.rtt = hisRtt;
      receive(packet(ack.uri, ack), peerIp, 6000);
    }
  }
  // The peer's try-punch and its answer to ours both came through.
  void punchedThrough(uint32_t ip, uint16_t port) {
    PTryPunch punch;
    punch.uid = 9;
    receive(packet(PTryPunch::uri, punch), ip, port);
    acknowledgedBy(ip, port);
  }
  void acknowledgedBy(uint32_t ip, uint16_t port) {
    PTryPunchAck ack;
    ack.tryUid = 7;
    ack.uid = 9;
    receive(packet(PTryPunchAck::uri, ack), ip, port);
  }

  const uint32_t peerIp = htonl(0x0B000001);
  SelectorEPoll selector;
  FakeConnection conn{&selector};
  FakeNetStat netStat;
  videosdk::VideoId id;
  videosdk::MsgListener msgs;
  std::vector<int> hostCodes;
  P2pHolePuncher puncher{&conn, &id, &msgs};
};

TEST_F(P2pHolePuncherTest, CallerRequestsTwentyTimesThenFails) {
  id.setIsCaller(true);
  puncher.start();
  EXPECT_EQ(conn.inits, 1);
  tick(20);
  const auto requests = sentWithUri(PP2PPunchReq::uri);
  ASSERT_EQ(requests.size(), 20u);
  EXPECT_EQ(requests[0].ip, conn.vsIp);
  EXPECT_EQ(requests[0].port, conn.vsPort);
  // sid, uid, all bits set, local address, local port (not bound here: 0).
  EXPECT_EQ(kivotest::KivoTest::HasFailure(), false);
  EXPECT_EQ(requests[0].body,
            std::string("\xE8\x03\x00\x00\x07\x00\x00\x00\xFF\xFF\xFF\xFF\xC0\xA8\x00\x02\x00\x00", 18));
  EXPECT_EQ(conn.failed, 0);
  tick();
  EXPECT_EQ(conn.failed, 1);
  EXPECT_EQ(sentWithUri(PP2PPunchReq::uri).size(), 20u);
  EXPECT_EQ(puncher.socket(), nullptr);
  // Stopped for good.
  EXPECT_TRUE(puncher.isStarted());
  puncher.start();
  EXPECT_EQ(conn.inits, 1);
}

TEST_F(P2pHolePuncherTest, CalleeWaitsForTheForward) {
  puncher.start();
  tick(5);
  EXPECT_TRUE(conn.sent.empty());
  deliverForward(peerIp, 6000, 0, 0);
  tick();
  // A request to the proxy, and a try-punch to the one address that is set.
  ASSERT_EQ(sentWithUri(PP2PPunchReq::uri).size(), 1u);
  const auto punches = sentWithUri(PTryPunch::uri);
  ASSERT_EQ(punches.size(), 1u);
  EXPECT_EQ(punches[0].ip, peerIp);
  EXPECT_EQ(punches[0].port, 6000);
  EXPECT_EQ(punches[0].body, std::string("\x07\x00\x00\x00\x00\x00\x00\x00", 8));
}

TEST_F(P2pHolePuncherTest, TryPunchToAnUnsetAddressStillCountsDown) {
  puncher.start();
  deliverForward(0, 0, 0, 0);
  tick(20);
  EXPECT_TRUE(sentWithUri(PTryPunch::uri).empty());
  EXPECT_EQ(conn.failed, 0);
  tick();
  EXPECT_EQ(conn.failed, 1);
}

TEST_F(P2pHolePuncherTest, SecondForwardRetargetsRunningTryPunches) {
  puncher.start();
  deliverForward(peerIp, 6000, 0, 0);
  tick(2);
  deliverForward(peerIp, 6001, 0, 0);
  tick();
  const auto punches = sentWithUri(PTryPunch::uri);
  ASSERT_EQ(punches.size(), 3u);
  EXPECT_EQ(punches[1].port, 6000);
  EXPECT_EQ(punches[2].port, 6001);
  // Sequence numbers go on: the command was not restarted.
  EXPECT_EQ(punches[2].body.substr(4), std::string("\x02\x00\x00\x00", 4));
}

TEST_F(P2pHolePuncherTest, EarlyTryPunchIsAnsweredAndPunchedBack) {
  puncher.start();
  PTryPunch punch;
  punch.uid = 9;
  punch.seq = 4;
  EXPECT_EQ(receive(packet(PTryPunch::uri, punch), peerIp, 7000), 18);
  const auto acks = sentWithUri(PTryPunchAck::uri);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].port, 7000);
  EXPECT_EQ(acks[0].body, std::string("\x09\x00\x00\x00\x04\x00\x00\x00\x07\x00\x00\x00", 12));
  tick();
  auto punches = sentWithUri(PTryPunch::uri);
  ASSERT_EQ(punches.size(), 1u);
  EXPECT_EQ(punches[0].port, 7000);

  // After an acknowledgement, a try-punch from elsewhere is answered but not punched back.
  acknowledgedBy(peerIp, 7000);
  receive(packet(PTryPunch::uri, punch), peerIp, 7100);
  conn.sent.clear();
  tick();
  EXPECT_TRUE(sentWithUri(PTryPunch::uri).empty());
  const auto beats = sentWithUri(videosdk::PPeerKeepAlive::uri);
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_EQ(beats[0].port, 7000);
}

struct QualityCase {
  uint32_t directMs;
  uint32_t viaServerMs;  // his rtt + mine (mine 50)
  bool established;
};

class P2pQualityTest : public P2pHolePuncherTest, public ::testing::WithParamInterface<QualityCase> {};

TEST_P(P2pQualityTest, PathIsTakenOnlyWhenClearlyFaster) {
  const QualityCase c = GetParam();
  puncher.start();
  deliverForward(peerIp, 6000, 0, 0);
  punchedThrough(peerIp, 6000);
  exchangeHeartbeats(20, c.directMs, c.viaServerMs - netStat.rtt);
  EXPECT_EQ(conn.succeeded, 0);
  tick();  // the judging tick
  EXPECT_EQ(conn.succeeded, c.established ? 1 : 0);
  EXPECT_EQ(conn.failed, c.established ? 0 : 1);
  EXPECT_EQ(puncher.isEstablished(), c.established);
  EXPECT_EQ(hostCodes, c.established ? std::vector<int>{3} : std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Rtts, P2pQualityTest,
                         ::testing::Values(QualityCase{80, 100, true}, QualityCase{95, 100, false},
                                           QualityCase{90, 100, true}, QualityCase{91, 100, false},
                                           QualityCase{1000, 2000, false}, QualityCase{999, 2000, true}),
                         [](const ::testing::TestParamInfo<QualityCase>& info) {
                           return "direct" + std::to_string(info.param.directMs) + "via" +
                                  std::to_string(info.param.viaServerMs);
                         });

TEST_F(P2pHolePuncherTest, EstablishedPathClosesWhenItBecomesSlower) {
  puncher.start();
  deliverForward(peerIp, 6000, 0, 0);
  punchedThrough(peerIp, 6000);
  exchangeHeartbeats(20, 40, 50);
  tick();
  ASSERT_TRUE(puncher.isEstablished());
  // The next check, twenty exchanges on, still passes and starts the count again.
  tick();
  exchangeHeartbeats(20, 40, 50);
  EXPECT_TRUE(puncher.isEstablished());
  // Then the direct path turns slower than the one through the proxy (the window holds the last 10).
  exchangeHeartbeats(20, 300, 50);
  tick();
  EXPECT_FALSE(puncher.isEstablished());
  EXPECT_EQ(conn.failed, 1);
  EXPECT_EQ(hostCodes, (std::vector<int>{3, 4}));
}

TEST_F(P2pHolePuncherTest, UnansweredHeartbeatsCloseThePath) {
  puncher.start();
  deliverForward(peerIp, 6000, 0, 0);
  punchedThrough(peerIp, 6000);
  tick(5);  // five heartbeats, no answer
  EXPECT_EQ(conn.failed, 0);
  tick();
  EXPECT_EQ(conn.failed, 1);
}

TEST_F(P2pHolePuncherTest, MediaDatagramsCountAsLifeSigns) {
  puncher.start();
  deliverForward(peerIp, 6000, 0, 0);
  punchedThrough(peerIp, 6000);
  const std::string media("\x10\x00\x82\x80video", 9);
  for (int i = 0; i < 10; ++i) {
    tick();
    videosdk::PPeerKeepAliveAck ack;
    ack.stamp = nowMs();
    receive(packet(ack.uri, ack), peerIp, 6000);  // our heartbeats are answered
    EXPECT_EQ(receive(media, peerIp, 6000), 9);   // the peer sends media, no heartbeats
  }
  EXPECT_EQ(conn.failed, 0);
  EXPECT_EQ(conn.media.size(), 10u);
  EXPECT_EQ(conn.media[0], media);
}

TEST_F(P2pHolePuncherTest, InconsistentOrShortDatagramsAreDropped) {
  puncher.start();
  PTryPunch punch;
  std::string bytes = packet(PTryPunch::uri, punch);
  bytes[0] = char(bytes.size() + 1);  // header claims more than arrived
  EXPECT_EQ(receive(bytes, peerIp, 6000), -1);
  // Every prefix of every punching message goes nowhere harmful.
  videosdk::PPeerKeepAlive beat;
  videosdk::PPeerKeepAliveAck beatAck;
  PTryPunchAck ack;
  for (const std::string& golden : {packet(PTryPunch::uri, punch), packet(PTryPunchAck::uri, ack),
                                    packet(beat.uri, beat), packet(beatAck.uri, beatAck)}) {
    for (size_t len = 0; len < golden.size(); ++len) {
      std::string prefix = golden.substr(0, len);
      if (len >= 4) prefix[0] = char(len);  // a consistent header over a short body
      EXPECT_EQ(receive(prefix, peerIp, 6000), -1) << len;
    }
  }
  EXPECT_TRUE(sentWithUri(PTryPunchAck::uri).empty());
  // A refused result code is read no further.
  EXPECT_EQ(receive(packet(PTryPunch::uri, punch, 500), peerIp, 6000), 18);
  EXPECT_TRUE(sentWithUri(PTryPunchAck::uri).empty());

  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    std::string datagram(rng() % 40, '\0');
    for (char& c : datagram) c = char(rng());
    if (datagram.size() >= 10 && (rng() & 1)) {
      datagram[0] = char(datagram.size());
      datagram[1] = datagram[2] = datagram[3] = 0;
      const uint32_t uri = PTryPunch::uri + (rng() % 4) * 256;
      for (int b = 0; b < 4; ++b) datagram[4 + b] = char(uri >> (8 * b));
      datagram[8] = char(0xC8);
      datagram[9] = 0;
    }
    receive(datagram, peerIp, 6000);
  }
}

TEST_F(P2pHolePuncherTest, ForwardAfterStopStartsNothing) {
  puncher.start();
  puncher.stop();
  deliverForward(peerIp, 6000, 0, 0);
  tick(25);
  EXPECT_EQ(conn.failed, 0);
  EXPECT_TRUE(conn.sent.empty());
}

// Two punchers on loopback sockets, introduced to each other, find the direct path.
TEST_F(P2pHolePuncherTest, TwoEndsOnLoopbackEstablishTheDirectPath) {
  FakeConnection connA{&selector}, connB{&selector};
  connA.record = connB.record = false;
  connA.vsIp = connB.vsIp = htonl(INADDR_LOOPBACK);
  connA.vsPort = connB.vsPort = 9;  // discard port: requests go nowhere
  videosdk::VideoId idA, idB;
  idA.update(1, 50);
  idB.update(2, 50);
  idA.setIsCaller(true);
  FakeNetStat slowProxy;
  slowProxy.rtt = 200;
  P2pHolePuncher a(&connA, &idA, &msgs), b(&connB, &idB, &msgs);
  a.setRttProvider(&slowProxy);
  b.setRttProvider(&slowProxy);
  a.start();
  b.start();
  ASSERT_NE(a.socket(), nullptr);
  ASSERT_NE(b.socket(), nullptr);
  a.socket()->handler = a.socketHandler();
  b.socket()->handler = b.socketHandler();
  const uint32_t lo = htonl(INADDR_LOOPBACK);
  const std::string toA = forwardPacket(lo, b.localPort(), 0, 0);
  const std::string toB = forwardPacket(lo, a.localPort(), 0, 0);
  a.uriHandler()->onData(int(PP2PPunchReqForward::uri), toA.data(), uint32_t(toA.size()));
  b.uriHandler()->onData(int(PP2PPunchReqForward::uri), toB.data(), uint32_t(toB.size()));
  for (int second = 0; second < 30 && !(a.isEstablished() && b.isEstablished()); ++second) {
    a.timeHandler()->Timer();
    b.timeHandler()->Timer();
    for (int i = 0; i < 5; ++i) selector.runOnce();
    clock().advance(std::chrono::milliseconds(1000));
  }
  EXPECT_TRUE(a.isEstablished());
  EXPECT_TRUE(b.isEstablished());
  EXPECT_EQ(connA.succeeded, 1);
  EXPECT_EQ(connB.succeeded, 1);
  EXPECT_EQ(a.peerAddress().port, b.localPort());
  a.stop();
  b.stop();
}

}  // namespace
