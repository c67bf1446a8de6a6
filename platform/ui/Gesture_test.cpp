/*
 * Feeds touches to pan, long press, tap and pinch recognizers and checks the states, values and
 * touch deliveries that follow. A test puts a recognizer on a view in the window and records from
 * the target callback into its own local variables, then compares the record with what the touches
 * imply. Touches come either from driver, which plays a whole gesture over a given time, or
 * straight from window, with runFor passing the time between them where a test needs it.
 */
#include "platform/ui/Gesture.h"

#include <gtest/gtest.h>

#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

class GestureTest : public kivotest::ScreenTest {
 protected:
  // The inherited set-up runs before window is used. pad hangs in that window, so touches sent to
  // the window at points inside 320 by 400 land on it.
  void SetUp() override {
    ScreenTest::SetUp();
    pad = std::make_shared<View>(Rect(0, 0, 320, 400));
    pad->setBackgroundColor(Color::whiteColor());
    window->addSubview(pad);
  }
  std::shared_ptr<View> pad;
};

TEST_F(GestureTest, PanGoesThroughItsStatesWithTheVelocityTheSequenceImplies) {
  auto pan = std::make_shared<PanGestureRecognizer>();
  std::vector<std::string> states;
  Point lastVelocity, lastTranslation;
  pan->addTarget(this, [&](GestureRecognizer& r) {
    auto& p = static_cast<PanGestureRecognizer&>(r);
    states.push_back(gestureStateName(p.state()));
    lastVelocity = p.velocityInView(pad.get());
    lastTranslation = p.translationInView(pad.get());
  });
  pad->addGestureRecognizer(pan);
  // 100 points right in 0.1 s, ten moves of 10 points each 10 ms: 1000 points a second.
  ASSERT_TRUE(driver.drag(pad.get(), 100, 0, 0.1, 10));
  // An ASSERT rather than an EXPECT: it ends the test here, before front(), states[1] and back()
  // read entries that a shorter record lacks.
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), "began");
  EXPECT_EQ(states[1], "changed");
  EXPECT_EQ(states.back(), "ended");
  EXPECT_NEAR(lastVelocity.x, 1000, 1);
  EXPECT_NEAR(lastVelocity.y, 0, 1e-3);
  // The values kept are those of the last callback, the one for "ended", so the translation must
  // still be the whole drag when the finger lifts.
  EXPECT_EQ(lastTranslation, (Point{100, 0}));
  EXPECT_EQ(pan->state(), GestureState::Possible);  // ready for the next sequence
}

TEST_F(GestureTest, DisablingARunningPanCancelsIt) {
  auto pan = std::make_shared<PanGestureRecognizer>();
  std::vector<std::string> states;
  pan->addTarget(this, [&](GestureRecognizer& r) { states.push_back(gestureStateName(r.state())); });
  pad->addGestureRecognizer(pan);
  window->touchDown(1, Point{100, 100});
  runFor(0.01);
  window->touchMove(1, Point{120, 100});
  runFor(0.01);
  window->touchMove(1, Point{140, 100});
  // One callback a move: the first 20 points begin the pan and the next 20 change it.
  EXPECT_EQ(states, (std::vector<std::string>{"began", "changed"}));
  pan->setEnabled(false);
  // No time passes between setEnabled and this check, so the target has to be called within
  // setEnabled itself.
  EXPECT_EQ(states.back(), "cancelled");
  window->touchMove(1, Point{160, 100});
  window->touchUp(1, Point{160, 100});
  // The finger stays down after the cancel, yet its further move and its lift report nothing: the
  // three entries are began, changed and cancelled.
  EXPECT_EQ(states.size(), 3u);
}

TEST_F(GestureTest, SetTranslationMovesTheZeroAndASmallMoveIsNoPan) {
  auto pan = std::make_shared<PanGestureRecognizer>();
  std::vector<Point> translations;
  pan->addTarget(this, [&](GestureRecognizer& r) {
    auto& p = static_cast<PanGestureRecognizer&>(r);
    translations.push_back(p.translationInView(nullptr));
    // Zeroing in each callback turns the next translation into the distance since the last report
    // instead of since the start.
    p.setTranslation(Point{0, 0}, nullptr);
  });
  pad->addGestureRecognizer(pan);
  // Five points in five moves stay below the distance a pan needs, so the target is not called at
  // all.
  ASSERT_TRUE(driver.drag(pad.get(), 0, 5, 0.05, 5));
  EXPECT_TRUE(translations.empty());
  ASSERT_TRUE(driver.drag(pad.get(), 0, 40, 0.2, 4));
  // Four moves of 10 points give four reports of 10, the first of them at the beginning of the
  // pan. The lift adds a fifth with no movement since the last zeroing, hence 0.
  EXPECT_EQ(translations, (std::vector<Point>{{0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 0}}));
}

