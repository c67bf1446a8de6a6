/*
 * Turns touches into frames for the picture view. The first touch captures the image and a
 * starting scaling; moves then pinch about the superview's centre or drag, each step measured from
 * the previous one and held within loose bounds; lifting a finger applies tighter bounds in one
 * animation. The handlers share lastScaling_, pinchBase_ and dragStart_, where a zero scaling
 * blocks moves and a zero pinch base means no pinch is running.
 */
#include "ui/profile/ResizableImageView.h"

#include <cmath>
#include <exception>

#include "platform/core/Log.h"
#include "platform/ui/Animation.h"

using platform::Point;
using platform::Rect;
using platform::Size;

ResizableImageView::ResizableImageView(const Rect& frame) : ImageView(frame) {
  setUserInteractionEnabled(true);
  setMultipleTouchEnabled(true);
}

float ResizableImageView::distanceFrom(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The factor applies to the picture's present size. Each check tests the incoming factor and
// overwrites the result, so the last one that fires decides: for a 320 by 320 crop and a 3000 by
// 100 picture at 1.0, the width cap gives about 0.85, then the height rule replaces it with 1.6.
float ResizableImageView::adjustScaling(float scaling, Size crop, Size picture) {
  float result = scaling;
  if (picture.width * scaling < crop.width / 2) result = crop.width / (2 * picture.width);
  if (picture.width * scaling > 8 * crop.width) result = 8 * crop.width / picture.width;
  if (picture.height * scaling < crop.height / 2) result = crop.height / (2 * picture.height);
  return result;
}

Rect ResizableImageView::scaleImageFromFrame(const Rect& frame, float scaling, Point centre) {
  return Rect(centre.x - (centre.x - frame.origin.x) * scaling, centre.y - (centre.y - frame.origin.y) * scaling,
              frame.size.width * scaling, frame.size.height * scaling);
}

Rect ResizableImageView::adjustDragToFrame(const Rect& frame, Size crop) {
  Rect r = frame;
  if (r.origin.x > 3 * crop.width / 4) r.origin.x = 3 * crop.width / 4;
  if (r.origin.x + r.size.width < crop.width / 4) r.origin.x = crop.width / 4 - r.size.width;
  if (r.origin.y > 3 * crop.height / 4) r.origin.y = 3 * crop.height / 4;
  if (r.origin.y + r.size.height < crop.height / 4) r.origin.y = crop.height / 4 - r.size.height;
  return r;
}

Rect ResizableImageView::adjustScaledImageFrame(const Rect& frame, Size view) {
  Rect r = frame;
  // Clamping to 0 first means a narrower picture always fails the next test and gets centred: 200
  // wide at x 50 in a view of 320 goes to 0, then to 60.
  r.origin.x = std::min(r.origin.x, 0.0f);
  if (r.origin.x + r.size.width < view.width)
    r.origin.x = r.size.width < view.width ? (view.width - r.size.width) / 2 : view.width - r.size.width;
  r.origin.y = std::min(r.origin.y, 0.0f);
  if (r.origin.y + r.size.height < view.height)
    r.origin.y = r.size.height < view.height ? (view.height - r.size.height) / 2 : view.height - r.size.height;
  return r;
}

// Both limits are factors on the size passed in. With a display width and minimum height of 320, a
// 200 by 400 picture gets 1.6 and 6.4, while a 1000 by 50 one gets 6.4 for both.
ResizableImageView::ScalingLimits ResizableImageView::releaseLimits(Size picture, float displayWidth, float minHeight) {
  ScalingLimits limits;
  limits.lower = displayWidth / picture.width;
  if (picture.height * limits.lower < minHeight) limits.lower = minHeight / picture.height;
  limits.upper = 4 * displayWidth / picture.width;
  if (picture.height * limits.upper < minHeight) limits.upper = minHeight / picture.height;
  return limits;
}

void ResizableImageView::initialize() {
  if (!superview()) {
    logError("ResizableImageView::initialize", "ScalableImageView initialized failed, as superview is not found!");
    return;
  }
  if (!scaleImageView) return;
  sourceImage_ = scaleImageView->image();
  const Size picture = scaleImageView->frame().size;
  const Size crop = clipView ? clipView->bounds().size : Size{};
  lastScaling_ = picture.height > picture.width ? crop.width / picture.width : crop.height / picture.height;
  // A picture frame without size divides by zero; the result becomes 0, which touchesMoved refuses
  // to work with.
  if (!std::isfinite(lastScaling_)) lastScaling_ = 0;
  pinchBase_ = 0;
  minHeight_ = kPortraitMinHeight;
}

void ResizableImageView::setPictureFrame(const Rect& frame, const char* failureText) {
  try {
    scaleImageView->setFrame(frame);
  } catch (const std::exception& e) {
    logError("ResizableImageView", "%s%s", failureText, e.what());
  }
}

namespace {

// The fingers of the event still on the screen.
std::vector<std::shared_ptr<platform::Touch>> fingersDown(const platform::Event& event) {
  // An event can still list fingers that have just lifted, and these must not count towards a drag
  // or a pinch.
  std::vector<std::shared_ptr<platform::Touch>> out;
  for (const auto& t : event.allTouches)
    if (t->phase != platform::TouchPhase::Ended && t->phase != platform::TouchPhase::Cancelled) out.push_back(t);
  return out;
}

}  // namespace

void ResizableImageView::touchesBegan(const platform::TouchSet& touches, const platform::Event& event) {
  if (!superview()) {
    logError("ResizableImageView::touchesBegan", "Resizable image view's superview is not found!");
    return;
  }
  if (!scaleImageView) return;
  scaleImageView->setNeedsDisplay();
  if (!sourceImage_) initialize();
  // A second finger does not move the start, so a finger left after a pinch is still measured from
  // the last drag point.
  if (touches.size() == 1 && fingersDown(event).size() == 1) dragStart_ = touches.front()->locationInView(superview());
}

void ResizableImageView::touchesMoved(const platform::TouchSet& touches, const platform::Event& event) {
  if (!superview()) {
    logError("ResizableImageView::touchesMoved", "Resizable image view's superview is not found!");
    return;
  }
  if (!scaleImageView || !clipView) return;
  if (lastScaling_ == 0) {
    logError("ResizableImageView::touchesMoved", "Source image is not corrected, scaling is 0!");
    return;
  }
  scaleImageView->setNeedsDisplay();
  const auto fingers = fingersDown(event);
  if (fingers.size() == 2) {
    const float d = distanceFrom(fingers[0]->locationInView(superview()), fingers[1]->locationInView(superview()));
    // A zero distance is not stored, as it would read as no pinch.
    if (d == 0) return;
    // The first move with two fingers only sets the base; with a base of 100, a later distance of
    // 110 gives a step of 1.1.
    if (pinchBase_ == 0) {
      pinchBase_ = d;
      return;
    }
    const Rect picture = scaleImageView->frame();
    const float step = adjustScaling(d / pinchBase_, clipView->bounds().size, picture.size);
    lastScaling_ = step;
    const Size super = superview()->bounds().size;
    platform::Animations::performWithoutAnimation([&] {
      setPictureFrame(scaleImageFromFrame(picture, step, Point{super.width / 2, super.height / 2}),
                      "Set scaled image frame exception: ");
    });
    pinchBase_ = d;
  } else if (fingers.size() == 1 && touches.size() == 1) {
    if (pinchBase_ != 0) return;
    const Point p = touches.front()->locationInView(superview());
    // A jump leaves the start where it was: from x 100 a move to 161 is ignored, and one to 150
    // then counts as 50 points.
    if (distanceFrom(p, dragStart_) > kMaxDragStep) return;
    Rect moved = scaleImageView->frame();
    moved.origin.x += p.x - dragStart_.x;
    moved.origin.y += p.y - dragStart_.y;
    const Rect frame = adjustDragToFrame(moved, clipView->bounds().size);
    platform::Animations::performWithoutAnimation([&] { setPictureFrame(frame, "Set dragged image frame exception: "); });
    // The start follows the finger even when the frame was held at a bound, so turning back moves
    // the picture at once.
    dragStart_ = p;
  }
}

void ResizableImageView::touchesEnded(const platform::TouchSet&, const platform::Event&) {
  pinchBase_ = 0;
  if (!sourceImage_ || !superview() || !clipView || !scaleImageView) return;
  const Rect current = scaleImageView->frame();
  const ScalingLimits limits = releaseLimits(current.size, displayArea_.width, minHeight_);
  const Size super = superview()->bounds().size;
  const Point centre{super.width / 2, super.height / 2};
  Rect target = current;
  // The last step is judged as a factor on the current size: at 160 by 240 and a display width of
  // 320 the lower limit is 2, so a step of 0.95 is raised to 2 and the picture grows to 320 by
  // 480.
  if (lastScaling_ < limits.lower) {
    lastScaling_ = limits.lower;
    target = scaleImageFromFrame(current, lastScaling_, centre);
  } else if (lastScaling_ > limits.upper) {
    lastScaling_ = limits.upper;
    target = scaleImageFromFrame(current, lastScaling_, centre);
  }
  // Scaling shifts the edges, so the snap over the crop has to come after it.
  target = adjustScaledImageFrame(target, clipView->frame().size);
  if (target == current) return;
  platform::Animations::beginAnimations(kSpringBackAnimation);
  platform::Animations::setAnimationDuration(kSpringBackDuration);
  setPictureFrame(target, "Set dragged image frame exception: ");
  platform::Animations::commitAnimations();
}
