#pragma once
// The live world's content screen of most categories: the user swipes between the lives of each sub-category and
// the category's newest lives under the tab strip.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "service/live/LiveModel.h"
#include "ui/directory/LiveSubCategoryTabView.h"
#include "ui/directory/RecommendChannelLiveLists.h"
#include "ui/directory/WonderWorldContentViewController.h"

// The pseudo-category of the newest lives, the last page of most categories, and the category whose pages
// go without it.
inline constexpr int64_t kNewestLiveCategoryId = 32769;
inline constexpr const char* kNewestLiveCategoryName = "最新直播";
inline constexpr int64_t kCategoryWithoutNewestPage = 1002;

// The content screen of most categories: one page of lives per sub-category (or the category alone) and
// the newest lives of the category last, under the tab strip.
class WonderWorldDefaultContentViewController : public platform::ViewController,
                                                public WonderWorldContentViewControllerProtocol,
                                                public LiveSubCategoryTabViewDelegate,
                                                public RecommendChannelTableViewDelegate,
                                                public platform::ScrollViewDelegate {
 public:
  static constexpr uint32_t kNoPage = UINT32_MAX;
  static constexpr unsigned kFullScreenOffset = 36;

  WonderWorldDefaultContentViewController();
  ~WonderWorldDefaultContentViewController() override;
  std::string className() const override { return "WonderWorldDefaultContentViewController"; }
  void loadView() override;
  void viewDidLoad() override;

  void reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& category) override;
  void reloadContentWithLiveCategories(const std::vector<std::shared_ptr<LiveCategory>>& categories);
  void contentScrollToPage(uint32_t page, bool animated);

  void liveSubCategoryTabViewDidSelectedSubCategoryWithId(LiveSubCategoryTabView& strip,
                                                          uint32_t categoryId) override;
  void tableViewDidPanned(RecommendChannelTableView& list, float offset) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

  const std::vector<std::shared_ptr<LiveCategory>>& liveCategories() const { return liveCategories_; }
  const std::vector<std::shared_ptr<RecommendChannelTableView>>& tableViewArray() const {
    return tableViewArray_;
  }
  uint32_t currentPage() const { return currentPage_; }
  unsigned pageWidth() const { return pageWidth_; }

  // Outlets of the layout.
  std::shared_ptr<LiveSubCategoryTabView> categoryTabView;
  std::shared_ptr<LiveContentScrollView> liveContentContainer;

 private:
  std::shared_ptr<LiveModel> model_;
  std::shared_ptr<LiveCategory> parentCategory_;
  std::shared_ptr<LiveCategory> newestLiveCategory_;
  std::vector<std::shared_ptr<LiveCategory>> liveCategories_;
  unsigned pageWidth_ = 0;
  uint32_t currentPage_ = kNoPage;
  std::vector<std::shared_ptr<RecommendChannelTableView>> tableViewArray_;
};
