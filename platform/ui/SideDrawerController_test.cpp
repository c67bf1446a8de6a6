/*
 * Puts a drawer with three labelled screens on the test screen, then opens, closes and drags it,
 * checking frames, delegate calls and which views can be touched. The end of a slide comes from
 * the run loop, so the tests call driver.settle() before they check completions, did-open or
 * did-close calls, or the removal of a side's view.
 */
#include "platform/ui/SideDrawerController.h"

#include <gtest/gtest.h>

#include "platform/ui/Controls.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

// Both a screen and a drawer delegate, so it can show whether the drawer tells its children; its
// label makes it recognisable in the screen's text.
struct Side : ViewController, SideDrawerDelegate {
  explicit Side(std::string text) : text(std::move(text)) {}
  std::string text;
  std::vector<std::string> told;
  void viewDidLoad() override {
    auto label = std::make_shared<Label>(Rect(10, 10, 200, 30));
    label->setText(text);
    view()->addSubview(label);
    view()->setBackgroundColor(Color::whiteColor());
  }
  void drawerDidOpenSide(SideDrawerController&, DrawerSide) override { told.push_back("opened"); }
  void drawerDidCloseSide(SideDrawerController&, DrawerSide) override { told.push_back("closed"); }
};

// Logs the question as well as the events, so a test can check their order. Clearing allowRight
// refuses the right side alone.
struct DrawerLog : SideDrawerDelegate {
  std::vector<std::string> calls;
  bool allowRight = true;
  bool drawerShouldOpenSide(SideDrawerController&, DrawerSide s) override {
    calls.push_back(s == DrawerSide::Left ? "may left" : "may right");
    return s == DrawerSide::Left || allowRight;
  }
  void drawerWillOpenSide(SideDrawerController&, DrawerSide, bool animated) override {
    calls.push_back(animated ? "will open animated" : "will open");
  }
  void drawerDidOpenSide(SideDrawerController&, DrawerSide) override { calls.push_back("did open"); }
  void drawerDidCloseSide(SideDrawerController&, DrawerSide) override { calls.push_back("did close"); }
};

class SideDrawerTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    center = std::make_shared<Side>("Centre");
    left = std::make_shared<Side>("Menu");
    right = std::make_shared<Side>("Friends");
    drawer = std::make_shared<SideDrawerController>(center, left, right);
    // Differs from the default of 44, so the expected frames hold only if the ledge set here is
    // used.
    drawer->leftLedge = 60;
    drawer->setDelegate(&log);
    show(drawer);
  }
  std::shared_ptr<Side> center, left, right;
  std::shared_ptr<SideDrawerController> drawer;
  DrawerLog log;
};

TEST_F(SideDrawerTest, OpensToItsLedgeAndATapOnTheCentreClosesIt) {
  bool completed = false;
  ASSERT_TRUE(drawer->openSide(DrawerSide::Left, true, [&] { completed = true; }));
  // Checked before settling: the frame has its final x as soon as openSide returns, even when
  // animated. The centre view's superview is the container that slides.
  EXPECT_EQ(center->view()->superview()->frame().x(), 320 - 60);
  EXPECT_EQ(left->view()->frame(), Rect(0, 0, 260, 460));
  driver.settle();
  EXPECT_TRUE(completed);
  EXPECT_EQ(drawer->openSide(), DrawerSide::Left);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"may left", "will open animated", "did open"}));
  EXPECT_EQ(driver.screenText(), (std::vector<std::string>{"Menu", "Centre"}));
  // The centre takes no touches of its own while the side is open.
  auto button = std::make_shared<Button>(Rect(100, 100, 100, 40));
  button->setTitle("Centre button", ControlStateNormal);
  center->view()->addSubview(button);
  EXPECT_NE(driver.whyUnreachable(button.get()), "");
  // The centre now covers x from 260 to 320, so this point is on the ledge, where the guard takes
  // the tap.
  ASSERT_TRUE(driver.tapAt(Point{300, 300}));
  driver.settle();
  EXPECT_EQ(drawer->openSide(), DrawerSide::None);
  EXPECT_EQ(log.calls.back(), "did close");
  EXPECT_EQ(center->view()->superview()->frame().x(), 0);
  EXPECT_EQ(left->view()->window(), nullptr);
  EXPECT_EQ(driver.whyUnreachable(button.get()), "");
}

TEST_F(SideDrawerTest, TheDelegateMayRefuseASideAndChildrenAreToldWhenAsked) {
  log.allowRight = false;
  EXPECT_FALSE(drawer->openSide(DrawerSide::Right, false));
  EXPECT_EQ(drawer->openSide(), DrawerSide::None);
  drawer->delegatesToChildren = true;
  drawer->openSide(DrawerSide::Left, false);
  // No settling in between: closeSide first finishes the pending opening, which is why "opened"
  // still comes before "closed" below.
  drawer->closeSide(false);
  driver.settle();
  EXPECT_EQ(center->told, (std::vector<std::string>{"opened", "closed"}));
  EXPECT_EQ(left->told, (std::vector<std::string>{"opened", "closed"}));
}

TEST_F(SideDrawerTest, DraggingTheCentreOpensTheSideWhenReleasedPastHalfway) {
  // The side opens at 260, so a drag of 200 is past the halfway point of 130.
  ASSERT_TRUE(driver.drag(center->view().get(), 200, 0, 1.0, 10));
  driver.settle();
  EXPECT_EQ(drawer->openSide(), DrawerSide::Left);
  struct NoPan : GestureRecognizerDelegate {
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return false; }
  } noPan;
  // Brings the centre back to 0, so the second drag starts where the first did.
  drawer->closeSide(false);
  driver.settle();
  // The same drag now leaves the side closed, which shows that it was this recognizer that opened
  // it.
  drawer->panGestureRecognizer()->setDelegate(&noPan);
  ASSERT_TRUE(driver.drag(center->view().get(), 200, 0, 1.0, 10));
  driver.settle();
  EXPECT_EQ(drawer->openSide(), DrawerSide::None);
}

}  // namespace
}  // namespace platform
