/*
 * Drives a navigation controller inside a test window and checks its screen stack, the state
 * record kept for each covered screen, its bar, and the drag that goes back. The fixture shows a
 * controller holding one root screen; tests push screens, tap or drag, and then read the result.
 * Checks made before driver.settle() look at a transition still in flight, and those after it look
 * at the final state. The screens built by the fixture write to one shared call log, so comparing
 * its lines checks both which hooks ran and in what order.
 */
#include "ui/shell/navigation/Kivo2NavigationController.h"

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Animation.h"
#include "testing/screen/ScreenTest.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/shell/navigation/Kivo2UnexpectedGuests.h"

namespace {

using platform::Point;

// A screen that names itself on screen and records the hooks it is asked.
class HookScreen : public platform::ViewController, public Kivo2NavigationHooks {
 public:
  HookScreen(std::string name, kivotest::CallLog& log) : name_(std::move(name)), log_(log) { setTitle(name_); }
  std::string className() const override { return "HookScreen"; }
  void loadView() override {
    // 416 points is the height left under the 44-point bar, matching the view frame (0, 44, 320,
    // 416) that the state test expects.
    auto v = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
    v->setBackgroundColor(platform::Color::whiteColor());
    auto label = std::make_shared<platform::Label>(platform::Rect(20, 100, 280, 30));
    label->setText(name_);
    v->addSubview(label);
    setView(v);
  }
  bool shouldHideNavigationBar() override { return hideBar; }
  bool willPerformPopAction() override {
    // Logged before the answer is given, so a vetoed tap leaves this line too; only
    // didPerformPopAction shows that the screen really went.
    log_.add(name_ + ".willPerformPopAction");
    return allowPop;
  }
  bool forbiddenRightSlidingBack() override { return forbidSliding; }
  void willBeginRightSlidingBack() override { log_.add(name_ + ".willBeginRightSlidingBack"); }
  void didPerformPopAction() override { log_.add(name_ + ".didPerformPopAction"); }

  // Public and read at the moment the hook is asked, so a test can change an answer after the
  // screen has been pushed.
  bool hideBar = false;
  bool allowPop = true;
  bool forbidSliding = false;

 private:
  std::string name_;
  kivotest::CallLog& log_;
};

class Kivo2NavigationControllerTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    root = screen("Root");
    nav = std::make_shared<Kivo2NavigationController>(root);
    show(nav);
  }

  std::shared_ptr<HookScreen> screen(const std::string& name) { return std::make_shared<HookScreen>(name, calls); }

  std::shared_ptr<HookScreen> pushed(const std::string& name, bool animated = true) {
    auto s = screen(name);
    nav->pushViewController(s, animated);
    driver.settle();
    return s;
  }

  std::string topTitle() const { return nav->currentViewController() ? nav->currentViewController()->title() : ""; }

  platform::View* backButton() {
    // The cast gives null when the left item is absent or of another class, so the helper then
    // returns null. The current screen itself must exist.
    auto* item = dynamic_cast<Kivo2NavigationBarButtonItem*>(
        nav->currentViewController()->navigationItem().leftBarButtonItem.get());
    return item ? item->internalView().get() : nullptr;
  }

  bool dragViewsInstalled() const {
    // True when either view is attached. The board may not exist yet, hence its null check. A
    // false result therefore proves that both views are gone, while a true one proves only that at
    // least one is there.
    return nav->transitionView()->superview() || (nav->flipBoardView() && nav->flipBoardView()->superview());
  }

  // A finger moved through `points`, `stepSeconds` apart, then lifted (or left down).
  void touchPath(const std::vector<Point>& points, double stepSeconds, bool lift = true) {
    // The path must hold at least one point. The wait comes before each move and none comes before
    // the lift, so the last step sets the speed at release. With lift false, finger 7 stays down
    // and the caller must release that same finger.
    window->touchDown(7, points.front());
    runUntilIdle();
    for (size_t i = 1; i < points.size(); ++i) {
      runFor(stepSeconds);
      window->touchMove(7, points[i]);
      runUntilIdle();
    }
    if (lift) {
      window->touchUp(7, points.back());
      runUntilIdle();
    }
  }

  // Declared before the screens, which hold a reference to it: members are destroyed in reverse
  // order, so the log outlives root and nav.
  kivotest::CallLog calls;
  std::shared_ptr<HookScreen> root;
  std::shared_ptr<Kivo2NavigationController> nav;
};

