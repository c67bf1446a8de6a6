#pragma once
// Test support of the broadcast entry screens: the launched application against the loopback front end
// (profile screen support), a stand-in broadcast screen the shell hosts while a test runs (landscape, as the
// broadcast screen's layout is), and alice's sign-in. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/live/LiveBroadcastShell.h"

namespace livetest {

// A broadcast screen for the shell: records its appearances and the shell letting it go.
class HostedScreen : public platform::ViewController {
 public:
  std::string className() const override { return "HostedScreen"; }
  // Landscape, with a title along its top edge so that a picture shows which way it is turned.
  void loadView() override {
    auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 480, 320));
    root->setBackgroundColor(platform::Color::rgba(0.2f, 0.3f, 0.4f));
    auto title = std::make_shared<platform::Label>(platform::Rect(10, 10, 460, 30));
    title->setText("broadcast screen (landscape)");
    title->setTextColor(platform::Color::whiteColor());
    root->addSubview(title);
    setView(root);
  }
  void viewWillAppear(bool animated) override { appearances.push_back(animated); }
  void closeByParent() { ++closed; }

  std::vector<bool> appearances;
  int closed = 0;
};

class LiveEntryTest : public profiletest::ProfileScreenTest {
 protected:
  void SetUp() override {
    ProfileScreenTest::SetUp();
    LiveBroadcastShell::setScreenMaker([this] {
      auto screen = std::make_shared<HostedScreen>();
      hosted.push_back(screen);
      return hostedBroadcastScreen(screen);
    });
  }
  void TearDown() override {
    ProfileScreenTest::TearDown();
    LiveBroadcastShell::setScreenMaker(nullptr);
    hosted.clear();
  }

  // Signs alice in with her account over the loopback front end.
  void signInAlice() {
    const size_t before = imCount(kImLoggedinNotification);
    AppModel::sharedObject().authModel()->login("alice", "password");
    ASSERT_TRUE(waitIm(kImLoggedinNotification, before + 1));
    driver.settle();
  }

  // The broadcast screens the shells made, oldest first.
  std::vector<std::shared_ptr<HostedScreen>> hosted;
};

}  // namespace livetest
