// The live hall in the launched application: the side deck's live tab against the loopback live-show
// service and channel front end, driven through the screen.
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/PangoTextMetrics.h"
#include "service/channel/ChannelCategoryModel.h"
#include "testing/support/directory/LiveHallTestSupport.h"
#include "ui/channel/ChannelListeningBarController.h"
#include "ui/directory/ChannelSearchViewController.h"
#include "ui/directory/LiveCategoryViewController.h"
#include "ui/directory/WonderWorldDefaultContentViewController.h"
#include "ui/directory/WonderWorldStrangeViewController.h"
#include "ui/live/LiveBroadcastShell.h"
#include "ui/live/LiveLoginPage.h"
#include "ui/widgets/MessageBox.h"

namespace {

using directorytest::LiveHallTest;
using platform::IndexPath;

class LiveHallScreenTest : public LiveHallTest {
 protected:
  // Signs alice in with the guilds given and waits until the directory has them.
  void loginWithGuilds(std::vector<kivotest::PeerGuild> guilds) {
    channels->directory().setGuilds(kAliceUid, std::move(guilds));
    loginAlice();
    ChannelCategoryModel::sharedObject().queryMyGuild();
    ASSERT_TRUE(runUntil([] {
      const auto& mine = ChannelCategoryModel::sharedObject().myChannels();
      return mine && !mine->empty();
    }));
    driver.settle();
  }
  // Drags the live-now list's content up until the world is in full-screen mode.
  void enterFullScreen() {
    auto* strange = content<WonderWorldStrangeViewController>();
    ASSERT_NE(strange, nullptr);
    strange->tableViewDidPanned(*strange->hottestView(), 12);
    driver.settle(1);
    ASSERT_TRUE(world().isFullScreen());
  }
};

TEST_F(LiveHallScreenTest, TheLiveTabShowsTheHallWithTheLivesOnAirAndThePreviewsOfTheHottestCategory) {
  launch();
  EXPECT_EQ(center().currentCenterIndex(), kLiveCenterIndex);
  EXPECT_EQ(center().currentCenterViewController(), hall());
  // The deck lends the hall's category list to its left side, 230 points wide.
  EXPECT_EQ(center().leftSidebarController()->internalViewController(), hall()->liveCategoryViewController());
  EXPECT_EQ(deck().leftLedge, 320 - LiveCenterViewController::kLeftViewWidth);
  // The navigation bar: the category button, the search entry and the broadcast button.
  EXPECT_EQ(deck().navigationItem().titleView, hall()->searchView);
  EXPECT_EQ(rightItemView(), hall()->broadcastButton.get());
  // The first category shown is the hottest one (100): lives on air, then the previews.
  EXPECT_EQ(hall()->currentCategory()->cateId(), 100);
  auto* strange = content<WonderWorldStrangeViewController>();
  ASSERT_NE(strange, nullptr);
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.1);
    return shows("夜间歌会");
  })) << driver.describe();
  EXPECT_TRUE(shows("正在直播"));
  EXPECT_TRUE(shows("Ranked night"));
  // The network's answer ends the refresh.
  ASSERT_TRUE(runUntil([&] {
    runFor(0.2);
    return !strange->hottestView()->isReloading();
  }));
  shot("hall-lives-on-air");
  ASSERT_TRUE(driver.tap("直播预告"));
  // The previews' page slides in and its list reloads.
  driver.settle();
  EXPECT_EQ(strange->contentScrollView()->contentOffset().x, 320);
  EXPECT_EQ(strange->categoryTabView()->currentSelectedTag(), kPreviewCategoryId);
  ASSERT_TRUE(runUntil([&] {
    runFor(0.2);
    return strange->previewView()->programList().size() == 2;
  }));
  driver.settle();
  EXPECT_TRUE(shows("周五音乐会")) << driver.describe();
  EXPECT_TRUE(statisticSent("sjkivolivenoti 1"));
  shot("hall-previews");
  // A swipe back to the lives on air selects their tab.
  ASSERT_TRUE(driver.page(strange->contentScrollView(), -1)) << driver.lastError();
  driver.settle();
  EXPECT_EQ(strange->contentScrollView()->contentOffset().x, 0);
  EXPECT_EQ(strange->categoryTabView()->currentSelectedTag(), kLivingCategoryId);
}

