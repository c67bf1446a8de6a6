#pragma once
// Test support of the live hall: the launched application (its own live model against the loopback
// live-show service, the channel front end with its directory, the side deck on the live tab), the
// screen driver, the statistics the front end received and screenshots under the build tree. Included by
// *_test.cpp only.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "testing/support/service/account/core/FrontendConfiguration.h"
#include "testing/support/service/live/LiveHosts.h"
#include "platform/foundation/Configuration.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/SideDrawerController.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/channelui/ChannelUiTestSupport.h"
#include "ui/directory/LiveCenterViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/app/SideDeck.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"

namespace directorytest {

class LiveHallTest : public chanuitest::ChannelUiTest {
 protected:
  void SetUp() override {
    ChannelUiTest::SetUp();
    ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    ASSERT_TRUE(live.start());
    livetest::pointLiveHostsAt(live);
    accounttest::pointConfigurationAt(peer);
    platform::Application::setExitHook([](int) {});
  }
  void TearDown() override {
    driver.settle();
    delegate.reset();
    AppModel::releaseSharedObjects();
    platform::Application::setExitHook(nullptr);
    ChannelUiTest::TearDown();
    live.stop();
  }

  // Launches the application on the live tab and waits for the guest login and the hall's first lives.
  void launch() {
    delegate = std::make_shared<Kivo2AppDelegate>();
    launchApplication(delegate.get());
    ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
    driver.settle();
    ASSERT_NE(hall(), nullptr);
    // The category list's first answer shows its first category.
    ASSERT_TRUE(runUntil([&] { return !hall()->liveCategoryViewController()->liveCategoryList().empty(); }));
    driver.settle();
  }

  CenterViewController& center() { return *delegate->centerViewController(); }
  platform::SideDrawerController& deck() { return *delegate->deckViewController(); }
  LiveCenterViewController* hall() {
    return dynamic_cast<LiveCenterViewController*>(center().liveCenterViewController().get());
  }
  WonderWorldViewController& world() { return *hall()->wonderWorldViewController(); }
  template <class T>
  T* content() {
    return dynamic_cast<T*>(world().currentContentViewController().get());
  }
  // The view of the hall's right bar item, as the deck's navigation bar shows it.
  platform::View* rightItemView() {
    auto* item =
        dynamic_cast<Kivo2NavigationBarButtonItem*>(deck().navigationItem().rightBarButtonItem.get());
    return item ? item->internalView().get() : nullptr;
  }
  platform::View* bottomBar() { return center().kivoCenterBarViewContainer.get(); }

  // The statistics acts the front end received over the link, as "act p1".
  bool statisticSent(const std::string& act) {
    return runUntil([&] {
      for (const auto& r : peer.receivedOfType(KvProtos::KvProto::UPLOAD_STATISTICS))
        for (const auto& p : r.proto.upload_statistics().packs())
          if (p.act() + " " + std::to_string(p.p1()) == act) return true;
      return false;
    });
  }
  bool shows(const std::string& text) { return driver.findByText(text) != nullptr; }

  // Writes the screen as <name>.png under the build tree's screens folder for this test.
  void shot(const std::string& name) {
    driver.settle();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : folder)
      if (c == '*' || c == '/') c = '_';
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + folder;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  kivotest::LivePeer live;
  std::shared_ptr<Kivo2AppDelegate> delegate;
  kivotest::ScreenDriver driver;
};

}  // namespace directorytest
