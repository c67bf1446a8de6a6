#pragma once
// The screen where the user plays back one of his recorded lives (works) in a web view.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

// Plays one of the user's recorded lives in a web view, with an indicator while a page loads.
class WorkPlayViewController : public platform::ViewController, public platform::WebViewDelegate {
 public:
  WorkPlayViewController();
  ~WorkPlayViewController() override;
  std::string className() const override { return "WorkPlayViewController"; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  bool shouldStartLoadWithRequest(platform::WebView&, const platform::UrlRequest&, platform::WebViewNavigationType) override {
    return true;
  }
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void didFailLoadWithError(platform::WebView& webView, const platform::WebError& error) override;

  // Outlets the layout connects (not owned by the screen).
  std::shared_ptr<platform::WebView> workPlayWebView;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator;
  // The recorded live's address (the live's record address), set by the opener before the screen loads.
  std::optional<std::string> urlToPlay;

  static constexpr const char* kTitle = "播放";
};
