/*
 * Drives alerts, action sheets and the edit menu as a user would and checks what their delegates
 * and the screen then show. Most steps go through the screen driver, which finds a button or item
 * by its title, while direct calls on the alert or sheet stand for dismissal by code. A click and
 * the start of a dismissal are told during the call, but the end of an animated one comes only
 * once the driver has let the run loop settle. The tests therefore compare the log before and
 * after settling.
 */
#include "platform/ui/Alerts.h"

#include <gtest/gtest.h>

#include "platform/core/Singletons.h"
#include "platform/ui/PangoTextMetrics.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

// The label lies under whatever a test shows, so its text tells whether the screen behind is still
// drawn and its reach tells whether touches are blocked.
class AlertsTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    auto label = std::make_shared<Label>(Rect(10, 100, 300, 30));
    label->setText("Behind");
    window->addSubview(label);
  }
};

// Keeps alert and sheet calls in one list, so their order relative to each other can be compared.
// The two protocols share method names and are told apart by the type of the first parameter. A
// sheet's will-dismiss call is not overridden, so it leaves no entry.
struct AlertLog : AlertViewDelegate, ActionSheetDelegate {
  std::vector<std::string> calls;
  void clickedButtonAtIndex(AlertView&, int i) override { calls.push_back("clicked " + std::to_string(i)); }
  void willDismissWithButtonIndex(AlertView&, int i) override { calls.push_back("will dismiss " + std::to_string(i)); }
  void didDismissWithButtonIndex(AlertView&, int i) override { calls.push_back("did dismiss " + std::to_string(i)); }
  void clickedButtonAtIndex(ActionSheet&, int i) override { calls.push_back("sheet clicked " + std::to_string(i)); }
  void didDismissWithButtonIndex(ActionSheet&, int i) override { calls.push_back("sheet dismissed " + std::to_string(i)); }
};

TEST_F(AlertsTest, ButtonsClickedByTitleReachTheDelegateWithTheirIndexAfterTheHook) {
  AlertLog log;
  // The hook writes to the same list as the delegate, which proves it runs before any click. It
  // captures the log by reference, so the log must outlive every alert shown while this hook is
  // set.
  setAlertShowHook([&](View& v) { log.calls.push_back("hook " + v.className()); });
  auto alert = std::make_shared<AlertView>("Leave?", "The call ends.", &log, "Cancel", std::vector<std::string>{"Leave"});
  alert->setTag(42);
  alert->show();
  alert.reset();  // kept alive while shown
  auto* shown = driver.topAlert();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->tag(), 42);
  EXPECT_EQ(shown->cancelButtonIndex(), 0);
  EXPECT_EQ(shown->firstOtherButtonIndex(), 1);
  // The alert is read on top of the screen, which stays visible behind the dimming.
  EXPECT_EQ(driver.screenText(), (std::vector<std::string>{"Behind", "Leave?", "The call ends.", "Cancel", "Leave"}));
  // The screen behind takes no touches while the alert is up.
  EXPECT_FALSE(driver.tap("Behind"));
  // The click returns with two delegate calls already made, the click itself and the start of the
  // dismissal. Index 1 is "Leave", because the cancel button took index 0.
  ASSERT_TRUE(driver.clickAlertButton("Leave")) << driver.lastError();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"hook AlertView", "clicked 1", "will dismiss 1"}));
  driver.settle();
  EXPECT_EQ(log.calls.back(), "did dismiss 1");
  EXPECT_EQ(driver.topAlert(), nullptr);
  // Showing the alert brought up a window of its own, so the test's window must be key again once
  // that one is gone.
  EXPECT_EQ(Window::keyWindow(), window.get());
}

