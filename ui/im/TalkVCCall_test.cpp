// The call screen in a real call: alice is this process, signed in against the loopback front end and logged
// in at the mobile link; bob is a kivo-call-client process. Alice calls him as the application delegate
// does, he answers, both ask for video, and the camera pictures go both ways through the loopback video
// proxy. The screen places and drags the preview, gives the controls up after 6 s and back for 3 s on a
// touch, keeps a loudspeaker the user chose on when the peer's video starts, shows the link quality, and on
// hang-up leaves the call record in the conversation with bob.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mobilelink/client/InternalCall.h"
#include "mobilelink/client/KivoMobileClient.h"
#include "mobilelink/client/KivoSdkOptions.h"
#include "mobilelink/link/LbsManager.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/im/model/CallModel.h"
#include "testing/support/service/im/model/CallModelTestSupport.h"
#include "service/im/model/UserInfoModel.h"
#include "testing/audio/ToneWav.h"
#include "testing/driver/DriverProcess.h"
#include "testing/peers/frontend/FrontendStatistics.h"
#include "testing/peers/mediaserver/MediaServerPeer.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"
#include "testing/peers/statcollector/StatCollectorPeer.h"
#include "testing/peers/videoproxy/VideoProxyPeer.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "ui/im/TalkVC.h"

namespace {

using immodeltest::kAlice;
using immodeltest::kBob;
// Generous real-time limits: the machine may be loaded and the sanitizers slow.
constexpr auto kLong = std::chrono::seconds(60);
constexpr int64_t kSecond = 1'000'000;  // of the clock's microseconds

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

int field(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
}

class TalkVCCallTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    // The engines and the link run on real time here, as in the product.
    platform::Clock::install(std::make_shared<platform::RealClock>());
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    for (const char* name : {"alice", "bob"})
      ASSERT_TRUE(kivotest::writeToneWav(home() + "/" + name + "-mic.wav", name[0] == 'a' ? 440 : 1000));
    const uint16_t lbsPort = link.addLbs();
    ASSERT_NE(lbsPort, 0);
    ASSERT_NE(link.addLinkd(), 0);
    link.addUser(std::to_string(kAlice), "tok-a");
    link.addUser(std::to_string(kBob), "tok-b");
    ASSERT_TRUE(media.start(2, true));
    ASSERT_TRUE(video.start(2, false));
    link.setProxyPorts({{media.tcpPort()}, media.udpPorts()}, {{}, video.udpPorts()});
    ASSERT_TRUE(link.start());
    bob = std::make_unique<kivotest::DriverProcess>(std::vector<std::string>{
        KIVO_CALL_CLIENT, "--lbs", std::to_string(lbsPort), "--user", std::to_string(kBob), "--token", "tok-b",
        "--stat", std::to_string(collector.port()), "--home", home() + "/bob", "--mic", home() + "/bob-mic.wav",
        "--wav", home() + "/bob-speaker.wav"});
    ASSERT_TRUE(bob->started());

    platform::Application::sharedApplication().becomeActive();
    auto& hardware = platform::audio::AudioHardware::sharedObject();
    ASSERT_TRUE(hardware.setCaptureFile(home() + "/alice-mic.wav", true));
    ASSERT_TRUE(hardware.setPlayoutFile(home() + "/alice-speaker.wav"));
    LbsLinkManager::setEnvironment(2, {"127.0.0.1", "127.0.0.1", {lbsPort}});
    KivoSdkOptions options;
    options.statServer.port = collector.port();
    setKivoSdkOptions(options);

    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
    signInAlice();
    // Alice's user information knows bob online on a phone.
    auto info = std::make_shared<UserInfo>();
    info->setUid(kBob);
    info->setNickName(std::string("bob"));
    auto bobInfo = UserInfoModel::sharedObject()->updateUserInfo(info);
    auto status = std::make_shared<UserStatus>();
    status->setPlatform(1);
    bobInfo->setStatus(status);

