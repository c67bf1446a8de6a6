#pragma once
// The two pages of the VIP mobile site: the privileges page, whose pay link leads to the VIP purchase
// screen, and the daily check-in page, reached through the account service's authentication page with the
// account's ticket and kept hidden until the check-in page has loaded.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

class VIPWebIntroduceViewController : public platform::ViewController, public platform::WebViewDelegate {
 public:
  VIPWebIntroduceViewController();
  ~VIPWebIntroduceViewController() override;
  std::string className() const override { return "VIPWebIntroduceViewController"; }
  void loadView() override;
  void viewDidLoad() override;

  platform::WebView* vipIntroduceView() const { return vipIntroduceView_.get(); }
  // Whether the progress indicator is over the page.
  bool isProgressShown() const { return progressView_ != nullptr; }

  bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                  platform::WebViewNavigationType type) override;
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void didFailLoadWithError(platform::WebView& webView, const platform::WebError& error) override;

  static constexpr const char* kPayLinkSuffix = "#gotopay";

 private:
  void hideProgress();
  std::shared_ptr<platform::WebView> vipIntroduceView_;
  std::shared_ptr<platform::ProgressHud> progressView_;
};

class VipSignViewController : public platform::ViewController,
                              public platform::WebViewDelegate,
                              public Kivo2NavigationHooks {
 public:
  VipSignViewController();
  ~VipSignViewController() override;
  std::string className() const override { return "VipSignViewController"; }
  static void registerLayouts();
  void viewDidLoad() override;

  // The layout's web view; the view tree owns it.
  platform::WebView* webView() const { return webView_; }
  void setWebView(platform::WebView* webView) { webView_ = webView; }
  platform::ActivityIndicatorView* loadingIndicator() const { return loadingIndicator_.get(); }
  bool forbiddenRightSlidingBack() override { return true; }

  // The authentication page's address that goes on to the check-in page with `ticket`. It carries the
  // ticket: it is never written to the log.
  static std::string authenticationAddress(const std::string& ticket);
  static constexpr const char* kAppId = "5034";

  bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                  platform::WebViewNavigationType type) override;
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void didFailLoadWithError(platform::WebView& webView, const platform::WebError& error) override;

 private:
  platform::WebView* webView_ = nullptr;
  std::string currentLoadingURL_;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator_;
};
