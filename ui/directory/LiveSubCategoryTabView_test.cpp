// The sub-category tab strip with injected text widths (tab widths, positions, dividers and the content
// width of a short and of an overflowing row; scrolling a chosen tab into view; the delegate told at once and
// the mark moved on the next turn; the statistics ids) and the paging view's refusal of a swipe to the
// right on its first page.
#include "ui/directory/LiveSubCategoryTabView.h"

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/ui/TextMetrics.h"
#include "testing/support/directory/LiveListTestSupport.h"

namespace {

using platform::Rect;

class Choices : public LiveSubCategoryTabViewDelegate {
 public:
  void liveSubCategoryTabViewDidSelectedSubCategoryWithId(LiveSubCategoryTabView&, uint32_t id) override {
    ids.push_back(id);
  }
  std::vector<uint32_t> ids;
};

class TabStripTest : public directorytest::LiveListScreenTest {
 protected:
  void SetUp() override {
    LiveListScreenTest::SetUp();
    metrics = std::make_shared<platform::FixedTextMetrics>();
    platform::TextMetrics::install(metrics);
    strip = std::make_shared<LiveSubCategoryTabView>(Rect(0, 64, 320, 40));
    strip->setDelegate(&choices);
    window->addSubview(strip);
  }
  void TearDown() override {
    strip->removeFromSuperview();
    strip.reset();
    platform::TextMetrics::install(nullptr);
    LiveListScreenTest::TearDown();
  }
  // Categories with the given ids and names, each name `width` points wide in the tab font.
  std::vector<std::shared_ptr<LiveCategory>> categories(const std::vector<std::pair<int64_t, std::string>>& tabs,
                                                        const std::vector<float>& widths) {
    std::vector<std::shared_ptr<LiveCategory>> out;
    for (size_t i = 0; i < tabs.size(); ++i) {
      auto c = std::make_shared<LiveCategory>();
      c->setCateId(tabs[i].first);
      c->setCateName(tabs[i].second);
      metrics->setWidth(tabs[i].second, 15, widths[i]);
      out.push_back(c);
    }
    return out;
  }
  std::vector<Rect> dividers() const {
    std::vector<Rect> out;
    for (const auto& v : strip->tabContainerView()->subviews())
      if (v.get() != strip->selectedIndicator() && !dynamic_cast<platform::Button*>(v.get())) out.push_back(v->frame());
    return out;
  }
  std::vector<std::shared_ptr<LiveCategory>> eightLongTabs() {
    std::vector<std::pair<int64_t, std::string>> tabs;
    for (int i = 0; i < 8; ++i) tabs.push_back({2001 + i, "long tab " + std::to_string(i)});
    return categories(tabs, std::vector<float>(8, 50));
  }

