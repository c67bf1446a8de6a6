#include "ui/widgets/TopBarViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "testing/screen/ScreenTest.h"

namespace {

// A screen that shows a top bar over its content.
class BarScreen : public platform::ViewController {
 public:
  explicit BarScreen(TopBarDelegate* delegate) { bar->setDelegate(delegate); }
  void viewDidLoad() override {
    addChildViewController(bar);
    view()->addSubview(bar->view());
  }
  std::shared_ptr<TopBarViewController> bar = std::make_shared<TopBarViewController>();
};

class Listener : public TopBarDelegate {
 public:
  void onTopBarViewLoaded() override { calls.add("loaded"); }
  void onRightButtonPressed() override { calls.add("right"); }
  kivotest::CallLog calls;
};

class LeftTaker : public Listener {
 public:
  void onLeftButtonPressed() override { calls.add("left"); }
};

class TopBarTest : public kivotest::ScreenTest {
 protected:
  std::shared_ptr<BarScreen> showStack(TopBarDelegate* delegate) {
    auto screen = std::make_shared<BarScreen>(delegate);
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    show(nav);
    nav->pushViewController(screen, false);
    driver.settle();
    return screen;
  }
  std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(TopBarTest, LeftButtonPopsUnlessTheDelegateTakesIt) {
  Listener listener;  // does not take the left button
  auto screen = showStack(&listener);
  EXPECT_EQ(listener.calls.lines(), (std::vector<std::string>{"loaded"}));
  ASSERT_TRUE(driver.tap(screen->bar->rightButton())) << driver.lastError();
  ASSERT_TRUE(driver.tap(screen->bar->leftButton())) << driver.lastError();
  driver.settle();
  EXPECT_EQ(listener.calls.lines(), (std::vector<std::string>{"loaded", "right"}));
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  LeftTaker taker;
  screen = showStack(&taker);
  ASSERT_TRUE(driver.tap(screen->bar->leftButton()));
  driver.settle();
  EXPECT_EQ(taker.calls.lines(), (std::vector<std::string>{"loaded", "left"}));
  EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(TopBarTest, WithoutADelegateTheLeftButtonPops) {
  auto screen = showStack(nullptr);
  screen->bar->titleLabel()->setText("Settings");
  EXPECT_NE(driver.findByText("Settings"), nullptr);
  ASSERT_TRUE(driver.tap(screen->bar->leftButton()));
  driver.settle();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(TopBarTest, HiddenButtonsCannotBeTapped) {
  auto bar = std::make_shared<TopBarViewController>("TopBar", nullptr);
  bar->setHideRightButton(true);  // before the view exists
  show(bar);
  bar->setHideLeftButton(true);  // and after
  EXPECT_FALSE(driver.tap(bar->leftButton()));
  EXPECT_FALSE(driver.tap(bar->rightButton()));
  bar->setHideLeftButton(false);
  EXPECT_TRUE(driver.tap(bar->leftButton())) << driver.lastError();
}

TEST_F(TopBarTest, DividersSitBesideTheButtonsAndBackgroundsStretch) {
  auto bar = std::make_shared<TopBarViewController>();
  show(bar);
  EXPECT_GE(bar->leftDivideLine()->frame().x(), bar->leftButton()->frame().maxX());
  EXPECT_LE(bar->rightDevideLine()->frame().maxX(), bar->rightButton()->frame().x());
  auto background = bar->leftButton()->backgroundImageForState(platform::ControlStateNormal);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->leftCapWidth(), 18);
  EXPECT_EQ(background->topCapHeight(), 15);
  auto pressed = bar->leftButton()->backgroundImageForState(platform::ControlStateHighlighted);
  ASSERT_NE(pressed, nullptr);
  EXPECT_NE(pressed, background);
  EXPECT_EQ(pressed->leftCapWidth(), 18);
}

}  // namespace