TEST_F(LiveHallScreenTest, TheCategoryButtonOpensTheCategoriesAndAChoiceClosesThemAndShowsItsContent) {
  launch();
  int answers = 0;
  platform::NotificationCenter::defaultCenter().addObserver(
      &answers, kLiveCategoryRequestedNotification, [&answers](const platform::Notification& n) {
        answers += n.userInfo[kDataFrom].asString() == kDataFromNet;
      });
  ASSERT_TRUE(driver.tap(hall()->categoryButton.get())) << driver.lastError();
  driver.settle();
  ASSERT_EQ(deck().openSide(), platform::DrawerSide::Left);
  EXPECT_TRUE(statisticSent("sjkivoonclass 1"));
  auto& categories = *hall()->liveCategoryViewController();
  // The pane asks for the categories again as it opens; its rows are tapped once that answer is in.
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.1);
    return answers > 0 && categories.liveCategoryList().size() == 5;
  }));
  platform::NotificationCenter::defaultCenter().removeObserver(&answers);
  driver.settle();
  EXPECT_TRUE(shows("音乐"));
  // Each row's count badge and arrow are drawn whole inside the opened side, none under the hall's edge:
  // the drawn arrow is its light ">" on the row (read once the start-up's toasts have gone).
  runFor(MessageBox::kDuration + MessageBox::kFadeDuration);
  driver.settle();
  // The category shown, the first, is drawn selected: its row lighter than the others (read clear of the
  // hall's shadow, which falls a few points onto the side's right edge).
  auto rowArea = [&](int row) {
    return driver.drawnArea(categories.tableView->cellForRowAtIndexPath(IndexPath::forRow(row, 0)), 8);
  };
  EXPECT_NEAR(rowArea(0).darkest, 0.32f, 0.02f);
  EXPECT_NEAR(rowArea(1).darkest, 0.16f, 0.02f);
  for (int row = 0; row < 4; ++row) {
    auto* cell = dynamic_cast<LiveCategoryTableViewCell*>(
        categories.tableView->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
    ASSERT_NE(cell, nullptr);
    // The name is drawn in the row's middle: the strip along the row's top shows none of its light text.
    auto strip = std::make_shared<platform::View>(platform::Rect(0, 0, 200, 10));
    cell->contentView()->addSubview(strip);
    const auto top = driver.drawnArea(strip.get());
    strip->removeFromSuperview();
    EXPECT_EQ(top.nearWhitePixels, 0) << row;
    EXPECT_GT(driver.drawnArea(cell->categoryNameLabel.get()).nearWhitePixels, 10) << row;
    // The hall's rows behind the side name their lives' categories too: only the side's own row is read.
    const auto label =
        cell->categoryNameLabel->convertRectToView(cell->categoryNameLabel->bounds(), nullptr);
    for (const auto& text : driver.drawnTexts())
      if (text.text == cell->categoryNameLabel->text() && label.intersects(text.rect))
        EXPECT_LE(platform::PangoTextMetrics().sizeOfText(text.text, text.font).height, text.rect.height())
            << text.text << " is cut";
    const auto arrow = driver.drawnArea(cell->arrow.get());
    ASSERT_GT(arrow.pixels, 0);
    EXPECT_NEAR(arrow.lightest, 0.75f, 0.03f) << row;
    EXPECT_LT(arrow.darkest, 0.35f) << row;
    if (cell->countBackground->isHidden()) continue;
    const auto badge = driver.drawnArea(cell->countBackground.get(), 4);
    EXPECT_NEAR(badge.darkest, 0.3f, 0.05f) << row;
    EXPECT_NEAR(badge.red, badge.blue, 0.02f) << row;
  }
  shot("left-pane");
  ASSERT_TRUE(driver.tapRow(categories.tableView.get(), IndexPath::forRow(1, 0))) << driver.lastError();
  driver.settle();
  EXPECT_EQ(deck().openSide(), platform::DrawerSide::None);
  EXPECT_EQ(hall()->currentCategory()->cateId(), 1);
  auto* music = content<WonderWorldDefaultContentViewController>();
  ASSERT_NE(music, nullptr);
  ASSERT_EQ(music->liveCategories().size(), 3u);
  EXPECT_TRUE(shows("流行"));
  EXPECT_TRUE(shows("民谣"));
  EXPECT_TRUE(shows("最新直播"));
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.1);
    return shows("夜间歌会");
  })) << driver.describe();
  shot("category-music");
  // The category shown, chosen again, is shown afresh; a choice from another category list is ignored.
  auto shown = world().currentContentViewController();
  hall()->liveCategoryViewControllerDidSelectLiveCategory(categories, hall()->currentCategory());
  EXPECT_NE(world().currentContentViewController(), shown);
  shown = world().currentContentViewController();
  LiveCategoryViewController other(AppModel::sharedObject().liveModel());
  hall()->liveCategoryViewControllerDidSelectLiveCategory(other, categories.liveCategoryList().at(2));
  EXPECT_EQ(world().currentContentViewController(), shown);
  EXPECT_EQ(hall()->currentCategory()->cateId(), 1);
}