    callModel = CallModel::shared();
    int code = -1;
    KivoMobileSDK::getSDKClient().login("app", "secret", 1, std::to_string(kAlice), "tok-a",
                                        [&](int c) { code = c; });
    ASSERT_TRUE(runUntil([&] { return code != -1; }, kLong));
    ASSERT_EQ(code, 200);
    ASSERT_TRUE(runUntil([&] { return bob->count("ready") == 1; }, kLong));
    bob->send("login");
    ASSERT_TRUE(bobSays("login "));
    ASSERT_EQ(bob->linesWith("login "), std::vector<std::string>{"login 200"});
  }

  void TearDown() override {
    if (HasFailure() && bob) {
      std::string said;
      for (const std::string& l : bob->lines())
        if (l.rfind("videostat", 0) != 0) said += l + " | ";
      ADD_FAILURE() << "bob: " << said;
    }
    talk.reset();
    root.reset();
    window.reset();
    callModel.reset();
    CallModel::resetSharedObject();
    if (bob) bob->quit();
    bob.reset();
    // The engines stop with the SDK, before the speaker's file is closed and the servers go.
    KivoMobileSDK::resetSharedObject();
    platform::DispatchQueue::drainAll();
    platform::audio::AudioHardware::sharedObject().closePlayout();
    link.stop();
    media.stop();
    video.stop();
    ImModelTest::TearDown();
    LbsLinkManager::resetEnvironments();
    setKivoSdkOptions({});
  }

  bool bobSays(const std::string& prefix, size_t n = 1) {
    return runUntil([&] { return bob->count(prefix) >= n; }, kLong);
  }
  bool shown() const { return talk && root->presentedViewController() == talk.get(); }
  bool visible(platform::View* v) const { return v && driver.whyUnreachable(v).empty(); }
  void shot(const std::string& name) {
    platform::RunLoop::main().runUntilIdle();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }
  // Clock times the perform that gives the controls up is due at.
  std::vector<int64_t> fullScreenDue() const {
    return platform::RunLoop::main().performsDue(talk.get(), TalkVC::kFullScreenOnSelector);
  }
  static int64_t clockNow() { return platform::Clock::current().monotonicMicros(); }
  std::string route() const { return platform::audio::AudioSessionService::sharedObject().currentRoute(); }

  kivotest::MobileLinkPeer link;
  kivotest::MediaServerPeer media;
  kivotest::VideoProxyPeer video;
  kivotest::StatCollectorPeer collector;
  std::unique_ptr<kivotest::DriverProcess> bob;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<CallModel> callModel;
  std::shared_ptr<TalkVC> talk;
  kivotest::ScreenDriver driver;
};

