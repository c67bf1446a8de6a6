// The pause cover and the first-visit guide of the room: the paused time counted up from the channel model
// on the manual clock, its ways back reaching the room, and the guide handed out once per installation.
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Layouts.h"
#include "testing/support/channelui/ChannelRoomScreenSupport.h"
#include "ui/channel/ChannelGuideController.h"
#include "ui/channel/ChannelPauseViewController.h"

namespace chanuitest {
namespace {

// pauseText is static and takes the seconds as an argument, so no view, clock or channel is
// needed. 3725 s is 1 hour, 2 minutes and 5 seconds; the hour pattern ends at minutes, so the 5
// seconds disappear. 59 days are January's 31 and February's 28, which leaves two months and no
// days.
TEST(ChannelPauseText, ShowsTheLargestNonZeroUnitsInTwoDigits) {
  struct Case {
    uint32_t seconds;
    bool cancelledSleepMode;
    const char* text;
  } cases[] = {
      {0, false, "已挂机"},
      {1, false, "已挂机01秒"},
      {59, false, "已挂机59秒"},
      {61, false, "已挂机01分钟01秒"},
      {3600, false, "已挂机01小时00分钟"},
      {3725, false, "已挂机01小时02分钟"},
      {90061, false, "已挂机01天01小时01分钟"},
      // 31 days reach 1 February: one month and no days; 59 days reach 1 March (February of 2001 has 28).
      {31 * 86400 + 7200, false, "已挂机01月00天02小时"},
      {59 * 86400, false, "已挂机02月00天00小时"},
      {0, true, "开始挂机...睡眠模式自动取消"},
      {3, true, "开始挂机...睡眠模式自动取消"},
      {4, true, "已挂机04秒"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChannelPauseViewController::pauseText(c.seconds, c.cancelledSleepMode), c.text) << c.seconds;
}

// The fixture is itself the delegate and counts the calls. Its overrides are protected here, but
// the controller calls them through the delegate interface, where they are public.
class PauseViewTest : public ChannelRoomScreenTest, public ChannelPauseViewControllerDelegate {
 protected:
  void onChannelPauseViewBackClicked() override { ++backs; }
  void onChannelPauseViewResumeChannelClicked() override { ++resumes; }

  // Pauses listening in the hall and covers the host as the room does.
  void pause(bool cancelledSleepMode) {
    enterHall();
    // The model's paused time starts here, right before the refresh, so the tick after n seconds
    // reads n.
    channel().setIsSuspend(true);
    pauseView = std::make_shared<ChannelPauseViewController>();
    pauseView->setNeedShowCancelSleepMode(cancelledSleepMode);
    pauseView->setDelegate(this);
    // Started before the view is first asked for. That order is allowed because a tick without a
    // label only schedules the next one.
    pauseView->startRefresh();
    pauseView->view()->setFrame(host->view()->bounds());
    host->view()->addSubview(pauseView->view());
    driver.settle();
  }
  // Needs a loaded view: after an unload the outlet is null until view() is used again.
  std::string label() const { return pauseView->timeIntervalLabel->text(); }

  void TearDown() override {
    // pauseView is set only by tests that called pause(). The cover is stopped and released before
    // the base fixture takes down the screen it was shown on.
    if (pauseView) pauseView->stopRefresh();
    pauseView.reset();
    ChannelRoomScreenTest::TearDown();
  }

  std::shared_ptr<ChannelPauseViewController> pauseView;
  int backs = 0, resumes = 0;
};

TEST_F(PauseViewTest, CountsThePauseUpEverySecondUntilTheRefreshStops) {
  pause(false);
  // The first tick comes a full second after the start, so until then the label keeps the layout's
  // empty text.
  EXPECT_EQ(label(), "");
  runFor(1);
  EXPECT_EQ(label(), "已挂机01秒");
  runFor(59);
  EXPECT_EQ(label(), "已挂机01分钟00秒");
  shot("paused-a-minute");
  runFor(1);
  EXPECT_EQ(label(), "已挂机01分钟01秒");
  EXPECT_TRUE(driver.findByText("已挂机01分钟01秒"));

  pauseView->stopRefresh();
  runFor(10);
  // Only the label stops here; the model goes on counting the pause.
  EXPECT_EQ(label(), "已挂机01分钟01秒");
  // Starting again restarts a single chain.
  pauseView->startRefresh();
  pauseView->startRefresh();
  runFor(1);
  // 61 s at the stop, 10 s without refresh and 1 s after the restart make 72 s, which is 1 minute
  // 12. A count kept by the view would have shown 62 s.
  EXPECT_EQ(label(), "已挂机01分钟12秒");
}

TEST_F(PauseViewTest, APauseFromCancelledSleepModeShowsTheNoticeForItsFirstSeconds) {
  pause(true);
  runFor(3);
  EXPECT_EQ(label(), "开始挂机...睡眠模式自动取消");
  shot("sleep-mode-cancelled");
  runFor(1);
  // The time includes the seconds spent under the notice, so it begins at 4 and not at 1.
  EXPECT_EQ(label(), "已挂机04秒");
}

TEST_F(PauseViewTest, ResumeAndBackReachTheRoomAndTheCoverDoesNotTurn) {
  pause(false);
  const auto* resume = pauseView->resumeChannelButton.get();
  ASSERT_TRUE(resume);
  for (uint32_t state : {platform::ControlStateNormal, platform::ControlStateHighlighted}) {
    ASSERT_TRUE(resume->backgroundImageForState(state));
    // The cap is written as a number, so a change of kResumeButtonCap has to be made here too.
    EXPECT_EQ(resume->backgroundImageForState(state)->leftCapWidth(), 5);
    EXPECT_EQ(resume->backgroundImageForState(state)->topCapHeight(), 5);
  }
  ASSERT_TRUE(driver.tap("继续收听"));
  // Both counters are checked after each tap, so buttons wired to each other's action would be
  // noticed.
  EXPECT_EQ(resumes, 1);
  EXPECT_EQ(backs, 0);
  ASSERT_TRUE(driver.tap("返回"));
  EXPECT_EQ(backs, 1);
  EXPECT_EQ(resumes, 1);
  // Without a delegate the buttons do nothing.
  pauseView->setDelegate(nullptr);
  ASSERT_TRUE(driver.tap("返回"));
  EXPECT_EQ(backs, 1);

  EXPECT_TRUE(pauseView->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait));
  for (auto o : {platform::InterfaceOrientation::PortraitUpsideDown, platform::InterfaceOrientation::LandscapeLeft,
                 platform::InterfaceOrientation::LandscapeRight})
    EXPECT_FALSE(pauseView->shouldAutorotateToInterfaceOrientation(o));
}

TEST_F(PauseViewTest, AnUnloadedViewDropsItsOutletsAndTheRefreshGoesOnQuietly) {
  pause(false);
  pauseView->view()->removeFromSuperview();
  // The cover is off its superview by now, and the warning unloads it; viewDidUnload then clears
  // both outlets.
  pauseView->didReceiveMemoryWarning();
  EXPECT_FALSE(pauseView->timeIntervalLabel);
  EXPECT_FALSE(pauseView->resumeChannelButton);
  runFor(2);  // no label to update: nothing breaks
  host->view()->addSubview(pauseView->view());
  runFor(1);
  // Using view() again loaded a new label, and the chain that ticked through the 2 s without one
  // fills it on the next tick: 2 + 1 = 3 s.
  EXPECT_EQ(label(), "已挂机03秒");
}

using GuideTest = ChannelRoomScreenTest;

TEST_F(GuideTest, IsHandedOutOncePerInstallationKeepingOtherGuideMarks) {
  auto& defaults = platform::UserDefaults::standard();
  platform::Value::Dictionary marks;
  marks["DBKEY_USER_GUIDE_IM"] = platform::Value(int64_t{1});
  defaults.setObject("DBKEY_USER_GUIDE", platform::Value(marks));

  // Asking for the controller is what sets the mark, before anything is shown; later calls return
  // null. The mark is added to the stored dictionary, so the entry of the other guide must
  // survive.
  auto guide = ChannelGuideController::controller();
  ASSERT_TRUE(guide);
  auto stored = defaults.objectForKey("DBKEY_USER_GUIDE");
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["DBKEY_USER_GUIDE_CHANNEL"].asInt(), 1);
  EXPECT_EQ((*stored)["DBKEY_USER_GUIDE_IM"].asInt(), 1);
  EXPECT_FALSE(ChannelGuideController::controller());
  EXPECT_FALSE(ChannelGuideController::controller());
  EXPECT_EQ((*defaults.objectForKey("DBKEY_USER_GUIDE"))["DBKEY_USER_GUIDE_IM"].asInt(), 1);

