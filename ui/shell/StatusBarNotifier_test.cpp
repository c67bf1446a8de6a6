// The status-bar notifier as a user sees it: a black box at the right end of the status bar, gone after its
// time on the manual clock, replaced by newer messages, and tapped away through the screen driver.
#include "ui/shell/StatusBarNotifier.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/PangoTextMetrics.h"
#include "testing/screen/ScreenTest.h"

namespace {

// Gives each test text widths it can choose and a record of the tap notifications posted while it
// runs.
class StatusBarNotifierTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    metrics = std::make_shared<platform::FixedTextMetrics>();
    platform::TextMetrics::install(metrics);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kStatusBarClickedNotification, [this](const platform::Notification& n) { taps.push_back(n); });
  }
  void TearDown() override {
    // The observer's callback captures the fixture and writes to taps, so it must be gone before
    // the fixture is.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    ScreenTest::TearDown();
  }

  static std::shared_ptr<StatusBarMsgInfo> info(const std::string& text, std::optional<int> duration = std::nullopt,
                                                bool doNotOverride = false) {
    auto i = std::make_shared<StatusBarMsgInfo>();
    i->msg = text;
    i->duration = duration;
    i->doNotOverridePrevious = doNotOverride;
    return i;
  }
  StatusBarNotifier& notifier() { return StatusBarNotifier::sharedObject(); }
  // What a user reads over the status bar now ("" when nothing is shown there).
  std::string shownText() {
    auto* label = notifier().label();
    // An empty reason means the label can be reached. The label's text alone would not do:
    // disappear() hides the window but leaves the old text in the label.
    if (!driver.whyUnreachable(label).empty()) return "";
    return label->text();
  }

  std::shared_ptr<platform::FixedTextMetrics> metrics;
  std::vector<platform::Notification> taps;
};

// The offset and the font size are written out as numbers here, so changing the constants in the
// header makes this test fail.
TEST_F(StatusBarNotifierTest, ItsWindowLiesOverTheStatusBarAboveEverythingAndStartsHidden) {
  StatusBarNotifier& n = notifier();
  EXPECT_EQ(n.window()->windowLevel(), platform::kWindowLevelStatusBar + 10000000);
  EXPECT_EQ(n.window()->frame(), platform::Screen::mainScreen().statusBarFrame());
  EXPECT_EQ(n.window()->frame(), platform::Rect(0, 0, 320, 20));
  EXPECT_TRUE(n.window()->isHidden());
  EXPECT_TRUE(n.window()->backgroundColor().isClear());
  EXPECT_EQ(platform::Window::keyWindow(), window.get()) << "the notifier must not take the key window";
  ASSERT_EQ(n.window()->subviews().size(), 1u);
  EXPECT_EQ(n.window()->subviews()[0].get(), n.label());
  EXPECT_EQ(n.label()->backgroundColor(), platform::Color::black());
  EXPECT_EQ(n.label()->textColor(), platform::Color::whiteColor());
  EXPECT_EQ(n.label()->font(), platform::Font::systemFontOfSize(12));
  EXPECT_EQ(n.label()->textAlignment(), platform::TextAlignment::Right);
}

TEST_F(StatusBarNotifierTest, TheBoxEndsAtTheRightEdgeWithTwentyPointsBeforeTheText) {
  // The fitted text width (measured in whole points, rounded up), plus 20, capped at the bar's 320.
  struct Case {
    const char* text;
    float textWidth;
    platform::Rect frame;
  } cases[] = {
      {"直播开始了", 60, platform::Rect(240, 0, 80, 20)},
      {"fraction", 71.2f, platform::Rect(228, 0, 92, 20)},  // 72 + 20
      {"just fits", 300, platform::Rect(0, 0, 320, 20)},
      {"one short", 299, platform::Rect(1, 0, 319, 20)},
      {"a fraction over", 300.2f, platform::Rect(0, 0, 320, 20)},
      {"wider than the bar", 400, platform::Rect(0, 0, 320, 20)},
  };
  for (const auto& c : cases) {
    // The width is registered for size 12, the label's font size; the two must change together.
    metrics->setWidth(c.text, 12, c.textWidth);
    StatusBarNotifier::showPlainText(c.text);
    driver.settle();
    EXPECT_EQ(notifier().label()->frame(), c.frame) << c.text;
    EXPECT_EQ(shownText(), c.text);
  }
}

TEST_F(StatusBarNotifierTest, AMessageStaysForItsDuration) {
  struct Case {
    std::optional<int> duration;
    double stays;  // seconds on show; 0: until tapped
  } cases[] = {{std::nullopt, 3}, {10, 10}, {1, 1}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    // Each case gets a text of its own, such as "for default" or "for 10", so a message left over
    // from the case before cannot pass for the new one.
    const std::string text = "for " + (c.duration ? std::to_string(*c.duration) : std::string("default"));
    StatusBarNotifier::showInfo(info(text, c.duration));
    if (c.stays > 0) {
      // Looks just before and just after the end: a 3 s message is still there at 2.99 s and gone
      // at 3.01 s.
      runFor(c.stays - 0.01);
      EXPECT_EQ(shownText(), text);
      runFor(0.02);
      EXPECT_EQ(shownText(), "") << text;
      EXPECT_EQ(notifier().displayingInfo(), nullptr);
    } else {
      // An hour on the clock shows that no timer was started for 0 or -5. The tap that follows
      // also clears the message, so nothing is left on show.
      runFor(3600);
      EXPECT_EQ(shownText(), text);
      ASSERT_TRUE(driver.tap(text)) << driver.lastError();
      EXPECT_EQ(shownText(), "");
    }
  }
}

