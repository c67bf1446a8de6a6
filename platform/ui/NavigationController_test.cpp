/*
 * Drives a navigation controller with recording screens on a test screen and compares the exact
 * order of the calls they receive. Screen_ and the delegate NavLog write into one shared CallLog,
 * so the log shows how load, appearance and delegate calls interleave. NavigationTest puts screen
 * A at the root and clears the log, so a test sees just what its own steps cause. Time moves
 * through runFor and settle: calls from the start of a transition are checked before them, calls
 * from its end after them. Further cases cover modal screens, the keyboard and the loading of
 * layouts.
 */
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include "platform/device/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextInput.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

using kivotest::CallLog;

// Writes one line per lifecycle call. Appearance lines end in the animated flag, so an animated
// push of B gives "B.willAppear(1)" and a plain one "B.willAppear(0)". The name also becomes the
// title, which is what the delegate's lines and the bar show.
class Screen_ : public ViewController {
 public:
  Screen_(std::string name, CallLog& log) : name_(std::move(name)), log_(log) { setTitle(name_); }
  std::string className() const override { return "Screen_" + name_; }
  void viewDidLoad() override { log_.add(name_ + ".load"); }
  void viewDidUnload() override { log_.add(name_ + ".unload"); }
  void viewWillAppear(bool a) override { log_.add(name_ + ".willAppear" + (a ? "(1)" : "(0)")); }
  void viewDidAppear(bool a) override { log_.add(name_ + ".didAppear" + (a ? "(1)" : "(0)")); }
  void viewWillDisappear(bool a) override { log_.add(name_ + ".willDisappear" + (a ? "(1)" : "(0)")); }
  void viewDidDisappear(bool a) override { log_.add(name_ + ".didDisappear" + (a ? "(1)" : "(0)")); }

 private:
  std::string name_;
  CallLog& log_;
};

// The animated argument is left out of these lines, so "nav.willShow A" reads the same for
// animated and plain transitions.
struct NavLog : NavigationControllerDelegate {
  explicit NavLog(CallLog& log) : log(log) {}
  CallLog& log;
  void willShowViewController(NavigationController&, ViewController& vc, bool) override { log.add("nav.willShow " + vc.title()); }
  void didShowViewController(NavigationController&, ViewController& vc, bool) override { log.add("nav.didShow " + vc.title()); }
};

class NavigationTest : public kivotest::ScreenTest {
 protected:
  // Showing the controller loads A and makes it appear, which fills the log; clearing it last
  // keeps those lines out of the expected lists.
  void SetUp() override {
    ScreenTest::SetUp();
    a = std::make_shared<Screen_>("A", log);
    b = std::make_shared<Screen_>("B", log);
    c = std::make_shared<Screen_>("C", log);
    nav = std::make_shared<NavigationController>(a);
    nav->setDelegate(&navLog);
    show(nav);
    log.clear();
  }
  // Declared before navLog and the screens, which hold references to it: members are destroyed in
  // reverse order, so the log outlives whatever may still write to it.
  CallLog log;
  NavLog navLog{log};
  // The fixture keeps its own references, so a popped screen stays alive and can still be
  // compared, inspected or pushed again.
  std::shared_ptr<Screen_> a, b, c;
  std::shared_ptr<NavigationController> nav;
};

TEST_F(NavigationTest, PushAndPopCallAppearanceInThePlatformsOrder) {
  nav->pushViewController(b, true);
  // Loading and the "will" calls happen inside the push itself, before any time has passed; the
  // "did" calls wait for the end of the transition.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"B.load", "nav.willShow B", "A.willDisappear(1)", "B.willAppear(1)"}));
  // Stops 0.01 s short of the end, where the log must still hold four lines; the next 0.02 s go
  // 0.01 s past it and bring the other three.
  runFor(NavigationController::kTransitionDuration - 0.01);
  EXPECT_EQ(log.lines().size(), 4u);
  runFor(0.02);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"B.load", "nav.willShow B", "A.willDisappear(1)", "B.willAppear(1)",
                                                   "A.didDisappear(1)", "B.didAppear(1)", "nav.didShow B"}));
  EXPECT_EQ(a->view()->window(), nullptr);  // the covered screen left the window
  log.clear();
  auto popped = nav->popViewControllerAnimated(false);
  EXPECT_EQ(popped, b);
  driver.settle();
  // No load line here: A kept its view while it was covered. The leaving screen is told before the
  // arriving one, in both the "will" and the "did" pair.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"nav.willShow A", "B.willDisappear(0)", "A.willAppear(0)",
                                                   "B.didDisappear(0)", "A.didAppear(0)", "nav.didShow A"}));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(b->parentViewController(), nullptr);
}

