// The live list table's cycles, driven through the hottest list against the loopback live-show service:
// the pull and the automatic refresh, the 15 s time-out, the 30 s rule, paging with the footer, the drag
// reports and the toasts of a failed refresh.
#include "ui/directory/RecommendChannelTableView.h"

#include <gtest/gtest.h>

#include "platform/device/Reachability.h"
#include "testing/support/directory/LiveListTestSupport.h"
#include "ui/directory/RecommendChannelLiveLists.h"

namespace {

using platform::Point;

class PanRecorder : public RecommendChannelTableViewDelegate {
 public:
  void tableViewDidPanned(RecommendChannelTableView&, float offset) override { offsets.push_back(offset); }
  std::vector<float> offsets;
};

class LiveListTableTest : public directorytest::LiveListScreenTest {
 protected:
  void SetUp() override {
    LiveListScreenTest::SetUp();
    list = RecommendChannelTableView::create<RecommendChannelTableHottestView>(window->bounds(), model);
    list->setDelegate(&pans);
    window->addSubview(list);
    driver.settle();
  }
  void TearDown() override {
    list->removeFromSuperview();
    list.reset();
    LiveListScreenTest::TearDown();
  }
  platform::TableView& table() { return *list->tableView(); }
  size_t hottestRequests() const { return requestsTo(lv("/live/liveList")); }
  // A user's pull of the list's top by 150 points of finger travel (75 of content with the bounce).
  bool pull() { return driver.drag(&table(), 0, 150, 0.5, 10); }
  // Waits for the network answer to reach the list (its header closes 0.4 s later).
  bool waitForRows(size_t n) {
    return runUntil([&] { return list->liveList().size() >= n; });
  }
  // An automatic refresh, with its scroll to the header run to its end.
  void autoRefresh() {
    list->autoReload();
    driver.settle(1);
  }

  PanRecorder pans;
  std::shared_ptr<RecommendChannelTableHottestView> list;
};

TEST_F(LiveListTableTest, APullPastTheHeaderStartsOneRefreshAndASecondPullMeanwhileStartsNone) {
  live.holdNext(lv("/live/liveList"), "first");
  ASSERT_TRUE(pull()) << driver.lastError();
  EXPECT_TRUE(list->isReloading());
  EXPECT_EQ(TavoPullRefreshLoading, list->refreshHeaderView()->state());
  ASSERT_TRUE(runUntil([&] { return hottestRequests() == 1; }));
  driver.settle(1);
  ASSERT_TRUE(pull()) << driver.lastError();
  settle();
  EXPECT_EQ(1u, hottestRequests());
  live.release("first");
  ASSERT_TRUE(waitForRows(1));
  EXPECT_EQ(model->hottestLives()->size(), static_cast<size_t>(table().numberOfRowsInSection(0)));
  // The header closes 0.4 s after the answer.
  EXPECT_EQ(TavoPullRefreshLoading, list->refreshHeaderView()->state());
  runFor(0.5);
  EXPECT_EQ(TavoPullRefreshNormal, list->refreshHeaderView()->state());
  shot("hottest-rows");
}

TEST_F(LiveListTableTest, SilenceEndsAfterFifteenSecondsWithTheToastOfTheNetworkState) {
  struct Case {
    platform::Reachability::Network network;
    std::string toast;
  };
  const std::vector<Case> cases = {
      {platform::Reachability::Network::Wifi, "连接服务器失败\n请重新尝试"},
      {platform::Reachability::Network::None, directoryLocalized("NetWorkIsPoor")},
  };
  ASSERT_NE("NetWorkIsPoor", cases[1].toast);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toast);
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    kivotest::HttpResponse stalled;
    stalled.stall = true;
    live.scriptNext(lv("/live/liveList"), stalled);
    ASSERT_TRUE(pull()) << driver.lastError();
    ASSERT_TRUE(runUntil([&] { return list->isReloading(); }));
    const size_t requests = hottestRequests();
    ASSERT_TRUE(runUntil([&] { return hottestRequests() == requests; }));
    platform::Reachability::setNetwork(c.network);
    runFor(14.9);
    EXPECT_TRUE(list->isReloading());
    EXPECT_FALSE(toastShown(c.toast));
    runFor(0.2);
    EXPECT_TRUE(toastShown(c.toast)) << ::testing::PrintToString(toasts());
    // The header closes 0.4 s after loading stopped.
    runFor(0.5);
    EXPECT_FALSE(list->isReloading());
    EXPECT_EQ(TavoPullRefreshNormal, list->refreshHeaderView()->state());
    runFor(3);
  }
}

TEST_F(LiveListTableTest, AnAutomaticRefreshBringsTheHeaderIntoViewReportsMinusOneAndTriggersThroughTheHeader) {
  live.holdNext(lv("/live/liveList"), "answer");
  list->autoReload();
  EXPECT_TRUE(list->isAutoReloadSet());
  ASSERT_EQ(1u, pans.offsets.size());
  EXPECT_EQ(-1, pans.offsets[0]);
  EXPECT_EQ(-65, list->lastPanPointY());
  driver.settle(1);
  EXPECT_EQ(-65, table().contentOffset().y);
  EXPECT_TRUE(list->isReloading());
  EXPECT_EQ(TavoPullRefreshLoading, list->refreshHeaderView()->state());
  ASSERT_TRUE(runUntil([&] { return hottestRequests() == 1; }));
  live.release("answer");
  ASSERT_TRUE(waitForRows(1));
  EXPECT_FALSE(list->isAutoReloadSet());
}

