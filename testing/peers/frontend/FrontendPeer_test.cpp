// The loopback front end as a client meets it over a plain socket: frames that arrive just before the
// client closes are still taken; answers held back go out when released, after what was sent meanwhile.
#include "testing/peers/frontend/FrontendPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <optional>

#include "kivo_soc.pb.h"

#include "testing/peers/frontend/FrontendFrames.h"

namespace kivotest {
namespace {

std::string heartbeatFrame(uint32_t number) {
  KvProtos::KvProto proto;
  proto.set_type(KvProtos::KvProto::HEART_BEAT_REQ);
  proto.mutable_heart_beat_req()->set_number(number);
  return peerFrame(proto.SerializeAsString(), false);
}

int connectTo(const FrontendPeer& peer) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(peer.ports()[0]);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The next envelope the peer sent on the plain (unkeyed) connection; nullopt on a time-out.
std::optional<KvProtos::KvProto> readEnvelope(int fd, PeerFrameReader& reader) {
  PeerFrame frame;
  while (reader.next(&frame) != PeerFrameReader::Result::Frame) {
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    reader.feed(buf, static_cast<size_t>(n));
  }
  KvProtos::KvProto proto;
  if (!proto.ParseFromString(frame.body)) return std::nullopt;
  return proto;
}

TEST(FrontendPeerTest, AHeldTypeGoesOutWhenReleasedAfterWhatWasSentMeanwhile) {
  FrontendPeer peer;
  ASSERT_TRUE(peer.start());
  peer.holdType(KvProtos::KvProto::HEART_BEAT_ACK);
  const int fd = connectTo(peer);
  ASSERT_GE(fd, 0);
  const std::string request = heartbeatFrame(1);  // answered with an acknowledgement, which is held
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  ASSERT_TRUE(peer.waitForType(KvProtos::KvProto::HEART_BEAT_REQ));
  const uint64_t session = peer.sessions().at(0).id;
  ASSERT_TRUE(peer.sendHeartBeat(session, 9));
  PeerFrameReader reader(FrontendPeer::kMaxBodyLength);
  auto first = readEnvelope(fd, reader);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type(), KvProtos::KvProto::HEART_BEAT_REQ);
  EXPECT_EQ(first->heart_beat_req().number(), 9u);

  peer.releaseType(KvProtos::KvProto::HEART_BEAT_ACK);
  ASSERT_TRUE(peer.sendHeartBeat(session, 10));  // sent after the release: after the held answer
  auto second = readEnvelope(fd, reader);
  auto third = readEnvelope(fd, reader);
  ::close(fd);
  ASSERT_TRUE(second && third);
  EXPECT_EQ(second->type(), KvProtos::KvProto::HEART_BEAT_ACK);
  EXPECT_EQ(second->heart_beat_ack().number(), 1u);
  EXPECT_EQ(third->heart_beat_req().number(), 10u);
}

TEST(FrontendPeerTest, EveryServiceSharingATypeSeesItsEnvelopes) {
  FrontendPeer peer;
  ASSERT_TRUE(peer.start());
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  const int type = KvProtos::KvProto::TRANSMIT_DATA_SEND;
  peer.alsoOnType(type, [&](const KvProtos::KvProto&, FrontendSession&) { ++first; });
  peer.alsoOnType(type, [&](const KvProtos::KvProto& in, FrontendSession& session) {
    ++second;
    KvProtos::KvProto answer;
    answer.set_type(KvProtos::KvProto::HEART_BEAT_REQ);
    answer.mutable_heart_beat_req()->set_number(in.transmit_data_send().type());
    session.send(answer);
  });
  const int fd = connectTo(peer);
  ASSERT_GE(fd, 0);
  KvProtos::KvProto send;
  send.set_type(KvProtos::KvProto::TRANSMIT_DATA_SEND);
  send.mutable_transmit_data_send()->set_type(KvProtos::TRANSMIT_TYPE_SOCIAL);
  send.mutable_transmit_data_send()->set_data("x");
  const std::string frame = peerFrame(send.SerializeAsString(), false);
  ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  PeerFrameReader reader(FrontendPeer::kMaxBodyLength);
  auto answer = readEnvelope(fd, reader);  // the second handler answers after the first has run
  ::close(fd);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->heart_beat_req().number(), static_cast<uint32_t>(KvProtos::TRANSMIT_TYPE_SOCIAL));
  EXPECT_EQ(first.load(), 1);
  EXPECT_EQ(second.load(), 1);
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

// What the client still waits for: a request answered leaves nothing owed, one without a handler or whose
// answer is dropped stays owed, by name (a social request by the social type's name), until its connection
// closes.
TEST(FrontendPeerTest, UnansweredNamesTheRequestsNoAnswerFollowedOnTheOpenConnections) {
  FrontendPeer peer;
  ASSERT_TRUE(peer.start());
  peer.onType(KvProtos::KvProto::GET_ONLINE_STATUS_REQ, [](const KvProtos::KvProto&, FrontendSession& session) {
    KvProtos::KvProto answer;
    answer.set_type(KvProtos::KvProto::GET_ONLINE_STATUS_ACK);
    answer.mutable_get_online_status_ack();
    session.send(answer);
  });
  peer.onType(KvProtos::KvProto::IM_QUERY_USER_CHANNEL_REQ, [](const KvProtos::KvProto&, FrontendSession& session) {
    KvProtos::KvProto answer;
    answer.set_type(KvProtos::KvProto::IM_QUERY_USER_CHANNEL_ACK);
    session.send(answer);
  });
  peer.dropType(KvProtos::KvProto::IM_QUERY_USER_CHANNEL_ACK);
  const int fd = connectTo(peer);
  ASSERT_GE(fd, 0);
  std::string bytes;
  for (auto type : {KvProtos::KvProto::GET_ONLINE_STATUS_REQ, KvProtos::KvProto::GET_BIND_MOBILE_REQ,
                    KvProtos::KvProto::IM_QUERY_USER_CHANNEL_REQ}) {
    KvProtos::KvProto proto;
    proto.set_type(type);
    bytes += peerFrame(proto.SerializePartialAsString(), false);
  }
  KvSocProtos::KvSoc social;
  social.set_type(KvSocProtos::KvSoc::SOC_SHARING_WEIBO_REQ);
  KvProtos::KvProto transmit;
  transmit.set_type(KvProtos::KvProto::TRANSMIT_DATA_SEND);
  transmit.mutable_transmit_data_send()->set_type(KvProtos::TRANSMIT_TYPE_SOCIAL);
  transmit.mutable_transmit_data_send()->set_data(social.SerializePartialAsString());
  bytes += peerFrame(transmit.SerializePartialAsString(), false);
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  // Each envelope is handled as it is recorded, under the peer's lock.
  ASSERT_TRUE(peer.waitForType(KvProtos::KvProto::TRANSMIT_DATA_SEND));
  const std::map<std::string, size_t> owed = {
      {"GET_BIND_MOBILE_REQ", 1}, {"IM_QUERY_USER_CHANNEL_REQ", 1}, {"SOC_SHARING_WEIBO_REQ", 1}};
  EXPECT_EQ(peer.unanswered(), owed);
  ::close(fd);
  ASSERT_TRUE(peer.waitForClosedSessions(1));
  EXPECT_TRUE(peer.unanswered().empty());
  peer.stop();
}

}  // namespace
}  // namespace kivotest
