#pragma once
// The channel room's strip with an entertainment channel's activity web page, refreshed by the channel's activity
// broadcasts; the person follows the activity there and its links call into the application.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

class EntModel;

// What the room does for the activity page.
class EntActivityViewDelegate {
 public:
  virtual ~EntActivityViewDelegate() = default;
  // The page has a new height: lay the strip out again.
  virtual void resizeActivityView() {}
  // A text from the page for the user (the room shows it in an alert).
  virtual void showActContent(const std::string& /*text*/) {}
};

// The strip of the room that shows an entertainment channel's activity page: the page of the normal or the
// full-screen layout from the entertainment model, measured after each load, refreshed with the channel's
// activity broadcasts through the page's refreshAct script function, and answering the page's calls into
// the application ("objc://" addresses) while it shows a page of the activity's own host. Main thread only.
class EntActivityViewController : public platform::ViewController, public platform::WebViewDelegate {
 public:
  static constexpr float kLoadingHeight = 70;
  static constexpr float kPageWidth = 320;
  static constexpr float kNormalY = 240;
  static constexpr const char* kCallScheme = "objc://";
  static constexpr const char* kContentCommand = "actContent/";
  static constexpr const char* kHeightScript = "document.body.scrollHeight;";

  EntActivityViewController();
  explicit EntActivityViewController(std::shared_ptr<EntModel> ent);
  ~EntActivityViewController() override;
  std::string className() const override { return "EntActivityViewController"; }

  EntActivityViewDelegate* delegate() const { return delegate_; }
  void setDelegate(EntActivityViewDelegate* delegate) { delegate_ = delegate; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  void initFullScreenState(bool fullScreen) { isFullScreen_ = fullScreen; }
  bool isFullScreen() const { return isFullScreen_; }
  void loadActivity();
  void switchFullScreen(bool fullScreen);
  void resizeView(bool fullScreen);
  void onReceivedBroadcastJson();
  void onUpdateActivityView() { loadActivity(); }
  // The measured page size: the layout's until the first load has finished.
  platform::Size webFixSize() const { return webFixSize_; }

  // The refresh script handing the broadcast text to the page as one correctly escaped string.
  static std::string refreshScript(const std::string& json);
  // The text of an "actContent/" call: its percent escapes decoded as UTF-8; nullopt when they do not decode.
  static std::optional<std::string> decodeActContent(const std::string& escaped);

  // WebViewDelegate
  bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                  platform::WebViewNavigationType type) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void didFailLoadWithError(platform::WebView& webView, const platform::WebError& error) override;

  // Outlet connected by the layout.
  std::shared_ptr<platform::WebView> activityView;

 private:
  std::optional<std::string> activityAddress() const;
  // Whether the strip shows (or loads) a page of the activity address's host.
  bool showsActivityHost() const;

  std::shared_ptr<EntModel> ent_;
  EntActivityViewDelegate* delegate_ = nullptr;
  bool isFullScreen_ = false;
  platform::Size webFixSize_;
};