TEST_F(LiveListTableTest, TwoThirtySecondReloadsWithinThirtySecondsRefreshOnceAndAfterResetTheNextRefreshesAtOnce) {
  list->reloadEvery30Secs();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return hottestRequests() == 1; }));
  ASSERT_TRUE(waitForRows(1));
  runFor(20);
  list->reloadEvery30Secs();
  runFor(1);
  settle();
  EXPECT_EQ(1u, hottestRequests());
  runFor(10);
  list->reloadEvery30Secs();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return hottestRequests() == 2; }));
  ASSERT_TRUE(waitForRows(1));
  runFor(1);
  list->reset();
  EXPECT_FALSE(list->lastReloadTime().has_value());
  list->reloadEvery30Secs();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return hottestRequests() == 3; }));
}

TEST_F(LiveListTableTest, WithAnotherPageTheFooterSitsUnderTheLastRowAndReachingTheEndLoadsOnePage) {
  setLives(120);
  autoRefresh();
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 50; }));
  auto* footer = list->loadMoreView();
  ASSERT_NE(nullptr, footer);
  ASSERT_TRUE(list->hasMoreSet());
  ASSERT_EQ(&table(), footer->superview());
  EXPECT_EQ(50 * kLiveRowHeight, footer->frame().origin.y);
  runFor(1);
  ASSERT_TRUE(driver.scrollToRow(&table(), platform::IndexPath::forRow(49, 0))) << driver.lastError();
  driver.settle(1);
  EXPECT_EQ(1u, hottestRequests());
  // The user pushes past the end.
  ASSERT_TRUE(driver.drag(&table(), 0, -100, 0.3, 5)) << driver.lastError();
  shot("footer-loading");
  ASSERT_TRUE(runUntil([&] { return hottestRequests() == 2; }));
  EXPECT_EQ("50", live.requestsTo(lv("/live/liveList"))[1].param("startIndex"));
  // More scrolling past the end while the page loads asks for nothing more.
  table().setContentOffset(Point{0, table().contentOffset().y + 1});
  table().setContentOffset(Point{0, table().contentOffset().y + 1});
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 100; }));
  EXPECT_EQ(2u, hottestRequests());
  EXPECT_EQ(100, table().numberOfRowsInSection(0));
}

TEST_F(LiveListTableTest, AShortTableWithAnotherPageHasTheFooterAtTheBottomAndLoadsOnTheNextScrollEvent) {
  setLives(60);
  // Taller than fifty rows.
  list->setFrame(platform::Rect(0, 0, 320, 50 * kLiveRowHeight + 200));
  list->layoutIfNeeded();
  // Looked at as soon as the first page is in: the header closing after it is a scroll event too.
  list->autoReload();
  ASSERT_TRUE(driver.waitFor([&] { return list->liveList().size() == 50; }));
  ASSERT_TRUE(list->hasMoreSet());
  EXPECT_EQ(50 * kLiveRowHeight + 200, list->loadMoreView()->frame().origin.y);
  runFor(1);
  table().setContentOffset(Point{0, 1});
  ASSERT_TRUE(runUntil([&] { return hottestRequests() == 2; }));
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 60; }));
  EXPECT_FALSE(list->hasMoreSet());
  EXPECT_EQ(nullptr, list->loadMoreView()->superview());
}

TEST_F(LiveListTableTest, DragReportsArePositiveWhileTheUserReadsDown) {
  setLives(20);
  autoRefresh();
  ASSERT_TRUE(waitForRows(20));
  runFor(1);
  pans.offsets.clear();
  ASSERT_TRUE(driver.drag(&table(), 0, -120, 0.5, 6)) << driver.lastError();
  ASSERT_FALSE(pans.offsets.empty());
  float sum = 0;
  for (float o : pans.offsets) {
    EXPECT_GT(o, 0);
    sum += o;
  }
  EXPECT_FALSE(list->isAutoReloadSet());
  // While the finger is down the reports add up to its travel.
  EXPECT_FLOAT_EQ(120, sum);
}

TEST_F(LiveListTableTest, ADragBackToTheTopSendsNoReportForTheMoveThatReachesOffsetZero) {
  setLives(20);
  autoRefresh();
  ASSERT_TRUE(waitForRows(20));
  runFor(1);
  // Read down 60 points, then the finger brings the list back to its top in steps of 10.
  table().setContentOffset(Point{0, 60});
  driver.settle();
  pans.offsets.clear();
  ASSERT_TRUE(driver.drag(&table(), 0, 60, 0.5, 6)) << driver.lastError();
  EXPECT_EQ(0, table().contentOffset().y);
  EXPECT_EQ(pans.offsets, (std::vector<float>{-10, -10, -10, -10, -10}));
}

TEST_F(LiveListTableTest, AFailureAfterAnAutomaticRefreshShowsNoToastAndAfterAPullTheRefreshFailedToast) {
  for (bool automatic : {true, false}) {
    SCOPED_TRACE(automatic ? "automatic" : "pull");
    modelPosts.clear();
    live.scriptNext(lv("/live/liveList"), kivotest::HttpResponse::json(R"({"code":7,"message":"busy"})"));
    const size_t before = hottestRequests();
    if (automatic) autoRefresh();
    else ASSERT_TRUE(pull()) << driver.lastError();
    ASSERT_TRUE(runUntil([&] { return hottestRequests() == before + 1 && postsOf(kHottestLiveRequestedNotification) > 0 &&
                                      lastPost(kHottestLiveRequestedNotification)->info.has(kLiveRequestError); }));
    settle();
    EXPECT_EQ(!automatic, toastShown(RecommendChannelTableView::kRefreshFailedText));
    runFor(3);
  }
}

}  // namespace
