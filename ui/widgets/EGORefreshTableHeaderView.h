#pragma once
// The pull-to-refresh header under its other name, which the user pulls on the group chat (for older messages)
// and on the phone-book friends list.
#include <optional>
#include <string>

#include "ui/widgets/TavoRefreshTableHeaderView.h"

class EGORefreshTableHeaderView;

class EGORefreshTableHeaderDelegate {
 public:
  virtual ~EGORefreshTableHeaderDelegate() = default;
  virtual void egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView& view) = 0;
  virtual bool egoRefreshTableHeaderDataSourceIsLoading(EGORefreshTableHeaderView& view) = 0;
  virtual std::optional<platform::Date> egoRefreshTableHeaderDataSourceLastUpdated(
      EGORefreshTableHeaderView&) {
    return std::nullopt;
  }
};

// The same pull-to-refresh header under its other names; it only ever serves the top of a list.
class EGORefreshTableHeaderView : public TavoRefreshTableHeaderView {
 public:
  using TavoRefreshTableHeaderView::TavoRefreshTableHeaderView;
  std::string className() const override { return "EGORefreshTableHeaderView"; }

  EGORefreshTableHeaderDelegate* egoDelegate() const { return egoDelegate_; }
  void setDelegate(EGORefreshTableHeaderDelegate* delegate) { egoDelegate_ = delegate; }
  void setMRefeshWhenBottomBuncing(bool) override {}

  void egoRefreshScrollViewDidScroll(platform::ScrollView& scrollView) {
    tavoRefreshScrollViewDidScroll(scrollView);
  }
  void egoRefreshScrollViewDidEndDragging(platform::ScrollView& scrollView) {
    tavoRefreshScrollViewDidEndDragging(scrollView);
  }
  void egoRefreshScrollViewDataSourceDidFinishedLoading(platform::ScrollView& scrollView) {
    tavoRefreshScrollViewDataSourceDidFinishedLoading(scrollView);
  }

 protected:
  void notifyTrigger() override {
    if (egoDelegate_) egoDelegate_->egoRefreshTableHeaderDidTriggerRefresh(*this);
  }
  bool delegateIsLoading() override {
    return egoDelegate_ && egoDelegate_->egoRefreshTableHeaderDataSourceIsLoading(*this);
  }
  std::optional<platform::Date> delegateLastUpdated() override {
    return egoDelegate_ ? egoDelegate_->egoRefreshTableHeaderDataSourceLastUpdated(*this) : std::nullopt;
  }

 private:
  EGORefreshTableHeaderDelegate* egoDelegate_ = nullptr;
};
