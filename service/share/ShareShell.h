#pragma once
// What the sharing clients need of the application shell: opening the in-app login page (with the page's
// and the login object's sides), a one-button alert, and the current share model.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"

class WeiboShareModel;

// The first request of a platform's login page.
struct WeiboLoginRequest {
  std::string method = "GET";
  std::string url;
  std::string body;  // form body of a POST
  double timeoutSeconds = 60;
};

// The in-app login page as a platform login object sees it.
class WeiboLoginPage {
 public:
  virtual ~WeiboLoginPage() = default;
  // Ends the page: the login object hears switchWebView, the page goes from the navigation stack and
  // "SinaWeiboUIDispeared" is posted.
  virtual void onBackBtnClicked() = 0;
};

// The login object that opened the page: every web-view callback of the page reaches it, with the page as
// first argument. All optional.
class UIWeiboWebViewDelegate {
 public:
  virtual ~UIWeiboWebViewDelegate() = default;
  // Whether the page loads the request (navigationType as the web view gives it).
  virtual bool shouldStartLoadWithRequest(WeiboLoginPage& /*page*/, const std::string& /*url*/,
                                          int /*navigationType*/) {
    return true;
  }
  virtual void webViewDidStartLoad(WeiboLoginPage& /*page*/) {}
  virtual void webViewDidFinishLoad(WeiboLoginPage& /*page*/) {}
  virtual void didFailLoadWithError(WeiboLoginPage& /*page*/, const platform::Error& /*error*/) {}
  // The page is going away: forget it.
  virtual void switchWebView() {}
};

inline constexpr const char* kSinaWeiboUIDispearedNotification = "SinaWeiboUIDispeared";

// What the sharing clients call of the application shell. The composition root and the application
// delegate fill these slots at start-up (before the first share model is made); an empty slot logs the call
// and does nothing. Main thread only.
class ShareShell {
 public:
  // The application delegate's switchToWeiboWebViewController:requestUrl:delegate:.
  using LoginPageOpener = std::function<void(const std::string& title, const WeiboLoginRequest& request,
                                             std::shared_ptr<UIWeiboWebViewDelegate> delegate)>;
  // An alert with one button.
  using AlertPresenter =
      std::function<void(const std::string& title, const std::string& message, const std::string& button)>;
  // The root's current share model (AppModel::weiboShareModel), or nullptr.
  using ShareModelSource = std::function<WeiboShareModel*()>;

  static void setLoginPageOpener(LoginPageOpener opener);
  static void setAlertPresenter(AlertPresenter presenter);
  static void setShareModelSource(ShareModelSource source);
  static void reset();

  static void openLoginPage(const std::string& title, const WeiboLoginRequest& request,
                            std::shared_ptr<UIWeiboWebViewDelegate> delegate);
  static void showAlert(const std::string& title, const std::string& message, const std::string& button);
  static WeiboShareModel* shareModel();
};
