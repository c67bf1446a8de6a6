#pragma once
// Test support of the live lists and their screens: the live model against the loopback live-show service
// and front end (from the live model's own fixture, with the services a login meets), a visible key window
// with the screen driver, a recorder of what the lists ask of the application (joins and the guest check),
// the toasts on screen and screenshots under the build tree. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/View.h"
#include "testing/peers/login/LoginServices.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/live/LiveModelTestSupport.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"

namespace directorytest {

// What the lists ask of the application, recorded; a guest check answers `guest`.
class RecordingNavigator : public ShellNavigator {
 public:
  void showFriendOrStrangerInfoByUid(uint32_t) override {}
  void joinChannel(int32_t sid) override { joinedSids.push_back(sid); }
  void joinLiveChannel(const std::shared_ptr<LiveInfo>& live) override { joinedLives.push_back(live); }
  bool isGuest() override {
    ++guestChecks;
    return guest;
  }
  bool guest = false;
  int guestChecks = 0;
  std::vector<int32_t> joinedSids;
  std::vector<std::shared_ptr<LiveInfo>> joinedLives;
};

class LiveListScreenTest : public livetest::LiveModelTest {
 protected:
  void SetUp() override {
    LiveModelTest::SetUp();
    loginServices = std::make_unique<kivotest::LoginServices>(peer, *frontend);
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->setBackgroundColor(platform::Color::whiteColor());
    window->makeKeyAndVisible();
    ShellNavigator::setCurrent(&navigator);
  }
  void TearDown() override {
    ShellNavigator::setCurrent(nullptr);
    driver.settle();
    window.reset();
    MessageBox::resetSharedObject();
    platform::RunLoop::main().runUntilIdle();
    LiveModelTest::TearDown();
  }

  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (auto* t : driver.findAll<ToastView>()) out.push_back(t->text());
    return out;
  }
  bool toastShown(const std::string& text) const {
    for (const auto& t : toasts())
      if (t == text) return true;
    return false;
  }
  // The statistics acts the front end received over the link, as "act p1".
  std::vector<std::string> statisticActs() const {
    std::vector<std::string> out;
    for (const auto& r : peer.receivedOfType(KvProtos::KvProto::UPLOAD_STATISTICS))
      for (const auto& p : r.proto.upload_statistics().packs()) out.push_back(p.act() + " " + std::to_string(p.p1()));
    return out;
  }
  bool statisticSent(const std::string& act) {
    return runUntil([&] {
      for (const auto& a : statisticActs())
        if (a == act) return true;
      return false;
    });
  }
  // Writes the screen as <name>.png under the build tree's screens folder for this test.
  void shot(const std::string& name) {
    driver.settle();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    for (char& c : dir)
      if (c == '*') c = '_';
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  std::unique_ptr<kivotest::LoginServices> loginServices;
  std::shared_ptr<platform::Window> window;
  kivotest::ScreenDriver driver;
  RecordingNavigator navigator;
};

}  // namespace directorytest
