#pragma once
// The live hall's side panel of live categories, where the user picks the category whose lives the hall shows.
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/live/LiveModel.h"

// A row of the category list: the name in "Arial" 18 and, for most categories, the number of lives.
class LiveCategoryTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "LiveCategoryTableViewCell";
  static constexpr float kNameFontSize = 18;
  LiveCategoryTableViewCell() : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
  std::string className() const override { return "LiveCategoryTableViewCell"; }
  void setCategoryName(const std::string& name, std::optional<int64_t> count);

  std::shared_ptr<platform::Label> categoryNameLabel;
  std::shared_ptr<platform::Label> countLabel;
  std::shared_ptr<platform::ImageView> countBackground;
  std::shared_ptr<platform::ImageView> arrow;
};

class LiveCategoryViewController;

class LiveCategoryViewControllerDelegate {
 public:
  virtual ~LiveCategoryViewControllerDelegate() = default;
  virtual void liveCategoryViewControllerDidSelectLiveCategory(LiveCategoryViewController& /*panel*/,
                                                               const std::shared_ptr<LiveCategory>& /*category*/) {}
};

// The side panel of the live hall: the live categories with their live counts and the total; reports the
// category the user picks (and the first one of a new list) to its delegate.
class LiveCategoryViewController : public platform::ViewController,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate {
 public:
  static constexpr int64_t kNotFound = INT32_MAX;
  static constexpr const char* kEmptyListLog = "OnLiveCategoryLoaded: liveCategorys is empty!";

  explicit LiveCategoryViewController(std::shared_ptr<LiveModel> model);
  ~LiveCategoryViewController() override;
  std::string className() const override { return "LiveCategoryViewController"; }
  void loadView() override;
  void viewDidLoad() override;
  void viewDidUnload() override;

  void viewWillShow();
  void selectCategory(const std::shared_ptr<LiveCategory>& category, bool forced);
  std::shared_ptr<LiveCategory> categoryByIndex(int index) const;
  int64_t getCategoryIndex(std::optional<int64_t> cateId) const;
  int64_t getLiveCount() const;
  void setUserCount(int count);
  void OnLiveCategoryLoaded(const platform::Notification& notification);
  // Whether the row of this category shows its count.
  static bool showsCount(std::optional<int64_t> cateId);

  LiveCategoryViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(LiveCategoryViewControllerDelegate* delegate) { delegate_ = delegate; }
  const std::vector<std::shared_ptr<LiveCategory>>& liveCategoryList() const { return liveCategoryList_; }

  int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(liveCategoryList_.size()); }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;

  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::Label> userCountLabel;

 private:
  std::shared_ptr<LiveModel> model_;
  std::vector<std::shared_ptr<LiveCategory>> liveCategoryList_;
  std::optional<int64_t> userSelectId_;
  int64_t lastSelectId_ = 0;
  LiveCategoryViewControllerDelegate* delegate_ = nullptr;
};
