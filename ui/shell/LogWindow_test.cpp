#include "ui/shell/LogWindow.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/ui/Controls.h"
#include "testing/screen/ScreenTest.h"
#include "ui/shell/DailyLogFormatter.h"
#include "ui/shell/ScreenLogger.h"

namespace {

using namespace platform;

class LogWindowTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    auto formatter = std::make_shared<DailyLogFormatter>();
    Logger::setFormatter([formatter](const LogRecord& r) { return formatter->stringForFunc(r); });
    logger_ = std::make_shared<ScreenLogger>();
    Logger::addWriter(logger_);
  }
  void TearDown() override {
    logger_.reset();
    ScreenTest::TearDown();
    Logger::setFormatter(nullptr);
  }
  void logLines(int from, int to) {
    for (int i = from; i < to; ++i) logInfo("-[LogWindowTest logLines]", "line %d", i);
    driver.settle();
  }
  LogWindow* logWindow() const { return logger_->window().get(); }
  LogContentView* panel() const { return logWindow()->contentView(); }
  bool shows(const std::string& text) const {
    for (const auto& t : driver.screenText())
      if (t == text) return true;
    return false;
  }
  void open() {
    ASSERT_TRUE(driver.drag(panel()->handleView(), 0, 300)) << driver.lastError();
    driver.settle();
    ASSERT_TRUE(panel()->isOpened());
  }

  std::shared_ptr<ScreenLogger> logger_;
};

TEST_F(LogWindowTest, FirstLineMakesAFoldedWindowAboveTheStatusBar) {
  logInfo("-[Caller method]", "hello");
  driver.settle();
  ASSERT_TRUE(logWindow());
  EXPECT_EQ(logWindow()->windowLevel(), kWindowLevelStatusBar + 10000000);
  EXPECT_EQ(logWindow()->frame(), Screen::mainScreen().statusBarFrame());
  EXPECT_EQ(panel()->center(), (Point{160, -220}));
  EXPECT_FLOAT_EQ(panel()->alpha(), 0.2f);
  ASSERT_EQ(panel()->content().count(), 1);
  EXPECT_EQ(panel()->content().objectAtIndex(0), "hello");
  EXPECT_FALSE(shows("hello"));  // folded away above the screen
}

TEST_F(LogWindowTest, DraggingTheHandleDownOpensThePanelAndBackUpClosesIt) {
  logLines(0, 3);
  open();
  EXPECT_EQ(logWindow()->frame(), Screen::mainScreen().bounds());
  EXPECT_EQ(panel()->center(), (Point{160, 240}));
  EXPECT_FLOAT_EQ(panel()->alpha(), 1.0f);
  EXPECT_TRUE(shows("line 0")) << driver.describe();
  EXPECT_TRUE(shows("line 2"));
  EXPECT_TRUE(shows("clear"));
  EXPECT_FALSE(screenshot("open_panel").empty());

  ASSERT_TRUE(driver.drag(panel()->handleView(), 0, -300)) << driver.lastError();
  driver.settle();
  EXPECT_FALSE(panel()->isOpened());
  EXPECT_EQ(panel()->center(), (Point{160, -220}));
  EXPECT_EQ(logWindow()->frame(), Screen::mainScreen().statusBarFrame());
  EXPECT_FALSE(shows("line 0"));
  // Folded, the window lets touches below the status bar reach the application.
  auto button = std::make_shared<Button>(Rect(10, 200, 100, 40), ButtonType::RoundedRect);
  button->setTitle("app", ControlStateNormal);
  window->addSubview(button);
  EXPECT_EQ(driver.whyUnreachable(button.get()), "");
}

TEST_F(LogWindowTest, LongPressOnTheHandleTogglesThePanel) {
  logLines(0, 1);
  ASSERT_TRUE(driver.longPress(panel()->handleView())) << driver.lastError();
  driver.settle();
  EXPECT_TRUE(panel()->isOpened());
  EXPECT_EQ(logWindow()->frame(), Screen::mainScreen().bounds());
  ASSERT_TRUE(driver.longPress(panel()->handleView())) << driver.lastError();
  driver.settle();
  EXPECT_FALSE(panel()->isOpened());
  EXPECT_EQ(logWindow()->frame(), Screen::mainScreen().statusBarFrame());
}

