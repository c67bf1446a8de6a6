#pragma once
// The base of every live list in the live world: the pull-to-refresh header, the load-more footer and the refresh
// and paging cycles the lists share.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "ui/widgets/TavoRefreshTableHeaderView.h"

class RecommendChannelTableView;

// The footer of a live list while another page exists: a spinner and a line of text.
class RecommendChannelTableViewLoadMoreView : public platform::View {
 public:
  using View::View;
  std::string className() const override { return "RecommendChannelTableViewLoadMoreView"; }
  bool loading() const { return loading_; }
  // Starts the spinner when set, stops it when cleared.
  void setLoading(bool loading);

  std::shared_ptr<platform::ActivityIndicatorView> spinner;
  std::shared_ptr<platform::Label> desc;

 private:
  bool loading_ = false;
};

class RecommendChannelTableViewDelegate {
 public:
  virtual ~RecommendChannelTableViewDelegate() = default;
  // The user moved the content by `offset` points since the last report (positive while reading down);
  // -1 when an automatic refresh brings the list's top back.
  virtual void tableViewDidPanned(RecommendChannelTableView& /*list*/, float /*offset*/) {}
};

// The base of every live list: a plain table over its bounds, the pull-to-refresh header above the first
// row and the load-more footer under the last one. It runs the refresh cycle (a pull or an automatic
// refresh, at most one per interval when asked, a 15 s time-out and the orderly end of loading), the
// paging cycle and the drag reports. Lists supply the request and the rows through four hooks. Made
// with create(), which runs setup() once the object is complete. Main thread only.
class RecommendChannelTableView : public platform::View,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public TavoRefreshTableHeaderDelegate {
 public:
  static constexpr float kRefreshOffset = 65;
  static constexpr double kRefreshTimeoutSeconds = 15;
  static constexpr double kDoneLoadingDelaySeconds = 0.4;
  static constexpr double kInsetAnimationSeconds = 0.2;
  static constexpr double kDefaultReloadIntervalSeconds = 30;
  static constexpr const char* kLoadMoreLayout = "RecommendChannelTableViewLoadMoreView";
  static constexpr const char* kRefreshFailedText = "刷新失败，请重试。";
  static constexpr const char* kServerFailedText = "连接服务器失败\n请重新尝试";

  // Makes a list over `frame` with its own table (or, with `fromLayout`, a list whose table a layout sets
  // before calling setup()).
  template <class T, class... Args>
  static std::shared_ptr<T> create(const platform::Rect& frame, Args&&... args) {
    auto list = std::make_shared<T>(frame, std::forward<Args>(args)...);
    list->makeTable();
    list->setup();
    return list;
  }

  explicit RecommendChannelTableView(const platform::Rect& frame);
  ~RecommendChannelTableView() override;
  std::string className() const override { return "RecommendChannelTableView"; }

  // ---- Hooks of the lists.
  virtual void refresh() {}
  virtual bool hasMore() { return false; }
  virtual void loadMore() {}
  virtual void tableWillShow() {}
  // A refresh that got no answer in time, after its toast and the end of loading.
  virtual void refreshTimedOut() {}

  // Set-up: the header above row 0, the footer from its layout. Lists that override it call it first.
  virtual void setup();
  // Ends refresh and paging at once and forgets the last automatic refresh.
  virtual void reset();

  void autoReload();
  void reloadEvery30Secs() { reloadWithTimeInterval(kDefaultReloadIntervalSeconds); }
  void reloadWithTimeInterval(double seconds);
  void viewFrashData();
  void doneManualRefresh();
  void reloadTableViewDataSource();
  void doneLoadingTableViewData();
  void checkRefreshTimeout();
  void stopLoading();
  void checkHasMore();
  void setFooterView();
  void removeFooterView();
  void backToTop();
  bool isReloading() const { return reloading_; }
  // Whether the refresh in progress was started by autoReload (the user has not taken over).
  bool isAutoReloadSet() const { return autoReload_; }
  bool hasMoreSet() const { return hasMore_; }
  float lastPanPointY() const { return lastPanPointY_; }
  const std::optional<platform::Date>& lastReloadTime() const { return lastReloadTime_; }

  RecommendChannelTableViewDelegate* delegate() const { return delegate_; }
  void setDelegate(RecommendChannelTableViewDelegate* delegate) { delegate_ = delegate; }
  platform::TableView* tableView() const { return tableView_.get(); }
  void setTableView(std::shared_ptr<platform::TableView> table);
  TavoRefreshTableHeaderView* refreshHeaderView() const { return refreshHeaderView_.get(); }
  RecommendChannelTableViewLoadMoreView* loadMoreView() const { return loadMoreView_.get(); }

  void layoutSubviews() override;

  // ---- The table's data source and delegate.
  int numberOfSectionsInTableView(platform::TableView&) override { return 1; }
  int numberOfRowsInSection(platform::TableView&, int) override { return 0; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                 const platform::IndexPath&) override;
  // Deselects the row at once; lists handling a tap call this first.
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndScrollingAnimation(platform::ScrollView& scrollView) override;

  // ---- The header's delegate.
  void tavoRefreshTableHeaderDidTriggerRefresh(TavoRefreshTableHeaderView&) override { reloadTableViewDataSource(); }
  bool tavoRefreshTableHeaderDataSourceIsLoading(TavoRefreshTableHeaderView&) override { return reloading_; }
  std::optional<platform::Date> tavoRefreshTableHeaderDataSourceLastUpdated(TavoRefreshTableHeaderView&) override {
    return platform::Date::now();
  }

 protected:
  // Ends loading; `doneAtOnce` for reset.
  void endLoading(bool doneAtOnce);
  bool autoReload_ = false;

 private:
  void makeTable();

  std::shared_ptr<TavoRefreshTableHeaderView> refreshHeaderView_;
  std::shared_ptr<RecommendChannelTableViewLoadMoreView> loadMoreView_;
  bool reloading_ = false;
  bool hasMore_ = false;
  float lastPanPointY_ = 0;
  std::optional<platform::Date> lastReloadTime_;
  RecommendChannelTableViewDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::TableView> tableView_;
};

// The text of a key of the application's string table.
std::string directoryLocalized(const std::string& key);
