// The call screen as the call model's notifications drive it, with alice signed in against the loopback
// front end: the incoming and outgoing phases, the talk timer with its hour form and the time spent
// reconnecting, the signal icon, mute, the video tips, hang-up without a call, proximity monitoring, and the
// call record each ending leaves in the conversation with the peer.
#include "ui/im/TalkVC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/im/model/CallModel.h"
#include "testing/peers/frontend/FrontendStatistics.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "ui/widgets/MessageBox.h"

namespace {

using immodeltest::kBob;

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

TEST(TalkVCRules, TalkTimeSignalLevelsAndTheLoudspeakerStep) {
  struct Time {
    int seconds;
    const char* text;
  } times[] = {{0, "00:00"}, {65, "01:05"}, {3599, "59:59"}, {3600, "01:00:00"}, {3725, "01:02:05"}};
  for (const auto& t : times) EXPECT_EQ(TalkVC::formatTalkTime(t.seconds), t.text) << t.seconds;
  struct Level {
    int level;
    const char* image;
  } levels[] = {{1, "icon_call_xinhao_red.png"}, {2, "icon_call_xinhao_orange.png"},
                {3, "icon_call_xinhao_green.png"}, {0, "icon_call_xinhao_black.png"},
                {7, "icon_call_xinhao_black.png"}};
  for (const auto& l : levels) EXPECT_EQ(TalkVC::signalImageNameForLevel(l.level), l.image) << l.level;
  // The loudspeaker is only ever turned on, and only while the sound goes to the receiver.
  struct Route {
    const char* route;
    bool on, turnsOn;
  } routes[] = {{"ReceiverAndMicrophone", false, true}, {"ReceiverAndMicrophone", true, false},
                {"SpeakerAndMicrophone", false, false}, {"SpeakerAndMicrophone", true, false},
                {"HeadsetInOut", false, false}, {"", false, false}};
  for (const auto& r : routes)
    EXPECT_EQ(TalkVC::shouldTurnLoudspeakerOn(r.route, r.on), r.turnsOn) << r.route << " " << r.on;
}

class TalkVCTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
    signInAlice();
    callModel = CallModel::shared();
    auto peer = std::make_shared<UserInfo>();
    peer->setUid(kBob);
    peer->setNickName(std::string("bob"));
    callModel->setPeerInfo(peer);
  }
  void TearDown() override {
    driver.settle();
    talk.reset();
    root.reset();
    window.reset();
    callModel.reset();
    CallModel::resetSharedObject();
    ImModelTest::TearDown();
  }
  void present(int dir) {
    talk = std::make_shared<TalkVC>();
    talk->setCallDir(dir);
    root->presentViewController(talk, false);
    driver.settle();
  }
  void post(const char* name, platform::Value info = platform::Value()) {
    platform::NotificationCenter::defaultCenter().post(name, callModel, std::move(info));
    driver.settle(0.1);
  }
  bool shown() const { return root->presentedViewController() == talk.get(); }
  // Whether the statistics of the act reached the front end n times.
  bool reported(const char* act, size_t n = 1) {
    return runUntil([&] { return kivotest::statisticsPacks(peer, act).size() >= n; });
  }
  bool visible(platform::View* v) const { return v && driver.whyUnreachable(v).empty(); }
  void shot(const std::string& name) {
    driver.settle(0.1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }
  // The call records stored with bob, newest first, as "<direction> <text> <sub type>".
  std::vector<std::string> records() {
    std::vector<std::string> out;
    for (const auto& m : storedMessages(kBob))
      out.push_back(std::to_string(m->msgDirection().value_or(0)) + " " + m->msgText().value_or("") + " " +
                    std::to_string(m->msgSubType().value_or(0)));
    return out;
  }

  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<CallModel> callModel;
  std::shared_ptr<TalkVC> talk;
  kivotest::ScreenDriver driver;
};

