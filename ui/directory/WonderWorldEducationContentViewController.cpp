#include "ui/directory/WonderWorldEducationContentViewController.h"

#include "platform/core/Log.h"
#include "platform/ui/View.h"

namespace {

std::shared_ptr<LiveCategory> pseudoCategory(uint32_t id, const char* name) {
  auto category = std::make_shared<LiveCategory>();
  category->setCateId(id);
  category->setCateName(std::string(name));
  return category;
}

}  // namespace

platform::ScrollView* innerScrollView(platform::WebView& webView) {
  if (webView.scrollView()) return webView.scrollView();
  for (const auto& sub : webView.subviews())
    if (auto* scroll = dynamic_cast<platform::ScrollView*>(sub.get())) return scroll;
  return nullptr;
}

WonderWorldEducationContentViewController::WonderWorldEducationContentViewController()
    : links_([this] {
        if (categoryTabView_) categoryTabView_->setSelectedCategoryId(kCourseMarketId);
      }) {}

WonderWorldEducationContentViewController::~WonderWorldEducationContentViewController() {
  releaseWebViews();
  if (categoryTabView_) categoryTabView_->setDelegate(nullptr);
  if (contentContainer_) contentContainer_->setDelegate(nullptr);
}

void WonderWorldEducationContentViewController::loadView() {
  const platform::Rect screen = platform::Screen::mainScreen().bounds();
  auto root =
      std::make_shared<platform::View>(platform::Rect(0, 0, screen.size.width, screen.size.height - 64));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  setView(root);
}

void WonderWorldEducationContentViewController::viewDidLoad() {
  courseMarketCategory_ = pseudoCategory(kCourseMarketId, kCourseMarketName);
  courseBoughtCategory_ = pseudoCategory(kCourseBoughtId, kCourseBoughtName);
  const platform::Rect bounds = view()->bounds();
  const float width = bounds.size.width, height = bounds.size.height;

  categoryTabView_ = std::make_shared<LiveSubCategoryTabView>(platform::Rect(0, 0, width, kTabHeight));
  categoryTabView_->setBackgroundColor(platform::Color::clear());
  categoryTabView_->setDelegate(this);
  view()->addSubview(categoryTabView_);

  contentContainer_ = std::make_shared<LiveContentScrollView>(
      platform::Rect(0, kTabHeight - 1, width, height - kTabHeight - kBottomBarHeight));
  contentContainer_->setDelegate(this);
  contentContainer_->setBackgroundColor(platform::Color::clear());
  contentContainer_->setAutoresizingMask(platform::FlexibleHeight | platform::FlexibleLeftMargin);
  pageWidth_ = width;
  view()->addSubview(contentContainer_);

  const platform::Rect page = contentContainer_->bounds();
  courseMarketWebView_ = std::make_shared<platform::WebView>(page);
  courseBoughtWebView_ = std::make_shared<platform::WebView>(
      platform::Rect(page.origin.x + pageWidth_, page.origin.y, page.size.width, page.size.height));
  for (const auto& web : {courseMarketWebView_, courseBoughtWebView_}) {
    web->setAutoresizingMask(platform::FlexibleHeight | platform::FlexibleLeftMargin);
    web->setDelegate(this);
    if (auto* inner = innerScrollView(*web)) inner->setDelegate(this);
    contentContainer_->addSubview(web);
  }
  contentContainer_->pagingEnabled = true;
  contentContainer_->showsHorizontalScrollIndicator = false;
  contentContainer_->showsVerticalScrollIndicator = false;
  view()->bringSubviewToFront(categoryTabView_.get());
}

void WonderWorldEducationContentViewController::viewWillAppear(bool) {
  if (!contentContainer_) return;
  const platform::Size size = contentContainer_->frame().size;
  contentContainer_->setContentSize(platform::Size{size.width * 2, size.height});
}

void WonderWorldEducationContentViewController::viewDidUnload() {
  releaseWebViews();
  links_.releasePayPage();
  if (contentContainer_) contentContainer_->setDelegate(nullptr);
  contentContainer_.reset();
}

void WonderWorldEducationContentViewController::releaseWebViews() {
  for (auto* web : {&courseMarketWebView_, &courseBoughtWebView_}) {
    if (!*web) continue;
    (*web)->setDelegate(nullptr);
    if (auto* inner = innerScrollView(**web)) inner->setDelegate(nullptr);
    (*web)->stopLoading();
    (*web)->removeFromSuperview();
    web->reset();
  }
}

void WonderWorldEducationContentViewController::reloadWithLiveCategory(
    const std::shared_ptr<LiveCategory>& category) {
  const int64_t id = category ? category->cateId().value_or(0) : 0;
  if (id != kEducationCategoryId) {
    logError(__func__,
             "[Error] WonderWorldEducationContentViewController::reloadWithLiveCategory liveCategory "
             "mismatched(%d vs. %d).",
             static_cast<int>(id), static_cast<int>(kEducationCategoryId));
    return;
  }
  view();
  categoryTabView_->reloadWithSubCategoryList({courseMarketCategory_, courseBoughtCategory_});
}

void WonderWorldEducationContentViewController::liveSubCategoryTabViewDidSelectedSubCategoryWithId(
    LiveSubCategoryTabView&, uint32_t categoryId) {
  if (!contentContainer_) return;
  if (categoryId == kCourseBoughtId) {
    contentContainer_->setContentOffset(platform::Point{pageWidth_, 0}, true);
    reloadCourseBoughtWebView();
  } else if (categoryId == kCourseMarketId) {
    contentContainer_->setContentOffset(platform::Point{0, 0}, true);
    reloadCourseMarketWebView();
  }
}

void WonderWorldEducationContentViewController::scrollViewDidEndDecelerating(
    platform::ScrollView& scrollView) {
  if (&scrollView != contentContainer_.get() || !categoryTabView_) return;
  categoryTabView_->setSelectedCategoryId(scrollView.contentOffset().x < pageWidth_ / 2 ? kCourseMarketId
                                                                                        : kCourseBoughtId);
}

void WonderWorldEducationContentViewController::reloadCourseMarketWebView() {
  if (courseMarketWebView_)
    courseMarketWebView_->loadRequest(
        platform::UrlRequest::requestWithURL(links_.pages().courseMarketUrl(getTicket())));
}

void WonderWorldEducationContentViewController::reloadCourseBoughtWebView() {
  if (courseBoughtWebView_)
    courseBoughtWebView_->loadRequest(
        platform::UrlRequest::requestWithURL(links_.pages().courseBoughtUrl(getTicket())));
}

bool WonderWorldEducationContentViewController::shouldStartLoadWithRequest(
    platform::WebView&, const platform::UrlRequest& request, platform::WebViewNavigationType) {
  return links_.shouldStartLoadInCoursePage(request);
}
