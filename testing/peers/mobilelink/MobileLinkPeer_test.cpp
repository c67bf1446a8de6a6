/*
 * Drives the peer over real loopback sockets and checks its field reader and packet bytes
 * directly. Socket tests add listeners on ephemeral ports, start the peer, then connect with
 * connectTo() and wait for the server's close with closedByPeer().
 */
#include "testing/peers/mobilelink/MobileLinkPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/net/RefusedPort.h"

namespace kivotest {
namespace {

int connectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the peer closes the connection within a second.
bool closedByPeer(int fd) {
  // Up to 20 polls of 50 ms. A recv of 0 (closed) or below (reset) counts as closed; data that
  // arrives is dropped and the wait goes on.
  pollfd p{fd, POLLIN, 0};
  char buf[64];
  for (int i = 0; i < 20; ++i) {
    if (::poll(&p, 1, 50) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) return true;
  }
  return false;
}

TEST(MobileLinkPeerTest, ReaderRefusesFieldsBeyondItsInput) {
  // The literal is split because \x00ab would be read as one hex escape. Its length field claims 5
  // bytes where only 2 follow.
  const std::string bytes("\x05\x00" "ab", 4);
  MlReader r(bytes);
  std::string s;
  EXPECT_FALSE(r.bytes16(&s));
  const std::string neg("\xff\xff", 2);
  MlReader r2(neg);
  EXPECT_FALSE(r2.bytes16(&s));
  int32_t v;
  const std::string three("\x01\x02\x03", 3);
  EXPECT_FALSE(MlReader(three).i32(&v));
  EXPECT_EQ(mlPacket(791, "").size(), 10u);
  // Length 10 is 0a 00 00 00, uri 791 (0x317) is 17 03 00 00 and result 201 is c9 00, all
  // little-endian.
  EXPECT_EQ(mlPacket(791, "", 201), std::string("\x0a\x00\x00\x00\x17\x03\x00\x00\xc9\x00", 10));
}

TEST(MobileLinkPeerTest, ClosesStreamsWithBadLengthsOrWithoutAKeyExchange) {
  MobileLinkPeer peer;
  const uint16_t port = peer.addLinkd();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(peer.start());
  // A length of 5 is shorter than the 10-byte header, 0x7fffffff is far too long, and the last is
  // a well-formed 18-byte packet sent before any key exchange.
  for (const std::string& first : {std::string("\x05\x00\x00\x00", 4), std::string("\xff\xff\xff\x7f", 4),
                                   mlPacket(512279, std::string(8, '\0'))}) {
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    EXPECT_TRUE(closedByPeer(fd));
    ::close(fd);
  }
  EXPECT_TRUE(peer.keyedListeners().empty());
  peer.stop();
}

TEST(MobileLinkPeerTest, AHaltedServerRefusesUntilItRestartsOnTheSamePorts) {
  MobileLinkPeer peer;
  const uint16_t lbs = peer.addLbs();
  const uint16_t linkd = peer.addLinkd();
  ASSERT_TRUE(peer.start());
  const int before = connectTo(linkd);
  ASSERT_GE(before, 0);
  peer.halt();
  EXPECT_TRUE(closedByPeer(before));
  ::close(before);
  EXPECT_LT(connectTo(lbs), 0);
  EXPECT_LT(connectTo(linkd), 0);
  // Its ports are its own while it is down: no server of a test beside it is given them.
  EXPECT_FALSE(anotherServerCanListenOn(lbs));
  EXPECT_FALSE(anotherServerCanListenOn(linkd));
  // Asked again after the probes above, which must not have left the port accepting connections.
  EXPECT_LT(connectTo(linkd), 0);
  ASSERT_TRUE(peer.restart());
  for (uint16_t port : {lbs, linkd}) {
    const int fd = connectTo(port);
    EXPECT_GE(fd, 0) << port;
    if (fd >= 0) ::close(fd);
  }
  peer.stop();
}

}  // namespace
}  // namespace kivotest
