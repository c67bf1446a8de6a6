#pragma once
// The web screen where the user logs in to a social network's platform page for a binding, run by the login object
// that opened it.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "service/share/ShareShell.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"
#include "ui/widgets/SplashView.h"

// The one screen every platform login of the social networks runs in: a title bar with a back button over
// a web view showing the platform's page. The login object that opened it hears every web-view callback
// with the page as first argument, and closes the page itself (onBackBtnClicked) once the login produced
// a token or failed. The waiting overlay shows until the first page has loaded. Main thread only.
class WeiboWebViewController : public platform::ViewController,
                               public WeiboLoginPage,
                               public Kivo2NavigationHooks,
                               private platform::WebViewDelegate {
 public:
  WeiboWebViewController();
  ~WeiboWebViewController() override;
  std::string className() const override { return "WeiboWebViewController"; }
  // The page draws its own title bar: the navigation bar stays hidden over it, also when it is pushed
  // over a screen without one (the broadcast screen), so that screen comes back whole.
  bool shouldHideNavigationBar() override { return true; }

  // What the application delegate's switchToWeiboWebViewController:requestUrl:delegate: does: makes the
  // page, pushes it on the navigation controller and shows it.
  static std::shared_ptr<WeiboWebViewController> open(platform::NavigationController& navigation,
                                                      const std::string& title, const WeiboLoginRequest& request,
                                                      std::shared_ptr<UIWeiboWebViewDelegate> delegate);

  void setTitleStr(const std::string& title) { titleStr_ = title; }
  void setUrlRequest(const WeiboLoginRequest& request) { urlRequest_ = request; }
  void setDelegate(std::shared_ptr<UIWeiboWebViewDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<UIWeiboWebViewDelegate>& delegate() const { return delegate_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void showView();
  void showWaitCyleTip(const std::string& text);
  void closeWaiterCyleTip();
  void onBackBtnClicked() override;

  platform::WebView* webView();
  platform::Label* titleLabel();
  platform::Button* backButton();
  SplashView* spinner() const { return spinner_.get(); }

  static constexpr float kTitleBarHeight = 44;

 private:
  bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                  platform::WebViewNavigationType type) override;
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void didFailLoadWithError(platform::WebView& webView, const platform::WebError& error) override;

  std::shared_ptr<SplashView> spinner_;
  std::shared_ptr<platform::Label> titleLabel_;
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<platform::Button> backButton_;
  std::string titleStr_;
  WeiboLoginRequest urlRequest_;
  std::shared_ptr<UIWeiboWebViewDelegate> delegate_;
  bool shown_ = false;  // the first request was handed to the web view
};
