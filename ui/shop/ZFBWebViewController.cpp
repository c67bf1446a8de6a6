/*
 * Shows a web page above a bar with back, forward and reload buttons. The constructor registers a
 * layout that builds the views and ties the buttons to the controller; viewDidLoad then hooks up
 * the web view's callbacks and puts an activity indicator in the navigation bar. Requests come
 * from outside through loadRequest, and the controller's own delegate may decide whether a page
 * loads.
 */
#include "ui/shop/ZFBWebViewController.h"

#include "platform/ui/Layouts.h"
#include "ui/shop/ShopScreenKit.h"

namespace {

constexpr const char* kLayoutName = "ZFBWebViewController";
constexpr float kToolBarHeight = 44;

// The sizes fit the bar: 7 above, 30 of button and 7 below make its height of 44. At x 20, 120 and
// 220, buttons 80 wide leave gaps of 20 across a width of 320.
std::shared_ptr<platform::Button> toolButton(const std::string& title, float x) {
  auto button = std::make_shared<platform::Button>(platform::Rect(x, 7, 80, 30));
  button->setTitle(title, platform::ControlStateNormal);
  button->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  button->setTitleColor(platform::Color::gray(), platform::ControlStateDisabled);
  button->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
  return button;
}

}  // namespace

void ZFBWebViewController::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object* owner) {
    auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
    root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    // The web view is 372 high and the bar starts at 372, so they meet without overlapping. On
    // resizing the web view takes the extra height, while the bar's flexible top margin keeps it
    // at the bottom.
    auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 416 - kToolBarHeight));
    web->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    root->addSubview(web);
    auto bar = std::make_shared<platform::View>(platform::Rect(0, 416 - kToolBarHeight, 320, kToolBarHeight));
    bar->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
    bar->setBackgroundColor(platform::Color::rgba(0.2f, 0.2f, 0.22f));
    root->addSubview(bar);
    auto back = toolButton(shopui::localized("web_back"), 20);
    auto forward = toolButton(shopui::localized("web_forward"), 120);
    auto reload = toolButton(shopui::localized("web_reload"), 220);
    for (auto& b : {back, forward, reload}) bar->addSubview(b);
    // Only an owner of this class gets the views and button actions.
    if (auto* page = dynamic_cast<ZFBWebViewController*>(owner)) {
      page->setView(root);
      page->setWebView(web);
      back->addTarget(page, platform::Selector("webViewBack:", [page] { page->webViewBack(); }),
                      platform::ControlEventTouchUpInside);
      forward->addTarget(page, platform::Selector("webViewForward:", [page] { page->webViewForward(); }),
                         platform::ControlEventTouchUpInside);
      reload->addTarget(page, platform::Selector("webViewReload:", [page] { page->webViewReload(); }),
                        platform::ControlEventTouchUpInside);
    }
    return platform::Layouts::Objects{root};
  });
}

ZFBWebViewController::ZFBWebViewController() : ViewController(kLayoutName) { registerLayouts(); }

// The delegate goes first, so that stopping the load cannot call back into a half-destroyed
// controller.
ZFBWebViewController::~ZFBWebViewController() {
  if (webView_) {
    webView_->setDelegate(nullptr);
    webView_->stopLoading();
  }
}

void ZFBWebViewController::viewDidLoad() {
  // The layout must have handed over the web view by now, since it is used here without a null
  // check.
  webView_->scalesPageToFit = true;
  webView_->setUserInteractionEnabled(true);
  webView_->setDelegate(this);
  shopui::setTitleView(*this, mTitle_);
  indicator_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  indicator_->setHidesWhenStopped(true);
  shopui::setRightItem(*this, indicator_);
}

void ZFBWebViewController::viewDidUnload() {
  // The view tree may still hold the web view after this reference goes, so the delegate is
  // cleared first. From then on the null checks turn loading and the buttons into no-ops.
  if (webView_) webView_->setDelegate(nullptr);
  webView_.reset();
}

// A request that comes before the web view exists is dropped, not kept for later, so the view has
// to be loaded first.
void ZFBWebViewController::loadRequest(const platform::UrlRequest& request) {
  if (webView_) webView_->loadRequest(request);
}

void ZFBWebViewController::webViewBack() {
  if (webView_ && webView_->canGoBack()) webView_->goBack();
}

void ZFBWebViewController::webViewForward() {
  if (webView_ && webView_->canGoForward()) webView_->goForward();
}

void ZFBWebViewController::webViewReload() {
  if (webView_) webView_->reload();
}

bool ZFBWebViewController::shouldStartLoadWithRequest(platform::WebView&, const platform::UrlRequest& request,
                                                      platform::WebViewNavigationType type) {
  if (delegate_) {
    // The delegate's answer is optional: a given true or false is final, while an empty one falls
    // through to allowing the load.
    if (auto answer = delegate_->shouldStartLoadWithRequest(*this, request, type)) return *answer;
  }
  return true;
}

void ZFBWebViewController::webViewDidStartLoad(platform::WebView&) {
  // The same indicator serves each load; it hides itself when stopped, so it can stay in the bar.
  if (indicator_) indicator_->startAnimating();
}

void ZFBWebViewController::webViewDidFinishLoad(platform::WebView&) {
  if (indicator_) indicator_->stopAnimating();
}

void ZFBWebViewController::didFailLoadWithError(platform::WebView&, const platform::WebError&) {
  if (indicator_) indicator_->stopAnimating();
}
