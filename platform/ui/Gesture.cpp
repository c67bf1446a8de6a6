#include "platform/ui/Gesture.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Clock.h"

namespace platform {

const char* gestureStateName(GestureState s) {
  switch (s) {
    case GestureState::Possible: return "possible";
    case GestureState::Began: return "began";
    case GestureState::Changed: return "changed";
    case GestureState::Ended: return "ended";
    case GestureState::Cancelled: return "cancelled";
    case GestureState::Failed: return "failed";
  }
  return "";
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(const void* target, Action action) {
  targets_.push_back(Target{target, std::move(action)});
}

void GestureRecognizer::removeTarget(const void* target) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [&](auto& t) { return t.target == target; }),
                 targets_.end());
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!enabled) {
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
      state_ = GestureState::Cancelled;
      fire();
    }
    state_ = GestureState::Possible;
    touches_.clear();
    resetGesture();
  }
}

double GestureRecognizer::now() const { return static_cast<double>(Clock::current().monotonicMicros()) / 1e6; }

Point GestureRecognizer::locationInView(const View* view) const {
  if (touches_.empty()) return Point{};
  float x = 0, y = 0;
  for (auto& t : touches_) {
    x += t.locationInWindow.x;
    y += t.locationInWindow.y;
  }
  Point p{x / static_cast<float>(touches_.size()), y / static_cast<float>(touches_.size())};
  Window* w = touches_.front().window;
  if (!view || !w) return p;
  return view->convertPointFromView(p, w);
}

void GestureRecognizer::fire() {
  auto targets = targets_;  // an action may remove targets
  for (auto& t : targets)
    if (t.action) t.action(*this);
}

void GestureRecognizer::moveTo(GestureState next) {
  if (next == state_ && next != GestureState::Changed) return;
  const bool recognising = state_ == GestureState::Possible &&
                           (next == GestureState::Began || next == GestureState::Ended);
  if (recognising) {
    if ((delegate_ && !delegate_->gestureRecognizerShouldBegin(*this)) ||
        (view_ && !view_->gestureRecognizerShouldBegin(*this))) {
      state_ = GestureState::Failed;
      return;
    }
    // Others on the same touches fail unless either delegate lets them run along.
    for (auto& weak : peers_) {
      auto other = weak.lock();
      if (!other || other.get() == this) continue;
      bool together = (delegate_ && delegate_->gestureRecognizerShouldRecognizeSimultaneously(*this, *other)) ||
                      (other->delegate_ && other->delegate_->gestureRecognizerShouldRecognizeSimultaneously(*other, *this));
      if (together) continue;
      if (other->state_ == GestureState::Possible) {
        other->state_ = GestureState::Failed;
      } else if (other->hasRecognized() && other->state_ != GestureState::Ended) {
        // Already running: this one gives way.
        state_ = GestureState::Failed;
        return;
      }
    }
  }
  if (state_ == GestureState::Failed || state_ == GestureState::Ended || state_ == GestureState::Cancelled) {
    if (next != GestureState::Possible) return;
  }
  state_ = next;
  if (next != GestureState::Failed && next != GestureState::Possible) fire();
}

void GestureRecognizer::handleTouch(const Touch& touch, const Event&, const std::vector<std::weak_ptr<GestureRecognizer>>& peers) {
  peers_ = peers;
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](auto& t) { return t.identifier == touch.identifier; });
  switch (touch.phase) {
    case TouchPhase::Began:
      if (state_ == GestureState::Failed || state_ == GestureState::Ended || state_ == GestureState::Cancelled) {
        // A new sequence after the previous ended.
        if (touches_.empty()) {
          state_ = GestureState::Possible;
          resetGesture();
        }
      }
      if (it == touches_.end()) touches_.push_back(touch);
      if (state_ != GestureState::Failed) touchesBegan(touch);
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
      if (it != touches_.end()) *it = touch;
      if (state_ != GestureState::Failed) touchesMoved(touch);
      break;
    case TouchPhase::Ended:
      if (it != touches_.end()) *it = touch;
      if (state_ != GestureState::Failed) touchesEnded(touch);
      break;
    case TouchPhase::Cancelled:
      if (state_ != GestureState::Failed && state_ != GestureState::Ended) touchesCancelled(touch);
      break;
  }
}

void GestureRecognizer::touchSequenceEnded(const Touch& touch) {
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(), [&](auto& t) { return t.identifier == touch.identifier; }),
                 touches_.end());
  if (touches_.empty()) resetIfDone();
}

