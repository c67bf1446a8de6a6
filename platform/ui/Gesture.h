#pragma once
// Gesture recognizers that screens attach to views: taps, long presses, pans and pinches made out of the
// touches on a view, with their states and actions.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace platform {

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
const char* gestureStateName(GestureState state);

class GestureRecognizer;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }
  virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& /*recognizer*/, const Touch& /*touch*/) {
    return true;
  }
  virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& /*recognizer*/,
                                                              GestureRecognizer& /*other*/) {
    return false;
  }
};

// Turns touch sequences on its view (and the view's subviews) into a gesture, calling its actions when the
// gesture begins, changes, ends or is cancelled (a discrete gesture: once, when recognised).
class GestureRecognizer : public Object {
 public:
  using Action = std::function<void(GestureRecognizer&)>;
  ~GestureRecognizer() override;
  std::string className() const override { return "GestureRecognizer"; }

  // Actions are kept with their target so that a target can take its own away.
  void addTarget(const void* target, Action action);
  void removeTarget(const void* target);

  GestureState state() const { return state_; }
  View* view() const { return view_; }
  bool isEnabled() const { return enabled_; }
  // Disabling a running recogniser cancels it.
  void setEnabled(bool enabled);
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
  GestureRecognizerDelegate* delegate() const { return delegate_; }
  void setDelegate(GestureRecognizerDelegate* delegate) { delegate_ = delegate; }
  // The centroid of the touches, in a view's coordinates (nullptr: the window's).
  Point locationInView(const View* view) const;
  size_t numberOfTouches() const { return touches_.size(); }

  // The window feeds touches here.
  void handleTouch(const Touch& touch, const Event& event, const std::vector<std::weak_ptr<GestureRecognizer>>& peers);
  void touchSequenceEnded(const Touch& touch);
  bool hasRecognized() const {
    return state_ == GestureState::Began || state_ == GestureState::Changed || state_ == GestureState::Ended;
  }
  void setView(View* view) { view_ = view; }

 protected:
  virtual void touchesBegan(const Touch& touch) = 0;
  virtual void touchesMoved(const Touch& touch) = 0;
  virtual void touchesEnded(const Touch& touch) = 0;
  virtual void touchesCancelled(const Touch& /*touch*/) { moveTo(GestureState::Cancelled); }
  virtual void resetGesture() {}
  // Leaving Possible asks the delegate and fails the other recognisers of the touch that may not run along.
  void moveTo(GestureState state);
  const std::vector<Touch>& touches() const { return touches_; }
  double now() const;

 private:
  void fire();
  void resetIfDone();
  struct Target {
    const void* target;
    Action action;
  };
  std::vector<Target> targets_;
  GestureState state_ = GestureState::Possible;
  View* view_ = nullptr;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  GestureRecognizerDelegate* delegate_ = nullptr;
  std::vector<Touch> touches_;  // the touches down now (copies, located in the window)
  std::vector<std::weak_ptr<GestureRecognizer>> peers_;
};

// Taps: the number of taps and of fingers required; a finger moving more than 10 points fails it.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "TapGestureRecognizer"; }
  int numberOfTapsRequired = 1;
  int numberOfTouchesRequired = 1;

 protected:
  void touchesBegan(const Touch& touch) override;
  void touchesMoved(const Touch& touch) override;
  void touchesEnded(const Touch& touch) override;
  void resetGesture() override;

 private:
  int taps_ = 0;
  size_t maxTouches_ = 0;
  Point start_;
  RunLoop::Id timer_ = 0;
};

// A press held for the minimum duration (0: at once) without moving more than the allowable movement.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  ~LongPressGestureRecognizer() override;
  std::string className() const override { return "LongPressGestureRecognizer"; }
  double minimumPressDuration = 0.5;
  float allowableMovement = 10;
  int numberOfTouchesRequired = 1;

 protected:
  void touchesBegan(const Touch& touch) override;
  void touchesMoved(const Touch& touch) override;
  void touchesEnded(const Touch& touch) override;
  void resetGesture() override;

 private:
  Point start_;
  RunLoop::Id timer_ = 0;
};

// A drag: begins once a finger moved 10 points, reports its translation and velocity.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "PanGestureRecognizer"; }
  int minimumNumberOfTouches = 1;
  int maximumNumberOfTouches = 1 << 30;

  // Vectors in a view's coordinates (nullptr: the window's).
  Point translationInView(const View* view) const;
  void setTranslation(Point translation, const View* view);
  // Points per second over the last 100 ms of movement.
  Point velocityInView(const View* view) const;

 protected:
  void touchesBegan(const Touch& touch) override;
  void touchesMoved(const Touch& touch) override;
  void touchesEnded(const Touch& touch) override;
  void resetGesture() override;

 private:
  Point vectorInView(Point windowVector, const View* view) const;
  Point origin_;   // window point where the translation is zero
  Point current_;  // latest window point
  struct Sample {
    double time;
    Point point;
  };
  std::vector<Sample> samples_;
};

// Two fingers moving apart or together: begins once their distance changed by 8 points and reports the
// scale (their distance over the distance when the second finger came down) and its speed.
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "PinchGestureRecognizer"; }
  float scale() const { return scale_; }
  // Makes the current distance stand for `scale` (a handler resets it to 1 to take steps).
  void setScale(float scale);
  // Scale per second over the last move.
  float velocity() const { return velocity_; }
  static constexpr float kMinimumMovement = 8;

 protected:
  void touchesBegan(const Touch& touch) override;
  void touchesMoved(const Touch& touch) override;
  void touchesEnded(const Touch& touch) override;
  void resetGesture() override;

 private:
  // The distance between the first two fingers down, or 0.
  float fingerDistance() const;
  float startDistance_ = 0;  // the distance that stands for scale 1
  float scale_ = 1;
  float velocity_ = 0;
  double lastTime_ = 0;
  float anchorScale_ = 1;  // the scale when the clock last moved on, and then
  double anchorTime_ = 0;
};

}  // namespace platform