TEST_F(Kivo2NavigationControllerTest, APlainTitleAndATextButtonAreDrawnDarkOnTheLightBar) {
  root->navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(
      Kivo2NavigationBarButtonItem::textButton("编辑", 50));
  // The item was changed after the root was already showing, so the bar is told to read it again.
  nav->updateNavigationBar();
  driver.settle();
  platform::View* bar = nav->navigationBar();
  platform::View* title = driver.findByText("Root", bar);
  platform::View* button = driver.findByText("编辑", bar);
  ASSERT_NE(title, nullptr);
  ASSERT_NE(button, nullptr);
  // Read from the drawn screen: the bar itself is light, the title and the button's title are dark on it.
  EXPECT_GT(driver.drawnArea(bar, 2).lightest, 0.85f);
  EXPECT_LT(driver.drawnArea(title).darkest, 0.3f);
  EXPECT_NEAR(title->frame().midY(), bar->bounds().midY(), 1) << "the title's line is centred in the bar";
  EXPECT_LT(driver.drawnArea(button, 6).darkest, 0.4f);
  screenshot("plain-title-and-text-button");
}

TEST_F(Kivo2NavigationControllerTest, PushedScreenGetsBackButtonThatPops) {
  EXPECT_EQ(nullptr, root->navigationItem().leftBarButtonItem);
  auto a = pushed("A");
  auto* item = dynamic_cast<Kivo2NavigationBarButtonItem*>(a->navigationItem().leftBarButtonItem.get());
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(Kivo2BarItemDividerNone, item->dividerStyle());
  EXPECT_EQ(platform::Rect(2, 0, 45, 44), item->internalView()->frame());  // centred in its 49-point item
  EXPECT_NE(nullptr, dynamic_cast<Kivo2NavigationBar*>(nav->navigationBar()));
  screenshot("pushed");

  ASSERT_TRUE(driver.tap(backButton())) << driver.lastError();
  driver.settle();
  EXPECT_EQ("Root", topTitle());
  EXPECT_TRUE(nav->viewStateStack().empty());
  // A tap asks for permission first and reports afterwards. A pop made from code skips the
  // question, as the state stack test shows with its single didPerformPopAction line.
  EXPECT_EQ((std::vector<std::string>{"A.willPerformPopAction", "A.didPerformPopAction"}), calls.lines());
}

TEST_F(Kivo2NavigationControllerTest, VetoedBackKeepsTheScreen) {
  auto a = pushed("A");
  // Set after the push, which shows that the veto is asked for at the tap and not remembered from
  // the push.
  a->allowPop = false;
  ASSERT_TRUE(driver.tap(backButton())) << driver.lastError();
  driver.settle();
  EXPECT_EQ("A", topTitle());
  EXPECT_EQ(1u, nav->viewStateStack().size());
}

TEST_F(Kivo2NavigationControllerTest, ScreenWithItsOwnLeftItemGetsNoBackButton) {
  auto own = screen("Own");
  auto close = std::make_shared<platform::Button>(platform::Rect(0, 0, 30, 30));
  auto item = Kivo2NavigationBarButtonItem::barButtonItemWithView(close);
  // Set before the push, because the push is where a screen without a left item receives its back
  // button. The pointer comparison below proves that this item was left in place.
  own->navigationItem().leftBarButtonItem = item;
  nav->pushViewController(own, true);
  driver.settle();
  EXPECT_EQ(item, own->navigationItem().leftBarButtonItem);
}

