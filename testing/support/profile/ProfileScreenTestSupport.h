#pragma once
// Test support of the login, registration, password-change and terminal-management screens: the launched
// application delegate against the loopback front end (the account and channel services and those a login
// meets), with the screen driver, toasts, the top screen and screenshots under the build tree. Included by
// *_test.cpp only.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/Application.h"
#include "platform/device/SmsComposer.h"
#include "platform/foundation/Configuration.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/types/account/AuthNotifications.h"
#include "service/im/model/ImModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/ImProfileNotifications.h"
#include "testing/support/service/account/core/FrontendConfiguration.h"
#include "testing/support/service/statistics/StatisticTestSupport.h"
#include "testing/peers/im/ImFrontend.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/channelui/ChannelUiTestSupport.h"
#include "ui/shell/AppModel.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"
#include "ui/widgets/MessageBox.h"
#include "utils/codec/HashUtils.h"

namespace profiletest {

class ProfileScreenTest : public chanuitest::ChannelUiTest {
 protected:
  static constexpr uint32_t kBobUid = 10002;
  static constexpr uint32_t kAliceImid = 101001;

  void SetUp() override {
    ChannelUiTest::SetUp();
    im = &loginServices->im();
    im->addUser({kAliceUid, kAliceImid, "alice", {}, {}});
    kivotest::PeerAccount bob;
    bob.username = "bob";
    bob.digest = HashUtils::sha1HexString("bobpass");
    bob.uid = kBobUid;
    bob.passport = "bob";
    frontend->addAccount(bob);
    im->addUser({kBobUid, 101002, "bob", {}, {}});
    // The installation's front end is the loopback one.
    accounttest::pointConfigurationAt(peer);
    // Click reports reach the loopback HTTP peer, enciphered for the test key.
    stattest::pointStatisticsAt("127.0.0.1:" + std::to_string(http.port()), {}, clickKey.publicPem());
    http.route("POST", "/i.gif", [this](const kivotest::HttpRequest& r) {
      auto it = r.queryParams.find("smkdata");
      auto plain = stattest::readReport(clickKey, it == r.queryParams.end() ? "" : it->second, r.body);
      std::lock_guard<std::mutex> lock(clickMutex_);
      clicks_.push_back(plain ? std::string(plain->begin(), plain->end()) : std::string());
      return kivotest::HttpResponse::text(200, "");
    });
    platform::Application::setExitHook([](int) {});
    // The phone has a push token, as a real one would.
    platform::Application::sharedApplication().setRemoteNotificationDeviceToken({0x0a, 0x1b, 0x2c, 0x3d});
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {kImLoggedinNotification, kMyInfoChangeNotification, kPreLoginNotification,
                             kImSetHideStatusNotification}) {
      center.addObserver(&observerKey_, name, [this](const platform::Notification& n) {
        imSeen.push_back({n.name, n.userInfo});
      });
    }
  }

  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&observerKey_);
    driver.settle();
    delegate.reset();
    AppModel::releaseSharedObjects();
    platform::Application::setExitHook(nullptr);
    platform::SmsComposer::reset();
    ChannelUiTest::TearDown();
  }

  // Launches the application; the composition root logs in as a guest at start.
  void launch() {
    delegate = std::make_shared<Kivo2AppDelegate>();
    launchApplication(delegate.get());
    ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
    driver.settle();
  }

  platform::ViewController* top() const { return delegate ? delegate->topViewController() : nullptr; }
  template <class T>
  T* topAs() const {
    return dynamic_cast<T*>(top());
  }
  size_t stackSize() const { return delegate->navigationController()->viewControllers().size(); }

  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (auto* t : driver.findAll<ToastView>()) out.push_back(t->text());
    return out;
  }
  bool toastShown(const std::string& text) const {
    for (auto& t : toasts())
      if (t == text) return true;
    return false;
  }
  // Lets every toast on screen run out.
  void clearToasts() { runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.5); }
  bool waiting() const { return delegate->isWaitingViewVisible(); }
  std::string waitingText() const { return delegate->waitingView() ? delegate->waitingView()->labelText() : ""; }

  size_t imCount(const std::string& name) const {
    size_t n = 0;
    for (const auto& s : imSeen) n += s.name == name;
    return n;
  }
  bool waitIm(const std::string& name, size_t n = 1) {
    return runUntil([&] { return imCount(name) >= n; });
  }

  // Signs an account in through the account model (as the application would) and back out, so that it is
  // saved on this device.
  void saveAccount(const std::string& name, const std::string& password) {
    auto& auth = *AppModel::sharedObject().authModel();
    const size_t before = count(kLoginSucceededNotification);
    auth.login(name, password);
    ASSERT_TRUE(waitFor(kLoginSucceededNotification, before + 1)) << name;
    driver.settle();
    auth.logout();
    driver.settle();
  }

  // The click reports received with the event code (a hexadecimal text, as the screens report it),
  // which the report carries as a little-endian 32-bit key; and all click reports received.
  size_t clicksOf(const std::string& code) {
    const uint32_t key = static_cast<uint32_t>(std::stoul(code, nullptr, 16));
    const std::string bytes{static_cast<char>(key & 0xff), static_cast<char>((key >> 8) & 0xff),
                            static_cast<char>((key >> 16) & 0xff), static_cast<char>(key >> 24)};
    std::lock_guard<std::mutex> lock(clickMutex_);
    size_t n = 0;
    for (const auto& c : clicks_) n += c.find(bytes) != std::string::npos;
    return n;
  }
  bool waitClicksOf(const std::string& code, size_t n) {
    return runUntil([&] { return clicksOf(code) >= n; });
  }
  size_t allClicks() {
    std::lock_guard<std::mutex> lock(clickMutex_);
    return clicks_.size();
  }

  // A picture of the screen under the build tree, for review.
  void shot(const std::string& name) {
    driver.settle();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  struct ImSeen {
    std::string name;
    platform::Value info;
  };
  kivotest::ImFrontend* im = nullptr;
  std::shared_ptr<Kivo2AppDelegate> delegate;
  kivotest::ScreenDriver driver;
  std::vector<ImSeen> imSeen;
  stattest::TestRsaKey clickKey;

 private:
  int observerKey_ = 0;
  std::mutex clickMutex_;
  std::vector<std::string> clicks_;
};

}  // namespace profiletest