TEST_F(NavigationTest, AScreenOfFullScreenLayoutLiesOverTheWholeScreenAndTheOthersBelowTheBar) {
  b->wantsFullScreenLayout = true;
  // The same screen is pushed and popped twice, so the animated round also shows that the plain
  // one left nothing behind in its layout.
  for (bool animated : {false, true}) {
    SCOPED_TRACE(animated);
    nav->pushViewController(b, animated);
    runFor(NavigationController::kTransitionDuration + 0.01);
    driver.settle();
    EXPECT_EQ(b->view()->convertRectToView(b->view()->bounds(), nullptr), Screen::mainScreen().bounds());
    // A second layout pass must not move the view below the bar; checking only after the push
    // would miss a frame that the next layout overwrites.
    nav->view()->setNeedsLayout();
    nav->view()->layoutIfNeeded();
    EXPECT_EQ(b->view()->convertRectToView(b->view()->bounds(), nullptr), Screen::mainScreen().bounds());
    nav->popViewControllerAnimated(animated);
    runFor(NavigationController::kTransitionDuration + 0.01);
    driver.settle();
    const Rect shown = a->view()->convertRectToView(a->view()->bounds(), nullptr);
    EXPECT_GE(shown.y(), NavigationBar::kHeight);
    // Together with the check of y this bounds the view from both sides: it starts no higher than
    // the bar's height and is less than one point taller than the screen without the bar.
    EXPECT_LT(shown.height(), Screen::mainScreen().bounds().height() - NavigationBar::kHeight + 1);
  }
}

TEST_F(NavigationTest, PopToRootSkipsTheScreensBetweenAndAnswersThemAll) {
  nav->pushViewController(b, false);
  nav->pushViewController(c, false);
  driver.settle();
  log.clear();
  // B was already covered by C, so it gets no appearance calls although it leaves the stack. It is
  // still returned, and the result runs from the bottom of the stack up: B, then C.
  auto popped = nav->popToRootViewControllerAnimated(true);
  ASSERT_EQ(popped.size(), 2u);
  EXPECT_EQ(popped[0], b);
  EXPECT_EQ(popped[1], c);
  driver.settle();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"nav.willShow A", "C.willDisappear(1)", "A.willAppear(1)",
                                                   "C.didDisappear(1)", "A.didAppear(1)", "nav.didShow A"}));
  EXPECT_EQ(nav->topViewController(), a.get());
  // Popping to a screen that is not on the stack does nothing.
  EXPECT_TRUE(nav->popToViewController(c.get(), false).empty());
}

TEST_F(NavigationTest, ModalPresentationAndDismissal) {
  bool presented = false, dismissed = false;
  // The completion blocks write to locals of this test by reference, so both transitions have to
  // finish before it returns.
  a->presentViewController(c, true, [&] { presented = true; });
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"C.load", "A.willDisappear(1)", "C.willAppear(1)"}));
  runFor(ViewController::kModalDuration);
  EXPECT_TRUE(presented);
  // The arriving screen gets its "did" call first here, the reverse of a push, where
  // A.didDisappear comes before B.didAppear. The delegate logs nothing, since the stack does not
  // change.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"C.load", "A.willDisappear(1)", "C.willAppear(1)", "C.didAppear(1)",
                                                   "A.didDisappear(1)"}));
  // The navigation controller presents for its screen; the presented screen knows its presenter.
  EXPECT_EQ(nav->presentedViewController(), c.get());
  EXPECT_EQ(c->presentingViewController(), nav.get());
  EXPECT_EQ(c->view()->frame(), Screen::mainScreen().applicationFrame());
  log.clear();
  c->dismissViewControllerAnimated(true, [&] { dismissed = true; });
  driver.settle();
  EXPECT_TRUE(dismissed);
  // On the way back the leaving screen comes first again: C.didDisappear, then A.didAppear.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"C.willDisappear(1)", "A.willAppear(1)", "C.didDisappear(1)",
                                                   "A.didAppear(1)"}));
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_EQ(c->view()->window(), nullptr);
}

