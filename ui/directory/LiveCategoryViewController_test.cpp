// The live category list against the loopback live-show service: the first list selects and reports its
// first category once, taps report again with the statistics, the listed ids show no count while the total
// counts them, and a notice that leaves the model without categories changes nothing.
#include "ui/directory/LiveCategoryViewController.h"

#include <gtest/gtest.h>

#include "testing/support/directory/LiveListTestSupport.h"

namespace {

using platform::IndexPath;

// Records the id of each category reported, in order and with repeats, so a test can compare the
// exact sequence; a category without an id is kept as -1.
class Reports : public LiveCategoryViewControllerDelegate {
 public:
  void liveCategoryViewControllerDidSelectLiveCategory(LiveCategoryViewController&,
                                                       const std::shared_ptr<LiveCategory>& category) override {
    ids.push_back(category->cateId().value_or(-1));
  }
  std::vector<int64_t> ids;
};

class LiveCategoryListTest : public directorytest::LiveListScreenTest {
 protected:
  // Clears the window's root before dropping the panel, because the window shares ownership; the
  // panel is then released while the base fixture still stands.
  void TearDown() override {
    window->setRootViewController(nullptr);
    panel.reset();
    LiveListScreenTest::TearDown();
  }
  // Sets the delegate before the panel becomes the root, so the report for the first list is not
  // missed.
  void open() {
    panel = std::make_shared<LiveCategoryViewController>(model);
    panel->setDelegate(&reports);
    window->setRootViewController(panel);
    driver.settle();
  }
  // Waits for the next network answer of the category list to be shown.
  bool waitForList(size_t answers) {
    // The number is a running total: after a reload a test passes 2, not 1. Posts whose data came
    // from elsewhere than the network are not counted. Once the total is reached, the comma
    // expression lets the screen settle and yields true.
    return runUntil([&] {
      size_t n = 0;
      for (const auto* p : postsNamed(kLiveCategoryRequestedNotification)) n += dataFrom(p) == kDataFromNet;
      return n >= answers;
    }) && (settle(), driver.settle(), true);
  }
  LiveCategoryTableViewCell* row(int index) {
    return dynamic_cast<LiveCategoryTableViewCell*>(panel->tableView->cellForRowAtIndexPath(IndexPath::forRow(index, 0)));
  }

