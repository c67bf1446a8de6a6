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

  std::shared_ptr<MessagesViewController> screen;
  std::unique_ptr<kivotest::FakeShellNavigator> shell;
};

TEST_F(MessagesLiveEntryTest, TheFolloweeCountAndTheSubscriptionsDecideTheEntryAndItsTapOpensMySubscriptions) {
  loginAlice();
  open();
  ASSERT_TRUE(waitPost(kMyFolloweeCountRequestedNotification));
  settle();
  EXPECT_EQ(screen->myFolloweeCount(), 2u);  // alice follows two hosts
  ASSERT_TRUE(hasLiveEntry());
  EXPECT_EQ(MessagesViewController::sortTimeOf(screen->subscribeCell(), 0), model->lastSubscribeInfoTime());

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
