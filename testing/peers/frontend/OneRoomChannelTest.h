#pragma once
// A fixture for the tests of the loopback channel service as plain clients meet it: the service on a
// started front end with one channel, kTop, whose one sub-channel kSub ("stage") is where a join lands.
#include <gtest/gtest.h>

#include "testing/peers/frontend/ChannelFrontend.h"
#include "testing/peers/frontend/PlainFrontendClient.h"

namespace kivotest {

class OneRoomChannelTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kTop = 100;
  static constexpr uint32_t kSub = 105;

  void SetUp() override {
    ASSERT_TRUE(peer.start());
    PeerChannel channel;
    channel.sid = kTop;
    channel.asid = 7;
    channel.name = "room";
    channel.entrySid = kSub;
    channel.subs = {{kSub, kTop, "stage", "", 0, 2, false}};
    channels.addChannel(channel);
  }
  void TearDown() override { peer.stop(); }

  // Joins the channel and lands in the stage.
  void enter(PlainClient& client) {
    ASSERT_TRUE(client.connected());
    KvProto join = envelope(KvProto::JOIN_SESSION_REQ);
    join.mutable_join_session_req()->set_sid(kTop);
    ASSERT_TRUE(client.send(join));
    auto moved = client.next(KvProto::SUB_SESSION_CHANGED);
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->sub_session_changed().subsid(), kSub);
  }

  FrontendPeer peer;
  ChannelFrontend channels{peer};
};

}  // namespace kivotest
