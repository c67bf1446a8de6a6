#pragma once
// Animations of view properties and layer transitions (push, move in, reveal, fade) on the platform clock:
// end states applied at once, completions on the main loop, and a record of each animation for tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace platform {

class View;

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

enum AnimationOptions : uint32_t {
  AnimationOptionLayoutSubviews = 1 << 0,
  AnimationOptionAllowUserInteraction = 1 << 1,
  AnimationOptionBeginFromCurrentState = 1 << 2,
  AnimationOptionRepeat = 1 << 3,
  AnimationOptionAutoreverse = 1 << 4,
  AnimationOptionCurveEaseInOut = 0 << 16,
  AnimationOptionCurveEaseIn = 1 << 16,
  AnimationOptionCurveEaseOut = 2 << 16,
  AnimationOptionCurveLinear = 3 << 16,
  AnimationOptionTransitionFlipFromLeft = 1 << 20,
  AnimationOptionTransitionFlipFromRight = 2 << 20,
  AnimationOptionTransitionCurlUp = 3 << 20,
  AnimationOptionTransitionCurlDown = 4 << 20,
  AnimationOptionTransitionCrossDissolve = 5 << 20,
};

// The begin-and-commit form's delegate, held weakly: one that goes away before its animation ends is not told.
class AnimationDelegate {
 public:
  AnimationDelegate();
  AnimationDelegate(const AnimationDelegate&);
  AnimationDelegate& operator=(const AnimationDelegate&) = default;
  virtual ~AnimationDelegate();
  // Whether a delegate is still alive (a pointer of one that went away answers false).
  static bool isAlive(const AnimationDelegate* delegate);
  virtual void animationWillStart(const std::string& /*name*/, void* /*context*/) {}
  virtual void animationDidStop(const std::string& /*name*/, bool /*finished*/, void* /*context*/) {}
};

// A layer transition: the view's new content pushes, moves in over, reveals or fades from the old.
enum class TransitionType { Fade, Push, MoveIn, Reveal };
enum class TransitionSubtype { None, FromLeft, FromRight, FromTop, FromBottom };

class TransitionDelegate {
 public:
  virtual ~TransitionDelegate() = default;
  virtual void animationDidStart(class Transition& /*transition*/) {}
  virtual void animationDidStop(class Transition& /*transition*/, bool /*finished*/) {}
};

class Transition {
 public:
  TransitionType type = TransitionType::Fade;
  TransitionSubtype subtype = TransitionSubtype::None;
  double duration = 0.25;
  AnimationCurve timing = AnimationCurve::EaseInOut;
  TransitionDelegate* delegate = nullptr;  // not owned; cleared by the delegate before it dies
};

struct AnimatedChange {
  const View* view;  // identity only: the view may be gone
  std::string viewClass;
  std::string property;  // "frame", "bounds", "center", "transform", "alpha", "backgroundColor", ...
};

// What an animation did, kept for tests.
struct AnimationRecord {
  uint64_t id = 0;
  std::string name;  // the begin form's name, a transition's key, or empty
  double duration = 0;
  double delay = 0;
  AnimationCurve curve = AnimationCurve::EaseInOut;
  uint32_t options = 0;
  std::vector<AnimatedChange> changes;
  bool isTransition = false;
  bool completed = false;
  bool finished = false;
  bool changed(const View* view, const std::string& property) const;
};

// Animations of view properties. The end state is applied at once; start calls and completions run on the
// main loop, a completion after delay plus duration of the platform clock (zero duration: on the next
// turn). Animating a property again before its animation ended, removing a view's animations or taking
// the view out of its window ends that animation with finished = NO.
class Animations {
 public:
  using Completion = std::function<void(bool finished)>;

  static void animateWithDuration(double duration, const Block& changes, Completion completion = nullptr);
  static void animateWithDuration(double duration, double delay, uint32_t options, const Block& changes,
                                  Completion completion);
  // The begin-and-commit form; nests.
  static void beginAnimations(const std::string& name, void* context = nullptr);
  static void setAnimationDuration(double duration);
  static void setAnimationDelay(double delay);
  static void setAnimationCurve(AnimationCurve curve);
  static void setAnimationBeginsFromCurrentState(bool fromCurrent);
  static void setAnimationDelegate(AnimationDelegate* delegate);
  static void commitAnimations();

  static void setAnimationsEnabled(bool enabled);
  static bool areAnimationsEnabled();
  static void performWithoutAnimation(const Block& changes);

  static const std::vector<AnimationRecord>& records();
  static void clearRecords();
  // Animations committed whose completion has not run.
  static size_t runningCount();
  static bool isAnimating(const View* view);

  // Internal hooks of the views.
  static void noteChange(View& view, const char* property);
  static void endAnimationsOfView(View& view);
  static void runTransition(View& view, const std::shared_ptr<Transition>& transition, const std::string& key);
  static void resetSharedObject();
};

}  // namespace platform
