// The stage channel as kivo-peers runs it: the real channel model joins it over the loopback front end and
// meets the scripted speaker at the head of the speaker queue, hears his voice and opens his video through
// the loopback media proxy, while the speaker and his video run in real time on their own threads.
#include <gtest/gtest.h>

#include "testing/kivo-peers/ScriptedStage.h"
#include "testing/support/service/channel/ChannelRoomTestSupport.h"

namespace {

using kivotest::ScriptedStage;

class KivoPeersStageTest : public channeltest::ChannelRoomTest {
 protected:
  void SetUp() override {
    ChannelRoomTest::SetUp();
    relay = std::make_unique<kivotest::ChannelRelay>(proxy);
    kivotest::PeerMediaProxy address;
    address.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) address.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) address.udpPorts.push_back(p);
    stage = std::make_unique<ScriptedStage>(peer, *channels, *relay, address);
    stage->install();
    ASSERT_TRUE(stage->start());
  }
  void TearDown() override {
    stage->stop();
    ChannelRoomTest::TearDown();  // stops the proxy before the relay goes
    stage.reset();
    relay.reset();
  }

  // Waits in real time for the peers while the manual clock moves the media jobs' delayed work on.
  bool waitWithClock(const std::function<bool()>& pred) {
    for (int i = 0; i < 400; ++i) {
      runFor(0.02);
      if (pred()) return true;
      runUntil(pred, std::chrono::milliseconds(25));
      if (pred()) return true;
    }
    return false;
  }

  int videoStatusOf(uint32_t uid) {
    auto status = channel().getChannelUserVideoStatus(uid);
    return status ? status->videoStatus : -1;
  }

  std::unique_ptr<kivotest::ChannelRelay> relay;
  std::unique_ptr<ScriptedStage> stage;
};

TEST_F(KivoPeersStageTest, AJoiningClientMeetsTheSpeakerHearsHimAndPlaysHisVideo) {
  loginAlice();
  ASSERT_TRUE(channel().joinChannel(ScriptedStage::kSid, 0, 30, false, true));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  ASSERT_TRUE(runUntil([&] { return channel().sid() == ScriptedStage::kStageSid && channel().curChannelInfo() &&
                                    channel().curChannelInfo()->detail(); }));
  EXPECT_EQ(channel().curChannelInfo()->detail()->style, 2);  // the speaker queue

  // The speaker holds the microphone at the head of the queue, with his name from the channel service.
  const uint32_t speaker = ScriptedStage::kSpeakerUid;
  ASSERT_TRUE(waitWithClock([&] { return queueOf(ScriptedStage::kStageSid) == std::vector<uint32_t>{speaker}; }));
  EXPECT_EQ(channel().selfPositionInMicqueue(), ChannelModel::kNotInMicqueue);
  ASSERT_TRUE(waitWithClock([&] { return channel().getUserInfo(speaker) != nullptr; }));
  EXPECT_EQ(channel().getUserInfo(speaker)->nickname, ScriptedStage::kSpeakerNick);

  // His voice reaches the client, which shows him speaking.
  ASSERT_TRUE(waitWithClock([&] { return channel().isUserSpeaking(speaker); })) << "the speaker was not heard";
  EXPECT_GT(relay->voiceSentTo(kAliceUid), 0u);

  // His stream is announced to the client, which opens it and draws its pictures.
  ASSERT_TRUE(waitWithClock([&] { return channel().getVideoInfoByUid(speaker).has_value(); }))
      << "the stream was not announced";
  const auto info = channel().getVideoInfoByUid(speaker);
  EXPECT_EQ(info->streamId(), stage->streamId());
  EXPECT_EQ(info->userGroupId(), stage->userGroupId());
  auto view = channel().createVideoViewWithSize({320, 240}, 0);
  ASSERT_NE(view, nullptr);
  channel().openVideo(info, true);
  ASSERT_TRUE(waitWithClock([&] { return videoStatusOf(speaker) == ChannelUserVideoStatus::kPlaying; }))
      << "no picture was drawn";
  EXPECT_TRUE(view->primaryVideoStarted());
  EXPECT_GT(relay->videoSentTo(kAliceUid, stage->userGroupId()), 0u);
  channel().releaseVideoView();
}

}  // namespace
