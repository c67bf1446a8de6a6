// The room's turning views: accelerometer readings and their decisions, the display orientation, the rotate
// lock, the transforms and the status bar; and the role icons.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/Application.h"
#include "platform/device/MotionManager.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "testing/fixture/KivoTest.h"
#include "ui/channel/ChannelUiModel.h"

namespace {

// Readings reach the model in two ways here: accelerateWithX() hands one over directly, and hold()
// sets the simulated sensor and lets one update interval pass, which needs
// startAccelerometerUpdate() first. The application is launched and active before that, since in
// the background the model ignores readings.
class ChannelUiOrientationTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(platform::Application::sharedApplication().launch(nullptr));
    ASSERT_EQ(platform::Application::sharedApplication().applicationState(),
              platform::ApplicationState::Active);
    // The observer captures this, so TearDown removes it before the fixture goes away; it also
    // checks that the notice has no sender.
    platform::NotificationCenter::defaultCenter().addObserver(this, kUIDeviceOrientationChangedNotification,
                                                              [this](const platform::Notification& n) {
                                                                ++turned;
                                                                EXPECT_EQ(n.sender, nullptr);
                                                              });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    KivoTest::TearDown();
  }
  ChannelUiModel& model() { return ChannelUiModel::sharedObject(); }
  // The phone is held so from now on; the model's next reading (every 0.5 s) sees it.
  void hold(double x, double y, double z) {
    platform::MotionManager::setAcceleration({x, y, z});
    runFor(ChannelUiModel::kAccelerometerUpdateInterval);
  }

  int turned = 0;
};

TEST_F(ChannelUiOrientationTest, ReadingsDecideTheOrientationOrAreIgnored) {
  // The dominant one of x and y picks the side: x 0.9 gives landscape right, -0.9 landscape left,
  // y 0.9 upside down. A z of 0.8 or -0.71 makes the phone count as flat whatever its sign.
  struct Case {
    double x, y, z;
    int orientation;  // 0: ignored, the orientation stays portrait
  } cases[] = {
      {0.9, 0.3, 0.1, kDeviceOrientationLandscapeRight},
      {-0.9, 0.3, 0.1, kDeviceOrientationLandscapeLeft},
      {0.1, 0.9, 0.2, kDeviceOrientationPortraitUpsideDown},
      {0.5, 0.6, 0.1, 0},  // neither axis dominates
      {0.9, 0.1, 0.8, 0},  // too flat
      {0.9, 0.1, -0.71, 0},
  };
  for (const auto& c : cases) {
    // An ignored reading keeps the orientation it finds, so each case has to begin in portrait;
    // otherwise it would see the result of the one before.
    model().accelerateWithX(0.1, -0.9, 0.2);  // held upright first
    EXPECT_EQ(model().getCurrentOrientation(), kDeviceOrientationPortrait);
    model().accelerateWithX(c.x, c.y, c.z);
    EXPECT_EQ(model().getCurrentOrientation(), c.orientation ? c.orientation : kDeviceOrientationPortrait)
        << c.x << "," << c.y << "," << c.z;
  }
}