TEST_F(TalkVCTest, AnAcceptedIncomingCallCountsItsTalkTimeThroughAReconnectAndLeavesItsRecord) {
  present(2);
  ASSERT_TRUE(shown());
  EXPECT_TRUE(platform::DeviceInfo::currentDevice().isProximityMonitoringEnabled());
  EXPECT_TRUE(visible(talk->panelIncoming()));
  EXPECT_EQ(talk->lbName()->text(), "bob");
  EXPECT_EQ(talk->lbIncomingBelow()->text(), L("call_incoming_call_tip"));
  EXPECT_EQ(talk->btnAccept()->currentTitle(), L("call_accept_tip"));
  EXPECT_EQ(talk->btnReject()->currentTitle(), L("call_decline_tip"));
  EXPECT_FALSE(talk->btnSwitchMute()->isEnabled());
  EXPECT_FALSE(talk->userIconImageView()->image() == nullptr) << "the default portrait";
  // The incoming panel covers the status line, so the ringing screen does not read as an outgoing call.
  const auto texts = driver.screenText();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), talk->lbInCall()->text()), 0) << driver.screenTextJoined();
  EXPECT_FALSE(visible(talk->lbInCall()));
  EXPECT_TRUE(visible(talk->lbIncomingBelow()));
  EXPECT_TRUE(visible(talk->btnAccept()));
  EXPECT_TRUE(visible(talk->btnReject()));
  shot("incoming");

  ASSERT_TRUE(driver.tap(talk->btnAccept()));
  EXPECT_FALSE(visible(talk->panelIncoming()));
  EXPECT_EQ(talk->lbInCall()->text(), L("call_connecting_tip"));
  EXPECT_TRUE(reported("sjkivo1v1accept"));

  post(kCallEstablishedNotification);
  EXPECT_FALSE(visible(talk->lbInCall()));
  EXPECT_TRUE(talk->btnSwitchMute()->isEnabled());
  EXPECT_TRUE(visible(talk->panelInTalking()));
  EXPECT_EQ(talk->timerLabel()->text(), "00:00");
  EXPECT_TRUE(visible(talk->signalStrengthImageView()));
  EXPECT_EQ(talk->signalImageName(), "icon_call_xinhao_black.png") << "no call under way: no usable link";
  runFor(65);
  EXPECT_EQ(talk->timerLabel()->text(), "01:05");
  shot("talking");

  // Muted, the button is drawn lit (a light disc), so that whoever talks sees the microphone is off.
  const auto brightness = [&](platform::View* v) {
    const auto area = driver.drawnArea(v, 2);
    return area.pixels > 0 ? (area.red + area.green + area.blue) / 3 : -1.0f;
  };
  const float unmuted = brightness(talk->btnSwitchMute());
  ASSERT_TRUE(driver.tap(talk->btnSwitchMute()));
  EXPECT_TRUE(callModel->isMute());
  EXPECT_TRUE(talk->btnSwitchMute()->isSelected());
  driver.settle(0.1);
  EXPECT_GT(brightness(talk->btnSwitchMute()), unmuted + 0.3f);

  // Ten seconds of reconnecting count: the timer goes on from the first establishment.
  post(kCallReconnectingNotification);
  EXPECT_EQ(talk->lbInCall()->text(), L("call_reconnecting_tip"));
  EXPECT_FALSE(visible(talk->timerLabel()));
  EXPECT_FALSE(visible(talk->signalStrengthImageView()));
  runFor(10);
  EXPECT_EQ(talk->tickInterval(), 65) << "paused";
  post(kCallEstablishedNotification);
  EXPECT_GE(talk->tickInterval(), 75);
  runFor(3600);
  EXPECT_EQ(talk->timerLabel()->text().size(), 8u) << talk->timerLabel()->text();
  const int talked = talk->tickInterval();

  post(kCallEndNotification, platform::Value(platform::Value::Dictionary{{kCallEndReasonKey, platform::Value(7)}}));
  EXPECT_FALSE(shown()) << "closed at once";
  EXPECT_FALSE(platform::DeviceInfo::currentDevice().isProximityMonitoringEnabled());
  const auto stored = records();
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored[0], "-1 [zqphone]7:" + std::to_string(talked) + "[/zqphone] 300");
  EXPECT_TRUE(reported("sjkivo1v1callstat")) << "the call's statistics at its end";
}

TEST_F(TalkVCTest, AnUnansweredOutgoingCallRecordsNoTalkTime) {
  present(1);
  EXPECT_FALSE(visible(talk->panelIncoming()));
  EXPECT_EQ(talk->lbInCall()->text(), L("call_initiating_tip"));
  post(kOutgoingCallAlertingNotification);
  EXPECT_EQ(talk->lbInCall()->text(), L("call_alerting_tip"));
  shot("alerting");
  post(kCallEndNotification, platform::Value(platform::Value::Dictionary{{kCallEndReasonKey, platform::Value(2)}}));
  EXPECT_FALSE(shown());
  const auto stored = records();
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored[0], "1 [zqphone]2:0[/zqphone] 300");
}

TEST_F(TalkVCTest, DecliningIsReportedAndWithNoCallUnderWayClosesTheScreenAtOnce) {
  present(2);
  ASSERT_TRUE(driver.tap(talk->btnReject()));
  EXPECT_FALSE(shown());
  EXPECT_TRUE(reported("sjkivo1v1reject"));
  EXPECT_TRUE(kivotest::statisticsPacks(peer, "sjkivo1v1accept").empty());
  EXPECT_TRUE(records().empty());
}

TEST_F(TalkVCTest, HangingUpWithNoCallUnderWayClosesTheScreenAtOnce) {
  present(1);
  ASSERT_TRUE(shown());
  ASSERT_TRUE(driver.tap(talk->btnHang()));
  EXPECT_FALSE(shown());
  EXPECT_TRUE(records().empty()) << "no call end, no record";
}

TEST_F(TalkVCTest, VideoTipsFollowThePeersRequestsAndARoadWithoutVideoSaysSo) {
  present(1);
  post(kCallEstablishedNotification);
  post(kVideoReqOpenNotification);
  EXPECT_TRUE(talk->isRemoteVideoRequest());
  EXPECT_TRUE(visible(talk->videoTipLabel()));
  EXPECT_EQ(talk->videoTipLabel()->text(), L("call_video_ask_open"));
  shot("video-asked");
  post(kVideoReqCloseNotification);
  EXPECT_FALSE(talk->isRemoteVideoRequest());
  EXPECT_FALSE(visible(talk->videoTipLabel()));

  // No call road with video: the toast, and nothing asked of the peer.
  ASSERT_TRUE(driver.tap(talk->btnOpenCloseVideo()));
  EXPECT_FALSE(talk->isLocalVideoRequest());
  bool toast = false;
  for (auto* t : driver.findAll<ToastView>()) toast |= t->text() == L("call_not_support_video_call_with_low_version");
  EXPECT_TRUE(toast);
  // A touch on the (hidden) remote video changes nothing while no video is shown.
  EXPECT_TRUE(visible(talk->panelInCall()));
}

}  // namespace
