/*
 * Moves content by changing the bounds origin, from code or from a pan gesture. Offset changes
 * made here go through the one-argument setContentOffset, which runs the subclass hook and then
 * tells the delegate. Lifting the finger works out a resting offset and jumps there at once; a run
 * loop timer only delays the call that reports the end. Resting offsets are clamped between the
 * minimum and maximum offsets, which are computed afresh from the size, insets and bounds on each
 * call.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Animation.h"

namespace platform {

ScrollView::ScrollView() : ScrollView(Rect()) {}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->addTarget(this, [this](GestureRecognizer& r) { handlePan(static_cast<PanGestureRecognizer&>(r)); });
  addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() {
  if (settleTimer_) RunLoop::main().cancel(settleTimer_);
  if (scrollAnimationTimer_) RunLoop::main().cancel(scrollAnimationTimer_);
  // The target's lambda captures this raw, and the recognizer is shared, so it could outlive the
  // view and call into it.
  pan_->removeTarget(this);
}

void ScrollView::setContentSize(Size size) {
  contentSize_ = size;
  setNeedsLayout();
}

void ScrollView::setContentInset(const EdgeInsets& insets) {
  contentInset_ = insets;
  setNeedsLayout();
}

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  pan_->setEnabled(enabled);
}

Point ScrollView::minimumContentOffset() const { return Point{-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
  Point min = minimumContentOffset();
  float maxX = contentSize_.width + contentInset_.right - bounds().width();
  float maxY = contentSize_.height + contentInset_.bottom - bounds().height();
  // Content smaller than the view would put the maximum below the minimum: 100 high in a 200 high
  // view gives -100, raised here to 0. std::clamp in clamped() needs that order.
  return Point{std::max(min.x, maxX), std::max(min.y, maxY)};
}

Point ScrollView::clamped(Point p) const {
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  return Point{std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::setContentOffset(Point offset) {
  Rect b = bounds();
  if (b.origin == offset) return;
  b.origin = offset;
  setBounds(b);
  contentOffsetDidChange();
  if (delegate_) delegate_->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  if (!animated || !Animations::areAnimationsEnabled() || offset == contentOffset()) {
    setContentOffset(offset);
    return;
  }
  // The offset is final from here on; the timer below only postpones the delegate's end call.
  // Another animated move cancels the pending timer, so an overtaken one reports no end.
  setContentOffset(offset);
  if (scrollAnimationTimer_) RunLoop::main().cancel(scrollAnimationTimer_);
  std::weak_ptr<View> weak = sharedFromThis();
  scrollAnimationTimer_ = RunLoop::main().postTransitionEndAfter(kScrollAnimationDuration, [weak] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self) return;
    self->scrollAnimationTimer_ = 0;
    if (self->delegate_) self->delegate_->scrollViewDidEndScrollingAnimation(*self);
  });
}

void ScrollView::boundsSizeDidChange(Size oldSize) {
  View::boundsSizeDidChange(oldSize);
  // The hook runs on a resize even if the origin stayed put, so subclasses can react to the new
  // visible area.
  contentOffsetDidChange();
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  Rect b = bounds();
  Point o = b.origin;
  // The far edge is tested before the near one, so a rect larger than the view ends with its start
  // showing. For a 200 high view at 0 and a rect from 500 to 800, y becomes 600, then 500.
  if (rect.maxY() > o.y + b.height()) o.y = rect.maxY() - b.height();
  if (rect.minY() < o.y) o.y = rect.minY();
  if (rect.maxX() > o.x + b.width()) o.x = rect.maxX() - b.width();
  if (rect.minX() < o.x) o.x = rect.minX();
  setContentOffset(clamped(o), animated);
}

void ScrollView::setZoomScale(float scale, bool animated) {
  scale = std::clamp(scale, minimumZoomScale, std::max(minimumZoomScale, maximumZoomScale));
  View* target = delegate_ ? delegate_->viewForZoomingInScrollView(*this) : nullptr;
  // The scale is kept even when the delegate offers no view to apply it to.
  zoomScale_ = scale;
  if (!target) return;
  auto apply = [&] {
    target->setTransform(AffineTransform::scale(scale, scale));
    // The frame is read after the transform is set, since scaling shifts its origin. Subtracting
    // that origin from the centre brings the frame back to (0, 0): an origin of (-320, -200) moves
    // a centre of (160, 100) to (480, 300).
    Rect f = target->frame();
    target->setCenter(Point{target->center().x - f.x(), target->center().y - f.y()});
  };
  if (animated) {
    Animations::animateWithDuration(kScrollAnimationDuration, apply);
  } else {
    apply();
  }
  // The size comes from the bounds, not the scaled frame, so successive zooms don't compound.
  // Zooming out can shrink the content, hence the offset is clamped again.
  Rect b = target->bounds();
  setContentSize(Size{b.width() * scale, b.height() * scale});
  setContentOffset(clamped(contentOffset()));
  if (delegate_) {
    delegate_->scrollViewDidZoom(*this);
    delegate_->scrollViewDidEndZooming(*this, target, scale);
  }
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
  if (rect.isEmpty()) return;
  View* target = delegate_ ? delegate_->viewForZoomingInScrollView(*this) : nullptr;
  // The smaller ratio lets the whole rect fit in both directions.
  float scale = std::min(bounds().width() / rect.width(), bounds().height() / rect.height());
  setZoomScale(scale, animated);
  if (!target) return;
  // Read back because setZoomScale may have limited the requested scale.
  float s = zoomScale_;
  setContentOffset(clamped(Point{rect.x() * s, rect.y() * s}), animated);
}

// A scroll view that only scrolls up and down leaves sideways drags to its content.
bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (&recognizer != pan_.get()) return View::gestureRecognizerShouldBegin(recognizer);
  if (!scrollEnabled_) return false;
  Point t = pan_->translationInView(this);
  if (t.x == 0 && t.y == 0) return true;  // asked when the finger comes down
  bool horizontalContent = contentSize_.width > bounds().width() || alwaysBounceHorizontal;
  // With nothing to scroll sideways, vertical drags are accepted even if the content fits.
  bool verticalContent = contentSize_.height > bounds().height() || alwaysBounceVertical || !horizontalContent;
  if (std::fabs(t.x) > std::fabs(t.y)) return horizontalContent || pagingEnabled;
  return verticalContent;
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
  switch (pan.state()) {
    case GestureState::Began:
      // A finger landing during the settle ends it without a did-end-decelerating call.
      if (settleTimer_) {
        RunLoop::main().cancel(settleTimer_);
        settleTimer_ = 0;
        decelerating_ = false;
      }
      tracking_ = true;
      dragging_ = true;
      dragStartOffset_ = contentOffset();
      if (delegate_) delegate_->scrollViewWillBeginDragging(*this);
      [[fallthrough]];
    case GestureState::Changed: {
      Point t = pan.translationInView(nullptr);
      Point want{dragStartOffset_.x - t.x, dragStartOffset_.y - t.y};
      bool horizontal = contentSize_.width > bounds().width() || alwaysBounceHorizontal;
      bool vertical = contentSize_.height > bounds().height() || alwaysBounceVertical;
      if (!horizontal) want.x = dragStartOffset_.x;
      // One scrolling axis locks the other. If neither scrolls, y stays free, so short content can
      // still be pulled.
      if (!vertical && horizontal) want.y = dragStartOffset_.y;
      // Within the edges this equals the wanted offset and the halving below changes nothing.
      // Pulled 60 past the top, want is -60 and c is 0, giving -30.
      Point c = clamped(want);
      if (bounces) {
        // Past an edge the content follows the finger by half.
        want = Point{c.x + (want.x - c.x) / 2, c.y + (want.y - c.y) / 2};
      } else {
        want = c;
      }
      setContentOffset(want);
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
      tracking_ = false;
      dragging_ = false;
      Point v = pan.velocityInView(nullptr);
      // A lambda because it runs twice, before and after the delegate is told, and must read the
      // current offset and edges each time.
      auto restingTarget = [&] {
        Point here = contentOffset();
        Point target;
        if (pagingEnabled && bounds().width() > 0 && bounds().height() > 0) {
          float pw = bounds().width(), ph = bounds().height();
          auto page = [](float pos, float size, float velocity, float start) {
            // Pages count from where the drag began, and one drag moves at most one page. With 320
            // wide pages and a start at 320, a release at 400 with velocity -500 goes to 640; a
            // slow release at 1100 rounds to page 3 and is held to page 2, also 640.
            float startPage = std::round(start / size);
            float p = std::round(pos / size);
            if (velocity < -300) p = startPage + 1;  // finger moving left or up: next page
            if (velocity > 300) p = startPage - 1;
            p = std::clamp(p, startPage - 1, startPage + 1);
            return p * size;
          };
          target = clamped(
              Point{page(here.x, pw, v.x, dragStartOffset_.x), page(here.y, ph, v.y, dragStartOffset_.y)});
        } else {
          // Released at 100 with velocity -400, the content aims for 300 before clamping.
          float k = 0.5f;  // seconds of coasting the finger's speed carries the content
          bool horizontal = contentSize_.width > bounds().width();
          bool vertical = contentSize_.height > bounds().height();
          target = clamped(Point{horizontal ? here.x - v.x * k : here.x, vertical ? here.y - v.y * k : here.y});
          if (std::hypot(v.x, v.y) < 100 && target == clamped(here) && here == clamped(here)) target = here;
        }
        return target;
      };
      Point target = restingTarget();
      bool decelerate = !(target == contentOffset());
      if (delegate_) delegate_->scrollViewDidEndDragging(*this, decelerate);
      // The delegate may have moved the edges (a pull-to-refresh header holding its inset open): the
      // content comes to rest within the edges as they are now.
      // A deceleration announced to the delegate still ends with its did-end call.
      target = restingTarget();
      if (target == contentOffset() && !decelerate) break;
      decelerating_ = true;
      if (delegate_) delegate_->scrollViewWillBeginDecelerating(*this);
      setContentOffset(target);
      std::weak_ptr<View> weak = sharedFromThis();
      settleTimer_ = RunLoop::main().postTransitionEndAfter(kDecelerationDuration, [weak] {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->finishDeceleration();
      });
      break;
    }
    default:
      break;
  }
}

void ScrollView::finishDeceleration() {
  settleTimer_ = 0;
  // State is cleared before the delegate call, so the delegate already sees a view at rest.
  decelerating_ = false;
  if (delegate_) delegate_->scrollViewDidEndDecelerating(*this);
}

}  // namespace platform