TEST_F(ChannelUiOrientationTest, TheDisplayTurnsWithThePhoneButNeverUpsideDown) {
  ASSERT_TRUE(model().startAccelerometerUpdate());
  EXPECT_EQ(model().getCurrentDisplayOrientation(), kDeviceOrientationPortrait);
  hold(0.9, 0.3, 0.1);
  EXPECT_EQ(model().getCurrentOrientation(), kDeviceOrientationLandscapeRight);
  EXPECT_EQ(model().getCurrentDisplayOrientation(), kDeviceOrientationLandscapeRight);
  EXPECT_EQ(turned, 1);
  hold(0.9, 0.3, 0.1);  // the same again: nothing
  EXPECT_EQ(turned, 1);

  hold(0.1, 0.9, 0.2);  // upside down: only the phone's own orientation changes
  EXPECT_EQ(model().getCurrentOrientation(), kDeviceOrientationPortraitUpsideDown);
  EXPECT_EQ(model().getCurrentDisplayOrientation(), kDeviceOrientationLandscapeRight);
  EXPECT_EQ(turned, 1);
  hold(0.9, 0.3, 0.1);  // back to what the display shows: no notice
  EXPECT_EQ(turned, 1);
  hold(-0.9, 0.3, 0.1);
  EXPECT_EQ(model().getCurrentDisplayOrientation(), kDeviceOrientationLandscapeLeft);
  EXPECT_EQ(turned, 2);

  // A second start keeps the orientations; a stop and a new start set them back to portrait.
  EXPECT_FALSE(model().startAccelerometerUpdate());
  EXPECT_EQ(model().getCurrentDisplayOrientation(), kDeviceOrientationLandscapeLeft);
  // Stopping alone does not turn the display back; it stays landscape left until the next start.
  model().stopAccelerometerUpdate();
  hold(0.9, 0.3, 0.1);
  EXPECT_EQ(model().getCurrentDisplayOrientation(), kDeviceOrientationLandscapeLeft);
  EXPECT_EQ(turned, 2);
  ASSERT_TRUE(model().startAccelerometerUpdate());
  EXPECT_EQ(model().getCurrentOrientation(), kDeviceOrientationPortrait);
  EXPECT_EQ(model().getCurrentDisplayOrientation(), kDeviceOrientationPortrait);
}

TEST_F(ChannelUiOrientationTest, TheLockHoldsTheDisplayWhileStillPostingTheTurn) {
  ASSERT_TRUE(model().startAccelerometerUpdate());
  model().switchLockRotateState();
  EXPECT_TRUE(model().isRotateLock());
  EXPECT_EQ(turned, 0);
  hold(0.9, 0.3, 0.1);
  // Under the lock the two orientations part: the phone's follows the reading, the display keeps
  // portrait, and the notice still goes out, so a notice does not prove that the display changed.
  EXPECT_EQ(model().getCurrentOrientation(), kDeviceOrientationLandscapeRight);
  EXPECT_EQ(model().getCurrentDisplayOrientation(), kDeviceOrientationPortrait);
  EXPECT_EQ(turned, 1);
  model().switchLockRotateState();  // unlocked: the display follows at once
  EXPECT_FALSE(model().isRotateLock());
  EXPECT_EQ(model().getCurrentDisplayOrientation(), kDeviceOrientationLandscapeRight);
  EXPECT_EQ(turned, 2);

  // Unlocking while upside down or already matching turns nothing.
  model().switchLockRotateState();
  // Upside down is not an orientation the display takes, so unlocking has nothing to catch up with
  // and the count stays at 2.
  hold(0.1, 0.9, 0.2);
  model().switchLockRotateState();
  EXPECT_EQ(model().getCurrentDisplayOrientation(), kDeviceOrientationLandscapeRight);
  EXPECT_EQ(turned, 2);
  // Stopping the readings and resetting the switch list clear the lock.
  model().switchLockRotateState();
  model().stopAccelerometerUpdate();
  EXPECT_FALSE(model().isRotateLock());
  // The stop has cleared the lock, so it is switched on again to see the reset clear it too.
  model().switchLockRotateState();
  model().resetSwitchChannelInfo(nullptr);
  EXPECT_FALSE(model().isRotateLock());
}

TEST_F(ChannelUiOrientationTest, NothingChangesInTheBackgroundOrWhilePaused) {
  ASSERT_TRUE(model().startAccelerometerUpdate());
  auto& app = platform::Application::sharedApplication();
  app.enterBackground();
  // Checks both ways in: the timed reading from hold() and the direct call on the next line leave
  // the orientation portrait.
  hold(0.9, 0.3, 0.1);
  model().accelerateWithX(-0.9, 0.3, 0.1);
  EXPECT_EQ(model().getCurrentOrientation(), kDeviceOrientationPortrait);
  EXPECT_EQ(turned, 0);
  app.enterForeground();
  model().pauseAccelerometerUpdate();
  // The landscape reading comes while paused and is not acted on; the same hold after resuming
  // turns the view, which shows that pausing was the cause.
  hold(0.9, 0.3, 0.1);
  EXPECT_EQ(model().getCurrentOrientation(), kDeviceOrientationPortrait);
  model().resumeAccelerometerUpdate();
  hold(0.9, 0.3, 0.1);
  EXPECT_EQ(model().getCurrentOrientation(), kDeviceOrientationLandscapeRight);
  EXPECT_EQ(turned, 1);
}