  // Declared before the panel, which keeps only a raw pointer to it, so it is destroyed after the
  // panel.
  Reports reports;
  std::shared_ptr<LiveCategoryViewController> panel;
};

TEST_F(LiveCategoryListTest, TheFirstListSelectsRowZeroAndReportsItOnceAndAReloadWithTheSameFirstReportsNothing) {
  open();
  ASSERT_TRUE(waitForList(1));
  ASSERT_EQ(5u, panel->liveCategoryList().size());
  EXPECT_EQ(std::vector<int64_t>{100}, reports.ids);
  EXPECT_EQ(IndexPath::forRow(0, 0), panel->tableView->indexPathForSelectedRow());
  // Asks for the list again; the second answer has the same first category, so the reports must
  // stay at the single 100.
  panel->viewWillShow();
  ASSERT_TRUE(waitForList(2));
  EXPECT_EQ(std::vector<int64_t>{100}, reports.ids);
  shot("categories");
}

TEST_F(LiveCategoryListTest, ATapReportsItsCategoryAgainWithTheStatisticsAndTheUsersRowStaysSelected) {
  loginAlice();
  open();
  ASSERT_TRUE(waitForList(1));
  // Row 0 is already selected by the first list, yet the tap adds a second 100: one from loading,
  // one from the user.
  ASSERT_TRUE(driver.tapRow(panel->tableView.get(), IndexPath::forRow(0, 0))) << driver.lastError();
  EXPECT_EQ((std::vector<int64_t>{100, 100}), reports.ids);
  EXPECT_TRUE(statisticSent("sjkivovieclass 100"));
  ASSERT_TRUE(driver.tapRow(panel->tableView.get(), IndexPath::forRow(2, 0))) << driver.lastError();
  EXPECT_EQ((std::vector<int64_t>{100, 100, 2}), reports.ids);
  EXPECT_TRUE(statisticSent("sjkivovieclass 2"));
  // After the reload the user's pick, row 2, must stay selected without falling back to row 0 or
  // being reported again.
  panel->viewWillShow();
  ASSERT_TRUE(waitForList(2));
  EXPECT_EQ((std::vector<int64_t>{100, 100, 2}), reports.ids);
  EXPECT_EQ(IndexPath::forRow(2, 0), panel->tableView->indexPathForSelectedRow());
}

TEST_F(LiveCategoryListTest, TheListedIdsShowNoCountWhileTheTotalStillCountsThem) {
  open();
  ASSERT_TRUE(waitForList(1));
  // 热门 3 and 节目表 0 are not shown; 音乐 2 and 游戏 1 are.
  EXPECT_EQ("共 6 个直播", panel->userCountLabel->text());
  struct Case {
    int row;
    bool counted;
    const char* count;
  };
  // The total is 3 + 2 + 1 + 0 = 6, although only the 2 and the 1 are visible in rows.
  for (const Case& c : {Case{0, false, ""}, Case{1, true, "2"}, Case{2, true, "1"}, Case{3, false, ""}}) {
    SCOPED_TRACE(c.row);
    auto* cell = row(c.row);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(!c.counted, cell->countLabel->isHidden());
    EXPECT_EQ(!c.counted, cell->countBackground->isHidden());
    if (c.counted) {
      EXPECT_EQ(c.count, cell->countLabel->text());
    }
    EXPECT_EQ(0, cell->categoryNameLabel->frame().y());
  }
  // 1011 lies between two hidden ids, so a plain range check from 1007 to 1012 would fail here.
  for (int64_t id : {100, 1000, 1007, 1008, 1009, 1010, 1012}) EXPECT_FALSE(LiveCategoryViewController::showsCount(id));
  EXPECT_TRUE(LiveCategoryViewController::showsCount(1011));
}

TEST_F(LiveCategoryListTest, TheNameIsMeasuredInArialEighteen) {
  auto metrics = std::make_shared<platform::FixedTextMetrics>();
  // Installed before the panel opens, so the cells are laid out with the fixed width of 41 for the
  // name in row 1.
  metrics->setWidth("音乐", 18, 41);
  platform::TextMetrics::install(metrics);
  open();
  ASSERT_TRUE(waitForList(1));
  auto* cell = row(1);
  ASSERT_NE(nullptr, cell);
  EXPECT_EQ(41, cell->categoryNameLabel->frame().width());
  EXPECT_EQ("Arial", cell->categoryNameLabel->font().name);
  // The metrics are installed process-wide, so they are taken out again before the next test.
  platform::TextMetrics::install(nullptr);
}

TEST_F(LiveCategoryListTest, ANoticeAfterWhichTheModelHoldsNoCategoriesLeavesTheListAsItWas) {
  // Scripted before the panel opens, so its first category request gets this error body instead of
  // a list.
  live.scriptNext(kivotest::LivePeer::kCategoryPrefix + std::string("/phone/5.0"),
                  kivotest::HttpResponse::json(R"({"code":6,"message":"down"})"));
  open();
  // Takes any post of the notification, whatever its source, since no list is expected from this
  // answer.
  ASSERT_TRUE(runUntil([&] { return postsOf(kLiveCategoryRequestedNotification) > 0; }));
  settle();
  EXPECT_TRUE(log->contains(LiveCategoryViewController::kEmptyListLog));
  EXPECT_TRUE(panel->liveCategoryList().empty());
  EXPECT_TRUE(reports.ids.empty());
  EXPECT_EQ("", panel->userCountLabel->text());
}

}  // namespace
