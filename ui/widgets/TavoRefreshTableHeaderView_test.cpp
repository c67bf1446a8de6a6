#include "ui/widgets/TavoRefreshTableHeaderView.h"

#include <gtest/gtest.h>

#include "platform/ui/Animation.h"
#include "platform/ui/TableView.h"
#include "testing/screen/ScreenTest.h"
#include "ui/widgets/EGORefreshTableHeaderView.h"

namespace {

// A list of 20 rows of 44 points in a 400-point table, feeding its scrolling to a pull header.
class PulledList : public platform::TableViewDataSource,
                   public platform::TableViewDelegate,
                   public TavoRefreshTableHeaderDelegate,
                   public EGORefreshTableHeaderDelegate {
 public:
  int numberOfRowsInSection(platform::TableView&, int) override { return 20; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                 const platform::IndexPath& path) override {
    auto cell = std::make_shared<platform::TableViewCell>();
    cell->textLabel()->setText("row " + std::to_string(path.row));
    return cell;
  }
  void scrollViewDidScroll(platform::ScrollView& scrollView) override {
    if (ego) {
      ego->egoRefreshScrollViewDidScroll(scrollView);
    } else {
      header->tavoRefreshScrollViewDidScroll(scrollView);
    }
    if (states.empty() || states.back() != header->state()) states.push_back(header->state());
  }
  void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) override {
    if (ego) {
      ego->egoRefreshScrollViewDidEndDragging(scrollView);
    } else {
      header->tavoRefreshScrollViewDidEndDragging(scrollView);
    }
    if (states.back() != header->state()) states.push_back(header->state());
  }
  void tavoRefreshTableHeaderDidTriggerRefresh(TavoRefreshTableHeaderView&) override { ++triggers; }
  bool tavoRefreshTableHeaderDataSourceIsLoading(TavoRefreshTableHeaderView&) override { return loading; }
  std::optional<platform::Date> tavoRefreshTableHeaderDataSourceLastUpdated(
      TavoRefreshTableHeaderView&) override {
    return updated;
  }
  void egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView&) override { ++egoTriggers; }
  bool egoRefreshTableHeaderDataSourceIsLoading(EGORefreshTableHeaderView&) override { return loading; }

  TavoRefreshTableHeaderView* header = nullptr;
  EGORefreshTableHeaderView* ego = nullptr;
  std::vector<int> states;
  int triggers = 0;
  int egoTriggers = 0;
  bool loading = false;
  std::optional<platform::Date> updated;
};

class RefreshHeaderTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    table = std::make_shared<platform::TableView>(platform::Rect(0, 40, 320, 400));
    table->setDataSource(&list);
    table->setDelegate(&list);
    window->addSubview(table);
    table->reloadData();
    driver.settle();
  }
  template <class Header>
  std::shared_ptr<Header> addHeader(bool bottom = false) {
    auto header =
        std::make_shared<Header>(platform::Rect(0, bottom ? table->contentSize().height : -400, 320, 400));
    list.header = header.get();
    if constexpr (std::is_same_v<Header, TavoRefreshTableHeaderView>) header->setDelegate(&list);
    header->setMRefeshWhenBottomBuncing(bottom);
    table->addSubview(header);
    return header;
  }
  // A pull of `distance` points at the top (or the end): the finger moves twice that, since the content
  // follows it by half past an edge.
  void pull(float distance) {
    list.states.clear();
    ASSERT_TRUE(driver.drag(table.get(), 0, 2 * distance)) << driver.lastError();
  }
  const platform::AnimationRecord* lastAnimation() {
    auto& records = platform::Animations::records();
    return records.empty() ? nullptr : &records.back();
  }
  std::shared_ptr<platform::TableView> table;
  PulledList list;
};