TEST_F(LogWindowTest, RecognisersRestUntilTheAnimationEnds) {
  logLines(0, 1);
  panel()->setOpened(true, true);
  EXPECT_FALSE(panel()->dragRecognizer()->isEnabled());
  EXPECT_FALSE(panel()->tapRecognizer()->isEnabled());
  driver.settle();
  EXPECT_TRUE(panel()->dragRecognizer()->isEnabled());
  EXPECT_TRUE(panel()->tapRecognizer()->isEnabled());

  panel()->setToggleOnTap(false);
  EXPECT_FALSE(panel()->tapRecognizer()->isEnabled());
  panel()->setOpened(false, true);
  driver.settle();
  EXPECT_TRUE(panel()->dragRecognizer()->isEnabled());
  EXPECT_FALSE(panel()->tapRecognizer()->isEnabled());
  EXPECT_FALSE(driver.longPress(panel()->handleView()) && panel()->isOpened());
}

TEST_F(LogWindowTest, NewLinesFollowTheEndOnlyWhileTheUserLooksNearIt) {
  logLines(0, 1);
  open();
  logLines(1, 100);
  EXPECT_TRUE(shows("line 99")) << driver.describe();
  EXPECT_FALSE(shows("line 0"));

  ASSERT_TRUE(driver.scrollTo(panel()->tableView(), Point{0, 0}));
  driver.settle();
  EXPECT_TRUE(shows("line 0"));
  logLines(100, 101);
  EXPECT_TRUE(shows("line 0"));
  EXPECT_FALSE(shows("line 100"));
  EXPECT_EQ(panel()->tableView()->contentOffset().y, 0);

  ASSERT_TRUE(driver.scrollToRow(panel()->tableView(), IndexPath::forRow(98, 0)));
  driver.settle();
  logLines(101, 102);
  EXPECT_TRUE(shows("line 101"));
}

TEST_F(LogWindowTest, ClearEmptiesThePanelAndTheNextLineStartsAFreshList) {
  logLines(0, 5);
  open();
  ASSERT_TRUE(driver.tap("clear")) << driver.lastError();
  driver.settle();
  EXPECT_EQ(panel()->content().count(), 0);
  EXPECT_EQ(panel()->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_FALSE(shows("line 4"));
  logLines(5, 6);
  ASSERT_EQ(panel()->content().count(), 1);
  EXPECT_EQ(panel()->content().objectAtIndex(0), "line 5");
  EXPECT_TRUE(shows("line 5"));
}

TEST_F(LogWindowTest, LinesFromOtherThreadsReachThePanelOnTheMainThread) {
  std::thread([] { logError("worker", "from a worker"); }).join();
  driver.settle();
  ASSERT_TRUE(logWindow());
  ASSERT_EQ(panel()->content().count(), 1);
  EXPECT_EQ(panel()->content().objectAtIndex(0), "from a worker");
}

TEST_F(LogWindowTest, ALineWithoutTheFormattersPrefixIsShownWhole) {
  struct Case {
    std::string line;
    std::string shown;
  } cases[] = {
      {"short", "short"},
      {"2026-01-01 08:00:00.123 [0x12345678] [2] message", "message"},
      {"2026-01-01 08:00:00.123 [0x7f0012345678] [3] wide thread", "wide thread"},
      {"2026-01-01 08:00:00.123 [0x12345678] [2]", "2026-01-01 08:00:00.123 [0x12345678] [2]"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogContentView::displayText(c.line), c.shown) << c.line;
  logger_->logMessage("short", LogLevel::Info);
  driver.settle();
  EXPECT_EQ(panel()->content().objectAtIndex(0), "short");
}

}  // namespace
