// A guest's subscription in the launched application: the timeline over the application's own live model
// (against the loopback live-show service and front end); the guest's tap on a subscribe button brings the
// delegate's login offer, the login screen signs in, and the timeline's reload after the login sends the
// subscription by itself, which the row then shows.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "platform/foundation/Configuration.h"
#include "testing/support/service/account/core/FrontendConfiguration.h"
#include "testing/support/service/live/LiveHosts.h"
#include "platform/ui/ViewController.h"
#include "service/types/account/AuthNotifications.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/channelui/ChannelUiTestSupport.h"
#include "ui/directory/NeoRecommendLiveTableView.h"
#include "ui/profile/LoginViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/app/Kivo2AppDelegate.h"

namespace {

using nlohmann::json;
using platform::Value;

// Runs the real application delegate against a loopback live service, with the list placed by the
// test on its own screen. SetUp must point the hosts and the configuration at the local peers
// before the launch, and TearDown undoes things from the list outwards to the service.
class TimelineGuestLoginTest : public chanuitest::ChannelUiTest {
 protected:
  void SetUp() override {
    ChannelUiTest::SetUp();
    // The pending programme is static and outlives a test, so a leftover id would make the first
    // layout of that programme send a subscription by itself. TearDown clears it again for the
    // same reason.
    ProgrammeItem::setPendingSubscribeAid(std::nullopt);
    ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    ASSERT_TRUE(live.start());
    // A ticket passes only for alice's uid and only if the front end recognises it for "alice_pp",
    // so an accepted subscription also shows that the login's ticket reached the live request.
    live.setTicketChecker([this](int64_t uid, const std::string& ticket) {
      return uid == kAliceUid && frontend->checkToken("alice_pp", ticket).has_value();
    });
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
    // The list goes before the application's shared objects: its cells and subscribe items keep
    // the live model as a plain pointer.
    if (list) list->removeFromSuperview();
    list.reset();
    screen.reset();
    delegate.reset();
    AppModel::releaseSharedObjects();
    platform::Application::setExitHook(nullptr);
    ProgrammeItem::setPendingSubscribeAid(std::nullopt);
    ChannelUiTest::TearDown();
    live.stop();
  }
  // Finds the subscribe controls of a programme by walking the rows, or returns null. The pointer
  // belongs to the row's cell, so look it up again after a reload instead of keeping it.
  ProgrammeItem* itemOf(int64_t aid) {
    auto* table = list->tableView();
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
      // Scrolling and settling come first so that the table has a cell for the row; picture rows
      // then fail the cast and are skipped.
      driver.scrollToRow(table, platform::IndexPath::forRow(row, 0));
      driver.settle(1);
      auto* slot = dynamic_cast<NeoRecommendProgrammeCell*>(table->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0)));
      if (!slot) continue;
      for (const auto& it : slot->programmeItems())
        if (it->programme() && it->programme()->aid() == aid) return it.get();
    }
    return nullptr;
  }

  kivotest::LivePeer live;
  std::shared_ptr<Kivo2AppDelegate> delegate;
  std::shared_ptr<platform::ViewController> screen;
  std::shared_ptr<NeoRecommendLiveTableView> list;
  kivotest::ScreenDriver driver;
};

TEST_F(TimelineGuestLoginTest, AGuestsTapOffersTheLoginAndAfterItTheSubscriptionGoesOutAndShows) {
  // The music timeline of the data set: 811 at 08:00 is not subscribed by alice.
  screen = std::make_shared<platform::ViewController>();
  // The list shares the application's own live model, so the login made through the application's
  // screens and the list's requests work on the same state.
  list = RecommendChannelTableView::create<NeoRecommendLiveTableView>(platform::Rect(0, 0, 320, 416),
                                                                       AppModel::sharedObject().liveModel());
  screen->view()->addSubview(list);
  delegate->pushViewController(screen, false);
  driver.settle();
  auto category = std::make_shared<LiveCategory>();
  category->setCateId(8001);
  category->setParentId(1008);
  list->setLiveCategory(category);
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return !list->sortedKeys().empty(); }));
  driver.settle(1);
  ProgrammeItem* morning = itemOf(811);
  ASSERT_NE(nullptr, morning);
  ASSERT_EQ("订阅", morning->operationTitleLabel()->text());

  ASSERT_TRUE(driver.tap(morning->operationButton())) << driver.lastError();
  driver.settle();
  ASSERT_NE(nullptr, driver.topActionSheet());
  // The tap has only remembered 811; it stays pending across the login until the row is laid out
  // again.
  EXPECT_EQ(std::optional<int64_t>(811), ProgrammeItem::pendingSubscribeAid());
  ASSERT_TRUE(driver.clickActionSheetButton(directoryLocalized("loginButtonTitle")));
  driver.settle();
  auto* login = dynamic_cast<LoginViewController*>(delegate->topViewController());
  ASSERT_NE(nullptr, login);
  ASSERT_TRUE(driver.clear(login->userNameField()));
  ASSERT_TRUE(driver.type(login->userNameField(), "alice"));
  ASSERT_TRUE(driver.clear(login->passwordField()));
  ASSERT_TRUE(driver.type(login->passwordField(), "password"));
  // With nothing sent up to here, the single request awaited below can only come from the login
  // and the reload after it.
  EXPECT_TRUE(live.requestsTo("/pg/program/subscribe").empty());
  ASSERT_TRUE(driver.tap(login->loginButton_.get())) << driver.lastError();
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  ASSERT_TRUE(runUntil([&] { return live.requestsTo("/pg/program/subscribe").size() == 1; }));
  const auto sent = live.requestsTo("/pg/program/subscribe")[0];
  EXPECT_EQ("811", sent.param("aid"));
  EXPECT_EQ("3001", sent.param("sid"));
  EXPECT_EQ("0", sent.param("cancel"));
  // Without an IM service here the login screen, which closes on the IM login, is left with its back button.
  if (delegate->topViewController() == login) delegate->popViewController(login, false);
  driver.settle();
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.5);
    // The lookup scrolls the table, so it waits until the list's screen is on top, and each round
    // fetches a fresh item because the reload may have replaced the earlier one.
    auto* item = delegate->topViewController() == screen.get() ? itemOf(811) : nullptr;
    return item && item->operationTitleLabel()->text() == "取消";
  }));
  EXPECT_FALSE(ProgrammeItem::pendingSubscribeAid());
  // Checks the service's own record too, since the button title alone shows just the client's
  // state.
  const json mine = live.data()["timelineSubs"][std::to_string(kAliceUid)];
  EXPECT_NE(mine.end(), std::find(mine.begin(), mine.end(), json(811)));
}

}  // namespace
