// The loopback front end as a client meets it over a plain socket: frames that arrive just before the
// client closes are still taken.
#include "testing/peers/frontend/FrontendPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/peers/frontend/FrontendFrames.h"

namespace kivotest {
namespace {

std::string heartbeatFrame(uint32_t number) {
  KvProtos::KvProto proto;
  proto.set_type(KvProtos::KvProto::HEART_BEAT_REQ);
  proto.mutable_heart_beat_req()->set_number(number);
  return peerFrame(proto.SerializeAsString(), false);
}

TEST(FrontendPeerTest, FramesSentRightBeforeTheClientClosesAreAllTaken) {
  FrontendPeer peer;
  ASSERT_TRUE(peer.start());
  for (int round = 0; round < 20; ++round) {
    peer.clearReceived();
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(peer.ports()[0]);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string bytes = heartbeatFrame(1) + heartbeatFrame(2) + heartbeatFrame(3);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ::shutdown(fd, SHUT_WR);  // the peer sees the frames and the end of the stream in one read
    ASSERT_TRUE(peer.waitForClosedSessions(static_cast<size_t>(round) + 1));
    ::close(fd);
    const auto got = peer.receivedOfType(KvProtos::KvProto::HEART_BEAT_REQ);
    ASSERT_EQ(got.size(), 3u) << "round " << round;
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(got[k].proto.heart_beat_req().number(), k + 1);
  }
}

}  // namespace
}  // namespace kivotest
