#pragma once
// The live lists of the live world and the recommended-channels screen (hottest, by category, newest), whose rows
// the user taps to join a live show's channel.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "service/live/LiveModel.h"
#include "ui/directory/RecommendChannelTableView.h"
#include "ui/directory/RecommendChannelTableViewCell.h"

// The category id of the hottest list's answers and the list type of the preview list's answers.
inline constexpr int64_t kHottestLiveCategoryId = 100;
inline constexpr int64_t kPreviewProgramListType = 101;
inline constexpr float kLiveRowHeight = 88;
inline constexpr const char* kEmptyLiveLayout = "EmptyLiveView";

// A row of live shows from the reuse queue, else from its layout.
std::shared_ptr<RecommendChannelTableViewCell> dequeueLiveRow(platform::TableView& table);

// What the live lists share: the live model they ask, its notifications and the live rows whose tap joins
// the live's channel through the application.
class RecommendChannelLiveListBase : public RecommendChannelTableView {
 public:
  RecommendChannelLiveListBase(const platform::Rect& frame, std::shared_ptr<LiveModel> model);
  ~RecommendChannelLiveListBase() override;

  const std::vector<std::shared_ptr<LiveInfo>>& liveList() const { return liveList_; }
  int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(liveList_.size()); }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
  LiveModel& liveModel() const { return *model_; }

 protected:
  void observe(const std::string& name, std::function<void(const platform::Notification&)> handler);
  void takeLives(const std::optional<LiveModel::Lives>& lives) { liveList_ = lives.value_or(LiveModel::Lives{}); }
  void reloadRows();
  virtual bool showsCategoryStrip() const { return false; }

  std::shared_ptr<LiveModel> model_;
  std::vector<std::shared_ptr<LiveInfo>> liveList_;
};

// The hottest lives of the whole service, paged, with the category strip in every row.
class RecommendChannelTableHottestView : public RecommendChannelLiveListBase {
 public:
  using RecommendChannelLiveListBase::RecommendChannelLiveListBase;
  std::string className() const override { return "RecommendChannelTableHottestView"; }
  void setup() override;
  void refresh() override;
  bool hasMore() override;
  void loadMore() override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return kLiveRowHeight; }
  void onHottestLiveLoaded(const platform::Notification& notification);
  void refreshTimedOut() override { showFailureIfEmpty(); }
  // What the list says when a load failed and it has no lives to show; a pull loads it again.
  static constexpr const char* kLoadFailedText = "加载失败，下拉重新加载";
  platform::View* failureView() const { return failure_.get(); }

 protected:
  bool showsCategoryStrip() const override { return true; }

 private:
  // The lists' empty view, with the failure's words, as the table's header while no row shows.
  void showFailureIfEmpty();
  void hideFailure();
  std::shared_ptr<platform::View> failure_;
};

// The part of the category lists that holds a category and the empty view.
class RecommendChannelCategoryListBase : public RecommendChannelLiveListBase {
 public:
  using RecommendChannelLiveListBase::RecommendChannelLiveListBase;
  void setup() override;
  const std::shared_ptr<LiveCategory>& liveCategory() const { return liveCategory_; }
  platform::View* emptyView() const { return empty_.get(); }
  void setEmptyView(std::shared_ptr<platform::View> view) { empty_ = std::move(view); }
  // With rows: no header, touches taken; without: the empty view as the header and an inert table.
  void checkEmpty();

 protected:
  bool answersMyCategory(const platform::Value& info) const;
  void takeCategory(const std::shared_ptr<LiveCategory>& category);
  std::shared_ptr<LiveCategory> liveCategory_;
  std::shared_ptr<platform::View> empty_;
};

// The lives of one category, paged.
class RecommendChannelTableTabView : public RecommendChannelCategoryListBase {
 public:
  using RecommendChannelCategoryListBase::RecommendChannelCategoryListBase;
  std::string className() const override { return "RecommendChannelTableTabView"; }
  void setup() override;
  void refresh() override;
  bool hasMore() override;
  void loadMore() override;
  // Takes the category without asking for it; the rows stay.
  void setLiveCategory(const std::shared_ptr<LiveCategory>& category);
  // Takes the category and refreshes at once.
  void reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& category);
  void onCategoryLiveLoaded(const platform::Notification& notification);
};

// The lives that started last in one category: one answer of up to 20.
class RecommendChannelTableTabNewestView : public RecommendChannelCategoryListBase {
 public:
  using RecommendChannelCategoryListBase::RecommendChannelCategoryListBase;
  std::string className() const override { return "RecommendChannelTableTabNewestView"; }
  void setup() override;
  void refresh() override;
  // Also drops the lives and the category.
  void reset() override;
  void setLiveCategory(const std::shared_ptr<LiveCategory>& category);
  void onNewStartLiveLoaded(const platform::Notification& notification);
};