TEST_F(TalkVCCallTest, AVideoCallToBobShowsBothCamerasKeepsTheChosenLoudspeakerAndLeavesItsRecord) {
  // Placed as the application delegate places a call: the call model first, then the screen.
  ASSERT_TRUE(callModel->call(kBob));
  talk = std::make_shared<TalkVC>();
  talk->setCallDir(1);
  root->presentViewController(talk, false);
  platform::RunLoop::main().runUntilIdle();
  ASSERT_TRUE(shown());
  EXPECT_EQ(talk->lbName()->text(), "bob");
  EXPECT_TRUE(runUntil([&] { return talk->lbInCall()->text() == L("call_alerting_tip"); }, kLong));
  ASSERT_TRUE(bobSays("incoming "));
  EXPECT_EQ(bob->linesWith("incoming ").front(), "incoming " + std::to_string(kAlice) + " 1");
  ASSERT_TRUE(bobSays("mediainit"));
  bob->send("answer 1");
  ASSERT_TRUE(runUntil([&] { return talk->hasEstablished(); }, kLong));
  EXPECT_TRUE(bobSays("established"));
  EXPECT_FALSE(visible(talk->lbInCall()));
  // The loopback link is quick: the icon shows a good link once the audio round trip has been measured.
  EXPECT_TRUE(runUntil([&] { return talk->signalImageName() == "icon_call_xinhao_green.png"; }, kLong))
      << talk->signalImageName();

  // The user chooses the loudspeaker, then asks for video; the peer is asked and the tip says so.
  ASSERT_TRUE(driver.tap(talk->btnSwitchSpeaker()));
  EXPECT_TRUE(talk->isExternalSpeaker());
  EXPECT_TRUE(callModel->isHandsFree());
  const std::string speakerRoute = route();
  ASSERT_TRUE(driver.tap(talk->btnOpenCloseVideo()));
  EXPECT_TRUE(talk->isLocalVideoRequest());
  EXPECT_EQ(talk->videoTipLabel()->text(), L("call_video_waiting_peer"));
  EXPECT_TRUE(visible(talk->videoTipLabel()));
  EXPECT_FALSE(talk->isLocalVideoOn()) << "not before the peer wants video too";
  ASSERT_TRUE(bobSays("remotevideo 1"));

  // Bob wants video too: the own camera starts at once, the peer's picture on its first key frame.
  bob->send("video 1");
  ASSERT_TRUE(runUntil([&] { return talk->isLocalVideoOn(); }, kLong));
  EXPECT_FALSE(visible(talk->videoTipLabel()));
  EXPECT_TRUE(talk->btnOpenCloseVideo()->isSelected());
  EXPECT_TRUE(visible(talk->btnSwitchCamera()));
  EXPECT_FALSE(visible(talk->userIconContainerView()));
  ASSERT_NE(talk->remoteVideoHost(), nullptr);
  EXPECT_FALSE(talk->remoteVideoHost()->subviews().empty()) << "the controller draws on the screen's host views";
  // The peer's video started between the last look that found it off and the one that found it on; the
  // controls are to leave 6 s after that.
  int64_t off = clockNow();
  ASSERT_TRUE(runUntil([&] {
    if (talk->isRemoteVideoOn()) return true;
    off = clockNow();
    return false;
  }, kLong));
  const auto videoDue = fullScreenDue();
  ASSERT_EQ(videoDue.size(), 1u);
  EXPECT_GE(videoDue[0], off + 6 * kSecond);
  EXPECT_LE(videoDue[0], clockNow() + 6 * kSecond);
  EXPECT_TRUE(visible(talk->remoteView()));
  EXPECT_TRUE(visible(talk->previewView()));
  // The preview is sized by the peer's screen: 160 high, as wide as the peer's screen's shape gives.
  VideoController* controller = callModel->getVideoController();
  ASSERT_NE(controller, nullptr);
  const int w = controller->peerScreenWidth(), h = controller->peerScreenHeight();
  ASSERT_GT(h, 0);
  EXPECT_EQ(talk->previewView()->frame().size, (platform::Size{float(w * 160 / h), 160}));
  EXPECT_EQ(talk->previewView()->subviews().front()->frame(),
            platform::Rect(1, 1, float(w * 160 / h) - 2, 158));
  // The peer's video left the chosen loudspeaker on.
  EXPECT_TRUE(talk->isExternalSpeaker());
  EXPECT_TRUE(callModel->isHandsFree());
  EXPECT_TRUE(talk->btnSwitchSpeaker()->isSelected());
  EXPECT_EQ(route(), speakerRoute);

  // Camera pictures both ways: bob plays alice's, alice's controller plays bob's.
  int alicePlayed = 0;
  EXPECT_TRUE(runUntil([&] {
    alicePlayed += field(controller->getVideoStatusInfo(), "PlayFrameRate:");
    return alicePlayed > 0;
  }, kLong));
  EXPECT_TRUE(runUntil([&] {
    const size_t asked = bob->count("videostat") + 1;
    bob->send("videostat");
    if (!bobSays("videostat", asked)) return false;
    const auto stats = bob->linesWith("videostat");
    std::istringstream in(stats.back());
    std::string word;
    long captured = 0, encoded = 0, played = 0;
    in >> word >> captured >> encoded >> played;
    return played > 0;
  }, kLong));

  // Both pictures are on the screen: what the surfaces present is drawn over the remote view and in the
  // preview, and is a camera's picture, not the black of a cleared surface.
  for (platform::SurfaceView* picture : {talk->remotePicture(), talk->previewPicture()}) {
    EXPECT_TRUE(runUntil([&] {
      auto shown = picture->pictureSurface() ? picture->pictureSurface()->picture() : nullptr;
      if (!shown) return false;
      int lit = 0;
      for (int y = 0; y < shown->pixelHeight(); y += 4)
        for (int x = 0; x < shown->pixelWidth(); x += 4) lit += (shown->pixelAt(x, y) & 0xFFFFFF) > 0x202020;
      return lit > (shown->pixelWidth() / 4) * (shown->pixelHeight() / 4) / 4;
    }, kLong)) << (picture == talk->remotePicture() ? "the peer's picture" : "the own picture");
  }
  EXPECT_EQ(talk->previewPicture(), talk->previewView()->subviews().front().get());

  // The preview is dragged only within the remote view (the last drag ends under the control panel).
  const auto remote = talk->remoteView()->frame();
  const auto start = talk->previewView()->frame().origin;
  ASSERT_TRUE(driver.drag(talk->previewView(), 30, 40));
  EXPECT_EQ(talk->previewView()->frame().origin, (platform::Point{start.x + 30, start.y + 40}));
  ASSERT_TRUE(driver.drag(talk->previewView(), -2000, -2000));
  EXPECT_EQ(talk->previewView()->frame().origin, remote.origin);
  ASSERT_TRUE(driver.drag(talk->previewView(), 2000, 0));
  const auto frame = talk->previewView()->frame();
  EXPECT_EQ(frame.origin, (platform::Point{remote.origin.x + remote.width() - frame.width(), remote.origin.y}));
  shot("video");
  ASSERT_TRUE(driver.drag(talk->previewView(), 0, 2000));
  EXPECT_EQ(talk->previewView()->frame().origin.y, remote.origin.y + remote.height() - frame.height());

  // The controls leave when the video's 6 s are over, and come back for 3 s on a touch: the touch's own 3 s,
  // not the video's 6 s. The times are those of the clock the main loop runs its performs by.
  ASSERT_TRUE(runUntil([&] { return talk->panelInCall()->isHidden(); }, kLong));
  EXPECT_GE(clockNow(), videoDue[0]);
  EXPECT_TRUE(fullScreenDue().empty());
  EXPECT_FALSE(talk->btnHang()->isEnabled());
  EXPECT_TRUE(talk->btnSwitchCamera()->isHidden());
  shot("video-full-screen");
  int64_t before = clockNow();
  ASSERT_TRUE(driver.tap(talk->remoteView()));
  const auto touchDue = fullScreenDue();
  ASSERT_EQ(touchDue.size(), 1u);
  EXPECT_GE(touchDue[0], before + 3 * kSecond);
  EXPECT_LE(touchDue[0], clockNow() + 3 * kSecond);
  EXPECT_TRUE(visible(talk->panelInCall()));
  EXPECT_TRUE(talk->btnHang()->isEnabled());
  EXPECT_TRUE(visible(talk->btnSwitchCamera()));
  ASSERT_TRUE(runUntil([&] { return talk->panelInCall()->isHidden(); }, kLong));
  EXPECT_GE(clockNow(), touchDue[0]);
  EXPECT_TRUE(fullScreenDue().empty());
  // A second touch within those 3 s starts them again: the first touch's 3 s are dropped, and the controls
  // stay until 3 s after the second.
  ASSERT_TRUE(driver.tap(talk->remoteView()));
  const auto firstDue = fullScreenDue();
  ASSERT_EQ(firstDue.size(), 1u);
  ASSERT_TRUE(visible(talk->panelInCall()));
  before = clockNow();
  ASSERT_TRUE(driver.tap(talk->remoteView()));
  const auto secondDue = fullScreenDue();
  ASSERT_EQ(secondDue.size(), 1u);
  EXPECT_GE(secondDue[0], before + 3 * kSecond);
  EXPECT_LE(secondDue[0], clockNow() + 3 * kSecond);
  EXPECT_GT(secondDue[0], firstDue[0]);
  EXPECT_TRUE(visible(talk->panelInCall()));
  ASSERT_TRUE(runUntil([&] { return talk->panelInCall()->isHidden(); }, kLong));
  EXPECT_GE(clockNow(), secondDue[0]);

  // The user turns the loudspeaker off and withdraws his video: the sound goes back to the receiver,
  // where the call's loudspeaker step turns the loudspeaker on.
  ASSERT_TRUE(driver.tap(talk->remoteView()));
  ASSERT_TRUE(driver.tap(talk->btnSwitchSpeaker()));
  EXPECT_FALSE(talk->isExternalSpeaker());
  EXPECT_FALSE(callModel->isHandsFree());
  EXPECT_EQ(route().rfind("Receiver", 0), 0u) << route();
  ASSERT_TRUE(driver.tap(talk->btnOpenCloseVideo()));
  EXPECT_FALSE(talk->isLocalVideoRequest());
  EXPECT_FALSE(talk->isLocalVideoOn());
  EXPECT_FALSE(talk->isRemoteVideoOn());
  EXPECT_EQ(talk->videoTipLabel()->text(), L("call_video_ask_open")) << "bob still wants video";
  EXPECT_TRUE(visible(talk->userIconContainerView()));
  EXPECT_TRUE(talk->isExternalSpeaker());
  EXPECT_TRUE(callModel->isHandsFree());
  EXPECT_EQ(route(), speakerRoute);
  ASSERT_TRUE(bobSays("remotevideo 0"));

  // Alice hangs up: the screen closes on the call's end and the record carries the talk seconds.
  ASSERT_TRUE(driver.tap(talk->btnHang()));
  ASSERT_TRUE(runUntil([&] { return !shown(); }, kLong));
  EXPECT_TRUE(bobSays("remoteended "));
  const int talked = talk->tickInterval();
  EXPECT_GT(talked, 8);
  const auto stored = storedMessages(kBob);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored[0]->msgText().value_or(""), "[zqphone]7:" + std::to_string(talked) + "[/zqphone]");
  EXPECT_EQ(stored[0]->msgDirection().value_or(0), 1);
  EXPECT_EQ(stored[0]->msgSubType().value_or(0), 300);
  // The call's statistics: placed by alice, with her video sent and bob's received for some seconds.
  ASSERT_TRUE(runUntil([&] { return !kivotest::statisticsPacks(peer, "sjkivo1v1callstat").empty(); }, kLong));
  const auto stat = kivotest::statisticsPacks(peer, "sjkivo1v1callstat").back();
  EXPECT_EQ(stat.to(), kBob);
  EXPECT_EQ(stat.p2(), 1u) << "outgoing";
  EXPECT_EQ(stat.p7(), 1u) << "own video opened";
  EXPECT_EQ(stat.p8(), 1u) << "peer's first video frame";
  EXPECT_GE(stat.p9(), 5u) << "seconds of own video";
}

