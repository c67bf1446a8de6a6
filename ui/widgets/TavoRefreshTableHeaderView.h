#pragma once
// The pull-to-refresh header (or fetch-more footer) of a list, which the user pulls down to refresh the live lists,
// channel search and plug-in screens.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"

class TavoRefreshTableHeaderView;

class TavoRefreshTableHeaderDelegate {
 public:
  virtual ~TavoRefreshTableHeaderDelegate() = default;
  virtual void tavoRefreshTableHeaderDidTriggerRefresh(TavoRefreshTableHeaderView& view) = 0;
  virtual bool tavoRefreshTableHeaderDataSourceIsLoading(TavoRefreshTableHeaderView& view) = 0;
  // The time of the list's last update, shown under the state text.
  virtual std::optional<platform::Date> tavoRefreshTableHeaderDataSourceLastUpdated(
      TavoRefreshTableHeaderView&) {
    return std::nullopt;
  }
};

enum TavoPullRefreshState : int {
  TavoPullRefreshPulling = 0,
  TavoPullRefreshNormal = 1,
  TavoPullRefreshLoading = 2,
};

// The pull-to-refresh header of a list: placed just above the first row and as high as the list (or, in
// bottom mode, below the last row, as a fetch-more footer). The list forwards its scrolling here; a pull
// of 65 points or more, released, asks the delegate to refresh and holds a 60-point inset open until the
// list says the loading finished.
class TavoRefreshTableHeaderView : public platform::View {
 public:
  explicit TavoRefreshTableHeaderView(const platform::Rect& frame);
  std::string className() const override { return "TavoRefreshTableHeaderView"; }

  TavoRefreshTableHeaderDelegate* delegate() const { return delegate_; }
  void setDelegate(TavoRefreshTableHeaderDelegate* delegate) { delegate_ = delegate; }
  // YES: reacts to a pull up at the end of the list instead of a pull down at its top.
  virtual void setMRefeshWhenBottomBuncing(bool bottom);
  bool mRefeshWhenBottomBuncing() const { return bottom_; }
  void setMTextReleaseToUpdate(std::string text);
  void setMTextFetchingUpdate(std::string text);
  void setMTextPullDownToUpdate(std::string text);
  void setState(int state);
  int state() const { return state_; }
  // Shows the delegate's last update time.
  void refreshLastUpdatedDate();

  void tavoRefreshScrollViewDidScroll(platform::ScrollView& scrollView);
  void tavoRefreshScrollViewDidEndDragging(platform::ScrollView& scrollView);
  void tavoRefreshScrollViewDataSourceDidFinishedLoading(platform::ScrollView& scrollView);

  platform::Label* statusLabel() const { return status_.get(); }
  platform::Label* lastUpdatedLabel() const { return lastUpdated_.get(); }
  platform::ActivityIndicatorView* activityView() const { return activity_.get(); }
  platform::View* arrowView() const { return arrow_.get(); }

  static constexpr float kTriggerDistance = 65;
  static constexpr float kLoadingInset = 60;
  static constexpr double kOpenDuration = 0.2;
  static constexpr double kCloseDuration = 0.3;

  void layoutSubviews() override;

 protected:
  // The hooks the renamed forms reach the delegate through.
  virtual void notifyTrigger();
  virtual bool delegateIsLoading();
  virtual std::optional<platform::Date> delegateLastUpdated();

 private:
  // How far the content is pulled past its top (or past its end in bottom mode).
  float pullDistance(const platform::ScrollView& scrollView) const;
  float heldInset(const platform::ScrollView& scrollView) const;
  void setHeldInset(platform::ScrollView& scrollView, float inset);

  TavoRefreshTableHeaderDelegate* delegate_ = nullptr;
  bool bottom_ = false;
  int state_ = TavoPullRefreshNormal;
  std::string textRelease_;
  std::string textFetching_;
  std::string textPullDown_;
  std::shared_ptr<platform::Label> status_;
  std::shared_ptr<platform::Label> lastUpdated_;
  std::shared_ptr<platform::ActivityIndicatorView> activity_;
  std::shared_ptr<platform::View> arrow_;
};