  // Shown over the room, a tap anywhere dismisses it.
  host->view()->addSubview(guide->view());
  driver.settle();
  shot("guide");
  auto* background = driver.findByAccessibilityLabel("ChannelGuide");
  ASSERT_TRUE(background);
  // Read from the drawn screen: the room is dimmed under the guide's picture, not covered by a blank card.
  const auto drawn = driver.drawnArea(background);
  ASSERT_GT(drawn.pixels, 0);
  // The weights give the area's brightness and add up to 1, so a plain white card would score 1.0
  // and fail.
  EXPECT_LT(0.299f * drawn.red + 0.587f * drawn.green + 0.114f * drawn.blue, 0.7f);
  // Brightness alone would accept a card half white and half black at 0.5; counting the near-white
  // pixels rules that out.
  EXPECT_LT(drawn.nearWhitePixels, drawn.pixels / 4);
  ASSERT_TRUE(driver.tap(background));
  EXPECT_FALSE(guide->view()->superview());
}

// Relies on starting without a stored mark, and on the layout being picked from the screen size
// when controller() is called.
TEST_F(GuideTest, AFreshInstallationGetsItAndTheTallScreenItsOwnLayout) {
  platform::Screen::mainScreen().setTallScreen(true);
  auto guide = ChannelGuideController::controller();
  ASSERT_TRUE(guide);
  EXPECT_EQ(guide->nibName(), "ChannelGuideController_320_568");
  EXPECT_EQ(guide->view()->frame().size.height, 548);
  // The main screen is shared state, so the flag is put back. The next call also shows that the
  // mark holds for either screen size.
  platform::Screen::mainScreen().setTallScreen(false);
  EXPECT_FALSE(ChannelGuideController::controller());
}

// The value decides, not the key's presence: a stored 0 still hands the guide out, and doing so
// replaces it, as the refused second call shows.
TEST_F(GuideTest, AnEntryNotAboveZeroCountsAsNotHandedOut) {
  platform::Value::Dictionary marks;
  marks["DBKEY_USER_GUIDE_CHANNEL"] = platform::Value(int64_t{0});
  platform::UserDefaults::standard().setObject("DBKEY_USER_GUIDE", platform::Value(marks));
  auto guide = ChannelGuideController::controller();
  ASSERT_TRUE(guide);
  EXPECT_EQ(guide->nibName(), "ChannelGuideController");
  EXPECT_FALSE(ChannelGuideController::controller());
}

}  // namespace
}  // namespace chanuitest
