#pragma once
// The view that carries the navigation controller's content while the user drags the top screen aside.
#include <memory>

#include "platform/ui/View.h"

// Carries all of a navigation controller's own view content while the top screen is dragged aside, and
// gives it back afterwards.
class NavigationTransitionView : public platform::View {
 public:
  explicit NavigationTransitionView(const std::shared_ptr<platform::View>& realView);
  std::string className() const override { return "NavigationTransitionView"; }

  // Moves every subview of the real view, in order, into this one (nothing while it already holds them).
  void holdSubviewsFromRealView();
  // Moves them back, in order (only while it holds them).
  void returnSubViewsToRealView();
  bool holdsSubviews() const { return subViewHolder_ == 1; }

 private:
  // The controller's view holds this view during a drag: not owned here, to avoid a cycle.
  std::weak_ptr<platform::View> realView_;
  int subViewHolder_ = 0;
};