TEST_F(AlertsTest, TwoShortTitlesShareARowAndALongOneStacksTheButtonsWhole) {
  // Measured as the screen draws them.
  TextMetrics::install(std::make_shared<PangoTextMetrics>());
  // A second measurer of the same kind as the one installed, so the widths expected here agree
  // with those the layout used.
  PangoTextMetrics pango;
  struct Case {
    const char* other;
    bool sideBySide;
  };
  for (const Case& c : {Case{"Call", true}, Case{"Send a message", false}}) {
    SCOPED_TRACE(c.other);
    auto alert =
        std::make_shared<AlertView>("Call now?", "", nullptr, "Cancel", std::vector<std::string>{c.other});
    alert->show();
    driver.settle();
    int drawn = 0;
    for (const auto& text : driver.drawnTexts()) {
      // Only the two button titles are measured. The alert's own title and the label behind are
      // drawn too and would upset the count of 2 below.
      if (text.text != c.other && text.text != "Cancel") continue;
      ++drawn;
      EXPECT_LE(pango.sizeOfText(text.text, text.font).width, text.rect.width()) << text.text << " is cut";
    }
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(alert->buttonAtIndex(0)->frame().y() == alert->buttonAtIndex(1)->frame().y(), c.sideBySide);
    // Stacked, the cancel button has index 0 but stands lowest; y grows downwards, so its y is the
    // larger one.
    if (!c.sideBySide) EXPECT_GT(alert->buttonAtIndex(0)->frame().y(), alert->buttonAtIndex(1)->frame().y());
    // Each case must leave no alert behind, or the next round would also count this one's "Cancel"
    // among the drawn texts.
    alert->dismissWithClickedButtonIndex(0, false);
    driver.settle();
  }
}

TEST_F(AlertsTest, ADelegateThatGoesAwayIsNeverCalledAgainByAnAlertOrASheetStillEnding) {
  // Screens dismiss their alert as they go; its end is told after the animation, when the screen is gone.
  auto log = std::make_unique<AlertLog>();
  // The alert and the sheet share one delegate and both are held by the test, so they outlive the
  // delegate and can be asked for it afterwards.
  auto alert = std::make_shared<AlertView>("Leave?", "", log.get(), "Cancel", std::vector<std::string>{"Leave"});
  alert->show();
  auto sheet = std::make_shared<ActionSheet>("Photo", log.get(), "Cancel", "", std::vector<std::string>{"Camera"});
  sheet->showInView(window.get());
  alert->dismissWithClickedButtonIndex(0, true);
  ASSERT_TRUE(sheet->clickButtonAtIndex(1));
  // Points into the log object, so it may be read only until the reset below.
  auto* calls = &log->calls;
  EXPECT_EQ(*calls, (std::vector<std::string>{"will dismiss 0", "sheet clicked 1"}));
  log.reset();
  // The pointers are already cleared when the delegate's destructor returns, before the run loop
  // has turned.
  EXPECT_EQ(alert->delegate(), nullptr);
  EXPECT_EQ(sheet->delegate(), nullptr);
  driver.settle();  // both ends are told to nobody (a freed delegate here is a use after free)
  EXPECT_EQ(driver.topAlert(), nullptr);
}

TEST_F(AlertsTest, SecureInputAlertTakesTypedTextAndDismissByCodeSkipsTheClick) {
  AlertLog log;
  auto alert = std::make_shared<AlertView>("Password", "", &log, "Cancel", std::vector<std::string>{"OK"});
  // The style is set before showing, and this one gives a single field: index 0 exists and index 1
  // answers null.
  alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
  alert->show();
  ASSERT_TRUE(driver.typeIntoAlert(0, "s3cret")) << driver.lastError();
  EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "s3cret");
  EXPECT_EQ(alert->textFieldAtIndex(1), nullptr);
  auto texts = driver.screenText();
  // The field holds the typed text, yet the screen must never show it in clear.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "s3cret"), 0);
  // Without animation both the start and the end of the dismissal are told before the call
  // returns, so no settling is needed. No "clicked 0" appears, since no button was tapped.
  alert->dismissWithClickedButtonIndex(0, false);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"will dismiss 0", "did dismiss 0"}));
}

