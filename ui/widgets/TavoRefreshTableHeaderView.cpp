/*
 * Runs a pull-to-refresh strip at the top or bottom of a scroll view. The owner forwards its
 * scroll, end-of-drag and loading-finished events; these measure the pull, move between the
 * normal, pulling and loading states, and hold the list open through its content inset. Text,
 * arrow and spinner change in setState alone, so other methods go through it. The delegate starts
 * the loading, says whether it is running and supplies the last update time. Loading ends only
 * when the owner reports it finished.
 */
#include "ui/widgets/TavoRefreshTableHeaderView.h"

#include <algorithm>

#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GraphicsContext.h"
#include "ui/widgets/WidgetText.h"

namespace {

constexpr float kBandHeight = 65;  // the band at the header's list edge where its contents show

// An arrow pointing away from the list while it is pulled.
class RefreshArrowView : public platform::View {
 public:
  using View::View;
  std::string className() const override { return "RefreshArrowView"; }
  void drawRect(platform::GraphicsContext& context, const platform::Rect&) override {
    platform::Rect b = bounds();
    context.setFillColor(platform::Color::rgba(0.34f, 0.42f, 0.51f));
    // In the 20 by 40 arrow the shaft runs from 0 to 30 and the head from 28 to its tip at 40. The
    // 2-point overlap keeps a seam from showing between them.
    context.fillRect(platform::Rect(b.midX() - 2, b.y(), 4, b.height() - 10));
    context.beginPath();
    context.moveToPoint(platform::Point{b.x(), b.maxY() - 12});
    context.addLineToPoint(platform::Point{b.maxX(), b.maxY() - 12});
    context.addLineToPoint(platform::Point{b.midX(), b.maxY()});
    context.closePath();
    context.fillPath();
  }
};

}  // namespace

TavoRefreshTableHeaderView::TavoRefreshTableHeaderView(const platform::Rect& frame)
    : View(frame),
      textRelease_(widgetTextOr("refresh_release", "Release to refresh...")),
      textFetching_(widgetTextOr("refresh_loading", "Loading...")),
      textPullDown_(widgetTextOr("refresh_pull_down", "Pull down to refresh...")) {
  setAutoresizingMask(platform::FlexibleWidth);
  setBackgroundColor(platform::Color::rgba(0.89f, 0.91f, 0.93f));
  auto label = [this](float size, bool bold) {
    auto l = std::make_shared<platform::Label>();
    l->setFont(bold ? platform::Font::boldSystemFontOfSize(size) : platform::Font::systemFontOfSize(size));
    l->setTextColor(platform::Color::rgba(0.34f, 0.42f, 0.51f));
    l->setTextAlignment(platform::TextAlignment::Center);
    l->setAutoresizingMask(platform::FlexibleWidth);
    addSubview(l);
    return l;
  };
  lastUpdated_ = label(12, false);
  status_ = label(13, true);
  arrow_ = std::make_shared<RefreshArrowView>(platform::Rect(0, 0, 20, 40));
  addSubview(arrow_);
  activity_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  addSubview(activity_);
  // The state writes to the labels, arrow and spinner, so they must exist by now. The layout that
  // follows needs them too.
  setState(TavoPullRefreshNormal);
  layoutSubviews();
}

void TavoRefreshTableHeaderView::layoutSubviews() {
  platform::Rect b = bounds();
  // The contents sit in the band next to the list: the bottom of a header, the top of a footer.
  float top = bottom_ ? 0 : b.height() - kBandHeight;
  // In a header 460 high, top is 395: the status runs from 408 to 428 and the date below it from
  // 430 to 450. In a footer the same lines run from 13 to 33 and from 35 to 55.
  lastUpdated_->setFrame(platform::Rect(0, top + 35, b.width(), 20));
  status_->setFrame(platform::Rect(0, top + 13, b.width(), 20));
  arrow_->setFrame(platform::Rect(25, top + 12, 20, 40));
  activity_->setFrame(platform::Rect(25, top + 22, 20, 20));
}

void TavoRefreshTableHeaderView::setMRefeshWhenBottomBuncing(bool bottom) {
  bottom_ = bottom;
  // The arrow's rotation depends on the edge, so the present state is applied again; the new
  // layout moves the contents to the other band.
  setState(state_);
  setNeedsLayout();
}

void TavoRefreshTableHeaderView::setMTextReleaseToUpdate(std::string text) {
  textRelease_ = std::move(text);
  // Applying the present state again shows the new text at once if that state uses it. In the
  // normal state this also asks the delegate for the date.
  setState(state_);
}

void TavoRefreshTableHeaderView::setMTextFetchingUpdate(std::string text) {
  textFetching_ = std::move(text);
  setState(state_);
}

void TavoRefreshTableHeaderView::setMTextPullDownToUpdate(std::string text) {
  textPullDown_ = std::move(text);
  setState(state_);
}

void TavoRefreshTableHeaderView::setState(int state) {
  // The arrow points away from the list, and turns towards it once a release would refresh.
  const double away = bottom_ ? M_PI : 0;
  // The arrow is drawn pointing down. A header turns it by 0 at rest and pi when pulled, a footer
  // by pi and then 2 pi, which is down again.
  switch (state) {
    case TavoPullRefreshPulling:
      status_->setText(textRelease_);
      arrow_->setHidden(false);
      arrow_->setTransform(platform::AffineTransform::rotation(away + M_PI));
      activity_->stopAnimating();
      break;
    case TavoPullRefreshLoading:
      status_->setText(textFetching_);
      // The spinner takes the arrow's place. The rotation is left alone, as both other states set
      // it when they show the arrow again.
      arrow_->setHidden(true);
      activity_->startAnimating();
      break;
    default:
      // A value outside the three states is stored as normal, so the comparisons in the scroll
      // handlers cover what state_ can hold.
      state = TavoPullRefreshNormal;
      status_->setText(textPullDown_);
      arrow_->setHidden(false);
      arrow_->setTransform(platform::AffineTransform::rotation(away));
      activity_->stopAnimating();
      refreshLastUpdatedDate();
      break;
  }
  state_ = state;
}

