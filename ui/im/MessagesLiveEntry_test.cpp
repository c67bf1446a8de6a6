// The live-notices entry of the message centre against the loopback live-show service: present for an
// account that follows hosts or has subscribed programmes, counted again at an unfollow and a follow, its
// tap opening my subscriptions; none without an account login.
#include <gtest/gtest.h>

#include "service/account/core/AuthModel.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/support/directory/LiveListTestSupport.h"
#include "ui/directory/MySubscribeViewController.h"
#include "ui/im/MessagesViewController.h"

namespace {

class MessagesLiveEntryTest : public directorytest::LiveListScreenTest {
 protected:
  void TearDown() override {
    shell.reset();
    screen.reset();
    LiveListScreenTest::TearDown();
  }
  void open() {
    screen = std::make_shared<MessagesViewController>(model, nullptr);
    shell = std::make_unique<kivotest::FakeShellNavigator>(*window, screen);
    driver.settle();
  }
  bool hasLiveEntry() const {
    for (const auto& e : screen->recentList())
      if (e == screen->subscribeCell()) return true;
    return false;
  }

  // The live entry's row cell, scrolled into view.
  FriendListViewCell* liveRow() {
    const auto& list = screen->recentList();
    const auto at = std::find(list.begin(), list.end(), screen->subscribeCell());
    if (at == list.end()) return nullptr;
    const auto path = platform::IndexPath::forRow(static_cast<int>(at - list.begin()), 0);
    driver.scrollToRow(screen->tableView(), path);
    return dynamic_cast<FriendListViewCell*>(screen->tableView()->cellForRowAtIndexPath(path));
  }

  std::shared_ptr<MessagesViewController> screen;
  std::unique_ptr<kivotest::FakeShellNavigator> shell;
};

TEST_F(MessagesLiveEntryTest, TheFolloweeCountAndTheSubscriptionsDecideTheEntryAndItsTapOpensMySubscriptions) {
  loginAlice();
  open();
  ASSERT_TRUE(waitPost(kMyFolloweeCountRequestedNotification));
  // The subscriptions are counted once their answer and the read history's load (on a worker) are in.
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
  settle();
  EXPECT_EQ(screen->myFolloweeCount(), 2u);  // alice follows two hosts
  ASSERT_TRUE(hasLiveEntry());
  EXPECT_EQ(MessagesViewController::sortTimeOf(screen->subscribeCell(), 0), model->lastSubscribeInfoTime());
  // The row: the counters' text, the new shows as the badge, no time.
  auto notice = model->subscribeNotifyInfo();
  ASSERT_TRUE(notice && notice->hasLiveProgram() && notice->hasLiveAnchor());
  auto* cell = liveRow();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->nameLabel->text(), "直播通知");
  EXPECT_EQ(cell->detailLabel->text(), "你关注的主播和节目开播啦(" + std::to_string(notice->countOfAllShows()) + ")");
  ASSERT_GT(notice->countOfNewShows(), 0);
  EXPECT_FALSE(cell->totalMessageLabel->isHidden());
  EXPECT_EQ(cell->totalMessageLabel->text(), std::to_string(notice->countOfNewShows()));
  EXPECT_TRUE(cell->timeLabel->isHidden());
  shot("live-entry");

  // An unfollow counts the followees the model holds, none asked for yet; alice's subscribed programmes
  // keep the entry.
  model->requestCancelFollowLive(20001);
  ASSERT_TRUE(waitPost(kCancelFollowLiveRequestedNotification));
  settle();
  EXPECT_EQ(screen->myFolloweeCount(), 0u);
  ASSERT_TRUE(model->mySubscribeData());
  const auto& content = *model->mySubscribeData();
  EXPECT_EQ(hasLiveEntry(), content.notStartProgram().size() + content.playingProgram().size() +
                                    content.playingLiveInMyFollows().size() !=
                                0);

  // With the followees known, a follow brings it back.
  model->requestMyFollowee();
  ASSERT_TRUE(runUntil([&] { return model->myFollowees() && !model->myFollowees()->empty(); }));
  settle();
  model->requestFollowLive(20001);
  ASSERT_TRUE(waitPost(kFollowLiveRequestedNotification));
  settle();
  ASSERT_TRUE(model->myFollowees());
  EXPECT_EQ(screen->myFolloweeCount(), model->myFollowees()->size());
  EXPECT_GT(screen->myFolloweeCount(), 0u);
  EXPECT_TRUE(hasLiveEntry());

  const int row = static_cast<int>(std::find(screen->recentList().begin(), screen->recentList().end(),
                                             screen->subscribeCell()) -
                                   screen->recentList().begin());
  EXPECT_EQ(screen->editingStyleForRowAtIndexPath(*screen->tableView(), platform::IndexPath::forRow(row, 0)),
            platform::TableViewCellEditingStyle::None);
  ASSERT_TRUE(driver.tapRow(screen->tableView(), platform::IndexPath::forRow(row, 0)));
  driver.settle();
  ASSERT_EQ(shell->depth(), 2u);
  auto* subscriptions = dynamic_cast<MySubscribeViewController*>(shell->top());
  ASSERT_NE(subscriptions, nullptr);
  EXPECT_EQ(subscriptions->liveModel(), model);
}

TEST_F(MessagesLiveEntryTest, WithoutAnAccountLoginThereIsNoLiveEntry) {
  loginAlice();
  open();
  ASSERT_TRUE(waitPost(kMyFolloweeCountRequestedNotification));
  settle();
  ASSERT_TRUE(hasLiveEntry());
  AuthModel::sharedObject().logout();
  screen->reloadTable();
  EXPECT_EQ(screen->myFolloweeCount(), 2u);
  EXPECT_FALSE(hasLiveEntry());
}

}  // namespace