TEST_F(GestureTest, LongPressWaitsForItsDurationAndFailsWhenTheFingerWanders) {
  auto press = std::make_shared<LongPressGestureRecognizer>();
  press->minimumPressDuration = 0.8;
  std::vector<std::string> states;
  press->addTarget(this, [&](GestureRecognizer& r) { states.push_back(gestureStateName(r.state())); });
  pad->addGestureRecognizer(press);
  // Held for 0.5 s of the 0.8 s needed, so neither a begin nor an end is reported.
  ASSERT_TRUE(driver.longPress(pad.get(), 0.5));
  EXPECT_TRUE(states.empty());
  ASSERT_TRUE(driver.longPress(pad.get(), 1.0));
  EXPECT_EQ(states, (std::vector<std::string>{"began", "ended"}));
  states.clear();
  window->touchDown(1, Point{50, 50});
  // The 30 point move comes before any time has passed. The hold of 1 s that follows is longer
  // than 0.8 s, so what fails the press is the distance and not the duration.
  window->touchMove(1, Point{50, 80});
  runFor(1);
  window->touchUp(1, Point{50, 80});
  EXPECT_TRUE(states.empty());
  press->minimumPressDuration = 0;  // begins as the finger comes down
  window->touchDown(2, Point{50, 50});
  // Checked without a runFor in between: with a duration of 0 the begin must come from touchDown
  // itself and not from a timer.
  EXPECT_EQ(states, (std::vector<std::string>{"began"}));
  window->touchUp(2, Point{50, 50});
}

TEST_F(GestureTest, DoubleTapNeedsBothTapsInTimeAndDelegatesDecide) {
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->numberOfTapsRequired = 2;
  int recognised = 0;
  tap->addTarget(this, [&](GestureRecognizer&) { ++recognised; });
  pad->addGestureRecognizer(tap);
  ASSERT_TRUE(driver.tap(pad.get()));
  ASSERT_TRUE(driver.tap(pad.get()));
  EXPECT_EQ(recognised, 1);
  // This third tap opens a new pair, which the half second pause lets lapse. The fourth tap is
  // then a first tap again, and the count stays at 1.
  ASSERT_TRUE(driver.tap(pad.get()));
  runFor(0.5);
  ASSERT_TRUE(driver.tap(pad.get()));
  EXPECT_EQ(recognised, 1);
  // Lets the fourth tap lapse as well, so that the tap further down does not complete a pair with
  // it.
  runFor(0.5);

  // Turns every touch away before the recognizer sees it, so a plain single tap, which would
  // otherwise count, leaves singles at 0.
  struct Refuse : GestureRecognizerDelegate {
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) override { return false; }
  } refuse;
  auto single = std::make_shared<TapGestureRecognizer>();
  int singles = 0;
  single->addTarget(this, [&](GestureRecognizer&) { ++singles; });
  single->setDelegate(&refuse);
  pad->addGestureRecognizer(single);
  ASSERT_TRUE(driver.tap(pad.get()));
  EXPECT_EQ(singles, 0);
}

