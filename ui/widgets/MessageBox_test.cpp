/*
 * Drives the toasts on a test screen and looks for them among the subviews of the window or view
 * that should hold them. The tests cover the choice of host and icon, the timing, the move off the
 * keyboard, touches and the drawn result. A toast outlasts the call that shows it, so a test that
 * shows several in turn runs the time past the fade, or removes the toast itself, before it counts
 * again.
 */
#include "ui/widgets/MessageBox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/Keyboard.h"
#include "platform/ui/TextInput.h"
#include "testing/screen/ScreenTest.h"

namespace {

class MessageBoxTest : public kivotest::ScreenTest {
 protected:
  // Looks at direct subviews only, in their order in the host. The pointers do not own: they are
  // good only while something keeps the toasts.
  std::vector<ToastView*> toastsIn(platform::View* host) {
    std::vector<ToastView*> out;
    for (auto& v : host->subviews())
      if (auto* t = dynamic_cast<ToastView*>(v.get())) out.push_back(t);
    return out;
  }
  // The keyboard comes up through a focused text field and is checked after settling. A failed
  // ASSERT here leaves only this helper, not the test that called it.
  void raiseKeyboard() {
    field = std::make_shared<platform::TextField>(platform::Rect(10, 100, 200, 30));
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    driver.settle();
    ASSERT_TRUE(platform::Keyboard::shared().isVisible());
  }
  // Null until a keyboard is first raised, so the table test knows when there is none to take
  // down.
  std::shared_ptr<platform::TextField> field;
};

TEST_F(MessageBoxTest, EachToastGoesToItsWindowWithItsIcon) {
  enum Host { Keyboard, App, Own };
  struct Case {
    const char* name;
    // The one-argument pointer type picks the right overload of show, warning and error.
    void (*show)(const std::string&);
    bool keyboard;
    Host host;
    const char* icon;
  };
  const Case cases[] = {
      {"show", MessageBox::show, false, App, "icon_tips_xiaolian.png"},
      {"show with keyboard", MessageBox::show, true, Keyboard, "icon_tips_xiaolian.png"},
      {"warning", MessageBox::warning, false, App, "icon_tips_jingtan.png"},
      {"warning with keyboard", MessageBox::warning, true, App, "icon_tips_jingtan.png"},
      {"error", MessageBox::error, false, App, "icon_tips_kulian.png"},
      {"error with keyboard", MessageBox::error, true, App, "icon_tips_kulian.png"},
      {"errorInWindow", MessageBox::errorInWindow, false, Own, "icon_tips_kulian.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.keyboard) {
      raiseKeyboard();
    } else if (field) {
      field->resignFirstResponder();
      driver.settle();
    }
    c.show(c.name);
    platform::View* host = c.host == Keyboard ? platform::Keyboard::shared().window()
                           : c.host == App    ? window.get()
                                              : MessageBox::toastWindow();
    ASSERT_NE(host, nullptr);
    auto toasts = toastsIn(host);
    // Exactly one: a toast left over from an earlier row with the same host would make it two.
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]->text(), c.name);
    EXPECT_EQ(toasts[0]->iconName(), c.icon);
    ASSERT_NE(toasts[0]->iconView()->image(), nullptr) << "the icon is in the bundle";
    // Centred in its host.
    EXPECT_NEAR(toasts[0]->frame().midX(), host->bounds().midX(), 0.5);
    // It stays for its duration and then removes itself.
    runFor(MessageBox::kDuration - 0.1);
    // This is 1.9 seconds after the show; the next run brings it to 2.3, the stay of 2.0 plus the
    // fade of 0.3.
    EXPECT_EQ(toastsIn(host).size(), 1u);
    runFor(0.1 + MessageBox::kFadeDuration);
    EXPECT_TRUE(toastsIn(host).empty());
  }
}

TEST_F(MessageBoxTest, AToastOverTheKeyboardStaysItsWholeDurationWhenTheKeyboardGoesDown) {
  raiseKeyboard();
  MessageBox::show("分享成功");
  ASSERT_EQ(toastsIn(platform::Keyboard::shared().window()).size(), 1u);
  // A quarter of the stay has passed, so the toast still has time left when it changes windows.
  runFor(0.5);
  // The screen that showed it closes, and its editor takes the keyboard with it.
  field->resignFirstResponder();
  driver.settle();
  ASSERT_FALSE(platform::Keyboard::shared().isVisible());
  auto toasts = toastsIn(window.get());
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]->text(), "分享成功");
  EXPECT_NEAR(toasts[0]->frame().midX(), window->bounds().midX(), 0.5);
  EXPECT_THAT(driver.screenText(), ::testing::Contains("分享成功"));
  // With the first 0.5 this makes at least 2.8 seconds since the show, beyond the 2.3 that a toast
  // lasts. The move must not have lost the timer.
  runFor(MessageBox::kDuration + MessageBox::kFadeDuration);
  EXPECT_TRUE(toastsIn(window.get()).empty());
}