// The first message would end at 3 s. The second, shown at 2 s, must last until 5 s, so it is
// looked for at 4.99 s and again at 5.01 s.
TEST_F(StatusBarNotifierTest, ANewerMessageReplacesTheShownOneAndRestartsTheTime) {
  StatusBarNotifier::showPlainText("first");
  runFor(2);
  StatusBarNotifier::showInfo(info("second"));
  EXPECT_EQ(shownText(), "second");
  runFor(2.99);  // the first message's time has long run out
  EXPECT_EQ(shownText(), "second");
  runFor(0.02);
  EXPECT_EQ(shownText(), "");
}

// The second message comes at 1 s. showInfoInternal stops the timer before it decides to drop the
// newcomer, so the first message is still there at 601 s and only the tap removes it. Once the
// window is hidden the flag has no effect, and the same kind of message runs its own 10 s.
TEST_F(StatusBarNotifierTest, AMessageThatMustNotOverrideIsDroppedAndTheShownOneStaysUntilTapped) {
  auto first = info("first");
  first->userInfo.set("sid", 1001);
  StatusBarNotifier::showInfo(first);
  runFor(1);
  StatusBarNotifier::showInfo(info("polite", 10, true));
  EXPECT_EQ(shownText(), "first");
  runFor(600);
  EXPECT_EQ(shownText(), "first") << "the shown message lost its timer";
  ASSERT_TRUE(driver.tap("first")) << driver.lastError();
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].userInfo["sid"].asInt(), 1001);

  // With nothing on show it is shown like any other.
  StatusBarNotifier::showInfo(info("polite", 10, true));
  EXPECT_EQ(shownText(), "polite");
  runFor(10.01);
  EXPECT_EQ(shownText(), "");
}

TEST_F(StatusBarNotifierTest, ATapPostsTheUserInfoUnchangedAndHidesTheMessage) {
  // A duration of 0 starts no timer, so only the tap can be what hides this message.
  auto live = info("你关注的直播开始了", 0);
  live->userInfo.set("sid", 1001);
  live->userInfo.set("subsid", 2002);
  live->userInfo.set("name", "Kivo hall");
  StatusBarNotifier::showInfo(live);
  driver.settle();
  ASSERT_TRUE(driver.tap(notifier().label())) << driver.lastError();
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].name, "kStatusBarClickedNotification");
  // handleTap takes the sender from weak_from_this(), so this also shows that the shared object is
  // owned by a shared_ptr; without such an owner the sender would be null.
  EXPECT_EQ(taps[0].sender.get(), &notifier());
  EXPECT_EQ(taps[0].userInfo, live->userInfo);
  EXPECT_EQ(shownText(), "");
  EXPECT_EQ(notifier().displayingInfo(), nullptr);
  EXPECT_TRUE(notifier().window()->isHidden());

  // A message without user info posts none.
  StatusBarNotifier::showPlainText("plain");
  ASSERT_TRUE(driver.tap("plain")) << driver.lastError();
  ASSERT_EQ(taps.size(), 2u);
  EXPECT_TRUE(taps[1].userInfo.isNone());
}

// The first message is tapped away at 1 s, and its timer would have fired at 3 s. The second,
// shown at 2 s, must last until 5 s and is checked at 4.9 s and 5.1 s, which fails if disappear()
// leaves the old timer running.
TEST_F(StatusBarNotifierTest, AMessageTappedAwayLeavesTheNextOneItsFullTime) {
  StatusBarNotifier::showPlainText("first");
  runFor(1);
  ASSERT_TRUE(driver.tap("first")) << driver.lastError();
  runFor(1);
  StatusBarNotifier::showPlainText("second");
  runFor(2.9);  // past the first message's own end
  EXPECT_EQ(shownText(), "second");
  runFor(0.2);
  EXPECT_EQ(shownText(), "");
}

// The null message must be turned away before stopTimer() is reached. Otherwise the message on
// show would lose its timer and still be there after 3.01 s.
TEST_F(StatusBarNotifierTest, AMissingMessageIsIgnored) {
  StatusBarNotifier::showPlainText("shown");
  StatusBarNotifier::showInfo(nullptr);
  EXPECT_EQ(shownText(), "shown");
  runFor(3.01);
  EXPECT_EQ(shownText(), "");
}

TEST_F(StatusBarNotifierTest, ScreenshotOfAMessageOverTheStatusBar) {
  // Real font metrics replace the fixed ones for the picture. The box width then depends on the
  // fonts, so only its limits are checked below: more than the 20-point margin, and less than the
  // full bar.
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto screen = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
  screen->setBackgroundColor(platform::Color::white(0.93f));
  window->addSubview(screen);
  StatusBarNotifier::showPlainText("Kivo hall is live");
  driver.settle();
  const std::string path = screenshot("message_over_status_bar");
  ASSERT_FALSE(path.empty());
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  const platform::Rect box = notifier().label()->frame();
  EXPECT_EQ(box.x() + box.width(), 320);
  EXPECT_GT(box.width(), 20);
  EXPECT_LT(box.width(), 320);
}

}  // namespace