// A full-screen screen over the window's root screen while one of its fields is typed into: the covered
// screen leaves the window with its keyboard, the presented screen takes taps, and dismissing brings the
// covered screen back as it was.
class FullScreenPresentationTest : public kivotest::ScreenTest {};

TEST_F(FullScreenPresentationTest, OverTheRootScreenTheKeyboardGoesAndThePresentedScreenTakesTaps) {
  auto root = std::make_shared<ViewController>();
  auto field = std::make_shared<TextField>(Rect(20, 400, 280, 30));
  root->view()->addSubview(field);
  show(root);
  // Typing must really have brought up the keyboard; without this and the next check, its absence
  // later on would prove nothing.
  ASSERT_TRUE(driver.type(field.get(), "hello"));
  ASSERT_TRUE(Keyboard::shared().isVisible());

  auto presented = std::make_shared<ViewController>();
  auto accept = Button::buttonWithType(ButtonType::RoundedRect);
  accept->setTitle("Accept", ControlStateNormal);
  // Where the keyboard was: a tap there reaches the presented screen only when the keyboard is gone.
  accept->setFrame(Rect(20, 380, 280, 44));
  int taps = 0;
  accept->addTarget(&taps, Selector("accept", [&] { ++taps; }), ControlEventTouchUpInside);
  presented->view()->addSubview(accept);
  root->presentViewController(presented, true);
  driver.settle();

  // The field has to give up first responder as well, or it would go on receiving input while its
  // view is in no window.
  EXPECT_FALSE(Keyboard::shared().isVisible());
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(root->view()->window(), nullptr);
  EXPECT_EQ(driver.findByText("hello"), nullptr);
  ASSERT_TRUE(driver.tap("Accept")) << driver.lastError();
  EXPECT_EQ(taps, 1);

  presented->dismissViewControllerAnimated(true);
  driver.settle();
  // The root view returns to the same window, and the typed text has survived its time outside it.
  EXPECT_EQ(root->view()->window(), window.get());
  EXPECT_EQ(field->text(), "hello");
  EXPECT_NE(driver.findByText("hello"), nullptr);
  EXPECT_EQ(presented->view()->window(), nullptr);
}

// The warning takes the view of the covered screen A but leaves that of B, which is on show.
// Popping B then needs A's view again, so "A.load" has to come before any other line.
TEST_F(NavigationTest, MemoryWarningUnloadsACoveredScreenWhichLoadsAgainOnUse) {
  nav->pushViewController(b, false);
  driver.settle();
  log.clear();
  Application::sharedApplication().receiveMemoryWarning();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"A.unload"}));
  EXPECT_FALSE(a->isViewLoaded());
  EXPECT_TRUE(b->isViewLoaded());
  log.clear();
  nav->popViewControllerAnimated(false);
  driver.settle();
  EXPECT_EQ(log.lines().front(), "A.load");
  EXPECT_TRUE(a->view()->window());
}

TEST_F(NavigationTest, TheBarShowsTheTitleAndABackButtonThatPops) {
  nav->pushViewController(b, false);
  driver.settle();
  EXPECT_EQ(driver.screenText(), (std::vector<std::string>{"A", "B"}));  // back button, then the title
  // With B on top, the text "A" is on the screen only as the back button's title, so the tap can
  // land nowhere else.
  ASSERT_TRUE(driver.tap("A")) << driver.lastError();
  driver.settle();
  EXPECT_EQ(nav->topViewController(), a.get());
  int taps = 0;
  // The item is set while A is already on top, so no transition follows that could refresh the
  // bar; updateNavigationBar is called before the tap looks for "Edit".
  a->navigationItem().rightBarButtonItem =
      std::make_shared<BarButtonItem>("Edit", BarButtonItemStyle::Bordered, this, Selector("edit", [&] { ++taps; }));
  nav->updateNavigationBar();
  ASSERT_TRUE(driver.tap("Edit")) << driver.lastError() << driver.describe();
  EXPECT_EQ(taps, 1);
  nav->setNavigationBarHidden(true, false);
  // The container starts at y 0 and has the whole 460 points of height: a hidden bar gives up its
  // room instead of leaving a gap.
  EXPECT_EQ(nav->containerView()->frame(), Rect(0, 0, 320, 460));
  EXPECT_EQ(driver.findByText("A"), nullptr);
}