TEST_F(MessageBoxTest, ToastsInAGivenViewAndTouchesPassThrough) {
  auto pane = std::make_shared<platform::View>(platform::Rect(0, 100, 320, 200));
  window->addSubview(pane);
  MessageBox::show("saved", pane.get());
  MessageBox::warning("careful", pane.get());
  MessageBox::error("failed", pane.get());
  auto toasts = toastsIn(pane.get());
  // No time has been run, so all three are still there, in the order of the calls.
  ASSERT_EQ(toasts.size(), 3u);
  EXPECT_EQ(toasts[0]->iconName(), MessageBox::kInfoIcon);
  EXPECT_EQ(toasts[1]->iconName(), MessageBox::kWarningIcon);
  EXPECT_EQ(toasts[2]->iconName(), MessageBox::kErrorIcon);
  // Each in the middle of the view: the newest covers the ones before it.
  EXPECT_THAT(driver.screenText(pane.get()), ::testing::ElementsAre("failed"));
  // The toast's own window does not take the key window, and a toast does not take touches.
  MessageBox::errorInWindow("oops");
  EXPECT_TRUE(window->isKeyWindow());
  // The button spans x 110 to 210 and y 180 to 220, so the tap at 160, 200 meets its centre while
  // the toasts' own window lies above the application's.
  auto button = std::make_shared<platform::Button>(platform::Rect(110, 180, 100, 40));
  int taps = 0;
  button->addTarget(this, platform::Selector("tap", [&] { ++taps; }), platform::ControlEventTouchUpInside);
  window->addSubview(button);
  ASSERT_TRUE(driver.tapAt(platform::Point{160, 200}));
  EXPECT_EQ(taps, 1);
  screenshot("toasts");
}

TEST_F(MessageBoxTest, EachKindDrawsItsOwnFace) {
  // Read from the drawn screen: the smile is green, the exclamation orange, the tears blue; white ink
  // and the grey around the face add alike to the three channels and keep their order.
  enum Hue { Green, Orange, Blue };
  struct Case {
    void (*show)(const std::string&);
    Hue hue;
  };
  const Case cases[] = {{MessageBox::show, Green}, {MessageBox::warning, Orange}, {MessageBox::error, Blue}};
  for (const Case& c : cases) {
    c.show("kind");
    auto toasts = toastsIn(window.get());
    ASSERT_EQ(toasts.size(), 1u);
    SCOPED_TRACE(toasts[0]->iconName());
    const auto face = driver.drawnArea(toasts[0]->iconView());
    ASSERT_GT(face.pixels, 0);
    switch (c.hue) {
      case Green:
        EXPECT_GT(face.green, face.red);
        EXPECT_GT(face.green, face.blue);
        break;
      case Orange:
        EXPECT_GT(face.red, face.green);
        EXPECT_GT(face.green, face.blue);
        break;
      case Blue:
        EXPECT_GT(face.blue, face.green);
        EXPECT_GT(face.green, face.red);
        break;
    }
    // No time runs between the kinds, so the toast is taken out by hand; left in, it would make
    // the next count two. The pointer is not used after this, as the window may have been the last
    // owner.
    toasts[0]->removeFromSuperview();
  }
}

// A toast over a titled button reads as the toast alone: the title does not show through its text.
TEST_F(MessageBoxTest, AToastHidesTheTitlesUnderItsText) {
  auto under = std::make_shared<platform::Button>(platform::Rect(20, 200, 280, 80));
  under->setTitle("登录 登录 登录 登录", platform::ControlStateNormal);
  window->addSubview(under);
  MessageBox::error("密码错误，请重新输入");
  auto toasts = toastsIn(window.get());
  ASSERT_EQ(toasts.size(), 1u);
  driver.settle(0.1);
  // Without an overlap the last check would pass with nothing to hide.
  ASSERT_TRUE(toasts[0]->frame().intersects(under->frame()));
  EXPECT_THAT(driver.showingThrough(toasts[0]->textLabel()), ::testing::IsEmpty());
}

}  // namespace