TEST_F(ChannelUiOrientationTest, WithoutAnAccelerometerStartingAnswersYesAndNothingTurns) {
  platform::MotionManager::setAccelerometerAvailable(false);
  // True tells that updates were not started before, not that a sensor exists: the second call
  // below answers false although no reading has come in.
  EXPECT_TRUE(model().startAccelerometerUpdate());
  hold(0.9, 0.3, 0.1);
  EXPECT_EQ(model().getCurrentOrientation(), kDeviceOrientationPortrait);
  EXPECT_FALSE(model().startAccelerometerUpdate());
}

TEST_F(ChannelUiOrientationTest, TurnedViewsTakeTheTransformOfTheDisplayOrientation) {
  const auto given = platform::AffineTransform::scale(2, 2);
  ASSERT_TRUE(model().startAccelerometerUpdate());
  // In portrait the caller's transform comes back untouched, here the scale by 2.
  EXPECT_EQ(model().getCurrentTransform(given), given);
  model().accelerateWithX(-0.9, 0.3, 0.1);  // landscape left: a quarter turn
  auto left = model().getCurrentTransform(given);
  // A quarter turn has a = cos 90 = 0, b = sin 90 = 1 and c = -1. Had the scale by 2 been combined
  // with it, b would be 2, so the given transform is replaced. The tolerance allows for a cosine
  // that is not exactly zero in floating point.
  EXPECT_NEAR(left.a, 0, 1e-9);
  EXPECT_NEAR(left.b, 1, 1e-9);
  EXPECT_NEAR(left.c, -1, 1e-9);
  model().accelerateWithX(0.9, 0.3, 0.1);  // landscape right: three quarters
  auto right = model().getCurrentTransform(given);
  // The sine of 270 degrees is -1, so b and c change signs against the quarter turn.
  EXPECT_NEAR(right.b, -1, 1e-9);
  EXPECT_NEAR(right.c, 1, 1e-9);
  EXPECT_EQ(right.tx, 0);
}

TEST_F(ChannelUiOrientationTest, RestoringTheStatusBarShowsItInPortraitAndLaysTheRootScreenOut) {
  auto& app = platform::Application::sharedApplication();
  app.setStatusBarHidden(true);
  // Starts from hidden and landscape left (3), so the checks for visible and portrait (1) fail if
  // nothing is done.
  app.setStatusBarOrientation(3);
  auto window = std::make_shared<platform::Window>(platform::Rect{0, 0, 320, 480});
  auto root = std::make_shared<platform::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  // Marked before the call so that a cleared flag afterwards shows the layout has run.
  root->view()->setNeedsLayout();
  model().restoreStatusBar();
  EXPECT_FALSE(app.isStatusBarHidden());
  EXPECT_EQ(app.statusBarOrientation(), 1);
  EXPECT_EQ(app.statusBarStyle(), 2);
  EXPECT_FALSE(root->view()->needsLayout());
}

TEST(ChannelUiRoleIcons, FollowTheRoleAndTheGender) {
  // Gender 0 takes the even number of a pair, as with {1000, 0, 2}; 1 and 2 both take the odd one.
  // Roles 25, 0 and 256 are not in the table and share 21 and 22.
  struct Case {
    int role, gender, icon;
  } cases[] = {{1000, 1, 1}, {1000, 0, 2}, {300, 1, 3},  {255, 1, 5},  {255, 0, 6}, {230, 1, 7},
               {200, 0, 10}, {175, 1, 11}, {150, 0, 14}, {100, 1, 15}, {88, 0, 18}, {66, 1, 19},
               {25, 0, 22},  {25, 2, 21},  {0, 1, 21},   {256, 0, 22}};
  for (const auto& c : cases)
    EXPECT_EQ(ChannelUiModel::getMajia24ImageCol(c.role, c.gender), c.icon) << c.role << "/" << c.gender;
  EXPECT_EQ(ChannelUiModel::getMajia24ImageByRole(255, true), "majia_image_5.png");
  EXPECT_EQ(ChannelUiModel::getMajia24ImageByRole(25, false), "majia_image_22.png");
}

}  // namespace
