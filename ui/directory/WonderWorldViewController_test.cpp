// The live world in the launched application's hall: the content screen of each category, the pages of
// the default content screen and the full-screen mode, under the manual clock.
#include <gtest/gtest.h>

#include "platform/ui/Animation.h"
#include "testing/support/directory/LiveHallTestSupport.h"
#include "ui/directory/WonderWorldDefaultContentViewController.h"
#include "ui/directory/WonderWorldStrangeViewController.h"

namespace {

using directorytest::LiveHallTest;

std::shared_ptr<LiveCategory> category(int64_t id, const std::string& name,
                                       std::vector<std::shared_ptr<LiveCategory>> subs = {}) {
  auto c = std::make_shared<LiveCategory>();
  c->setCateId(id);
  c->setCateName(name);
  c->setSubCates(std::move(subs));
  return c;
}

// Kinds the registry must refuse or take.
class NotAScreen : public platform::Object, public WonderWorldContentViewControllerProtocol {
 public:
  void reloadWithLiveCategory(const std::shared_ptr<LiveCategory>&) override {}
};
class ScreenWithoutContract : public platform::ViewController {};
class TestContent : public platform::ViewController, public WonderWorldContentViewControllerProtocol {
 public:
  std::string className() const override { return "TestContent"; }
  // Keeps the object itself rather than its id, so the registry test can compare pointers and know
  // that its own category was passed on.
  void reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& c) override { shown = c; }
  std::shared_ptr<LiveCategory> shown;
};

class LiveWorldTest : public LiveHallTest {
 protected:
  void show(const std::shared_ptr<LiveCategory>& c) {
    hall()->reloadWithLiveCategory(c);
    driver.settle(0.1);
  }
  size_t animationsNamed(const std::string& name) const {
    size_t n = 0;
    for (const auto& r : platform::Animations::records()) n += r.name == name;
    return n;
  }
  // Drags the list's content by dy points (negative: the finger goes up, the content with it).
  void dragList(RecommendChannelTableView& list, float dy) {
    // A fatal assertion in a void helper ends the helper, not the test: after a failed drag the
    // caller's next checks still run and may fail as a consequence.
    ASSERT_TRUE(driver.drag(list.tableView(), 0, dy, 0.1, 5)) << driver.lastError();
  }
};

TEST_F(LiveWorldTest, EachCategoryGetsAFreshContentScreenOfItsKind) {
  launch();
  struct Case {
    int64_t id;
    const char* screen;
  };
  for (const Case c :
       {Case{100, "WonderWorldStrangeViewController"}, Case{1007, "WonderWorldEducationContentViewController"},
        Case{1008, "WonderWorldNeoRecommendContentViewController"},
        Case{1009, "WonderWorldNeoRecommendContentViewController"},
        Case{1010, "WonderWorldNeoRecommendContentViewController"}, Case{1, "WonderWorldDefaultContentViewController"},
        Case{2, "WonderWorldDefaultContentViewController"},
        Case{4242, "WonderWorldDefaultContentViewController"}}) {
    SCOPED_TRACE(c.id);
    show(category(c.id, "分类"));
    // Holding the first screen through the second show keeps it alive, so the new screen cannot
    // land at the same address and the pointer comparison below is conclusive. It also allows a
    // look at the old view's superview afterwards.
    auto first = world().currentContentViewController();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->className(), c.screen);
    EXPECT_EQ(first->view()->superview(), world().container.get());
    EXPECT_EQ(first->view()->frame(), world().container->bounds());
    EXPECT_EQ(dynamic_cast<WonderWorldContentViewControllerProtocol*>(first.get())->delegate(), &world());
    show(category(c.id, "分类"));
    EXPECT_NE(world().currentContentViewController(), first);
    EXPECT_EQ(first->view()->superview(), nullptr);
  }
}

TEST_F(LiveWorldTest, TheRegistryTakesOnlyViewControllersOfTheContentContract) {
  launch();
  WonderWorldViewController registry;
  // Three ways to fall short: the protocol without a view controller, a view controller without
  // the protocol, and a default-constructed class value. The braces make a std::initializer_list,
  // whose elements live as long as the list variable does.
  const auto refused = {WonderWorldContentClass::of<NotAScreen>("NotAScreen"),
                        WonderWorldContentClass::of<ScreenWithoutContract>("ScreenWithoutContract"),
                        WonderWorldContentClass{}};
  for (const auto& cls : refused) {
    SCOPED_TRACE(cls.name);
    EXPECT_FALSE(WonderWorldViewController::isValidContentViewControllerClass(cls));
    // A refused class must leave no trace: id 7 still resolves to the default screen, and
    // TestContent can be registered for the same id afterwards.
    registry.registerWonderWorldViewControllerClass(cls, 7);
    EXPECT_EQ(registry.contentClassForCategoryId(7).name, "WonderWorldDefaultContentViewController");
  }
  registry.registerWonderWorldViewControllerClass(WonderWorldContentClass::of<TestContent>("TestContent"), 7);
  auto seven = category(7, "七");
  registry.reloadWithLiveCategory(seven);
  auto* shown = dynamic_cast<TestContent*>(registry.currentContentViewController().get());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->shown, seven);
  EXPECT_EQ(registry.contentClassForCategoryId(100).name, "WonderWorldStrangeViewController");
}

