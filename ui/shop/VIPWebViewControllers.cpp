/*
 * Drives two pages of the VIP site from the callbacks of their web views. The first screen builds
 * its web view in code, loads the privileges page and looks at an address before it loads, so that
 * one link can open a native screen instead. The second takes its web view from a registered
 * layout, asks AuthModel for a ticket and opens the authentication address. It records the address
 * about to load, and the start and finish callbacks compare that record with the configured hosts
 * to hide or reveal the page.
 */
#include "ui/shop/VIPWebViewControllers.h"

#include "platform/core/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "ui/shop/ShopScreenKit.h"
#include "ui/shop/VIPRechargeViewController.h"
#include "ui/shop/VipConfig.h"
#include "ui/widgets/MessageBox.h"
#include "utils/http/HttpUtils.h"

// ---- The privileges page.

VIPWebIntroduceViewController::VIPWebIntroduceViewController() = default;

// Unhooks the delegate before stopping the load, so that no callback reaches a controller under
// destruction. The web view is null if viewDidLoad never ran.
VIPWebIntroduceViewController::~VIPWebIntroduceViewController() {
  if (vipIntroduceView_) {
    vipIntroduceView_->setDelegate(nullptr);
    vipIntroduceView_->stopLoading();
  }
}

void VIPWebIntroduceViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  setView(root);
}

void VIPWebIntroduceViewController::viewDidLoad() {
  shopui::setTitleView(*this, "会员特权");
  vipIntroduceView_ = std::make_shared<platform::WebView>(view()->bounds());
  vipIntroduceView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  vipIntroduceView_->scalesPageToFit = true;
  vipIntroduceView_->setUserInteractionEnabled(true);
  vipIntroduceView_->setDelegate(this);
  view()->addSubview(vipIntroduceView_);
  // The delegate is set before this call, so the callbacks of the first load already reach the
  // screen.
  vipIntroduceView_->loadRequest(
      platform::UrlRequest::requestWithURL(VipConfig::current().siteHost + VipConfig::kIntroducePath));
}

bool VIPWebIntroduceViewController::shouldStartLoadWithRequest(platform::WebView&, const platform::UrlRequest& request,
                                                               platform::WebViewNavigationType) {
  const std::string& url = request.url;
  const std::string suffix = kPayLinkSuffix;
  // Only the end of the address counts. With the 8 characters of "#gotopay", a 43-character
  // address is compared from position 35. The size test comes first because the subtraction is
  // unsigned: a shorter address would wrap to a huge position and compare would throw.
  if (url.size() >= suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0) {
    // The purchase screen takes this page's place, so that going back returns to the opener.
    auto keep = sharedController();
    // `keep` holds the controller while the navigation lets go of it; otherwise the pop could
    // destroy it before this function returns. The pop precedes the push so that the new screen
    // lands on the opener.
    shopui::pop(this, false);
    shopui::push(std::make_shared<VIPRechargeViewController>());
    return false;
  }
  return true;
}

void VIPWebIntroduceViewController::webViewDidStartLoad(platform::WebView&) {
  // A page may start several loads; the indicator already shown is reused, so a single hide is
  // enough.
  if (!progressView_) progressView_ = platform::ProgressHud::showHudAddedTo(view().get(), true);
}

void VIPWebIntroduceViewController::hideProgress() {
  if (!progressView_) return;
  progressView_->hide(true);
  progressView_.reset();
}

void VIPWebIntroduceViewController::webViewDidFinishLoad(platform::WebView&) { hideProgress(); }

void VIPWebIntroduceViewController::didFailLoadWithError(platform::WebView&, const platform::WebError&) {
  hideProgress();
  MessageBox::error("加载失败");
}

// ---- The check-in page.

namespace {
constexpr const char* kSignLayout = "VipSignViewController";
}

void VipSignViewController::registerLayouts() {
  if (platform::Layouts::has(kSignLayout)) return;
  platform::Layouts::registerLayout(kSignLayout, [](platform::Object* owner) {
    auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
    root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    auto web = std::make_shared<platform::WebView>(root->bounds());
    web->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    web->scalesPageToFit = true;
    root->addSubview(web);
    // The layout receives a plain Object, so the cast decides whether the views get wired. The
    // screen keeps a raw pointer to the web view, which lives on as a subview of `root`.
    if (auto* screen = dynamic_cast<VipSignViewController*>(owner)) {
      screen->setView(root);
      screen->setWebView(web.get());
      web->setDelegate(screen);
    }
    return platform::Layouts::Objects{root};
  });
}

VipSignViewController::VipSignViewController() : ViewController(kSignLayout) { registerLayouts(); }

VipSignViewController::~VipSignViewController() {
  if (webView_) {
    webView_->setDelegate(nullptr);
    webView_->stopLoading();
  }
}

std::string VipSignViewController::authenticationAddress(const std::string& ticket) {
  const VipConfig config = VipConfig::current();
  // The check-in address travels as a parameter value, so it is encoded: its own ":" and "/" must
  // not mix with the outer address.
  return config.authHost + VipConfig::kAuthenticationPath + "?ticket=" + ticket + "&appid=" + kAppId +
         "&busiUrl=" + HttpUtils::urlEncode(config.siteHost + VipConfig::kSignPath) + "&action=authenticate";
}

void VipSignViewController::viewDidLoad() {
  shopui::setTitleView(*this, "会员签到");
  view()->setBackgroundColor(platform::Color::white(0.94f));
  const auto ticket = AuthModel::sharedObject().tokenForAppId(kAppId, std::nullopt);
  if (!ticket || ticket->empty()) {
    logError("VipSignViewController", "[VipSignViewController] Could not get ticket for appId:%s.", kAppId);
    return;
  }
  if (webView_) webView_->loadRequest(platform::UrlRequest::requestWithURL(authenticationAddress(*ticket)));
}

bool VipSignViewController::shouldStartLoadWithRequest(platform::WebView&, const platform::UrlRequest& request,
                                                       platform::WebViewNavigationType) {
  // Start and finish callbacks rely on this record to tell the authentication page from the
  // check-in page.
  currentLoadingURL_ = request.url;
  return true;
}

void VipSignViewController::webViewDidStartLoad(platform::WebView&) {
  const VipConfig config = VipConfig::current();
  // A substring search is used because the ticket and other parameters follow the path.
  if (currentLoadingURL_.find(config.authHost + VipConfig::kAuthenticationPath) != std::string::npos && webView_)
    webView_->setHidden(true);
  loadingIndicator_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  loadingIndicator_->setHidesWhenStopped(true);
  if (webView_) loadingIndicator_->setCenter(webView_->center());
  shopui::setRightItem(*this, loadingIndicator_);
  loadingIndicator_->startAnimating();
}

void VipSignViewController::webViewDidFinishLoad(platform::WebView&) {
  const VipConfig config = VipConfig::current();
  // When the authentication page finishes, the web view stays hidden; only the check-in address
  // reveals it. Alpha drops to 0 along with unhiding, so the page fades in over 0.3 seconds.
  if (currentLoadingURL_.find(config.siteHost + VipConfig::kSignPath) != std::string::npos && webView_) {
    webView_->setHidden(false);
    webView_->setAlpha(0);
    platform::WebView* web = webView_;
    platform::Animations::animateWithDuration(0.3, [web] { web->setAlpha(1); });
  }
  shopui::setRightItem(*this, nullptr);
  loadingIndicator_.reset();
}

void VipSignViewController::didFailLoadWithError(platform::WebView&, const platform::WebError&) {
  MessageBox::error("加载失败...请退出重试");
}