TEST_F(TalkVCCallTest, BobsVideoCallIsAcceptedHisVideoRequestAnsweredAndHisHangUpRecorded) {
  callmodeltest::CallNotes notes;
  bob->send("call " + std::to_string(kAlice) + " 1");
  ASSERT_TRUE(runUntil([&] { return notes.count(kIncomingCallNotification) == 1; }, kLong));
  // Presented as the application delegate presents it on an incoming call.
  talk = std::make_shared<TalkVC>();
  talk->setCallDir(2);
  root->presentViewController(talk, false);
  platform::RunLoop::main().runUntilIdle();
  ASSERT_TRUE(shown());
  EXPECT_TRUE(visible(talk->panelIncoming()));
  EXPECT_EQ(talk->lbIncomingBelow()->text(), L("call_incoming_call_tip"));
  ASSERT_TRUE(runUntil([&] { return notes.count(kKivoCallMediaSdkInitedNotification) == 1; }, kLong));
  ASSERT_TRUE(driver.tap(talk->btnAccept()));
  EXPECT_FALSE(visible(talk->panelIncoming()));
  ASSERT_TRUE(runUntil([&] { return talk->hasEstablished(); }, kLong));
  EXPECT_TRUE(bobSays("established"));

  // Bob asks first: the tip asks the user, whose button starts his camera at once and bob's picture
  // follows on its first key frame.
  bob->send("video 1");
  ASSERT_TRUE(runUntil([&] { return talk->isRemoteVideoRequest(); }, kLong));
  EXPECT_EQ(talk->videoTipLabel()->text(), L("call_video_ask_open"));
  EXPECT_TRUE(visible(talk->videoTipLabel()));
  ASSERT_TRUE(driver.tap(talk->btnOpenCloseVideo()));
  EXPECT_TRUE(talk->isLocalVideoOn());
  EXPECT_FALSE(visible(talk->videoTipLabel()));
  EXPECT_EQ(talk->previewView()->frame(), talk->view()->bounds()) << "the own camera alone fills the screen";
  ASSERT_TRUE(bobSays("remotevideo 1"));
  ASSERT_TRUE(runUntil([&] { return talk->isRemoteVideoOn(); }, kLong));
  EXPECT_EQ(talk->previewView()->frame().height(), 160);
  // The sound went to the receiver: the peer's video turned the loudspeaker on.
  EXPECT_TRUE(talk->isExternalSpeaker());
  EXPECT_TRUE(callModel->isHandsFree());
  EXPECT_TRUE(talk->btnSwitchSpeaker()->isSelected());

  // Bob withdraws his video while the user still wants it: both pictures stop and the tip waits for him.
  bob->send("video 0");
  ASSERT_TRUE(runUntil([&] { return !talk->isRemoteVideoRequest(); }, kLong));
  EXPECT_FALSE(talk->isLocalVideoOn());
  EXPECT_FALSE(talk->isRemoteVideoOn());
  EXPECT_TRUE(talk->isLocalVideoRequest());
  EXPECT_EQ(talk->videoTipLabel()->text(), L("call_video_waiting_peer"));
  EXPECT_TRUE(visible(talk->panelInCall()));
  EXPECT_TRUE(visible(talk->userIconContainerView()));

  bob->send("hangup");
  ASSERT_TRUE(runUntil([&] { return !shown(); }, kLong));
  const int talked = talk->tickInterval();
  const auto stored = storedMessages(kBob);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored[0]->msgText().value_or(""), "[zqphone]9:" + std::to_string(talked) + "[/zqphone]");
  EXPECT_EQ(stored[0]->msgDirection().value_or(0), -1);
}