// The expected pages follow from two rules. Sub-categories become pages, or the category itself
// when it has none, and the newest lives come last unless the id is 1002. So 5 gives itself and
// the newest, 1002 gives itself alone, and 1 with 11, 12 and 13 gives four pages.
TEST_F(LiveWorldTest, TheDefaultScreenHasAPagePerSubCategoryAndTheNewestLivesExceptForCategory1002) {
  launch();
  struct Case {
    std::shared_ptr<LiveCategory> shown;
    std::vector<int64_t> pages;
  };
  const std::vector<Case> cases = {
      {category(5, "五"), {5, kNewestLiveCategoryId}},
      {category(1002, "一〇〇二"), {1002}},
      {category(1, "音乐", {category(11, "流行"), category(12, "民谣"), category(13, "摇滚")}),
       {11, 12, 13, kNewestLiveCategoryId}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.shown->cateId());
    show(c.shown);
    auto* screen = content<WonderWorldDefaultContentViewController>();
    ASSERT_NE(screen, nullptr);
    std::vector<int64_t> pages;
    // The -1 takes the place of a missing id, so that the lists can be compared without reading an
    // empty optional.
    for (const auto& p : screen->liveCategories()) pages.push_back(p->cateId().value_or(-1));
    EXPECT_EQ(pages, c.pages);
    // Fatal, because the loop below indexes tableViewArray by the expected count.
    ASSERT_EQ(screen->tableViewArray().size(), c.pages.size());
    for (size_t i = 0; i < c.pages.size(); ++i) {
      EXPECT_NE(screen->categoryTabView->tabButton(static_cast<uint32_t>(c.pages[i])), nullptr);
      // Pages lie side by side, 320 points each: four of them start at 0, 320, 640 and 960, and
      // the content is 1280 wide.
      EXPECT_EQ(screen->tableViewArray()[i]->frame().x(), 320.f * static_cast<float>(i));
    }
    EXPECT_EQ(screen->liveContentContainer->contentSize().width, 320.f * static_cast<float>(c.pages.size()));
    EXPECT_EQ(screen->currentPage(), WonderWorldDefaultContentViewController::kNoPage);
    // The newest page lists the newest lives of the parent category.
    if (c.pages.back() == kNewestLiveCategoryId) {
      auto* newest = dynamic_cast<RecommendChannelTableTabNewestView*>(screen->tableViewArray().back().get());
      ASSERT_NE(newest, nullptr);
      EXPECT_EQ(newest->liveCategory(), c.shown);
    }
  }
  // The last case is still on screen after the loop, so these checks and the shot need category 1
  // to stay last in the list.
  EXPECT_TRUE(shows("摇滚"));
  EXPECT_TRUE(shows("最新直播"));
  shot("four-tabs");
}

TEST_F(LiveWorldTest, SwipingPagesSelectsTheirTabsAndAPagesListReloadsOnlyWhenItsDataIsOlderThan30Seconds) {
  launch();
  show(category(1, "音乐", {category(11, "流行"), category(12, "民谣")}));
  auto* screen = content<WonderWorldDefaultContentViewController>();
  ASSERT_NE(screen, nullptr);
  auto& first = *screen->tableViewArray()[0];
  ASSERT_TRUE(first.lastReloadTime().has_value());
  ASSERT_TRUE(driver.page(screen->liveContentContainer.get(), 1)) << driver.lastError();
  driver.settle(1);
  EXPECT_EQ(screen->currentPage(), 1u);
  // Tabs are tagged with the category id, not with the page index: page 1 is category 12.
  EXPECT_EQ(screen->categoryTabView->currentSelectedTag(), 12u);
  EXPECT_TRUE(screen->tableViewArray()[1]->lastReloadTime().has_value());
  shot("second-page");
  // Back on the first page within 30 s its list keeps its data; later it reloads.
  const auto firstReload = first.lastReloadTime();
  ASSERT_TRUE(driver.page(screen->liveContentContainer.get(), -1)) << driver.lastError();
  driver.settle(1);
  EXPECT_EQ(screen->currentPage(), 0u);
  EXPECT_EQ(screen->categoryTabView->currentSelectedTag(), 11u);
  // The two settles add up to about 2 s, well inside the 30 s, so the time of the last reload must
  // not move.
  EXPECT_EQ(first.lastReloadTime(), firstReload);
  // A tab's tap goes to its page too.
  ASSERT_TRUE(driver.tap("最新直播"));
  driver.settle(1);
  EXPECT_EQ(screen->currentPage(), 2u);
  EXPECT_EQ(screen->liveContentContainer->contentOffset().x, 640);
  // 31 s alone exceeds the limit, whatever the settles before it added; the reload is then due
  // when the first page is selected again.
  runFor(31);
  ASSERT_TRUE(driver.tap("流行"));
  driver.settle(1);
  EXPECT_EQ(screen->currentPage(), 0u);
  EXPECT_NE(first.lastReloadTime(), firstReload);
}

