#pragma once
// The scrolling view whose bounds origin is the content offset: dragging, bouncing, paging and deceleration on
// the platform clock, told to its delegate; the base of tables and text views.
#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/View.h"

namespace platform {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& /*scrollView*/) {}
  virtual void scrollViewWillBeginDragging(ScrollView& /*scrollView*/) {}
  virtual void scrollViewDidEndDragging(ScrollView& /*scrollView*/, bool /*willDecelerate*/) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView& /*scrollView*/) {}
  virtual void scrollViewDidEndDecelerating(ScrollView& /*scrollView*/) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& /*scrollView*/) {}
  virtual View* viewForZoomingInScrollView(ScrollView& /*scrollView*/) { return nullptr; }
  virtual void scrollViewDidZoom(ScrollView& /*scrollView*/) {}
  virtual void scrollViewDidEndZooming(ScrollView& /*scrollView*/, View* /*view*/, float /*scale*/) {}
  virtual bool scrollViewShouldScrollToTop(ScrollView& /*scrollView*/) { return true; }
};

// A view whose bounds origin is the content offset. A finger dragging it scrolls the content (past the
// edges by half the distance when it bounces); on lifting, the content coasts by what the finger's speed
// implies (or to the nearest page) and settles after the deceleration time of the platform clock.
class ScrollView : public View {
 public:
  ScrollView();
  explicit ScrollView(const Rect& frame);
  ~ScrollView() override;
  std::string className() const override { return "ScrollView"; }

  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset);
  void setContentOffset(Point offset, bool animated);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const EdgeInsets& insets);
  EdgeInsets scrollIndicatorInsets;
  bool pagingEnabled = false;
  bool bounces = true;
  bool alwaysBounceVertical = false;
  bool alwaysBounceHorizontal = false;
  bool showsHorizontalScrollIndicator = true;
  bool showsVerticalScrollIndicator = true;
  bool scrollsToTop = true;
  bool delaysContentTouches = true;
  bool canCancelContentTouches = true;
  float decelerationRate = 0.998f;
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);

  float minimumZoomScale = 1;
  float maximumZoomScale = 1;
  float zoomScale() const { return zoomScale_; }
  void setZoomScale(float scale, bool animated = false);
  void zoomToRect(const Rect& rect, bool animated);

  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isZooming() const { return false; }

  void scrollRectToVisible(const Rect& rect, bool animated);
  // The offsets the content can rest at.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;

  ScrollViewDelegate* delegate() const { return delegate_; }
  void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }
  PanGestureRecognizer* panGestureRecognizer() const { return pan_.get(); }

  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  static constexpr double kScrollAnimationDuration = 0.3;
  static constexpr double kDecelerationDuration = 0.5;

 protected:
  // Called after every change of the content offset, before the delegate hears of it.
  virtual void contentOffsetDidChange() {}
  void boundsSizeDidChange(Size oldSize) override;

 private:
  void handlePan(PanGestureRecognizer& pan);
  Point clamped(Point offset) const;
  void finishDeceleration();
  Size contentSize_;
  EdgeInsets contentInset_;
  bool scrollEnabled_ = true;
  float zoomScale_ = 1;
  bool tracking_ = false;
  bool dragging_ = false;
  bool decelerating_ = false;
  Point dragStartOffset_;
  ScrollViewDelegate* delegate_ = nullptr;
  std::shared_ptr<PanGestureRecognizer> pan_;
  RunLoop::Id settleTimer_ = 0;
  RunLoop::Id scrollAnimationTimer_ = 0;
};

}  // namespace platform
