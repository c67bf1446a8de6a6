#include "ui/share/WeiboWebViewController.h"

#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"

namespace {
constexpr const char* kLoadingText = "加载中";
}  // namespace

WeiboWebViewController::WeiboWebViewController() = default;

WeiboWebViewController::~WeiboWebViewController() {
  closeWaiterCyleTip();
  delegate_.reset();
  if (webView_) webView_->setDelegate(nullptr);
}

std::shared_ptr<WeiboWebViewController> WeiboWebViewController::open(
    platform::NavigationController& navigation, const std::string& title, const WeiboLoginRequest& request,
    std::shared_ptr<UIWeiboWebViewDelegate> delegate) {
  auto page = std::make_shared<WeiboWebViewController>();
  page->setTitleStr(title);
  page->setUrlRequest(request);
  page->setDelegate(std::move(delegate));
  navigation.pushViewController(page, true);
  page->showView();
  return page;
}

void WeiboWebViewController::loadView() {
  platform::assertMainThread();
  auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
  root->setBackgroundColor(platform::Color::whiteColor());
  const float width = root->bounds().width();
  auto bar = std::make_shared<platform::View>(platform::Rect(0, 0, width, kTitleBarHeight));
  bar->setBackgroundColor(platform::Color::rgba(0.17f, 0.42f, 0.72f));
  bar->setAutoresizingMask(platform::FlexibleWidth);
  backButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom);
  backButton_->setFrame(platform::Rect(4, 4, 60, kTitleBarHeight - 8));
  backButton_->setTitle("返回", platform::ControlStateNormal);
  backButton_->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  backButton_->addTarget(this, platform::Selector("onBackBtnClicked:", [this] { onBackBtnClicked(); }),
                         platform::ControlEventTouchUpInside);
  titleLabel_ = std::make_shared<platform::Label>(platform::Rect(70, 4, width - 140, kTitleBarHeight - 8));
  titleLabel_->setTextAlignment(platform::TextAlignment::Center);
  titleLabel_->setTextColor(platform::Color::whiteColor());
  bar->addSubview(backButton_);
  bar->addSubview(titleLabel_);
  webView_ = std::make_shared<platform::WebView>(
      platform::Rect(0, kTitleBarHeight, width, root->bounds().height() - kTitleBarHeight));
  webView_->scalesPageToFit = true;
  root->addSubview(webView_);
  root->addSubview(bar);
  setView(root);
}

void WeiboWebViewController::viewDidLoad() {
  platform::assertMainThread();
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
  showWaitCyleTip(kLoadingText);
}

void WeiboWebViewController::viewWillAppear(bool) {
  platform::assertMainThread();
  // The web view keeps its origin and reaches the page's right and bottom edges.
  const auto b = view()->bounds();
  const auto f = webView_->frame();
  webView_->setFrame(platform::Rect(f.x(), f.y(), b.width(), b.height() - f.y()));
  showView();
}

void WeiboWebViewController::showView() {
  platform::assertMainThread();
  view();
  titleLabel_->setText(titleStr_);
  webView_->setDelegate(this);
  if (shown_) return;  // the first request loads once, whichever of push and appearance comes first
  shown_ = true;
  platform::UrlRequest request = platform::UrlRequest::requestWithURL(urlRequest_.url);
  request.method = urlRequest_.method;
  request.body = urlRequest_.body;
  request.timeoutInterval = urlRequest_.timeoutSeconds;
  if (request.method == "POST")
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.cachePolicy = platform::UrlRequestCachePolicy::ReloadIgnoringLocalCacheData;
  webView_->loadRequest(request);
}

void WeiboWebViewController::showWaitCyleTip(const std::string& text) {
  platform::assertMainThread();
  if (spinner_) return;
  const auto b = view()->bounds();
  spinner_ = std::make_shared<SplashView>(
      platform::Rect(0, kTitleBarHeight, b.width(), b.height() - kTitleBarHeight), text);
  spinner_->setWeiboShareFrame();
  view()->addSubview(spinner_);
}

void WeiboWebViewController::closeWaiterCyleTip() {
  platform::assertMainThread();
  if (!spinner_) return;
  spinner_->removeFromSuperview();
  spinner_.reset();
}

void WeiboWebViewController::onBackBtnClicked() {
  platform::assertMainThread();
  // Kept for the call: the login object may let go of the page while it hears switchWebView.
  auto self = std::static_pointer_cast<WeiboWebViewController>(shared_from_this());
  if (auto delegate = delegate_) delegate->switchWebView();
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
  delegate_.reset();
  platform::NotificationCenter::defaultCenter().post(kSinaWeiboUIDispearedNotification);
}

platform::WebView* WeiboWebViewController::webView() {
  platform::assertMainThread();
  view();
  return webView_.get();
}
platform::Label* WeiboWebViewController::titleLabel() {
  platform::assertMainThread();
  view();
  return titleLabel_.get();
}
platform::Button* WeiboWebViewController::backButton() {
  platform::assertMainThread();
  view();
  return backButton_.get();
}

bool WeiboWebViewController::shouldStartLoadWithRequest(platform::WebView&, const platform::UrlRequest& request,
                                                        platform::WebViewNavigationType type) {
  auto delegate = delegate_;
  if (!delegate) return true;
  return delegate->shouldStartLoadWithRequest(*this, request.url, static_cast<int>(type));
}

void WeiboWebViewController::webViewDidStartLoad(platform::WebView&) {
  platform::assertMainThread();
  if (auto delegate = delegate_) delegate->webViewDidStartLoad(*this);
}

void WeiboWebViewController::webViewDidFinishLoad(platform::WebView&) {
  platform::assertMainThread();
  closeWaiterCyleTip();
  if (auto delegate = delegate_) delegate->webViewDidFinishLoad(*this);
}

void WeiboWebViewController::didFailLoadWithError(platform::WebView&, const platform::WebError& error) {
  platform::assertMainThread();
  closeWaiterCyleTip();
  if (auto delegate = delegate_)
    delegate->didFailLoadWithError(*this, platform::Error(error.domain, error.code, error.description));
}