TEST_F(LiveWorldTest, DraggingAListUpSlidesTheWorldUpAndHidesTheBottomBarAndDraggingDownRestoresBoth) {
  launch();
  // The hall's first screen: the lives on air, which slide the world up by 72 points.
  auto* screen = content<WonderWorldStrangeViewController>();
  ASSERT_NE(screen, nullptr);
  // Waits until this text is on screen, so that the list has content before it is dragged; every
  // poll also advances the clock by 0.1 s.
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.1);
    return shows("夜间歌会");
  }));
  const platform::Rect normal = world().view()->frame();
  const platform::Rect bar = bottomBar()->frame();
  // Launching may have recorded animations as well; from here on the counts cover the drags alone.
  platform::Animations::clearRecords();
  dragList(*screen->hottestView(), -60);
  // The request comes with the first step up; the animation of 0.4 s is running.
  EXPECT_TRUE(world().isAnimating());
  EXPECT_EQ(animationsNamed(WonderWorldViewController::kEnterFullScreenAnimation), 1u);
  // The view has its final frame while the animation is still running. The height grows by what
  // the top rises, so the bottom edge stays put: y 100 with height 400 would become 28 with 472,
  // both ending at 500.
  EXPECT_EQ(world().view()->frame(),
            platform::Rect(normal.x(), normal.y() - 72, normal.width(), normal.height() + 72));
  EXPECT_EQ(bottomBar()->frame().y(), bar.y() + bar.height());
  // A drag during the animation changes nothing.
  dragList(*screen->hottestView(), 40);
  // The same 40-point drag is repeated after the animation and then does start the exit, so it is
  // the running animation that holds it back here.
  EXPECT_EQ(animationsNamed(WonderWorldViewController::kExitFullScreenAnimation), 0u);
  driver.settle(1);
  ASSERT_TRUE(world().isFullScreen());
  EXPECT_FALSE(world().isAnimating());
  shot("full-screen");
  dragList(*screen->hottestView(), 40);
  EXPECT_EQ(animationsNamed(WonderWorldViewController::kExitFullScreenAnimation), 1u);
  driver.settle(1);
  EXPECT_FALSE(world().isFullScreen());
  EXPECT_EQ(world().view()->frame(), normal);
  EXPECT_EQ(bottomBar()->frame(), bar);
}

TEST_F(LiveWorldTest,
       SwitchingCategoryInFullScreenModeReplacesTheContentAtOnceAndRestoresTheFrameAfterTheAnimation) {
  launch();
  auto* strange = content<WonderWorldStrangeViewController>();
  ASSERT_NE(strange, nullptr);
  const platform::Rect normal = world().view()->frame();
  const platform::Rect bar = bottomBar()->frame();
  strange->tableViewDidPanned(*strange->hottestView(), 5);
  driver.settle(1);
  ASSERT_TRUE(world().isFullScreen());
  EXPECT_EQ(world().view()->frame().y(), normal.y() - 72);
  // Not show(), which would settle for 0.1 s: the next checks need the state before the clock
  // moves.
  hall()->reloadWithLiveCategory(category(5, "五"));
  EXPECT_NE(content<WonderWorldDefaultContentViewController>(), nullptr);
  EXPECT_TRUE(world().isAnimating());
  // The flag stays set until the exit animation has ended, although the content is already the new
  // screen.
  EXPECT_TRUE(world().isFullScreen());
  driver.settle(1);
  EXPECT_FALSE(world().isFullScreen());
  EXPECT_EQ(world().view()->frame(), normal);
  EXPECT_EQ(bottomBar()->frame(), bar);
  // The content screens' requests of an old screen are ignored.
  strange = nullptr;
  auto* fresh = content<WonderWorldDefaultContentViewController>();
  // A proper content screen, but not the one the world is showing, as a replaced screen would be
  // whose request comes late.
  TestContent stranger;
  world().contentViewControllerRequestToEnterFullScreenMode(stranger, 36);
  EXPECT_FALSE(world().isAnimating());
  fresh->tableViewDidPanned(*fresh->tableViewArray()[0], 0);
  EXPECT_FALSE(world().isAnimating());
  // The default content screen slides the world up by 36 points.
  fresh->tableViewDidPanned(*fresh->tableViewArray()[0], 3);
  EXPECT_EQ(world().view()->frame().y(), normal.y() - 36);
  driver.settle(1);
  EXPECT_TRUE(world().isFullScreen());
}

}  // namespace
