/*
 * Lends the real view's subviews to this view for a drag and hands them back, with one flag that
 * stops either move from running twice in a row.
 */
#include "ui/shell/navigation/NavigationTransitionView.h"

#include <vector>

NavigationTransitionView::NavigationTransitionView(const std::shared_ptr<platform::View>& realView)
    : View(realView ? realView->frame() : platform::Rect()), realView_(realView) {
  if (realView) setBackgroundColor(realView->backgroundColor());
  setClipsToBounds(false);
}

void NavigationTransitionView::holdSubviewsFromRealView() {
  if (subViewHolder_ == 1) return;
  auto real = realView_.lock();
  if (!real) return;
  // Walks a copy, because addSubview takes views out of the list being read.
  for (auto& sub : std::vector<std::shared_ptr<platform::View>>(real->subviews())) {
    // This view may itself sit inside the real view.
    if (sub.get() == this) continue;
    addSubview(sub);
  }
  subViewHolder_ = 1;
}

void NavigationTransitionView::returnSubViewsToRealView() {
  if (subViewHolder_ != 1) return;
  auto real = realView_.lock();
  if (real)
    for (auto& sub : std::vector<std::shared_ptr<platform::View>>(subviews())) real->addSubview(sub);
  subViewHolder_ = 0;
}
