/*
 * Checks when animations tell their start and end, by stepping the test clock just short of and
 * past the expected times. Each test changes a view in the window and reads the value at once,
 * since the end state does not wait for the clock. Completions and delegate calls are gathered in
 * lists, so a missing, repeated or misordered call shows up. The cases cover normal ends, early
 * ends with finished false, delegates that die first, the global switch and layer transitions.
 */
#include "platform/ui/Animation.h"

#include <gtest/gtest.h>

#include "platform/ui/View.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

// The view is put in the window because leaving it is one of the ways to end an animation.
class AnimationTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    view = std::make_shared<View>(Rect(0, 0, 100, 100));
    window->addSubview(view);
  }
  std::shared_ptr<View> view;
};

TEST_F(AnimationTest, EndStateAtOnceCompletionAfterDelayPlusDuration) {
  std::vector<bool> done;
  Animations::animateWithDuration(0.3, 0.2, AnimationOptionCurveEaseIn, [&] {
    view->setAlpha(0.5f);
    view->setFrame(Rect(10, 10, 50, 50));
  }, [&](bool finished) { done.push_back(finished); });
  EXPECT_EQ(view->alpha(), 0.5f);
  EXPECT_EQ(view->frame(), Rect(10, 10, 50, 50));
  EXPECT_TRUE(Animations::isAnimating(view.get()));
  // Delay 0.2 plus duration 0.3 ends at 0.5: nothing is told at 0.49, and the next step reaches
  // 0.51.
  runFor(0.49);
  EXPECT_TRUE(done.empty());
  runFor(0.02);
  EXPECT_EQ(done, (std::vector<bool>{true}));
  EXPECT_FALSE(Animations::isAnimating(view.get()));
  ASSERT_EQ(Animations::records().size(), 1u);
  const auto& rec = Animations::records()[0];
  EXPECT_EQ(rec.duration, 0.3);
  EXPECT_EQ(rec.delay, 0.2);
  // The curve was not set directly but read out of the options.
  EXPECT_EQ(rec.curve, AnimationCurve::EaseIn);
  EXPECT_TRUE(rec.changed(view.get(), "alpha"));
  EXPECT_TRUE(rec.changed(view.get(), "frame"));
  EXPECT_TRUE(rec.finished);
}

TEST_F(AnimationTest, ZeroDurationCompletesOnTheNextTurn) {
  bool done = false;
  Animations::animateWithDuration(0, [&] { view->setAlpha(0.2f); }, [&](bool finished) { done = finished; });
  // Even with no duration the completion never runs inside the call, so callers can finish their
  // own work first.
  EXPECT_FALSE(done);
  runUntilIdle();
  EXPECT_TRUE(done);
}

TEST_F(AnimationTest, AnimatingAPropertyAgainEndsTheFirstWithFinishedNo) {
  std::vector<std::string> calls;
  Animations::animateWithDuration(1, [&] { view->setAlpha(0); }, [&](bool f) { calls.push_back(f ? "first yes" : "first no"); });
  runFor(0.5);
  Animations::animateWithDuration(1, [&] { view->setAlpha(1); }, [&](bool f) { calls.push_back(f ? "second yes" : "second no"); });
  // Lets the posted calls run without moving on to the second animation's end. Only the first
  // one's early completion is waiting.
  runUntilIdle();
  EXPECT_EQ(calls, (std::vector<std::string>{"first no"}));
  // The second began at 0.5 and ends at 1.5. The first would have ended at 1.0, inside this step,
  // so its cancelled timer would show here if it still fired.
  runFor(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first no", "second yes"}));
  // Another property of the same view leaves a running animation alone.
  calls.clear();
  Animations::animateWithDuration(1, [&] { view->setAlpha(0); }, [&](bool f) { calls.push_back(f ? "alpha yes" : "alpha no"); });
  // The centre is a different pair of view and property, so both animations run to their own end.
  Animations::animateWithDuration(1, [&] { view->setCenter(Point{5, 5}); }, [&](bool f) { calls.push_back(f ? "centre yes" : "centre no"); });
  runFor(1.1);
  EXPECT_EQ(calls, (std::vector<std::string>{"alpha yes", "centre yes"}));
}

TEST_F(AnimationTest, RemovingAnimationsOrLeavingTheWindowEndsThemWithFinishedNo) {
  std::vector<bool> done;
  Animations::animateWithDuration(1, [&] { view->setAlpha(0); }, [&](bool f) { done.push_back(f); });
  view->layer().removeAllAnimations();
  runUntilIdle();
  EXPECT_EQ(done, (std::vector<bool>{false}));
  Animations::animateWithDuration(1, [&] { view->setAlpha(1); }, [&](bool f) { done.push_back(f); });
  view->removeFromSuperview();
  runUntilIdle();
  EXPECT_EQ(done, (std::vector<bool>{false, false}));
  // Goes well past the time both animations would have ended, to prove that an early end leaves no
  // second completion behind.
  runFor(2);
  EXPECT_EQ(done.size(), 2u);
}

// The stop call reads the context as a C string, so an animation with a null context must not
// reach it. The test below that passes null destroys its delegate first.
struct Delegate : AnimationDelegate {
  std::vector<std::string> calls;
  void animationWillStart(const std::string& name, void*) override { calls.push_back("start " + name); }
  void animationDidStop(const std::string& name, bool finished, void* context) override {
    calls.push_back("stop " + name + (finished ? " yes " : " no ") + static_cast<const char*>(context));
  }
};

TEST_F(AnimationTest, BeginAndCommitFormTellsItsDelegateWithNameAndContext) {
  Delegate d;
  static const char kContext[] = "ctx";
  // The context travels as an untyped pointer and is not copied, so it must live until the stop
  // call. A static array does.
  Animations::beginAnimations("slide", const_cast<char*>(kContext));
  Animations::setAnimationDuration(0.4);
  Animations::setAnimationDelay(0.1);
  Animations::setAnimationCurve(AnimationCurve::Linear);
  Animations::setAnimationDelegate(&d);
  view->setCenter(Point{100, 100});
  Animations::commitAnimations();
  EXPECT_EQ(view->center(), (Point{100, 100}));
  // Reaches the delay of 0.1, where the start is told. The 0.4 after it completes the total of
  // 0.5.
  runFor(0.1);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"start slide"}));
  runFor(0.4);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"start slide", "stop slide yes ctx"}));
  EXPECT_EQ(Animations::records().back().curve, AnimationCurve::Linear);
}

