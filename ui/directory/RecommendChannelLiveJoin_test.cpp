// A live row's tap in the launched application: the hottest list over the application's own live model
// (against the loopback live-show service) hands the live to the application delegate, whose join runs
// through the channel UI model to the loopback front end and ends in the live's channel and sub-channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/foundation/Configuration.h"
#include "testing/support/service/account/core/FrontendConfiguration.h"
#include "testing/support/service/live/LiveHosts.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/ViewController.h"
#include "service/live/LiveModel.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/channelui/ChannelUiTestSupport.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/directory/RecommendChannelLiveLists.h"
#include "ui/shell/AppModel.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"

namespace {

using platform::IndexPath;
using platform::Value;

class LiveRowJoinTest : public chanuitest::ChannelUiTest {
 protected:
  void SetUp() override {
    ChannelUiTest::SetUp();
    ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    // The live of the data set's hall is on air in the front end's hall, in its open lobby.
    nlohmann::json data = live.data();
    data["lives"][0]["sid"] = kTop;
    data["lives"][0]["subSid"] = kLobby;
    live.setData(data);
    ASSERT_TRUE(live.start());
    livetest::pointLiveHostsAt(live);
    accounttest::pointConfigurationAt(peer);
    platform::Application::setExitHook([](int) {});
    delegate = std::make_shared<Kivo2AppDelegate>();
    launchApplication(delegate.get());
    ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
    driver.settle();
  }
  void TearDown() override {
    driver.settle();
    screen.reset();
    delegate.reset();
    AppModel::releaseSharedObjects();
    platform::Application::setExitHook(nullptr);
    ChannelUiTest::TearDown();
    live.stop();
  }

  // The hottest list of the application's live model on a screen of its own, over the root.
  std::shared_ptr<RecommendChannelTableHottestView> showHottestList() {
    screen = std::make_shared<platform::ViewController>();
    auto list = RecommendChannelTableView::create<RecommendChannelTableHottestView>(
        platform::Rect(0, 0, 320, 416), AppModel::sharedObject().liveModel());
    list->tableView()->rowHeight = kLiveRowHeight;
    screen->view()->addSubview(list);
    delegate->pushViewController(screen, false);
    driver.settle();
    list->autoReload();
    driver.settle(1);
    return list;
  }
  void shot(const std::string& name) {
    driver.settle();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  kivotest::LivePeer live;
  std::shared_ptr<Kivo2AppDelegate> delegate;
  std::shared_ptr<platform::ViewController> screen;
  kivotest::ScreenDriver driver;
};

TEST_F(LiveRowJoinTest, ALiveRowsTapJoinsItsChannelThroughTheApplicationDelegateAndTheFrontEnd) {
  loginAlice();
  driver.settle();
  auto list = showHottestList();
  ASSERT_TRUE(runUntil([&] { return !list->liveList().empty(); }));
  driver.settle();
  int row = -1;
  for (size_t i = 0; i < list->liveList().size(); ++i)
    if (list->liveList()[i]->sid() == static_cast<int64_t>(kTop)) row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  const size_t joins = countOf(kChannelJoinSuccessedNotification);
  ASSERT_TRUE(driver.tapRow(list->tableView(), IndexPath::forRow(row, 0))) << driver.lastError();
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification, joins + 1));
  ASSERT_TRUE(runUntil([&] { return channel().sid() == kLobby; }));
  driver.settle();
  EXPECT_EQ(channel().topSid(), kTop);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  EXPECT_FALSE(list->tableView()->indexPathForSelectedRow().has_value());
  // The join ends in the room; back from it, the channel stays joined.
  auto* room = dynamic_cast<ChannelViewController*>(delegate->topViewController());
  ASSERT_TRUE(room);
  delegate->popViewController(room, false);
  driver.settle();
  ASSERT_EQ(delegate->topViewController(), screen.get());
  // The same live again: the channel is already joined, so the application only shows its room.
  ASSERT_TRUE(driver.tapRow(list->tableView(), IndexPath::forRow(row, 0))) << driver.lastError();
  driver.settle();
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_EQ(countOf(kChannelJoinSuccessedNotification), joins + 1);
  EXPECT_TRUE(dynamic_cast<ChannelViewController*>(delegate->topViewController()));
}

}  // namespace