  std::shared_ptr<platform::FixedTextMetrics> metrics;
  std::shared_ptr<LiveSubCategoryTabView> strip;
  Choices choices;
};

TEST_F(TabStripTest, AShortRowSpreadsItsTabsOverTheStrip) {
  strip->reloadWithSubCategoryList(categories({{11, "流行"}, {12, "民谣歌"}}, {30, 40}));
  auto* first = strip->tabButton(11);
  auto* second = strip->tabButton(12);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(Rect(4, 0, 148, 40), first->frame());
  EXPECT_EQ(Rect(159, 0, 158, 40), second->frame());
  ASSERT_EQ(1u, dividers().size());
  EXPECT_EQ(Rect(155, 10, 1, 20), dividers()[0]);
  EXPECT_EQ(320, strip->tabContainerView()->contentSize().width);
  // The first tab is chosen without animation: the delegate at once, the mark on the next turn.
  EXPECT_EQ(std::vector<uint32_t>{11}, choices.ids);
  EXPECT_EQ(11u, strip->currentSelectedTag());
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(Rect(4 + 74 - 15 - 3, 35, 35, 3), strip->selectedIndicator()->frame());
  // Reloading the same list makes no delegate call.
  strip->reloadWithSubCategoryList(categories({{11, "流行"}, {12, "民谣歌"}}, {30, 40}));
  EXPECT_EQ(std::vector<uint32_t>{11}, choices.ids);
}

TEST_F(TabStripTest, AnOverflowingRowScrollsAChosenTabIntoViewWithItsMarginsAndNeverPastTheContent) {
  auto tabs = eightLongTabs();
  // One tab of a single narrow character is still 45 points wide.
  tabs[6]->setCateName("i");
  metrics->setWidth("i", 15, 4);
  strip->reloadWithSubCategoryList(tabs);
  driver.settle();
  // Names 50 wide: tabs of 60 every 67 points.
  EXPECT_EQ(Rect(4, 0, 60, 40), strip->tabButton(2001)->frame());
  EXPECT_EQ(Rect(272, 0, 60, 40), strip->tabButton(2005)->frame());
  EXPECT_EQ(45, strip->tabButton(2007)->frame().width());
  const float content = strip->tabContainerView()->contentSize().width;
  EXPECT_EQ(7 * 67 + 52, content);

  // Tab 5 runs past the strip's edge; it is brought in with 3 points to its right.
  // The delegate hears at once; the mark and the scroll follow on the next turn.
  auto* fifth = strip->tabButton(2005);
  const Rect markBefore = strip->selectedIndicator()->frame();
  strip->selectTabItem(fifth);
  EXPECT_EQ(2005u, choices.ids.back());
  EXPECT_EQ(0, strip->tabContainerView()->contentOffset().x);
  EXPECT_EQ(markBefore, strip->selectedIndicator()->frame());
  driver.settle();
  EXPECT_EQ(332 + 3 - 320, strip->tabContainerView()->contentOffset().x);
  EXPECT_EQ(Rect(302 - 25 - 3, 35, 55, 3), strip->selectedIndicator()->frame());
  // A user's tap on a tab in view leaves the offset.
  ASSERT_TRUE(driver.tap(strip->tabButton(2003))) << driver.lastError();
  driver.settle();
  EXPECT_EQ(2003u, choices.ids.back());
  EXPECT_EQ(15, strip->tabContainerView()->contentOffset().x);
  // The last tab: never past the end of the content.
  strip->setSelectedCategoryId(2008);
  driver.settle();
  EXPECT_EQ(content - 320, strip->tabContainerView()->contentOffset().x);
  shot("many-tabs");
  // Back to the second tab: 4 points to its left.
  strip->setSelectedCategoryId(2002);
  driver.settle();
  EXPECT_EQ(strip->tabButton(2002)->frame().x() - 4, strip->tabContainerView()->contentOffset().x);
}

TEST_F(TabStripTest, ChoosingTheSelectedTabAgainDoesNothingAndTheFourIdsReportTheirStatistics) {
  loginAlice();
  strip->reloadWithSubCategoryList(eightLongTabs());
  driver.settle();
  ASSERT_EQ(std::vector<uint32_t>{2001}, choices.ids);
  ASSERT_TRUE(driver.tap(strip->tabButton(2001))) << driver.lastError();
  strip->setSelectedCategoryId(2001);
  EXPECT_EQ(std::vector<uint32_t>{2001}, choices.ids);
  strip->setSelectedCategoryId(2005);
  EXPECT_TRUE(statisticSent("sjkivovieclass 2005"));
  strip->setSelectedCategoryId(2008);
  strip->setSelectedCategoryId(2004);
  EXPECT_TRUE(statisticSent("sjkivovieclass 2004"));
  settle();
  for (const auto& act : statisticActs()) {
    EXPECT_NE("sjkivovieclass 2001", act);
    EXPECT_NE("sjkivovieclass 2008", act);
  }
  EXPECT_EQ((std::vector<uint32_t>{2001, 2005, 2008, 2004}), choices.ids);
}

TEST_F(TabStripTest, ThePagingViewRefusesASwipeToTheRightOnItsFirstPageOnly) {
  auto pages = std::make_shared<LiveContentScrollView>(Rect(0, 104, 320, 300));
  pages->pagingEnabled = true;
  pages->setContentSize(platform::Size{960, 300});
  window->addSubview(pages);
  driver.settle();
  ASSERT_TRUE(driver.drag(pages.get(), -200, 0, 0.3, 6));
  driver.settle();
  ASSERT_TRUE(driver.drag(pages.get(), 200, 0, 0.3, 6));
  driver.settle();
  EXPECT_EQ(0, pages->contentOffset().x);
  ASSERT_TRUE(driver.drag(pages.get(), -200, 0, 0.3, 6));
  driver.settle();
  EXPECT_EQ(320, pages->contentOffset().x);
  ASSERT_TRUE(driver.drag(pages.get(), 200, 0, 0.3, 6));
  driver.settle();
  EXPECT_EQ(0, pages->contentOffset().x);
  pages->removeFromSuperview();
}

}  // namespace