TEST_F(AlertsTest, ActionSheetOrdersDestructiveOthersAndCancel) {
  AlertLog log;
  int hooks = 0;
  setAlertShowHook([&](View&) { ++hooks; });
  auto sheet = std::make_shared<ActionSheet>("Photo", &log, "Cancel", "Delete", std::vector<std::string>{"Camera", "Album"});
  // Indices follow the order of the buttons: Delete 0, Camera 1, Album 2, Cancel 3. Code that
  // compares an index with a fixed number depends on this.
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Album");
  sheet->showInView(window.get());
  EXPECT_EQ(hooks, 1);
  ASSERT_TRUE(driver.clickActionSheetButton("Album")) << driver.lastError();
  driver.settle();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"sheet clicked 2", "sheet dismissed 2"}));
  // The sheet has gone, so a second click finds no button and fails.
  EXPECT_FALSE(driver.clickActionSheetButton("Album"));
}

TEST_F(AlertsTest, AShownSheetTakesANewTitleAndGrowsWithIt) {
  // An empty title gives the sheet its smallest height, the base for the growth checked below.
  auto sheet = std::make_shared<ActionSheet>("", nullptr, "Cancel", "", std::vector<std::string>{"Off"});
  sheet->showInView(window.get());
  driver.settle();
  const float height = sheet->bounds().height();
  EXPECT_EQ(driver.findByText("Later"), nullptr);
  sheet->setTitle("Later");
  driver.settle();
  EXPECT_EQ(sheet->title(), "Later");
  EXPECT_NE(driver.findByText("Later"), nullptr);
  EXPECT_GT(sheet->bounds().height(), height);
  // A second change must replace the shown title, not add another label beside it.
  sheet->setTitle("Sooner");
  driver.settle();
  EXPECT_EQ(driver.findByText("Later"), nullptr);
  EXPECT_NE(driver.findByText("Sooner"), nullptr);
  ASSERT_TRUE(driver.clickActionSheetButton("Cancel")) << driver.lastError();
}

TEST_F(AlertsTest, EditMenuShowsItemsOverTheTargetAndRunsTheTappedOne) {
  auto& menu = EditMenu::sharedMenuController();
  std::vector<std::string> done;
  menu.menuItems = {MenuItem{"Copy", Selector("copy", [&] { done.push_back("copy"); })},
                    MenuItem{"Delete", Selector("delete", [&] { done.push_back("delete"); })}};
  menu.userInfo = Value("message 7");
  auto target = driver.findByText("Behind");
  menu.setTargetRect(target->bounds(), target);
  menu.setMenuVisible(true);
  EXPECT_EQ(driver.menuItemTitles(), (std::vector<std::string>{"Copy", "Delete"}));
  ASSERT_TRUE(driver.clickMenuItem("Delete")) << driver.lastError();
  EXPECT_EQ(done, (std::vector<std::string>{"delete"}));
  // Running an item hides the menu but leaves its user data in place for the caller to read.
  EXPECT_FALSE(menu.isMenuVisible());
  EXPECT_EQ(menu.userInfo.asString(), "message 7");
  // The screen takes touches again.
  EXPECT_EQ(driver.whyUnreachable(target), "");
}

TEST_F(AlertsTest, AnAlertLeftShownIsLetGoWhenTheProcessStateIsReset) {
  auto alert = std::make_shared<AlertView>("Left", "", nullptr, "OK");
  alert->show();
  // Watches the alert without owning it. After the test drops its own pointer, only the alert's
  // hold on itself while shown keeps it alive.
  std::weak_ptr<AlertView> weak = alert;
  alert.reset();
  ASSERT_FALSE(weak.expired());
  // No dismissal happens here, so the reset itself must break that hold.
  Singletons::resetAll();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace platform