TEST_F(NavigationTest, AReplacementBarClassIsUsed) {
  struct MyBar : NavigationBar {
    std::string className() const override { return "MyBar"; }
  };
  // The second argument is a factory for the bar, so the controller works with a subclass without
  // knowing its type.
  auto other = std::make_shared<NavigationController>(std::make_shared<ViewController>(),
                                                      [] { return std::make_shared<MyBar>(); });
  EXPECT_EQ(other->navigationBar()->className(), "MyBar");
}

TEST_F(NavigationTest, ChildScreensInsideAScreensViewAppearWithIt) {
  auto parent = std::make_shared<Screen_>("P", log);
  auto inside = std::make_shared<Screen_>("In", log);
  auto aside = std::make_shared<Screen_>("Out", log);
  // Both are children, but only the view of "In" is placed inside the parent's view. Appearance
  // follows the view tree, so "Out" must stay silent.
  parent->addChildViewController(inside);
  parent->addChildViewController(aside);
  parent->view()->addSubview(inside->view());  // the other child's view is not shown
  // Asking for the views above has already loaded P and In; clearing here is why the expected list
  // has no load lines.
  log.clear();
  nav->pushViewController(parent, false);
  driver.settle();
  // In each phase the child is called directly after its parent, before the next phase or the
  // delegate's last call.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"nav.willShow P", "A.willDisappear(0)", "P.willAppear(0)",
                                                   "In.willAppear(0)", "A.didDisappear(0)", "P.didAppear(0)",
                                                   "In.didAppear(0)", "nav.didShow P"}));
  EXPECT_EQ(aside->appearance(), ViewController::Appearance::Disappeared);
  EXPECT_TRUE(parent->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
  EXPECT_FALSE(parent->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
}

class LayoutsTest : public kivotest::ScreenTest {};

TEST_F(LayoutsTest, TallScreenLoadsTheTallVariantAndOwnerOutletsAreConnected) {
  struct Owner : ViewController {
    std::shared_ptr<Label> title;
  };
  // Makes a layout function for one root height, so the height of a loaded view tells which
  // variant was chosen: 480 or 568.
  auto builder = [](float height) {
    return [height](Object* owner) {
      auto root = std::make_shared<View>(Rect(0, 0, 320, height));
      auto label = std::make_shared<Label>();
      label->setTag(7);
      root->addSubview(label);
      // Connects the outlet only for an Owner; for another type of owner the cast gives null and
      // the objects are built without it.
      if (auto* o = dynamic_cast<Owner*>(owner)) o->title = label;
      auto extra = std::make_shared<Label>();
      extra->setTag(8);
      // The order matters to the lookups below: the first View is the root, and the last Label is
      // the one tagged 8, not the one tagged 7.
      return Layouts::Objects{root, label, extra};
    };
  };
  Layouts::registerLayout("Card", builder(480));
  Layouts::registerLayout("Card_320_568", builder(568));
  Owner owner;
  auto objects = Layouts::loadNibNamed("Card", &owner);
  EXPECT_EQ(Layouts::first<View>(objects)->frame().height(), 480);
  EXPECT_EQ(owner.title->tag(), 7);
  EXPECT_EQ(Layouts::last<Label>(objects)->tag(), 8);
  EXPECT_EQ(Layouts::withTag<Label>(objects, 8)->tag(), 8);
  // Stays on for the rest of the test, so the same name "Card" now finds the 568 variant, here and
  // for the Named screen at the end.
  Screen::mainScreen().setTallScreen(true);
  objects = Layouts::loadNibNamed("Card", &owner);
  EXPECT_EQ(Layouts::first<View>(objects)->frame().height(), 568);
  EXPECT_TRUE(Layouts::loadNibNamed("Missing", &owner).empty());

  // A screen without a layout name loads the layout named after its class.
  struct Named : ViewController {
    std::string className() const override { return "Card"; }
  };
  auto named = std::make_shared<Named>();
  EXPECT_EQ(named->view()->frame().height(), 568);
}

}  // namespace
}  // namespace platform
