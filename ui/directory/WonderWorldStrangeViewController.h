/*
 * Declares the two-page screen and the ids and names that tie each page to its tab. The screen is
 * the delegate of its tab strip, its scroll view and both lists, so their events meet in one
 * object that can keep them consistent. The live world drives it only through the content-screen
 * protocol, by calling reloadWithLiveCategory and receiving the full-screen requests.
 */
#pragma once
// The live world's content screen of the hottest category: the user swipes between the lives on air and the live
// previews.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "service/live/LiveModel.h"
#include "ui/directory/LiveSubCategoryTabView.h"
#include "ui/directory/RecommendChannelLiveLists.h"
#include "ui/directory/RecommendChannelTablePreviewView.h"
#include "ui/directory/WonderWorldContentViewController.h"

// The pseudo-categories of the two pages: lives on air and live previews.
inline constexpr int64_t kLivingCategoryId = 101;
// Chinese for "live now"; it becomes the name of the category handed to the tab strip.
inline constexpr const char* kLivingCategoryName = "正在直播";
inline constexpr int64_t kPreviewCategoryId = 102;
inline constexpr const char* kPreviewCategoryName = "直播预告";

// The content screen of the hottest category: the lives on air and the upcoming programmes, two pages.
class WonderWorldStrangeViewController : public platform::ViewController,
                                         public WonderWorldContentViewControllerProtocol,
                                         public LiveSubCategoryTabViewDelegate,
                                         public RecommendChannelTableViewDelegate,
                                         public platform::ScrollViewDelegate {
 public:
  // Serves both as the strip's height and as the top of the scroll view, so changing it moves the
  // two together.
  static constexpr float kTabHeight = 36;
  // How far the live world slides up for this screen: a world at y 0 goes to y -72 and grows by
  // 72.
  static constexpr unsigned kFullScreenOffset = 72;

  WonderWorldStrangeViewController();
  ~WonderWorldStrangeViewController() override;
  std::string className() const override { return "WonderWorldStrangeViewController"; }
  void loadView() override;
  void viewDidLoad() override;
  void viewDidUnload() override;

  void reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& category) override;
  void liveSubCategoryTabViewDidSelectedSubCategoryWithId(LiveSubCategoryTabView& strip,
                                                          uint32_t categoryId) override;
  void tableViewDidPanned(RecommendChannelTableView& list, float offset) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

  // These accessors lend raw pointers that the screen keeps owning; they are null until the view
  // is loaded.
  LiveSubCategoryTabView* categoryTabView() const { return categoryTabView_.get(); }
  LiveContentScrollView* contentScrollView() const { return contentScrollView_.get(); }
  RecommendChannelTableHottestView* hottestView() const { return hottestView_.get(); }
  RecommendChannelTablePreviewView* previewView() const { return previewView_.get(); }

 private:
  // Runs before the two list steps, which need its scroll view.
  void initSubGategory();
  void initSubGategoryTab();
  void initSubGategoryHottestView();
  void initSubGategoryPreviewView();
  // Shared by the destructor and viewDidUnload.
  void detachViews();

  std::shared_ptr<LiveModel> model_;
  std::shared_ptr<LiveSubCategoryTabView> categoryTabView_;
  std::shared_ptr<LiveContentScrollView> contentScrollView_;
  std::shared_ptr<RecommendChannelTableHottestView> hottestView_;
  std::shared_ptr<RecommendChannelTablePreviewView> previewView_;
  // Both are created while the view loads, so they are null before that.
  std::shared_ptr<LiveCategory> livingCategory_;
  std::shared_ptr<LiveCategory> previewCategory_;
};