void TavoRefreshTableHeaderView::refreshLastUpdatedDate() {
  std::optional<platform::Date> date = delegateLastUpdated();
  if (!date) {
    lastUpdated_->setText("");
    return;
  }
  platform::DateFormatter formatter("yyyy-MM-dd HH:mm");
  lastUpdated_->setText(widgetTextOr("refresh_last_updated", "Last updated: ") +
                        formatter.stringFromDate(*date));
}

void TavoRefreshTableHeaderView::notifyTrigger() {
  if (delegate_) delegate_->tavoRefreshTableHeaderDidTriggerRefresh(*this);
}

bool TavoRefreshTableHeaderView::delegateIsLoading() {
  // Without a delegate nothing counts as loading, so a pull still opens the strip, and it stays
  // open until the finish is reported.
  return delegate_ && delegate_->tavoRefreshTableHeaderDataSourceIsLoading(*this);
}

std::optional<platform::Date> TavoRefreshTableHeaderView::delegateLastUpdated() {
  return delegate_ ? delegate_->tavoRefreshTableHeaderDataSourceLastUpdated(*this) : std::nullopt;
}

// How far the list is pulled past its edge, positive when beyond it. At the top an offset of -70
// is a pull of 70.
float TavoRefreshTableHeaderView::pullDistance(const platform::ScrollView& scrollView) const {
  float offset = scrollView.contentOffset().y;
  if (!bottom_) return -offset;
  float visible = scrollView.bounds().height();
  // With content 1000 high and 400 visible, an offset of 465 + 200 = 665 is a pull of 65. Content
  // shorter than the view counts as the view's height; otherwise a list 200 high would seem pulled
  // by 200 while at rest.
  return offset + visible - std::max(scrollView.contentSize().height, visible);
}

float TavoRefreshTableHeaderView::heldInset(const platform::ScrollView& scrollView) const {
  return bottom_ ? scrollView.contentInset().bottom : scrollView.contentInset().top;
}

void TavoRefreshTableHeaderView::setHeldInset(platform::ScrollView& scrollView, float inset) {
  // Starts from the present insets so that the other three edges keep theirs.
  platform::EdgeInsets insets = scrollView.contentInset();
  (bottom_ ? insets.bottom : insets.top) = inset;
  scrollView.setContentInset(insets);
}

void TavoRefreshTableHeaderView::tavoRefreshScrollViewDidScroll(platform::ScrollView& scrollView) {
  float pull = pullDistance(scrollView);
  if (state_ == TavoPullRefreshLoading) {
    // While loading the inset follows the content between closed and fully open.
    setHeldInset(scrollView, std::clamp(pull, 0.0f, kLoadingInset));
    return;
  }
  // Past this point only a finger on the list counts; movement after release changes neither state
  // nor inset.
  if (!scrollView.isDragging()) return;
  bool loading = delegateIsLoading();
  // One test uses below and the other at or above the same distance, so there is no gap between
  // the states. While the delegate is loading, neither change is made.
  if (state_ == TavoPullRefreshPulling && pull < kTriggerDistance && !loading) {
    setState(TavoPullRefreshNormal);
  } else if (state_ == TavoPullRefreshNormal && pull >= kTriggerDistance && !loading) {
    setState(TavoPullRefreshPulling);
  }
  // A new drag closes an inset left open; the check avoids writing it again at each scroll event.
  if (heldInset(scrollView) != 0) setHeldInset(scrollView, 0);
}

void TavoRefreshTableHeaderView::tavoRefreshScrollViewDidEndDragging(platform::ScrollView& scrollView) {
  // Decides by the distance at release, not by the state, so a list eased back below the trigger
  // starts nothing.
  if (pullDistance(scrollView) < kTriggerDistance || delegateIsLoading()) return;
  // The delegate is told before the state becomes loading. It must report the finish after this
  // call returns, since a finish reported inside would be overwritten by the loading state set
  // next.
  notifyTrigger();
  setState(TavoPullRefreshLoading);
  platform::Animations::animateWithDuration(kOpenDuration, [&] { setHeldInset(scrollView, kLoadingInset); });
}

void TavoRefreshTableHeaderView::tavoRefreshScrollViewDataSourceDidFinishedLoading(
    platform::ScrollView& scrollView) {
  platform::Animations::animateWithDuration(kCloseDuration, [&] {
    setHeldInset(scrollView, 0);
    // The content returns inside its edges with the inset.
    platform::Point offset = scrollView.contentOffset();
    // The limits are read after the inset is cleared, so they describe the closed list. With a
    // minimum of 0, an offset of -60 becomes 0, while one already within the limits stays.
    platform::Point min = scrollView.minimumContentOffset(), max = scrollView.maximumContentOffset();
    scrollView.setContentOffset(platform::Point{offset.x, std::clamp(offset.y, min.y, max.y)});
  });
  // Returning to normal also asks the delegate for the date again, so the strip shows the time of
  // the load just finished.
  setState(TavoPullRefreshNormal);
}
