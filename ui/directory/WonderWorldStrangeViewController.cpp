/*
 * Builds two side-by-side pages, lives on air and live previews, under a tab strip and keeps strip
 * and pages in step. Choosing a tab scrolls to its page, and a swipe that comes to rest selects
 * the matching tab. Both lists report their drags here, and these go on to the live world as
 * full-screen requests. The strip, the scroll view and the lists all point back to this screen, so
 * detachViews cuts those links before the screen or its views go away.
 */
#include "ui/directory/WonderWorldStrangeViewController.h"

#include "service/statistics/StatisticModel.h"
#include "ui/shell/AppModel.h"

namespace {

// Makes a category locally, with just an id and a name, so that the tab strip can show a page that
// is not taken from the category passed to a reload.
std::shared_ptr<LiveCategory> pseudoCategory(int64_t id, const char* name) {
  auto c = std::make_shared<LiveCategory>();
  c->setCateId(id);
  c->setCateName(std::string(name));
  return c;
}

}  // namespace

WonderWorldStrangeViewController::WonderWorldStrangeViewController()
    : model_(AppModel::sharedObject().liveModel()) {}

WonderWorldStrangeViewController::~WonderWorldStrangeViewController() { detachViews(); }

// The root starts at the main screen's size; its mask lets it follow the holder it is later placed
// in.
void WonderWorldStrangeViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().bounds());
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(platform::Color::whiteColor());
  setView(root);
}

// The order matters: initSubGategory creates the scroll view whose bounds and subviews the two
// list steps use. The living list starts its periodic reload here, while the preview list waits
// until its tab is chosen.
void WonderWorldStrangeViewController::viewDidLoad() {
  initSubGategory();
  initSubGategoryTab();
  initSubGategoryHottestView();
  initSubGategoryPreviewView();
  hottestView_->reloadEvery30Secs();
}

void WonderWorldStrangeViewController::initSubGategory() {
  livingCategory_ = pseudoCategory(kLivingCategoryId, kLivingCategoryName);
  previewCategory_ = pseudoCategory(kPreviewCategoryId, kPreviewCategoryName);
  const platform::Rect b = view()->bounds();
  // The scroll view takes what the strip leaves: in a view of 320 by 480 it starts at y 36 and is
  // 444 high.
  contentScrollView_ = std::make_shared<LiveContentScrollView>(
      platform::Rect(0, kTabHeight, b.width(), b.height() - kTabHeight));
  contentScrollView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  contentScrollView_->setDelegate(this);
  contentScrollView_->pagingEnabled = true;
  // Two page widths, so 640 for a width of 320; a height of 1 leaves nothing to scroll vertically.
  contentScrollView_->setContentSize(platform::Size{contentScrollView_->bounds().width() * 2, 1});
  contentScrollView_->showsHorizontalScrollIndicator = true;
  contentScrollView_->showsVerticalScrollIndicator = false;
  view()->addSubview(contentScrollView_);
}

void WonderWorldStrangeViewController::initSubGategoryTab() {
  categoryTabView_ =
      std::make_shared<LiveSubCategoryTabView>(platform::Rect(0, 0, view()->bounds().width(), kTabHeight));
  categoryTabView_->setDelegate(this);
  view()->addSubview(categoryTabView_);
}

void WonderWorldStrangeViewController::initSubGategoryHottestView() {
  hottestView_ = RecommendChannelTableView::create<RecommendChannelTableHottestView>(
      contentScrollView_->bounds(), model_);
  hottestView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  hottestView_->tableView()->rowHeight = kLiveRowHeight;
  hottestView_->setDelegate(this);
  contentScrollView_->addSubview(hottestView_);
}

void WonderWorldStrangeViewController::initSubGategoryPreviewView() {
  platform::Rect frame = contentScrollView_->bounds();
  // Moves the frame one page to the right: with a width of 320 the preview list starts at x 320,
  // just where the tab handler scrolls to.
  frame.origin.x += frame.width();
  previewView_ = RecommendChannelTableView::create<RecommendChannelTablePreviewView>(frame, model_);
  previewView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  previewView_->setDelegate(this);
  contentScrollView_->addSubview(previewView_);
}

// Each view is checked first, so this also works when the view was never loaded or was already
// unloaded.
void WonderWorldStrangeViewController::detachViews() {
  if (categoryTabView_) categoryTabView_->setDelegate(nullptr);
  if (contentScrollView_) contentScrollView_->setDelegate(nullptr);
  if (hottestView_) hottestView_->setDelegate(nullptr);
  if (previewView_) previewView_->setDelegate(nullptr);
}

void WonderWorldStrangeViewController::viewDidUnload() {
  // Delegates are cleared first, so that removing the views cannot call back into a half-released
  // screen.
  detachViews();
  if (hottestView_) hottestView_->removeFromSuperview();
  if (previewView_) previewView_->removeFromSuperview();
  if (contentScrollView_) contentScrollView_->removeFromSuperview();
  hottestView_.reset();
  previewView_.reset();
  contentScrollView_.reset();
}

// The given category is not used: the strip gets the two local categories whatever was chosen. The
// call to view() comes first because viewDidLoad creates both them and the strip.
void WonderWorldStrangeViewController::reloadWithLiveCategory(const std::shared_ptr<LiveCategory>&) {
  view();
  if (categoryTabView_) categoryTabView_->reloadWithSubCategoryList({livingCategory_, previewCategory_});
}

// Ids other than the two pages' are ignored. Choosing the preview tab also starts that list's
// periodic reload and reports the visit to the statistics; choosing the living tab only scrolls
// back.
void WonderWorldStrangeViewController::liveSubCategoryTabViewDidSelectedSubCategoryWithId(
    LiveSubCategoryTabView&, uint32_t categoryId) {
  if (!contentScrollView_) return;
  const float width = contentScrollView_->bounds().width();
  if (categoryId == kPreviewCategoryId) {
    contentScrollView_->setContentOffset(platform::Point{width, 0}, true);
    if (previewView_) previewView_->reloadEvery30Secs();
    StatisticModel::sharedObject().enterLiveForecast();
  } else if (categoryId == kLivingCategoryId) {
    contentScrollView_->setContentOffset(platform::Point{0, 0}, true);
  }
}

void WonderWorldStrangeViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
  if (!categoryTabView_) return;
  // Any offset above 0 counts as the preview page. With paging and a width of 320 the view comes
  // to rest at 0 or 320, which gives 101 or 102.
  categoryTabView_->setSelectedCategoryId(scrollView.contentOffset().x <= 0 ? kLivingCategoryId
                                                                            : kPreviewCategoryId);
}

// An offset of exactly 0 asks nothing, so a list that reports no movement leaves the mode as it
// is.
void WonderWorldStrangeViewController::tableViewDidPanned(RecommendChannelTableView&, float offset) {
  auto* container = delegate();
  if (!container) return;
  if (offset > 0)
    container->contentViewControllerRequestToEnterFullScreenMode(*this, kFullScreenOffset);
  else if (offset < 0)
    container->contentViewControllerRequestToExitFullScreenMode(*this);
}
