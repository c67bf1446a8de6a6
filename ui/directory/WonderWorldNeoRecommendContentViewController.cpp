/*
 * Shows one programme timeline for a category and passes its drags on as full-screen requests.
 * Loading the view creates an empty container, and each reload fills it with a newly made list
 * instead of pointing the old one at another category. The list reports back through a raw pointer
 * to this screen, so that pointer is cleared wherever the list is let go.
 */
#include "ui/directory/WonderWorldNeoRecommendContentViewController.h"

#include "ui/shell/AppModel.h"

WonderWorldNeoRecommendContentViewController::WonderWorldNeoRecommendContentViewController(
    std::shared_ptr<LiveModel> model)
    : model_(model ? std::move(model) : AppModel::sharedObject().liveModel()) {}

WonderWorldNeoRecommendContentViewController::~WonderWorldNeoRecommendContentViewController() {
  if (neoRecommendTableView_) neoRecommendTableView_->setDelegate(nullptr);
}

void WonderWorldNeoRecommendContentViewController::viewDidLoad() {
  contentContainer_ = std::make_shared<platform::View>(view()->bounds());
  contentContainer_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  view()->addSubview(contentContainer_);
}

void WonderWorldNeoRecommendContentViewController::viewDidUnload() {
  if (neoRecommendTableView_) {
    neoRecommendTableView_->setDelegate(nullptr);
    neoRecommendTableView_->removeFromSuperview();
    neoRecommendTableView_.reset();
  }
  contentContainer_.reset();
}

void WonderWorldNeoRecommendContentViewController::reloadWithLiveCategory(
    const std::shared_ptr<LiveCategory>& category) {
  // Asking for the view loads it, and viewDidLoad creates the container; without this a reload
  // before the first display would return at the check below.
  view();
  if (!contentContainer_ || !model_) return;
  // Walks a copy, since removing a subview changes the container's own list.
  for (const auto& subview : std::vector<std::shared_ptr<platform::View>>(contentContainer_->subviews()))
    subview->removeFromSuperview();
  if (neoRecommendTableView_) neoRecommendTableView_->setDelegate(nullptr);
  std::shared_ptr<LiveCategory> listed = category;
  // A null first entry also falls back to the category itself.
  if (category && !category->subCates().empty() && category->subCates().front()) listed = category->subCates().front();
  neoRecommendTableView_ =
      RecommendChannelTableView::create<NeoRecommendLiveTableView>(contentContainer_->bounds(), model_);
  neoRecommendTableView_->setDelegate(this);
  neoRecommendTableView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  contentContainer_->addSubview(neoRecommendTableView_);
  neoRecommendTableView_->setLiveCategory(listed);
}

// A positive offset asks to enter and a negative one to exit; zero asks nothing.
void WonderWorldNeoRecommendContentViewController::tableViewDidPanned(RecommendChannelTableView&, float offset) {
  auto* container = delegate();
  if (!container || offset == 0) return;
  if (offset > 0) container->contentViewControllerRequestToEnterFullScreenMode(*this, kFullScreenContentOffset);
  else container->contentViewControllerRequestToExitFullScreenMode(*this);
}