TEST_F(Kivo2NavigationControllerTest, StateStackFollowsPushPopAndPopTo) {
  auto a = pushed("A");
  ASSERT_EQ(1u, nav->viewStateStack().size());
  // The record describes Root, the screen being covered, and not A. The reference is read only
  // before the next push changes the stack it points into.
  const NavigationViewState& covered = nav->viewStateStack().back();
  EXPECT_NE(nullptr, covered.navigationBarSnapshot);
  EXPECT_EQ(platform::Rect(0, 0, 320, 44), covered.navigationBarFrame);
  EXPECT_EQ(platform::Rect(0, 44, 320, 416), covered.viewFrame);

  auto b = pushed("B");
  auto c = pushed("C");
  // One record per covered screen: Root, A and B lie under C, which gives three.
  EXPECT_EQ(3u, nav->viewStateStack().size());
  EXPECT_EQ(root.get(), nav->rootViewController());
  EXPECT_EQ(b.get(), nav->previousViewController());

  EXPECT_EQ(c, nav->popViewControllerAnimated(true));
  driver.settle();
  EXPECT_EQ(2u, nav->viewStateStack().size());
  EXPECT_EQ(std::vector<std::string>{"C.didPerformPopAction"}, calls.lines());

  pushed("C2");
  // Drops the line left by popping C, so that the empty log checked below speaks for
  // popToViewController alone.
  calls.clear();
  auto popped = nav->popToViewController(a.get(), true);
  driver.settle();
  // The stack was Root, A, B, C2. Going to A removes B and C2, and only the record for Root
  // remains.
  EXPECT_EQ(2u, popped.size());
  EXPECT_EQ(1u, nav->viewStateStack().size());
  EXPECT_TRUE(calls.lines().empty());  // popping to a screen tells nobody
  EXPECT_EQ("A", topTitle());

  pushed("D");
  pushed("E");
  popped = nav->popToRootViewControllerAnimated(true);
  driver.settle();
  // From Root, A, D, E three screens leave. Their hooks run from the lowest screen to the topmost,
  // the reverse of the order in which single pops would remove them.
  EXPECT_EQ(3u, popped.size());
  EXPECT_TRUE(nav->viewStateStack().empty());
  EXPECT_EQ((std::vector<std::string>{"A.didPerformPopAction", "D.didPerformPopAction", "E.didPerformPopAction"}),
            calls.lines());
  EXPECT_EQ(root.get(), nav->currentViewController());
  EXPECT_EQ(nullptr, nav->previousViewController());
}

TEST_F(Kivo2NavigationControllerTest, BarHiddenAndShownWithThePushTransition) {
  auto hidden = screen("Hidden");
  hidden->hideBar = true;
  platform::Animations::clearRecords();
  nav->pushViewController(hidden, true);
  // The bar's state flips within the push call itself, before the run loop has turned.
  EXPECT_TRUE(nav->isNavigationBarHidden());
  platform::RunLoop::main().runUntilIdle();
  // Touches are blocked and the edge shadow is hidden only while the transition runs; both are
  // checked again after settling.
  EXPECT_FALSE(nav->view()->isUserInteractionEnabled());
  EXPECT_TRUE(nav->leftShadowImage()->isHidden());
  // This is a local copy, so the iterator found in it stays valid until the variable is assigned
  // again further down.
  auto records = platform::Animations::records();
  auto transition = std::find_if(records.begin(), records.end(), [](auto& r) {
    return r.isTransition && r.name == Kivo2NavigationController::kPushTransitionKey;
  });
  ASSERT_NE(records.end(), transition);
  EXPECT_DOUBLE_EQ(0.3, transition->duration);
  EXPECT_EQ(platform::AnimationCurve::EaseInOut, transition->curve);
  // When the bar's visibility changes, the controller's own transition takes the place of the
  // platform's slide; the two must not both run.
  EXPECT_TRUE(std::none_of(records.begin(), records.end(), [](auto& r) { return r.name == "push"; }));
  driver.settle();
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
  EXPECT_FALSE(nav->leftShadowImage()->isHidden());
  // The bar is hidden by now, yet the record keeps the frame it had over Root, because it
  // describes the state to return to.
  EXPECT_EQ(platform::Rect(0, 0, 320, 44), nav->viewStateStack().back().navigationBarFrame);
  screenshot("bar-hidden");

  // Over the hidden-bar screen the state remembers no bar picture.
  auto alsoHidden = screen("AlsoHidden");
  alsoHidden->hideBar = true;
  platform::Animations::clearRecords();
  nav->pushViewController(alsoHidden, true);
  EXPECT_EQ(nullptr, nav->viewStateStack().back().navigationBarSnapshot);
  EXPECT_EQ(platform::Rect(), nav->viewStateStack().back().navigationBarFrame);
  records = platform::Animations::records();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](auto& r) { return r.name == "push"; }))
      << "the same bar state keeps the platform's slide";
  driver.settle();

  // Both hidden-bar screens leave at once, and the bar comes back because Root does not ask to
  // hide it. Its full frame is checked once the animation is over.
  nav->popToRootViewControllerAnimated(true);
  EXPECT_FALSE(nav->isNavigationBarHidden());
  driver.settle();
  EXPECT_EQ(platform::Rect(0, 0, 320, 44), nav->navigationBar()->frame());
}