void GestureRecognizer::resetIfDone() {
  if (state_ == GestureState::Ended || state_ == GestureState::Cancelled || state_ == GestureState::Failed) {
    state_ = GestureState::Possible;
    resetGesture();
  } else if (state_ == GestureState::Began || state_ == GestureState::Changed) {
    // Every finger lifted without the subclass ending it.
    moveTo(GestureState::Ended);
    state_ = GestureState::Possible;
    resetGesture();
  }
}

namespace {
float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

// ---- tap ----

void TapGestureRecognizer::touchesBegan(const Touch& touch) {
  if (timer_) {
    RunLoop::main().cancel(timer_);
    timer_ = 0;
  }
  if (taps_ == 0 || touches().size() == 1) start_ = touch.locationInWindow;
  maxTouches_ = std::max(maxTouches_, touches().size());
  if (maxTouches_ > static_cast<size_t>(numberOfTouchesRequired)) moveTo(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const Touch& touch) {
  if (distance(touch.locationInWindow, start_) > 10) moveTo(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touch& touch) {
  if (distance(touch.locationInWindow, start_) > 10) {
    moveTo(GestureState::Failed);
    return;
  }
  size_t down = 0;
  for (auto& t : touches())
    if (t.phase != TouchPhase::Ended) ++down;
  if (down > 0) return;  // the other fingers still down
  if (maxTouches_ != static_cast<size_t>(numberOfTouchesRequired)) {
    moveTo(GestureState::Failed);
    return;
  }
  maxTouches_ = 0;
  if (++taps_ >= numberOfTapsRequired) {
    moveTo(GestureState::Ended);
    return;
  }
  // Waits for the next tap.
  timer_ = RunLoop::main().postAfter(0.35, [this] {
    timer_ = 0;
    taps_ = 0;
    moveTo(GestureState::Failed);
  });
}

void TapGestureRecognizer::resetGesture() {
  if (timer_ && taps_ == 0) {
    RunLoop::main().cancel(timer_);
    timer_ = 0;
  }
  if (state() != GestureState::Possible || !timer_) taps_ = 0;
  maxTouches_ = 0;
}

// ---- long press ----

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
  if (timer_) RunLoop::main().cancel(timer_);
}

void LongPressGestureRecognizer::touchesBegan(const Touch& touch) {
  start_ = touch.locationInWindow;
  if (touches().size() != static_cast<size_t>(numberOfTouchesRequired)) return;
  if (minimumPressDuration <= 0) {
    moveTo(GestureState::Began);
    return;
  }
  timer_ = RunLoop::main().postAfter(minimumPressDuration, [this] {
    timer_ = 0;
    if (state() == GestureState::Possible && touches().size() == static_cast<size_t>(numberOfTouchesRequired))
      moveTo(GestureState::Began);
  });
}

void LongPressGestureRecognizer::touchesMoved(const Touch& touch) {
  if (state() == GestureState::Possible) {
    if (distance(touch.locationInWindow, start_) > allowableMovement) moveTo(GestureState::Failed);
  } else if (hasRecognized()) {
    moveTo(GestureState::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const Touch&) {
  if (hasRecognized()) {
    moveTo(GestureState::Ended);
  } else {
    moveTo(GestureState::Failed);
  }
}

void LongPressGestureRecognizer::resetGesture() {
  if (timer_) {
    RunLoop::main().cancel(timer_);
    timer_ = 0;
  }
}

// ---- pan ----

void PanGestureRecognizer::touchesBegan(const Touch& touch) {
  if (touches().size() == 1) {
    origin_ = current_ = touch.locationInWindow;
    samples_.clear();
    samples_.push_back(Sample{now(), current_});
  }
  if (touches().size() > static_cast<size_t>(maximumNumberOfTouches) && hasRecognized()) moveTo(GestureState::Ended);
}

void PanGestureRecognizer::touchesMoved(const Touch&) {
  Point p = locationInView(nullptr);
  current_ = p;
  samples_.push_back(Sample{now(), p});
  if (samples_.size() > 64) samples_.erase(samples_.begin());
  size_t n = touches().size();
  if (state() == GestureState::Possible) {
    if (n >= static_cast<size_t>(minimumNumberOfTouches) && n <= static_cast<size_t>(maximumNumberOfTouches) &&
        distance(p, origin_) >= 10)
      moveTo(GestureState::Began);
  } else if (hasRecognized()) {
    moveTo(GestureState::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const Touch& touch) {
  // A lift where the finger last was adds no movement.
  if (!(touch.locationInWindow == current_)) {
    current_ = touch.locationInWindow;
    samples_.push_back(Sample{now(), current_});
  }
  size_t down = 0;
  for (auto& t : touches())
    if (t.phase != TouchPhase::Ended) ++down;
  if (down > 0) return;
  if (hasRecognized()) {
    moveTo(GestureState::Ended);
  } else {
    moveTo(GestureState::Failed);
  }
}

// Between gestures the translation is zero, also when the next touch asks whether a pan may begin before
// the recognizer has seen it.
void PanGestureRecognizer::resetGesture() {
  samples_.clear();
  origin_ = current_;
}

Point PanGestureRecognizer::vectorInView(Point v, const View* view) const {
  if (!view) return v;
  Window* w = view->window();
  Point a = view->convertPointFromView(Point{0, 0}, w);
  Point b = view->convertPointFromView(v, w);
  return Point{b.x - a.x, b.y - a.y};
}

Point PanGestureRecognizer::translationInView(const View* view) const {
  return vectorInView(Point{current_.x - origin_.x, current_.y - origin_.y}, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
  Point inWindow = translation;
  if (view) {
    Window* w = view->window();
    Point a = view->convertPointToView(Point{0, 0}, w);
    Point b = view->convertPointToView(translation, w);
    inWindow = Point{b.x - a.x, b.y - a.y};
  }
  origin_ = Point{current_.x - inWindow.x, current_.y - inWindow.y};
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
  if (samples_.size() < 2) return Point{};
  const Sample& last = samples_.back();
  const Sample* from = nullptr;
  for (auto it = samples_.rbegin() + 1; it != samples_.rend(); ++it) {
    if (last.time - it->time > 0.1 + 1e-9) break;
    from = &*it;
  }
  if (!from || last.time - from->time <= 0) from = &samples_[samples_.size() - 2];
  double dt = last.time - from->time;
  if (dt <= 0) return Point{};
  Point v{static_cast<float>((last.point.x - from->point.x) / dt), static_cast<float>((last.point.y - from->point.y) / dt)};
  return vectorInView(v, view);
}

float PinchGestureRecognizer::fingerDistance() const {
  std::vector<Point> down;
  for (const Touch& t : touches())
    if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Cancelled) down.push_back(t.locationInWindow);
  return down.size() >= 2 ? distance(down[0], down[1]) : 0;
}

void PinchGestureRecognizer::setScale(float scale) {
  float d = fingerDistance();
  if (d > 0 && scale > 0) {
    startDistance_ = d / scale;
    anchorScale_ = anchorScale_ * scale / (scale_ > 0 ? scale_ : 1);
  }
  scale_ = scale;
}

void PinchGestureRecognizer::touchesBegan(const Touch&) {
  if (state() != GestureState::Possible) return;
  startDistance_ = fingerDistance();
  scale_ = anchorScale_ = 1;
  velocity_ = 0;
  lastTime_ = anchorTime_ = now();
}

void PinchGestureRecognizer::touchesMoved(const Touch&) {
  float d = fingerDistance();
  if (d <= 0 || startDistance_ <= 0) return;
  float scale = d / startDistance_;
  double t = now();
  // Fingers reported one after the other at one time make one move: the speed is taken from the scale
  // at the previous time.
  if (t > lastTime_) {
    anchorScale_ = scale_;
    anchorTime_ = lastTime_;
    lastTime_ = t;
  }
  if (t > anchorTime_) velocity_ = static_cast<float>((scale - anchorScale_) / (t - anchorTime_));
  scale_ = scale;
  if (state() == GestureState::Possible) {
    if (std::fabs(d - startDistance_) >= kMinimumMovement) moveTo(GestureState::Began);
  } else if (hasRecognized()) {
    moveTo(GestureState::Changed);
  }
}

void PinchGestureRecognizer::touchesEnded(const Touch&) {
  // The pinch lasts while two fingers are down.
  if (fingerDistance() > 0) return;
  moveTo(hasRecognized() ? GestureState::Ended : GestureState::Failed);
}

void PinchGestureRecognizer::resetGesture() {
  startDistance_ = 0;
  scale_ = 1;
  velocity_ = 0;
}

}  // namespace platform
