#pragma once
// The in-app browser: the user views a web page with back, forward and reload, and a payment page ends there with a
// return to the application.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

// The in-app browser: a titled page with a bottom tool bar (back, forward, reload).
//
// A page that asks for "kivobridge://channel" marks the end of a payment: the browser refuses that load,
// runs the installed bridge hook (the payments feature queries the coin balance there) and leaves: with
// four or more screens on the navigation stack it pops to the screen fourth from the top, else it pops
// itself.
class WebViewController : public platform::ViewController, private platform::WebViewDelegate {
 public:
  // No address loads the account service's web registration page; an address that does not begin with
  // "http" gets "http://" in front.
  WebViewController(const std::optional<std::string>& url, const std::string& title);
  ~WebViewController() override;
  std::string className() const override { return "WebViewController"; }

  void setHideBottomToolBar(bool hide);
  bool hideBottomToolBar() const { return hideToolBar_; }
  const std::string& url() const { return url_; }
  platform::WebView* webView();
  platform::View* bottomToolBar();

  void loadView() override;
  void viewDidLoad() override;

  // The address the browser opens for an optional address.
  static std::string addressFor(const std::optional<std::string>& url);
  // The registration page: the configuration's "web" section, "registerUrl".
  static std::string registrationPageUrl();
  static constexpr const char* kDefaultRegistrationPageUrl = "http://127.0.0.1:18080/register";
  static constexpr const char* kChannelBridgePrefix = "kivobridge://channel";
  static constexpr float kToolBarHeight = 44;

  // Run each time a page asks for the channel bridge, before the browser leaves. One hook; nullptr removes
  // it.
  using BridgeHook = std::function<void()>;
  static void setChannelBridgeHook(BridgeHook hook);
  static void resetSharedObject();

 private:
  bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                  platform::WebViewNavigationType type) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void didFailLoadWithError(platform::WebView& webView, const platform::WebError& error) override;
  void leaveAfterPayment();
  void layoutPage();
  void updateButtons();

  std::string url_;
  bool hideToolBar_ = false;
  std::shared_ptr<platform::WebView> web_;
  std::shared_ptr<platform::View> toolBar_;
  std::shared_ptr<platform::Button> back_;
  std::shared_ptr<platform::Button> forward_;
  std::shared_ptr<platform::Button> reload_;
};