TEST_F(LiveHallScreenTest, TheBarsButtonsDrawTheirTitlesReadably) {
  launch();
  driver.settle();
  // Read from the drawn screen: the blue category button carries its white title, and the broadcast
  // button's title is dark on the light bar.
  const auto category = driver.drawnArea(hall()->categoryButton.get(), 4);
  ASSERT_GT(category.pixels, 0);
  EXPECT_GT(category.nearWhitePixels, 10) << "分类 is not drawn on the blue button";
  const auto broadcast = driver.drawnArea(hall()->broadcastButton.get(), 6);
  ASSERT_GT(broadcast.pixels, 0);
  EXPECT_LT(broadcast.darkest, 0.4f) << "我要直播 does not stand out from the light bar";
  shot("hall-bar-buttons");
}

TEST_F(LiveHallScreenTest, TheSearchEntryPushesTheChannelSearch) {
  launch();
  ASSERT_TRUE(driver.tap("搜索频道")) << driver.describe();
  driver.settle();
  EXPECT_NE(dynamic_cast<ChannelSearchViewController*>(delegate->topViewController()), nullptr);
  EXPECT_TRUE(statisticSent("sjkivoonsearch 1"));
}

TEST_F(LiveHallScreenTest, JoiningAChannelShowsTheListeningBarAndQuittingPutsTheBroadcastButtonBack) {
  launch();
  EXPECT_EQ(hall()->channelListeningBarController(), nullptr);
  loginAlice();
  joinHall();
  driver.settle();
  ASSERT_NE(hall()->channelListeningBarController(), nullptr);
  EXPECT_EQ(rightItemView(), hall()->channelListeningBarController()->view().get());
  shot("listening-bar");
  ASSERT_TRUE(ui().quitChannel());
  ASSERT_TRUE(waitPosted(kChannelQuitNotification));
  driver.settle();
  EXPECT_EQ(rightItemView(), hall()->broadcastButton.get());
}

TEST_F(LiveHallScreenTest, AGuestsBroadcastButtonOpensTheStartLivePage) {
  launch();
  ASSERT_TRUE(driver.tap(hall()->broadcastButton.get())) << driver.lastError();
  driver.settle();
  EXPECT_TRUE(dynamic_cast<LiveLoginPage*>(delegate->topViewController()));
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
}