TEST_F(AnimationTest, ADelegateThatGoesAwayBeforeItsAnimationStartsOrEndsIsNotTold) {
  // A screen animates and is closed before the animation starts (after its delay) or ends.
  for (bool startFirst : {false, true}) {
    auto d = std::make_unique<Delegate>();
    Animations::beginAnimations("slide", nullptr);
    Animations::setAnimationDuration(0.4);
    Animations::setAnimationDelay(0.1);
    Animations::setAnimationDelegate(d.get());
    view->setCenter(Point{100, 100});
    Animations::commitAnimations();
    if (startFirst) {
      runFor(0.2);
      EXPECT_EQ(d->calls, (std::vector<std::string>{"start slide"}));
    }
    d.reset();
    runFor(0.5);  // a call to the freed delegate here is a use after free
  }
  // The animation itself still runs to its end; only the telling is dropped.
  EXPECT_TRUE(Animations::records().back().completed);
}

TEST_F(AnimationTest, SwitchedOffAnimationsRecordNothingAndCompleteOnTheNextTurn) {
  Animations::setAnimationsEnabled(false);
  bool done = false;
  // The 5 seconds are ignored while animations are off: the value is set at once and the
  // completion comes with finished true without the clock moving on.
  Animations::animateWithDuration(5, [&] { view->setAlpha(0.3f); }, [&](bool f) { done = f; });
  EXPECT_EQ(view->alpha(), 0.3f);
  runUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_TRUE(Animations::records().empty());
}

TEST_F(AnimationTest, LayerTransitionTellsItsDelegateOfStartAndStop) {
  struct TD : TransitionDelegate {
    std::vector<std::string> calls;
    void animationDidStart(Transition&) override { calls.push_back("start"); }
    void animationDidStop(Transition&, bool finished) override { calls.push_back(finished ? "stop yes" : "stop no"); }
  } d;
  auto t = std::make_shared<Transition>();
  t->type = TransitionType::Push;
  t->subtype = TransitionSubtype::FromRight;
  t->duration = 0.5;
  // Unlike the begin form's delegate, this one is not tracked for liveness, so it has to outlive
  // the transition. Here it lives to the end of the test.
  t->delegate = &d;
  view->layer().addAnimation(t, "flip");
  // With no delay the start is told on the next turn, while the end waits for the full 0.5.
  runUntilIdle();
  EXPECT_EQ(d.calls, (std::vector<std::string>{"start"}));
  runFor(0.5);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"start", "stop yes"}));
  EXPECT_TRUE(Animations::records().back().isTransition);
  // The key given to the layer becomes the record's name.
  EXPECT_EQ(Animations::records().back().name, "flip");
}

}  // namespace
}  // namespace platform
