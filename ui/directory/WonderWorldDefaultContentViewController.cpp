#include "ui/directory/WonderWorldDefaultContentViewController.h"

#include <cmath>

#include "ui/directory/DirectoryLayouts.h"
#include "ui/shell/AppModel.h"

WonderWorldDefaultContentViewController::WonderWorldDefaultContentViewController()
    : model_(AppModel::sharedObject().liveModel()) {
  newestLiveCategory_ = std::make_shared<LiveCategory>();
  newestLiveCategory_->setCateId(kNewestLiveCategoryId);
  newestLiveCategory_->setCateName(std::string(kNewestLiveCategoryName));
}

WonderWorldDefaultContentViewController::~WonderWorldDefaultContentViewController() {
  if (categoryTabView) categoryTabView->setDelegate(nullptr);
  if (liveContentContainer) liveContentContainer->setDelegate(nullptr);
  for (const auto& list : tableViewArray_) list->setDelegate(nullptr);
}

void WonderWorldDefaultContentViewController::loadView() {
  registerDirectoryLayouts();
  ViewController::loadView();
}

void WonderWorldDefaultContentViewController::viewDidLoad() {
  if (categoryTabView) categoryTabView->setDelegate(this);
  if (liveContentContainer) {
    liveContentContainer->setDelegate(this);
    liveContentContainer->setContentSize(platform::Size{1, 1});
    liveContentContainer->pagingEnabled = true;
    liveContentContainer->showsHorizontalScrollIndicator = false;
    liveContentContainer->showsVerticalScrollIndicator = false;
    pageWidth_ = static_cast<unsigned>(std::floor(liveContentContainer->bounds().width()));
  }
}

void WonderWorldDefaultContentViewController::reloadWithLiveCategory(
    const std::shared_ptr<LiveCategory>& category) {
  view();
  parentCategory_ = category;
  std::vector<std::shared_ptr<LiveCategory>> pages;
  if (category && !category->subCates().empty())
    pages = category->subCates();
  else if (category)
    pages.push_back(category);
  if (!category || category->cateId() != kCategoryWithoutNewestPage) pages.push_back(newestLiveCategory_);
  liveCategories_ = pages;
  if (categoryTabView) categoryTabView->reloadWithSubCategoryList(liveCategories_);
  reloadContentWithLiveCategories(liveCategories_);
  if (liveContentContainer)
    liveContentContainer->setContentSize(
        platform::Size{static_cast<float>(liveCategories_.size()) * static_cast<float>(pageWidth_), 1});
  if (!tableViewArray_.empty()) tableViewArray_.front()->reloadEvery30Secs();
}

void WonderWorldDefaultContentViewController::reloadContentWithLiveCategories(
    const std::vector<std::shared_ptr<LiveCategory>>& categories) {
  if (!liveContentContainer) return;
  for (const auto& list : tableViewArray_) list->setDelegate(nullptr);
  tableViewArray_.clear();
  for (auto subview : std::vector<std::shared_ptr<platform::View>>(liveContentContainer->subviews()))
    subview->removeFromSuperview();
  for (size_t i = 0; i < categories.size(); ++i) {
    platform::Rect frame = liveContentContainer->bounds();
    frame.origin.x += static_cast<float>(pageWidth_) * static_cast<float>(i);
    std::shared_ptr<RecommendChannelTableView> list;
    if (categories[i]->cateId() == kNewestLiveCategoryId) {
      auto newest = RecommendChannelTableView::create<RecommendChannelTableTabNewestView>(frame, model_);
      newest->setLiveCategory(parentCategory_);
      list = newest;
    } else {
      auto tab = RecommendChannelTableView::create<RecommendChannelTableTabView>(frame, model_);
      tab->setLiveCategory(categories[i]);
      list = tab;
    }
    list->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    list->tableView()->rowHeight = kLiveRowHeight;
    list->tableView()->showsVerticalScrollIndicator = true;
    liveContentContainer->addSubview(list);
    list->setDelegate(this);
    tableViewArray_.push_back(list);
  }
}

void WonderWorldDefaultContentViewController::liveSubCategoryTabViewDidSelectedSubCategoryWithId(
    LiveSubCategoryTabView&, uint32_t categoryId) {
  for (size_t i = 0; i < liveCategories_.size(); ++i) {
    if (liveCategories_[i]->cateId() == static_cast<int64_t>(categoryId)) {
      contentScrollToPage(static_cast<uint32_t>(i), false);
      return;
    }
  }
}

void WonderWorldDefaultContentViewController::contentScrollToPage(uint32_t page, bool animated) {
  if (liveContentContainer)
    liveContentContainer->setContentOffset(
        platform::Point{static_cast<float>(page) * static_cast<float>(pageWidth_), 0}, animated);
  if (page < liveCategories_.size() && categoryTabView)
    categoryTabView->setSelectedCategoryId(
        static_cast<uint32_t>(liveCategories_[page]->cateId().value_or(0)));
  if (page >= tableViewArray_.size()) return;
  if (currentPage_ != kNoPage && currentPage_ < tableViewArray_.size())
    tableViewArray_[currentPage_]->stopLoading();
  tableViewArray_[page]->reloadEvery30Secs();
  currentPage_ = page;
}

void WonderWorldDefaultContentViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
  if (pageWidth_ == 0) return;
  const float x = std::max(0.f, scrollView.contentOffset().x);
  contentScrollToPage(static_cast<uint32_t>(std::floor(x / static_cast<float>(pageWidth_))), true);
}

void WonderWorldDefaultContentViewController::tableViewDidPanned(RecommendChannelTableView&, float offset) {
  auto* container = delegate();
  if (!container) return;
  if (offset > 0)
    container->contentViewControllerRequestToEnterFullScreenMode(*this, kFullScreenOffset);
  else if (offset < 0)
    container->contentViewControllerRequestToExitFullScreenMode(*this);
}