TEST_F(RefreshHeaderTest, PullOf64StaysNormalAnd65TriggersWithAnOpenInset) {
  auto header = addHeader<TavoRefreshTableHeaderView>();
  pull(64);
  driver.settle();
  EXPECT_EQ(list.states, (std::vector<int>{TavoPullRefreshNormal}));
  EXPECT_EQ(list.triggers, 0);
  EXPECT_EQ(table->contentOffset().y, 0);

  platform::Animations::clearRecords();
  pull(65);
  EXPECT_EQ(list.states,
            (std::vector<int>{TavoPullRefreshNormal, TavoPullRefreshPulling, TavoPullRefreshLoading}));
  EXPECT_EQ(list.triggers, 1);
  EXPECT_EQ(table->contentInset().top, 60);
  ASSERT_NE(lastAnimation(), nullptr);
  EXPECT_EQ(lastAnimation()->duration, 0.2);
  driver.settle();
  // The list rests with the header's 60 points showing.
  EXPECT_EQ(table->contentOffset().y, -60);
  EXPECT_EQ(table->contentInset().top, 60);
  EXPECT_EQ(header->statusLabel()->text(), "加载中...");

  platform::Animations::clearRecords();
  list.updated = platform::Date::dateWithTimeIntervalSince1970(1767225600);
  header->tavoRefreshScrollViewDataSourceDidFinishedLoading(*table);
  EXPECT_EQ(header->state(), TavoPullRefreshNormal);
  EXPECT_EQ(table->contentInset().top, 0);
  EXPECT_EQ(table->contentOffset().y, 0);
  ASSERT_NE(lastAnimation(), nullptr);
  EXPECT_EQ(lastAnimation()->duration, 0.3);
  EXPECT_NE(header->lastUpdatedLabel()->text().find("2026-01-01"), std::string::npos)
      << header->lastUpdatedLabel()->text();
}

TEST_F(RefreshHeaderTest, NoTriggerWhileTheListIsLoading) {
  addHeader<TavoRefreshTableHeaderView>();
  list.loading = true;
  pull(80);
  driver.settle();
  EXPECT_EQ(list.states, (std::vector<int>{TavoPullRefreshNormal}));
  EXPECT_EQ(list.triggers, 0);
  EXPECT_EQ(table->contentInset().top, 0);
}

TEST_F(RefreshHeaderTest, BottomModeReactsToAPullAtTheEndOnly) {
  auto footer = addHeader<TavoRefreshTableHeaderView>(true);
  pull(80);  // at the top: nothing
  driver.settle();
  EXPECT_EQ(list.triggers, 0);

  ASSERT_TRUE(driver.scrollTo(table.get(), platform::Point{0, 480}));
  list.states.clear();
  ASSERT_TRUE(driver.drag(table.get(), 0, -130));
  EXPECT_EQ(list.states,
            (std::vector<int>{TavoPullRefreshNormal, TavoPullRefreshPulling, TavoPullRefreshLoading}));
  EXPECT_EQ(list.triggers, 1);
  EXPECT_EQ(table->contentInset().bottom, 60);
  EXPECT_EQ(table->contentInset().top, 0);
  driver.settle();
  EXPECT_EQ(table->contentOffset().y, 540);
  footer->tavoRefreshScrollViewDataSourceDidFinishedLoading(*table);
  EXPECT_EQ(table->contentInset().bottom, 0);
  EXPECT_EQ(table->contentOffset().y, 480);
}

TEST_F(RefreshHeaderTest, EgoNamesGiveTheSameSequenceThroughTheirDelegate) {
  auto ego = addHeader<EGORefreshTableHeaderView>();
  ego->setDelegate(static_cast<EGORefreshTableHeaderDelegate*>(&list));
  list.ego = ego.get();
  ego->setMRefeshWhenBottomBuncing(true);  // the EGO header stays at the top
  EXPECT_FALSE(ego->mRefeshWhenBottomBuncing());
  ego->setMTextPullDownToUpdate("pull");
  ego->setMTextReleaseToUpdate("release");
  ego->setMTextFetchingUpdate("fetching");
  EXPECT_EQ(ego->statusLabel()->text(), "pull");
  pull(64);
  driver.settle();
  EXPECT_EQ(list.egoTriggers, 0);
  pull(65);
  EXPECT_EQ(list.states,
            (std::vector<int>{TavoPullRefreshNormal, TavoPullRefreshPulling, TavoPullRefreshLoading}));
  EXPECT_EQ(list.egoTriggers, 1);
  EXPECT_EQ(list.triggers, 0);
  EXPECT_EQ(ego->statusLabel()->text(), "fetching");
  driver.settle();
  EXPECT_EQ(table->contentOffset().y, -60);
  ego->egoRefreshScrollViewDataSourceDidFinishedLoading(*table);
  EXPECT_EQ(ego->state(), TavoPullRefreshNormal);
  EXPECT_EQ(table->contentInset().top, 0);
  EXPECT_EQ(ego->statusLabel()->text(), "pull");
}

}  // namespace
