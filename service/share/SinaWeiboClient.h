#pragma once
// The Sina Weibo open platform client of the share engine: the code login in the in-app login page, the
// token request, the login kept in the stored account texts, and API requests.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Types.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "service/share/ShareShell.h"

// What the Sina Weibo client reports. All optional.
class SinaWeiboDelegate {
 public:
  virtual ~SinaWeiboDelegate() = default;
  virtual void engineAlreadyLoggedIn() {}
  virtual void engineDidLogIn() {}
  virtual void didFailToLogInWithError(const platform::Error& /*error*/) {}
  virtual void engineDidLogOut() {}
  // An API request's outcome; `tag` is what the caller gave the request.
  virtual void requestDidFailWithError(int /*tag*/, const platform::Error& /*error*/) {}
  virtual void requestDidSucceedWithResult(int /*tag*/, const platform::Value& /*result*/) {}
};

inline constexpr const char* kWeiBoSDKErrorDomain = "WeiBoSDKErrorDomain";

// Our own small client of the Sina Weibo open platform: the code login in the in-app login page (the code
// is taken only from a navigation to the configured redirect address), the token request, the login kept
// in the stored account texts of type 1, and API requests on the HTTP task queue. Main thread only.
class SinaWeiboClient : public std::enable_shared_from_this<SinaWeiboClient> {
 public:
  SinaWeiboClient();  // loads the stored login

  void setDelegate(SinaWeiboDelegate* delegate) { delegate_ = delegate; }
  SinaWeiboDelegate* delegate() const { return delegate_; }

  void readAuthorizeDataFromKeychain();
  void deleteAuthorizeDataInKeychain();
  bool isLoggedIn() const { return !userID_.empty() && !accessToken_.empty(); }
  // An expiry of 0 counts as none.
  bool isAuthorizeExpired() const;
  void logIn();
  // Clears the login, sends the unbind request of type 1, removes the stored texts, tells engineDidLogOut.
  void logOut();
  // One API request ("users/show.json"); postDataType 1 sends the parameters as a form body.
  void loadRequest(const std::string& methodName, const std::string& httpMethod,
                   const platform::Value::Dictionary& params, int tag);
  // statuses/upload.json with a picture, statuses/update.json without.
  void sendWeiBoWithText(const std::string& text, const std::optional<platform::Bytes>& image, int tag);

  const std::string& userID() const { return userID_; }
  const std::string& accessToken() const { return accessToken_; }
  int64_t expireTime() const { return expireTime_; }

  // The login page's steps (public for the login object).
  bool pageWillLoad(WeiboLoginPage& page, const std::string& url);
  void pageGone() { page_ = nullptr; }

 private:
  void requestToken(const std::string& code);
  void closePage();

  std::string userID_;
  std::string accessToken_;
  int64_t expireTime_ = 0;  // seconds since 1970; 0 none
  SinaWeiboDelegate* delegate_ = nullptr;
  WeiboLoginPage* page_ = nullptr;  // the page of the token request in flight
};
