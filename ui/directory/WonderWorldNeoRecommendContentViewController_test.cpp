// The timeline content screen in a test container: the timeline of the first sub-category or of the
// category itself, a fresh timeline per category, and the full-screen requests of a drag (offset 0).
#include "ui/directory/WonderWorldNeoRecommendContentViewController.h"

#include <gtest/gtest.h>

#include "testing/support/directory/LiveListTestSupport.h"

namespace {

// The live world's side: records what its content screen asks.
class RecordingContainer : public WonderWorldContentViewControllerDelegate {
 public:
  // The offset goes into the recorded text, so one string comparison checks both the kind of
  // request and its amount: yOffset 0 gives "enter 0".
  void contentViewControllerRequestToEnterFullScreenMode(WonderWorldContentViewControllerProtocol& content,
                                                         unsigned yOffset) override {
    requests.push_back("enter " + std::to_string(yOffset));
    last = &content;
  }
  void contentViewControllerRequestToExitFullScreenMode(WonderWorldContentViewControllerProtocol& content) override {
    requests.push_back("exit");
    last = &content;
  }
  std::vector<std::string> requests;
  WonderWorldContentViewControllerProtocol* last = nullptr;
};

// Puts the screen in a window with the recording container as its delegate, so that drags run the
// whole way from the table to the recorded requests.
class TimelineScreenTest : public directorytest::LiveListScreenTest {
 protected:
  void SetUp() override {
    LiveListScreenTest::SetUp();
    screen = std::make_shared<WonderWorldNeoRecommendContentViewController>(model);
    screen->view()->setFrame(window->bounds());
    window->addSubview(screen->view());
    screen->setWonderWorldContentViewControllerDelegate(&container);
  }
  // Takes the screen's view out of the window and drops the screen before the base fixture is torn
  // down, the reverse of SetUp.
  void TearDown() override {
    screen->view()->removeFromSuperview();
    screen.reset();
    LiveListScreenTest::TearDown();
  }
  // With empty subIds the category still gets a list, an empty one; case 1009 uses this to reach
  // the fallback to the category itself.
  static std::shared_ptr<LiveCategory> withSubCategories(int64_t id, const std::vector<int64_t>& subIds) {
    auto c = category(id);
    std::vector<std::shared_ptr<LiveCategory>> subs;
    for (int64_t sub : subIds) subs.push_back(category(sub, id, 1));
    c->setSubCates(subs);
    return c;
  }

  // Declared before the screen, so it is destroyed after it and the screen's delegate pointer
  // stays valid.
  RecordingContainer container;
  std::shared_ptr<WonderWorldNeoRecommendContentViewController> screen;
};

TEST_F(TimelineScreenTest, TheTimelineListsTheFirstSubCategoryOrTheCategoryItselfFreshEachTime) {
  struct Case {
    std::shared_ptr<LiveCategory> category;
    int64_t listed;
  };
  const std::vector<Case> cases = {
      {withSubCategories(1008, {8001, 8002}), 8001}, {withSubCategories(1009, {}), 1009}, {withSubCategories(1010, {10001}), 10001}};
  NeoRecommendLiveTableView* previous = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    screen->reloadWithLiveCategory(c.category);
    driver.settle(1);
    auto* timeline = screen->neoRecommendTableView();
    ASSERT_NE(nullptr, timeline);
    // Comparing addresses is enough here: a reload creates the new list before the assignment
    // drops the old one, so both exist at once and cannot share an address.
    EXPECT_NE(previous, timeline);
    previous = timeline;
    // Exactly one subview shows that the list of the previous case was removed.
    ASSERT_EQ(1u, screen->contentContainer()->subviews().size());
    EXPECT_EQ(timeline, screen->contentContainer()->subviews()[0].get());
    EXPECT_EQ(screen->contentContainer()->bounds(), timeline->frame());
    EXPECT_EQ(screen->view()->bounds(), screen->contentContainer()->frame());
    EXPECT_EQ(c.listed, timeline->liveCategory()->cateId());
  }
  // The first of them asks the service for its programmes.
  ASSERT_TRUE(runUntil([&] {
    // Tab 10001 is the sub-category of 1010, the last case above, so requests for the other listed
    // ids do not end the wait.
    for (const auto& r : live.requestsTo(pg("/program/userSubProgramsWithStatus")))
      if (r.param("tabId") == "10001") return true;
    return false;
  }));
}

TEST_F(TimelineScreenTest, DraggingTheListAsksForFullScreenWithoutOffsetAndBackAndAnAutomaticReloadLeavesIt) {
  screen->reloadWithLiveCategory(withSubCategories(1008, {8001}));
  driver.settle(1);
  ASSERT_TRUE(waitPost(kNeoRecommendInfoByCategoryIdRequestNotification));
  settle();
  driver.settle(1);
  shot("timeline");
  // Drops whatever was asked while the list loaded, so that front() is the drag's own first
  // request.
  container.requests.clear();
  auto* table = screen->neoRecommendTableView()->tableView();
  // The finger moves by -120 in y; the expected "enter" means that this reaches the screen as a
  // positive offset.
  ASSERT_TRUE(driver.drag(table, 0, -120, 0.5, 6)) << driver.lastError();
  driver.settle(1);
  ASSERT_FALSE(container.requests.empty());
  EXPECT_EQ("enter 0", container.requests.front());
  // The container holds the screen as its protocol base; the cast leads back to the screen type
  // for the comparison.
  EXPECT_EQ(screen.get(), dynamic_cast<WonderWorldNeoRecommendContentViewController*>(container.last));
  container.requests.clear();
  ASSERT_TRUE(driver.drag(table, 0, 60, 0.5, 6)) << driver.lastError();
  driver.settle(1);
  ASSERT_FALSE(container.requests.empty());
  EXPECT_EQ("exit", container.requests.front());
  // A drag report of 0 asks nothing; without a container nothing is asked.
  container.requests.clear();
  screen->tableViewDidPanned(*screen->neoRecommendTableView(), 0);
  EXPECT_TRUE(container.requests.empty());
  screen->neoRecommendTableView()->autoReload();
  // The screen asks to exit only for a negative offset, so a single "exit" means that autoReload
  // reported one such pan.
  EXPECT_EQ(std::vector<std::string>{"exit"}, container.requests);
  screen->setWonderWorldContentViewControllerDelegate(nullptr);
  screen->tableViewDidPanned(*screen->neoRecommendTableView(), 5);
  // The count is still the 1 left by autoReload: offset 5 would have added an "enter" had a
  // container been set.
  EXPECT_EQ(1u, container.requests.size());
}

}  // namespace