TEST_F(LiveHallScreenTest, AnOwnersBroadcastButtonOpensTheBroadcastAndRestoresTheWorldFirst) {
  launch();
  loginWithGuilds({kivotest::PeerGuild{kTop, 11, "Own hall", 255, 0, ""}});
  const platform::Rect bar = bottomBar()->frame();
  enterFullScreen();
  EXPECT_EQ(world().view()->frame().y(), world().restoreFrame().y() - 72);
  EXPECT_NE(bottomBar()->frame(), bar);
  ASSERT_TRUE(driver.tap(hall()->broadcastButton.get())) << driver.lastError();
  EXPECT_FALSE(world().isFullScreen());
  EXPECT_EQ(world().view()->frame().y(), world().restoreFrame().y());
  EXPECT_EQ(bottomBar()->frame().maxY(), bottomBar()->superview()->bounds().height());
  driver.settle();
  EXPECT_TRUE(dynamic_cast<LiveBroadcastShell*>(delegate->topViewController()));
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
}

TEST_F(LiveHallScreenTest, AMemberWithoutAnOwnChannelIsAskedToCreateOneAndTheConfirmationOpensTheBroadcast) {
  launch();
  loginWithGuilds({kivotest::PeerGuild{kTop, 11, "Their hall", 100, 0, ""}});
  auto* top = delegate->topViewController();
  ASSERT_TRUE(driver.tap(hall()->broadcastButton.get())) << driver.lastError();
  driver.settle();
  ASSERT_NE(hall()->createBroadcastRoomAlertView(), nullptr);
  EXPECT_EQ(hall()->createBroadcastRoomAlertView()->message(),
            LiveCenterViewController::kCreateBroadcastRoomMessage);
  EXPECT_EQ(hall()->createBroadcastRoomAlertView()->tag(),
            LiveCenterViewController::kCreateBroadcastRoomAlertTag);
  shot("create-room-alert");
  // Cancelled, nothing changes; asked again and confirmed, the broadcast opens.
  ASSERT_TRUE(driver.clickAlertButton(directoryLocalized("cancel")));
  driver.settle();
  EXPECT_EQ(hall()->createBroadcastRoomAlertView(), nullptr);
  EXPECT_EQ(delegate->topViewController(), top);
  ASSERT_TRUE(driver.tap(hall()->broadcastButton.get())) << driver.lastError();
  driver.settle();
  ASSERT_TRUE(driver.clickAlertButton(directoryLocalized("confirm")));
  driver.settle();
  EXPECT_TRUE(dynamic_cast<LiveBroadcastShell*>(delegate->topViewController()));
}

TEST_F(LiveHallScreenTest, AnAccountWhoseGuildListIsEmptyGetsTheQuestionAndANewGuildQuery) {
  launch();
  loginAlice();
  driver.settle();
  const auto& mine = ChannelCategoryModel::sharedObject().myChannels();
  ASSERT_TRUE(!mine || mine->empty());
  const size_t queries = peer.receivedOfType(13).size();
  ASSERT_TRUE(driver.tap(hall()->broadcastButton.get())) << driver.lastError();
  driver.settle();
  ASSERT_NE(hall()->createBroadcastRoomAlertView(), nullptr);
  EXPECT_TRUE(runUntil([&] { return peer.receivedOfType(13).size() == queries + 1; }));
}

TEST_F(LiveHallScreenTest, BothGuideButtonsStoreThatTheGuideWasSeenAndTheFirstOpensTheSearch) {
  launch();
  auto& defaults = platform::UserDefaults::standard();
  struct Case {
    bool go;
    bool opensSearch;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.go);
    defaults.removeObject(LiveCenterViewController::kShowMyChannelGuideViewKey);
    hall()->view()->addSubview(hall()->myChannelGuideView);
    driver.settle();
    ASSERT_TRUE(driver.tap(c.go ? "去看看" : "知道了")) << driver.describe();
    driver.settle();
    EXPECT_EQ(hall()->myChannelGuideView->superview(), nullptr);
    EXPECT_EQ(defaults.stringForKey(LiveCenterViewController::kShowMyChannelGuideViewKey), "0");
    auto* search = dynamic_cast<ChannelSearchViewController*>(delegate->topViewController());
    EXPECT_EQ(search != nullptr, c.opensSearch);
    if (search) {
      delegate->popViewController(nullptr, false);
      driver.settle();
    }
  }
}

}  // namespace
