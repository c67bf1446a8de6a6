// The loopback channel service as plain clients meet it: a started broadcaster is told his live's video
// proxies in the live's sub-channel, and a connection that closes frees its place in the channel.
#include "testing/peers/frontend/ChannelFrontend.h"

#include <gtest/gtest.h>

#include "testing/peers/frontend/OneRoomChannelTest.h"

namespace kivotest {
namespace {

constexpr uint32_t kLiveApp = 9;

class ChannelFrontendTest : public OneRoomChannelTest {
 protected:
  void SetUp() override {
    OneRoomChannelTest::SetUp();
    // Each connection is signed in as a user of its own.
    channels.setUidLookup([](uint64_t session) { return static_cast<uint32_t>(1000 + session); });
  }
  uint32_t countIn(PlainClient& asker, uint32_t sid) {
    KvProto req = envelope(KvProto::SESSION_ONLINE_COUNT_REQ);
    req.mutable_session_online_count_req()->set_sid(kTop);
    req.mutable_session_online_count_req()->add_sids(sid);
    EXPECT_TRUE(asker.send(req));
    // The answer names the one channel asked for; the counts told on comings and goings name them all.
    for (auto ack = asker.next(KvProto::SESSION_ONLINE_COUNT_ACK); ack;
         ack = asker.next(KvProto::SESSION_ONLINE_COUNT_ACK))
      if (ack->session_online_count_ack().counts_size() == 1) return countOf(*ack, sid);
    return ~0u;
  }
  // A channel's count in an answer or in the counts the service tells the others.
  static uint32_t countOf(const KvProto& ack, uint32_t sid) {
    for (const auto& c : ack.session_online_count_ack().counts())
      if (c.sid() == sid) return c.count();
    return ~0u;
  }
};

PeerVideoApp liveApp() {
  PeerVideoApp app;
  app.appId = kLiveApp;
  app.newProtocol = true;
  app.proxies = {{0x0100007f, {4000}, {4001}}};
  return app;
}

TEST_F(ChannelFrontendTest, AStartedLiveIsFollowedByItsApplicationsVideoProxies) {
  struct Case {
    const char* name;
    PeerLiveStart answer;
    bool toldProxies;
  };
  const Case cases[] = {
      {"app id and sub-channel of the answer", {0, kTop, kSub, std::string("9_x"), 500, kLiveApp, 1}, true},
      {"app id from the programme, asker's sub-channel", {0, kTop, std::nullopt, std::string("9_x"), 500, 0, 1},
       true},
      {"refused", {3, kTop, kSub, std::string("9_x"), 500, kLiveApp, 1}, false},
      {"an application without video", {0, kTop, kSub, std::string("4_x"), 500, 4, 1}, false},
  };
  channels.video().setVideoApp(kSub, liveApp());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlainClient client(peer);
    enter(client);
    channels.video().setLiveStart(c.answer);
    KvProto start = envelope(KvProto::VIDEO_START_REQ);
    start.mutable_video_start_req();
    ASSERT_TRUE(client.send(start));
    ASSERT_TRUE(client.next(KvProto::VIDEO_START_ACK));
    // A marker asked after the start shows whether anything came in between.
    ASSERT_TRUE(client.send(envelope(KvProto::SESSION_ONLINE_COUNT_REQ)));
    auto info = client.next(KvProto::SESSION_VIDEO_INFO_CHANGED, KvProto::SESSION_ONLINE_COUNT_ACK);
    ASSERT_EQ(info.has_value(), c.toldProxies);
    if (!info) continue;
    const auto& m = info->session_video_info_changed();
    EXPECT_EQ(m.type(), 0);
    EXPECT_EQ(m.app_id(), kLiveApp);
    ASSERT_EQ(m.video_proxies_size(), 1);
    EXPECT_EQ(m.video_proxies(0).ipv4(), 0x0100007fu);
    EXPECT_EQ(m.config().is_new_protocol(), 1u);
  }
}

// The client leaves his channel before he starts: the video follows his join into the live's sub-channel.
TEST_F(ChannelFrontendTest, ABroadcasterOutsideHisLiveIsToldItsVideoOnceHeIsIn) {
  channels.video().setVideoApp(kSub, liveApp());
  channels.video().setLiveStart({0, kTop, kSub, std::string("9_x"), 500, kLiveApp, 1});
  PlainClient client(peer);
  ASSERT_TRUE(client.connected());
  KvProto start = envelope(KvProto::VIDEO_START_REQ);
  start.mutable_video_start_req();
  ASSERT_TRUE(client.send(start));
  ASSERT_TRUE(client.next(KvProto::VIDEO_START_ACK));
  ASSERT_TRUE(client.send(envelope(KvProto::SESSION_ONLINE_COUNT_REQ)));
  EXPECT_FALSE(client.next(KvProto::SESSION_VIDEO_INFO_CHANGED, KvProto::SESSION_ONLINE_COUNT_ACK));
  enter(client);
  auto info = client.next(KvProto::SESSION_VIDEO_INFO_CHANGED);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->session_video_info_changed().app_id(), kLiveApp);
}

TEST_F(ChannelFrontendTest, AClosedConnectionLeavesTheMemberListAndTheCounts) {
  PlainClient stays(peer), goes(peer);
  enter(stays);
  enter(goes);
  ASSERT_EQ(countIn(stays, kSub), 2u);
  goes.close();
  ASSERT_TRUE(peer.waitForClosedSessions(1));
  EXPECT_EQ(countIn(stays, kSub), 1u);
  for (const auto& s : peer.sessions())
    EXPECT_EQ(channels.placeOf(s.id) == std::make_pair(kTop, kSub), s.open) << s.id;
}

// The others in a channel hear its counts as somebody comes and goes, so a count they show stays true.
TEST_F(ChannelFrontendTest, EveryoneElseInTheChannelIsToldItsCountsAsUsersComeAndGo) {
  PlainClient stays(peer), goes(peer);
  enter(stays);
  enter(goes);
  auto told = stays.next(KvProto::SESSION_ONLINE_COUNT_ACK);
  ASSERT_TRUE(told);
  EXPECT_EQ(countOf(*told, kSub), 2u);
  EXPECT_EQ(countIn(goes, kSub), 2u);
  goes.close();
  told = stays.next(KvProto::SESSION_ONLINE_COUNT_ACK);
  ASSERT_TRUE(told);
  EXPECT_EQ(countOf(*told, kSub), 1u);
}

}  // namespace
}  // namespace kivotest
