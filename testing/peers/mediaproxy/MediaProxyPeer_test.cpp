// The loopback media proxy driven by a bare client of the test's own over real sockets.
#include "testing/peers/mediaproxy/MediaProxyPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>

#include "testing/fixture/Hex.h"
#include "testing/net/RefusedPort.h"
#include "testing/peers/frontend/FrontendFrames.h"
#include "utils/codec/WireRsaKey.h"

namespace kivotest {
namespace {

namespace uri = proxyuri;

// A blocking socket of the test towards the peer, with a receive time-out.
struct RawSocket {
  int fd = -1;
  explicit RawSocket(int type) {
    fd = socket(AF_INET, type, 0);
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~RawSocket() {
    if (fd >= 0) close(fd);
  }
  bool connectTo(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    a.sin_port = htons(port);
    return connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void send(const std::string& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
  std::string receiveExactly(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
      if (r <= 0) return out.substr(0, got);
      got += size_t(r);
    }
    return out;
  }
  // One packet of a TCP stream, deciphered by the cipher when given.
  std::string receivePacket(PeerRc4* cipher = nullptr) {
    std::string head = receiveExactly(4);
    if (head.size() < 4) return {};
    std::string clearHead = head;
    if (cipher) cipher->process(clearHead);
    const uint32_t length = ProxyReader(clearHead).u32();
    std::string rest = receiveExactly(length - 4);
    if (cipher) cipher->process(rest);
    return clearHead + rest;
  }
  std::string receiveDatagram(int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    char buffer[2048];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
  }
};

std::string text(const platform::Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(MediaProxyPeerTest, AnswersTheKeyExchangeInClearThenSpeaksRc4BothWays) {
  MediaProxyPeer peer;
  ASSERT_TRUE(peer.start({0}, {0}));
  peer.setLogin([](const ProxyMessage&) {
    ProxyLoginPlan plan;
    plan.recorderPort = 0x1234;
    return plan;
  });
  std::unique_ptr<WireRsaKey> key = WireRsaKey::generate();
  ASSERT_TRUE(key);
  RawSocket client(SOCK_STREAM);
  ASSERT_TRUE(client.connectTo(peer.address(), peer.tcpPorts()[0]));
  client.send(proxyPacket(uri::kExchangeKey, ProxyBody().varstr(text(key->modulus())).varstr(text(key->exponent())).bytes()));

  const std::string answer = client.receivePacket();
  std::optional<ProxyMessage> m = decodeProxyMessage(answer);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->uri, uri::kExchangeKeyRes);
  EXPECT_EQ(m->resCode, 200);
  ProxyReader body(answer.substr(kProxyHeaderSize));
  const std::string enciphered = body.varstr();
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(enciphered.size(), 64u);
  auto rc4Key = key->decrypt(reinterpret_cast<const uint8_t*>(enciphered.data()), enciphered.size());
  ASSERT_TRUE(rc4Key);
  EXPECT_EQ(rc4Key->size(), 16u);

  PeerRc4 send(text(*rc4Key));
  PeerRc4 receive(text(*rc4Key));
  // A media proxy login: uid 5, sid 6, 0, cookie "ck", joined 7, flags, version text, the rest empty.
  std::string login = proxyPacket(uri::kLoginMedia2, ProxyBody()
                                                          .u32(5).u32(6).u32(0).varstr("ck").u32(7).u32(0x15)
                                                          .varstr("v").varstr("").u32(0).u32(0).u32(0).u32(0)
                                                          .u32(0).u32(0)
                                                          .bytes());
  send.process(login);
  client.send(login);
  const std::string loginAnswer = client.receivePacket(&receive);
  EXPECT_EQ(loginAnswer, wire("14000000 028f0300 c800 00000000 00000000 3412"));

  const auto logins = peer.receivedUri(uri::kLoginMedia2);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_TRUE(logins[0].ciphered);
  EXPECT_TRUE(logins[0].decoded);
  EXPECT_EQ(logins[0].uid, 5u);
  EXPECT_EQ(logins[0].sid, 6u);
  EXPECT_EQ(logins[0].cookie, "ck");
  EXPECT_EQ(logins[0].joinedTime, 7u);
  const auto sessions = peer.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(sessions[0].keyed);
}

TEST(MediaProxyPeerTest, RefusedPortsRefuseUntilReopened) {
  MediaProxyPeer peer;
  ASSERT_TRUE(peer.start({0}, {}));
  const uint16_t port = peer.tcpPorts()[0];
  ASSERT_TRUE(peer.refuse(port));
  RawSocket refused(SOCK_STREAM);
  EXPECT_FALSE(refused.connectTo(peer.address(), port));
  // The port stays the peer's while refused: no server of a test beside it is given it.
  EXPECT_FALSE(kivotest::anotherServerCanListenOn(port));
  ASSERT_TRUE(peer.refuse(port, false));
  RawSocket accepted(SOCK_STREAM);
  EXPECT_TRUE(accepted.connectTo(peer.address(), port));
}

TEST(MediaProxyPeerTest, StreamsShorterThanTheirHeaderAreClosed) {
  MediaProxyPeer peer;
  ASSERT_TRUE(peer.start({0}, {}));
  RawSocket client(SOCK_STREAM);
  ASSERT_TRUE(client.connectTo(peer.address(), peer.tcpPorts()[0]));
  client.send(ProxyBody().u32(4).u32(0).bytes());
  EXPECT_EQ(client.receiveExactly(1), "");  // closed by the peer
}

// Datagrams sent to a peer's UDP port reach that peer only: no other peer (of this program or one beside it)
// listens on that port as well, whether it asks for the port or is handed it as an ephemeral one.
TEST(MediaProxyPeerTest, AUdpPortHeldByOnePeerIsRefusedToAnother) {
  MediaProxyPeer first;
  ASSERT_TRUE(first.start({}, {0}));
  MediaProxyPeer second;
  EXPECT_FALSE(second.start({}, {first.udpPorts()[0]}));
  EXPECT_TRUE(second.udpPorts().empty());
}

// The same seed loses and duplicates the same datagrams.
TEST(MediaProxyPeerTest, SeededImpairmentIsRepeatable) {
  auto answered = [](const ProxyImpairment& impairment) {
    MediaProxyPeer peer;
    EXPECT_TRUE(peer.start({}, {0}));
    peer.setImpairment(peer.udpPorts()[0], impairment);
    RawSocket client(SOCK_DGRAM);
    EXPECT_TRUE(client.connectTo(peer.address(), peer.udpPorts()[0]));
    for (uint32_t stamp = 1; stamp <= 60; ++stamp)
      client.send(proxyPacket(uri::kMediaPing, ProxyBody().u32(1).u32(2).u32(stamp).u32(3).bytes()));
    std::multiset<uint32_t> stamps;
    for (std::string d = client.receiveDatagram(500); !d.empty(); d = client.receiveDatagram(200)) {
      std::optional<ProxyMessage> m = decodeProxyMessage(d);
      if (m && m->uri == uri::kMediaPingRes) stamps.insert(ProxyReader(d.substr(kProxyHeaderSize)).u32());
    }
    return stamps;
  };
  ProxyImpairment lossy;
  lossy.seed = 7;
  lossy.loss = 0.3;
  const auto first = answered(lossy);
  EXPECT_EQ(first, answered(lossy));
  EXPECT_GT(first.size(), 10u);
  EXPECT_LT(first.size(), 60u);

  ProxyImpairment doubled;
  doubled.duplicate = 1.0;  // both ways: the ping arrives twice and each answer goes twice
  const auto twice = answered(doubled);
  EXPECT_EQ(twice.size(), 240u);
  EXPECT_EQ(twice.count(1), 4u);
}

TEST(MediaProxyPeerTest, DecodesWhatClientsSendAndRefusesWhatIsNoPacket) {
  std::optional<ProxyMessage> ping =
      decodeProxyMessage(wire("1a000000 022e0300 c800 05000000 06000000 07000000 08000000"));
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->uri, uri::kMediaPing);
  EXPECT_TRUE(ping->decoded);
  EXPECT_EQ(ping->uid, 5u);
  EXPECT_EQ(ping->sid, 6u);
  EXPECT_EQ(ping->stampc, 7u);
  EXPECT_EQ(ping->joinedTime, 8u);
  std::optional<ProxyMessage> cut = decodeProxyMessage(wire("12000000 022e0300 c800 05000000 06000000"));
  ASSERT_TRUE(cut);
  EXPECT_FALSE(cut->decoded);
  EXPECT_FALSE(decodeProxyMessage(wire("1a000000 022e0300 c800")));  // the length disagrees
  EXPECT_FALSE(decodeProxyMessage(wire("0a000000 022e")));
}

}  // namespace
}  // namespace kivotest