// The name becomes the suffix of the generated test, so it must be unique in the list and made of
// characters that GoogleTest accepts.
struct PanCase {
  const char* name;
  std::vector<Point> path;  // finger positions 0.1 s apart
  bool pops;
};

class Kivo2NavigationPanTest : public Kivo2NavigationControllerTest,
                               public ::testing::WithParamInterface<PanCase> {};

TEST_P(Kivo2NavigationPanTest, ReleaseDecidesByDistanceOrFlick) {
  pushed("A");
  touchPath(GetParam().path, 0.1);
  // Both outcomes finish with an animation, so this holds for a rollback as well as for a pop. The
  // container must end at x 0 either way.
  EXPECT_TRUE(nav->animationInProgress());
  driver.settle();
  EXPECT_EQ(GetParam().pops ? "Root" : "A", topTitle());
  EXPECT_EQ(GetParam().pops ? 0u : 1u, nav->viewStateStack().size());
  EXPECT_FALSE(nav->animationInProgress());
  EXPECT_FALSE(dragViewsInstalled());
  EXPECT_EQ(0, nav->containerView()->frame().x());
}

std::vector<Point> line(float fromX, float toX, int steps) {
  std::vector<Point> out;
  // Gives steps + 1 points with both ends included, so steps must be above zero. For example,
  // line(20, 200, 18) gives 19 points, 10 apart, at a constant height of 240.
  for (int i = 0; i <= steps; ++i) out.push_back(Point{fromX + (toX - fromX) * i / steps, 240});
  return out;
}

std::vector<Point> join(std::vector<Point> a, const std::vector<Point>& b) {
  // The first point of b repeats the last of a and is skipped, since a repeated point would add a
  // step without movement and distort the speed. b must not be empty.
  a.insert(a.end(), b.begin() + 1, b.end());
  return a;
}

