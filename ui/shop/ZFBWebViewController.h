#pragma once
// A plain web page for pay pages met inside other screens' web content. Its owner decides about every load
// through the delegate; the page's tool bar goes back, forward and reloads.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

class ZFBWebViewController;

class ZFBWebViewControllerDelegate {
 public:
  virtual ~ZFBWebViewControllerDelegate() = default;
  // Optional: whether the page loads the request; nullopt (the default) when the delegate does not decide.
  virtual std::optional<bool> shouldStartLoadWithRequest(ZFBWebViewController& /*page*/,
                                                         const platform::UrlRequest& /*request*/,
                                                         platform::WebViewNavigationType /*type*/) {
    return std::nullopt;
  }
};

class ZFBWebViewController : public platform::ViewController, public platform::WebViewDelegate {
 public:
  ZFBWebViewController();
  ~ZFBWebViewController() override;
  std::string className() const override { return "ZFBWebViewController"; }
  static void registerLayouts();
  void viewDidLoad() override;
  void viewDidUnload() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override {
    return o == platform::InterfaceOrientation::Portrait;
  }

  const std::string& mTitle() const { return mTitle_; }
  void setMTitle(std::string title) { mTitle_ = std::move(title); }
  ZFBWebViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(ZFBWebViewControllerDelegate* delegate) { delegate_ = delegate; }
  platform::WebView* webView() const { return webView_.get(); }
  void setWebView(std::shared_ptr<platform::WebView> webView) { webView_ = std::move(webView); }
  platform::ActivityIndicatorView* loadingIndicator() const { return indicator_.get(); }

  // Callers send it after pushing the page, so that the web view exists.
  void loadRequest(const platform::UrlRequest& request);
  void webViewBack();
  void webViewForward();
  void webViewReload();

  bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                  platform::WebViewNavigationType type) override;
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void didFailLoadWithError(platform::WebView& webView, const platform::WebError& error) override;

 private:
  std::string mTitle_;
  ZFBWebViewControllerDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<platform::ActivityIndicatorView> indicator_;
};
