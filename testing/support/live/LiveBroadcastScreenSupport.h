#pragma once
// Test support of the broadcast screen: the launched application against the loopback front end (with the
// services a login meets) and media proxy, alice signed in, the screen opened in a host screen on the application's navigation stack (turned
// a quarter as the broadcast shell holds it), the front end's start answers, the programme's video, the
// toasts and screenshots under the build tree. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Configuration.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/share/ShareStorage.h"
#include "service/share/WeiboShareEngine.h"
#include "testing/peers/login/LoginServices.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/account/core/FrontendConfiguration.h"
#include "testing/support/service/channel/ChannelVideoTestSupport.h"
#include "ui/live/LiveBroadcastViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/widgets/MessageBox.h"

namespace livetest {

class LiveBroadcastScreenTest : public channeltest::ChannelVideoTest {
 protected:
  using Screen = LiveBroadcastViewController;
  using Value = platform::Value;

  static constexpr uint32_t kBob = 10002;
  static constexpr uint32_t kCarol = 10003;

  void SetUp() override {
    ChannelVideoTest::SetUp();
    channels->directory().setUidResolver([this](uint64_t session) { return frontend->sessionUid(session); });
    loginServices = std::make_unique<kivotest::LoginServices>(peer, *frontend);
    loginServices->im().addUser({kAliceUid, 101001, kAliceNick, {}, {}});
    platform::Reachability::setNetwork(network());
    accounttest::pointConfigurationAt(peer);
    platform::Application::setExitHook([](int) {});
    delegate = std::make_shared<Kivo2AppDelegate>();
    launchApplication(delegate.get());
    ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
    loginAlice();
    driver.settle();
  }
  void TearDown() override {
    driver.settle();
    host.reset();
    screen.reset();
    delegate.reset();
    AppModel::releaseSharedObjects();
    // The screen reads the social bindings: the next test starts without this one's.
    WeiboShareEngine::releaseEngine();
    ShareStorage::resetSharedObject();
    platform::Application::setExitHook(nullptr);
    ChannelVideoTest::TearDown();
  }

  // The network the application starts on.
  virtual platform::Reachability::Network network() const { return platform::Reachability::Network::Wifi; }

  // The front end's next start answer: the live room with its figures, or a refusal.
  void answerStart(int result) {
    kivotest::PeerLiveStart answer;
    answer.result = result;
    if (result == 0) {
      answer.sid = kLive;
      answer.subsid = kLiveSub;
      answer.programId = "7_evening";
      answer.maxViewerCount = 500;
      answer.appId = kLiveApp;
      answer.liveRoomType = 1;
    }
    video().setLiveStart(answer);
  }

  // Opens the broadcast screen inside a host on the application's stack; it sends its start at once.
  void open() {
    host = std::make_shared<platform::ViewController>();
    screen = std::make_shared<Screen>();
    host->addChildViewController(screen);
    host->view()->addSubview(screen->view());
    delegate->pushViewController(host, false);
    // Turned a quarter turn into landscape, as the broadcast shell holds it.
    const auto b = host->view()->bounds();
    screen->view()->setCenter({b.size.width / 2, b.size.height / 2});
    screen->view()->setTransform(platform::AffineTransform::rotation(M_PI / 2));
    driver.settle(0.1);
  }
  // Opens the screen and waits until the curtain has opened on a started live.
  void openStarted() {
    answerStart(0);
    open();
    ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification));
    ASSERT_TRUE(runUntil([&] { return channel().sid() == kLiveSub; }));
    runFor(0.5);
    driver.settle(0.1);
  }
  // Moves the clock on by whole seconds while a live runs, giving the loopback media proxy a moment of real
  // time after each second to answer the upload link's pings: a clock that runs ahead of those answers
  // counts them missed, and the link (and with it the live) is given up as broken.
  void runLiveFor(int seconds) { runForInSteps(seconds, 1.0, std::chrono::milliseconds(25)); }
  // The live's video reaches the channel so that a programme can be recorded.
  void enableRecording() {
    ASSERT_TRUE(video().pushVideoInfo(0, videoApp()));
    ASSERT_TRUE(runUntil([&] { return channel().videoUserGroupId(kLiveApp).has_value(); }));
  }
  kivotest::PeerVideoApp videoApp() {
    kivotest::PeerVideoApp app;
    app.appId = kLiveApp;
    app.userGroupId = uint64_t(kLiveSub) << 32 | kLiveApp;
    app.newProtocol = true;
    app.proxies = {videoProxy()};
    return app;
  }
  void startProgramme() {
    enableRecording();
    ASSERT_TRUE(driver.tap(screen->startRecordButton)) << driver.lastError();
    ASSERT_FALSE(screen->stopRecordButton->isHidden());
  }
  bool onStack() const { return delegate->topViewController() == host.get(); }
  // The texts of the toasts over the application's windows.
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (platform::View* root : {static_cast<platform::View*>(MessageBox::toastWindow()),
                                 static_cast<platform::View*>(MessageBox::applicationWindow()),
                                 screen ? screen->view().get() : nullptr}) {
      if (!root) continue;
      for (auto* t : driver.findAll<ToastView>(root)) out.push_back(t->text());
    }
    return out;
  }
  bool toastShown(const std::string& text) const {
    for (const auto& t : toasts())
      if (t == text) return true;
    return false;
  }
  size_t startRequests() const { return peer.receivedOfType(KvProtos::KvProto::VIDEO_START_REQ).size(); }
  void shot(const std::string& name) {
    driver.settle(0.1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir =
        std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  std::unique_ptr<kivotest::LoginServices> loginServices;
  std::shared_ptr<Kivo2AppDelegate> delegate;
  std::shared_ptr<platform::ViewController> host;
  std::shared_ptr<Screen> screen;
  kivotest::ScreenDriver driver;
};

}  // namespace livetest