// Half of the 320-point width is 160. The slow drags travel 180 and 120 points, one on each side
// of it. The flicks go against the distance: the right one pops after only 100 points, and the
// left one rolls back although it ends 200 points from its start.
INSTANTIATE_TEST_SUITE_P(
    Release, Kivo2NavigationPanTest,
    ::testing::Values(
        // 10 points every 0.1 s: 100 points a second, so the distance decides.
        PanCase{"SlowPastHalfPops", line(20, 200, 18), true},
        PanCase{"SlowShortOfHalfRollsBack", line(20, 140, 12), false},
        // 60 points in 0.1 s to the right: a flick pops at any distance.
        PanCase{"FlickRightPops", join(line(20, 60, 4), line(60, 120, 1)), true},
        // Far past half, then 60 points back in 0.1 s: a flick to the left rolls back.
        PanCase{"FlickLeftRollsBack", join(line(20, 280, 13), line(280, 220, 1)), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Kivo2NavigationControllerTest, DragsThatStartNothing) {
  // On the root there is nothing to go back to.
  touchPath(line(20, 200, 9), 0.1);
  EXPECT_FALSE(nav->animationInProgress());
  pushed("A");
  auto forbidden = pushed("Forbidden");
  forbidden->forbidSliding = true;
  touchPath(line(20, 200, 9), 0.1);
  // Allowed again, so that the vertical and leftward drags are refused for their direction and not
  // because of the flag.
  forbidden->forbidSliding = false;
  touchPath({{100, 100}, {105, 160}, {110, 220}}, 0.1);  // vertical
  touchPath(line(250, 60, 9), 0.1);                       // leftward
  driver.settle();
  EXPECT_EQ("Forbidden", topTitle());
  EXPECT_FALSE(dragViewsInstalled());
  // Not even willBeginRightSlidingBack was logged, so no drag began at all, as opposed to one that
  // began and rolled back.
  EXPECT_TRUE(calls.lines().empty());
}

TEST_F(Kivo2NavigationControllerTest, DragShowsThePreviousScreenOnTheBoard) {
  auto a = pushed("A");
  touchPath(line(0, 160, 8), 0.1, /*lift=*/false);
  EXPECT_EQ(std::vector<std::string>{"A.willBeginRightSlidingBack"}, calls.lines());
  ASSERT_TRUE(dragViewsInstalled());
  EXPECT_EQ(nav->view().get(), nav->transitionView()->superview());
  EXPECT_TRUE(nav->transitionView()->holdsSubviews());
  // The previous screen's view is moved into the wrapper. The wrapper carries the 44-point offset
  // for the bar, so the view itself sits at y 0 inside it.
  EXPECT_TRUE(root->view()->isDescendantOfView(nav->flipBoardView()->wrapperView.get()));
  EXPECT_EQ(platform::Rect(0, 44, 320, 416), nav->flipBoardView()->wrapperView->frame());
  EXPECT_EQ(platform::Rect(0, 0, 320, 416), root->view()->frame());
  EXPECT_NE(nullptr, nav->flipBoardView()->fakeNavigationBarImageView->image());
  // The finger moved 160 of 320 points, which gives 0.5; the scale and the mask below are the
  // values for that same halfway position.
  EXPECT_FLOAT_EQ(0.5f, nav->percentageOffsetFromLeft());
  EXPECT_FLOAT_EQ(160, nav->transitionView()->frame().x());
  EXPECT_FLOAT_EQ(0.975f, nav->flipBoardView()->scale());
  EXPECT_FLOAT_EQ(0.375f, nav->flipBoardView()->maskAlpha());
  screenshot("dragging");
  // The release lies exactly at half, so only the removal of the drag views is checked and not
  // which screen wins.
  window->touchUp(7, Point{160, 240});
  driver.settle();
  EXPECT_FALSE(dragViewsInstalled());
}

TEST_F(Kivo2NavigationControllerTest, AlertDuringDragCancelsIt) {
  Kivo2UnexpectedGuests::initialize();
  Kivo2UnexpectedGuests::initialize();  // a second call must not undo the first
  pushed("A");
  touchPath(line(20, 120, 10), 0.1, /*lift=*/false);
  ASSERT_TRUE(dragViewsInstalled());
  size_t hellos = 0;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kAnUnexpectedGuestIsAboutToAppearNotification, [&](const platform::Notification&) { ++hellos; });
  auto alert = std::make_shared<platform::AlertView>("Note", "", nullptr, "OK");
  alert->show();
  // Counted right after show(), so the notice is sent before that call returns, and once only
  // although initialize ran twice.
  EXPECT_EQ(1u, hellos);
  EXPECT_EQ(platform::GestureState::Possible, nav->panGestureRecognizer()->state());
  EXPECT_TRUE(nav->animationInProgress());  // the cancelled drag finishes: short of half, it rolls back
  // This would carry the finger far past half. A must still be on top afterwards, which shows that
  // a cancelled touch no longer steers the drag.
  window->touchMove(7, Point{250, 240});
  window->touchUp(7, Point{250, 240});
  driver.settle();
  EXPECT_EQ("A", topTitle());
  EXPECT_FALSE(dragViewsInstalled());
  ASSERT_TRUE(driver.clickAlertButton("OK")) << driver.lastError();
  driver.settle();

  // An action sheet does the same.
  touchPath(line(20, 120, 10), 0.1, /*lift=*/false);
  ASSERT_TRUE(dragViewsInstalled());
  auto sheet = std::make_shared<platform::ActionSheet>("", nullptr, "取消", "");
  sheet->showInView(nav->view().get());
  // The count goes on from the alert, so the sheet has added exactly one.
  EXPECT_EQ(2u, hellos);
  window->touchUp(7, Point{120, 240});
  driver.settle();
  EXPECT_EQ("A", topTitle());
  EXPECT_FALSE(dragViewsInstalled());
  ASSERT_TRUE(driver.clickActionSheetButton("取消")) << driver.lastError();
  driver.settle();
  platform::NotificationCenter::defaultCenter().removeObserver(this);

  touchPath(line(20, 200, 18), 0.1);
  driver.settle();
  EXPECT_EQ("Root", topTitle()) << "the next touch starts a new drag";
}

TEST_F(Kivo2NavigationControllerTest, InterruptedFinishingSlideLeavesTheNextDragWorking) {
  pushed("A");
  touchPath(line(20, 200, 18), 0.1);
  ASSERT_TRUE(nav->animationInProgress());
  // The drag went past half and would have popped. Removing the animation ends the slide early,
  // and the controller must still clear its progress flag, its drag views and the container's
  // offset, or the next drag could not start cleanly.
  nav->transitionView()->layer().removeAllAnimations();
  platform::RunLoop::main().runUntilIdle();
  EXPECT_FALSE(nav->animationInProgress());
  EXPECT_FALSE(dragViewsInstalled());
  EXPECT_EQ("A", topTitle());  // the interrupted pop is not carried out
  EXPECT_EQ(0, nav->containerView()->frame().x());

  touchPath(line(20, 200, 18), 0.1);
  driver.settle();
  EXPECT_EQ("Root", topTitle());
}

// A container that shows its child screen's navigation item as its own.
class ContainerScreen : public platform::ViewController, public Kivo2NavigationItemDelegate {
 public:
  void viewControllerDidUpdatedNavigationItem(platform::ViewController& child) override {
    copyNavigationItemFrom(*this, child);
  }
};

TEST_F(Kivo2NavigationControllerTest, ContainerShowsItsChildsNavigationItem) {
  auto container = std::make_shared<ContainerScreen>();
  auto child = screen("Tab");
  child->setNavigationItemDelegate(container);
  ASSERT_EQ(container.get(), dynamic_cast<ContainerScreen*>(child->navigationItemDelegate()));
  auto plain = std::make_shared<platform::ViewController>();
  // The plain screen has no hooks, so this writes to the shared defaults, and the next call to
  // of() clears it again.
  Kivo2NavigationHooks::of(plain.get()).setNavigationItemDelegate(container);
  EXPECT_EQ(nullptr, Kivo2NavigationHooks::of(plain.get()).navigationItemDelegate()) << "defaults keep nothing";
  EXPECT_TRUE(Kivo2NavigationHooks::of(plain.get()).willPerformPopAction());

  nav->pushViewController(container, false);
  driver.settle();
  auto title = Kivo2NavigationTitleView::titleViewWithTitle("消息", "在线");
  auto right = Kivo2NavigationBarButtonItem::barButtonItemWithView(
      std::make_shared<platform::Button>(platform::Rect(0, 0, 45, 40)));
  child->navigationItem().titleView = title;
  child->navigationItem().rightBarButtonItem = right;
  child->navigationItem().hidesBackButton = true;
  // The child is never pushed; it only reports its change. The container is on top of the stack,
  // so copying the item also updates the bar, without a push or a settle.
  child->navigationItemDelegate()->viewControllerDidUpdatedNavigationItem(*child);
  EXPECT_EQ(right, container->navigationItem().rightBarButtonItem);
  EXPECT_TRUE(container->navigationItem().hidesBackButton);
  EXPECT_EQ(nav->navigationBar(), title->superview()) << "the bar shows the copied item at once";
  EXPECT_EQ(nav->navigationBar(), right->customView->superview());
}

TEST_F(Kivo2NavigationControllerTest, FlipPopNeedsTwoScreens) {
  // With the root alone, both ways of popping do nothing: no animation starts, and the ordinary
  // pop returns null.
  nav->popViewControllerFlip();
  EXPECT_FALSE(nav->animationInProgress());
  EXPECT_EQ(nullptr, nav->popViewControllerAnimated(true));
}

}  // namespace