TEST_F(TalkVCCallTest, BobsCallOverATypingUserIsOnTopAndItsAcceptButtonAnswers) {
  // Alice is typing on the root screen: the keyboard is up over the lower half of the screen.
  auto field = std::make_shared<platform::TextField>(platform::Rect(20, 100, 280, 30));
  root->view()->addSubview(field);
  ASSERT_TRUE(driver.type(field.get(), "hi"));
  ASSERT_TRUE(platform::Keyboard::shared().isVisible());

  callmodeltest::CallNotes notes;
  bob->send("call " + std::to_string(kAlice) + " 0");
  ASSERT_TRUE(runUntil([&] { return notes.count(kIncomingCallNotification) == 1; }, kLong));
  talk = std::make_shared<TalkVC>();
  talk->setCallDir(2);
  root->presentViewController(talk, false);
  platform::RunLoop::main().runUntilIdle();
  ASSERT_TRUE(shown());
  EXPECT_FALSE(platform::Keyboard::shared().isVisible()) << "the covered screen stopped editing";
  EXPECT_EQ(root->view()->window(), nullptr);
  ASSERT_TRUE(runUntil([&] { return notes.count(kKivoCallMediaSdkInitedNotification) == 1; }, kLong));
  ASSERT_TRUE(visible(talk->btnAccept())) << driver.whyUnreachable(talk->btnAccept());
  ASSERT_TRUE(driver.tap(talk->btnAccept()));
  ASSERT_TRUE(runUntil([&] { return talk->hasEstablished(); }, kLong));
  EXPECT_TRUE(bobSays("established"));

  bob->send("hangup");
  ASSERT_TRUE(runUntil([&] { return !shown(); }, kLong));
  EXPECT_EQ(root->view()->window(), window.get()) << "the covered screen is back";
  EXPECT_EQ(field->text(), "hi");
}

}  // namespace
