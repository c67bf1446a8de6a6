/*
 * Draws a circular progress picture from two named images and a percentage. The setters only store
 * a value and ask for a redraw; drawRect then looks up the images and derives circle and slice
 * anew from the current bounds and percentage.
 */
#include "ui/widgets/CircleAnimationView.h"

#include <algorithm>

#include "platform/ui/Controls.h"
#include "platform/ui/GraphicsContext.h"

void CircleAnimationView::setBackgroundImageName(std::string name) {
  backgroundImageName_ = std::move(name);
  setNeedsDisplay();
}

void CircleAnimationView::setForegroundImageName(std::string name) {
  foregroundImageName_ = std::move(name);
  setNeedsDisplay();
}

void CircleAnimationView::setMPercent(int percent) {
  percent_ = std::clamp(percent, 0, 100);
  setNeedsDisplay();
}

// A quarter turn per 25 percent: at 25 the slice ends at -pi/2 + pi/2 = 0, three o'clock.
float CircleAnimationView::sliceEndAngle() const {
  return sliceStartAngle() + 4 * kHalfPi * static_cast<float>(percent_) / 100.0f;
}

// Bounds of 100 by 60 at the origin give a 60-point square at x = 20, y = 0.
platform::Rect CircleAnimationView::circleRect() const {
  platform::Rect b = bounds();
  float side = std::min(b.width(), b.height());
  return platform::Rect(b.x() + (b.width() - side) / 2, b.y() + (b.height() - side) / 2, side, side);
}

void CircleAnimationView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
  platform::Rect circle = circleRect();
  platform::Point center{circle.midX(), circle.midY()};
  float radius = circle.width() / 2;
  // The saved state confines this clip to the background; a missing image skips only its own
  // layer.
  if (auto background = platform::imageNamed(backgroundImageName_)) {
    context.saveState();
    context.beginPath();
    context.addEllipseInRect(circle);
    context.clipToPath();
    context.drawImage(background, circle);
    context.restoreState();
  }
  auto foreground = platform::imageNamed(foregroundImageName_);
  if (!foreground || percent_ <= 0) return;
  context.saveState();
  context.beginPath();
  // A full turn would start and end at the same point, so the whole ellipse is clipped instead of
  // an arc.
  if (percent_ >= 100) {
    context.addEllipseInRect(circle);
  } else {
    context.moveToPoint(center);
    context.addArc(center, radius, sliceStartAngle(), sliceEndAngle(), true);
    context.closePath();
  }
  context.clipToPath();
  context.drawImage(foreground, circle);
  context.restoreState();
}