TEST_F(GestureTest, ARecognisedPanCancelsTheViewsTouchesUnlessToldNot) {
  // Writes down which touch methods the view itself receives. The pan sits on its superview, so
  // the same touches concern both.
  struct Touchy : View {
    using View::View;
    std::vector<std::string> calls;
    void touchesBegan(const TouchSet&, const Event&) override { calls.push_back("began"); }
    void touchesMoved(const TouchSet&, const Event&) override { calls.push_back("moved"); }
    void touchesEnded(const TouchSet&, const Event&) override { calls.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { calls.push_back("cancelled"); }
  };
  auto v = std::make_shared<Touchy>(Rect(0, 0, 200, 200));
  pad->addSubview(v);
  auto pan = std::make_shared<PanGestureRecognizer>();
  pad->addGestureRecognizer(pan);
  ASSERT_TRUE(driver.drag(v.get(), 50, 0, 0.1, 2));
  // The drag is two moves of 25 points. The first begins the pan, so the view gets a cancel in
  // place of that move and hears nothing of the second move or the lift.
  EXPECT_EQ(v->calls, (std::vector<std::string>{"began", "cancelled"}));
  v->calls.clear();
  pan->setCancelsTouchesInView(false);
  ASSERT_TRUE(driver.drag(v.get(), 50, 0, 0.1, 2));
  EXPECT_EQ(v->calls, (std::vector<std::string>{"began", "moved", "moved", "ended"}));
}

TEST_F(GestureTest, ARecognizerKeptPastItsViewGoesOnANewViewAndStillRecognises) {
  auto tap = std::make_shared<TapGestureRecognizer>();
  int taps = 0;
  tap->addTarget(this, [&](GestureRecognizer&) { ++taps; });
  {
    auto first = std::make_shared<View>(Rect(0, 0, 100, 100));
    first->addGestureRecognizer(tap);
  }
  // The block above held the last reference to the view, while the test still holds the
  // recognizer. Its view must then read as null and not as a dangling pointer.
  EXPECT_EQ(tap->view(), nullptr) << "the view it was on is gone";
  auto second = std::make_shared<View>(Rect(0, 0, 100, 100));
  pad->addSubview(second);
  second->addGestureRecognizer(tap);
  EXPECT_EQ(tap->view(), second.get());
  ASSERT_TRUE(driver.tap(second.get()));
  EXPECT_EQ(taps, 1);
}

TEST_F(GestureTest, PinchReportsTheScaleOfTheFingersDistance) {
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  std::vector<std::string> states;
  float lastScale = 0, lastVelocity = 0;
  pinch->addTarget(this, [&](GestureRecognizer& r) {
    auto& p = static_cast<PinchGestureRecognizer&>(r);
    states.push_back(gestureStateName(p.state()));
    lastScale = p.scale();
    lastVelocity = p.velocity();
  });
  pad->addGestureRecognizer(pinch);
  // From 100 to 200 points apart in 0.5 s, in ten even steps: 2 times, 2 a second.
  ASSERT_TRUE(driver.pinch(pad.get(), 2, 100, 0.5, 10));
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), "began");
  EXPECT_EQ(states[1], "changed");
  EXPECT_EQ(states.back(), "ended");
  EXPECT_NEAR(lastScale, 2, 1e-4);
  EXPECT_NEAR(lastVelocity, 2, 1e-3);
  EXPECT_EQ(pinch->state(), GestureState::Possible);

  // Fingers that close in by less than 8 points, and a single finger, are no pinch.
  states.clear();
  // Scale 0.95 brings the fingers from 100 to 95 points apart, a change of 5.
  ASSERT_TRUE(driver.pinch(pad.get(), 0.95f, 100, 0.2, 4));
  ASSERT_TRUE(driver.drag(pad.get(), 80, 0));
  EXPECT_TRUE(states.empty());
}

TEST_F(GestureTest, PinchSetScaleRebasesTheNextReports) {
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  std::vector<float> scales;
  pinch->addTarget(this, [&](GestureRecognizer& r) {
    auto& p = static_cast<PinchGestureRecognizer&>(r);
    scales.push_back(p.scale());
    // Rebasing in Began alone leaves one fixed reference for the later reports. Done in each
    // callback, it would make every scale relative to the previous step.
    if (p.state() == GestureState::Began) p.setScale(1);
  });
  pad->addGestureRecognizer(pinch);
  ASSERT_TRUE(driver.pinch(pad.get(), 0.5, 200, 0.5, 5));
  // The first finger's move of 10 points begins it at 190 points apart (0.95), which then stands for 1;
  // the end at 100 points apart is 100 / 190.
  ASSERT_GE(scales.size(), 2u);
  EXPECT_NEAR(scales.front(), 0.95f, 1e-4);
  // Without the rebase the last report would be 100 / 200, that is 0.5, instead of about 0.526.
  EXPECT_NEAR(scales.back(), 100.0f / 190, 1e-4);
}

}  // namespace
}  // namespace platform
