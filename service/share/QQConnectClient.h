#pragma once
// The QQ Connect (QZone) client of the share engine: the token login in the in-app login page, the login
// kept in the stored account texts, and the user-information and share requests.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "service/share/ShareShell.h"

// What the QQ Connect client reports. All optional. `retCode` is 0 when the platform was reached; `answer`
// is its parsed JSON answer.
class QQConnectDelegate {
 public:
  virtual ~QQConnectDelegate() = default;
  virtual void tencentDidLogin() {}
  virtual void tencentDidNotLogin(bool /*cancelled*/) {}
  virtual void tencentDidNotNetWork() {}
  virtual void getUserInfoResponse(int /*retCode*/, const platform::Value& /*answer*/) {}
  virtual void addShareResponse(int /*retCode*/, const platform::Value& /*answer*/) {}
};

// Our own small client of QQ Connect (QZone): the token login in the in-app login page (taken only from a
// navigation to the configured redirect address), the login kept in the stored account texts of type 4,
// and the user-information and share requests on the HTTP task queue. Main thread only.
class QQConnectClient : public std::enable_shared_from_this<QQConnectClient> {
 public:
  QQConnectClient();  // loads the stored login

  void setSessionDelegate(QQConnectDelegate* delegate) { delegate_ = delegate; }
  void readKeyChain();
  void deleteTokens();
  void authorize(const std::vector<std::string>& permissions, bool inSafari);
  void getUserInfo();
  void addShareWithParams(const platform::Value::Dictionary& params);
  // Sends the unbind request of type 4, clears the tokens, removes the stored texts; reports nothing.
  void logOut();

  const std::string& accessToken() const { return accessToken_; }
  const std::string& openId() const { return openId_; }
  const std::optional<int64_t>& expirationDate() const { return expirationDate_; }

  bool pageWillLoad(WeiboLoginPage& page, const std::string& url);
  void pageFailed(WeiboLoginPage& page);

 private:
  void call(const std::string& method, bool post, platform::Value::Dictionary params, bool share);

  std::string accessToken_;
  std::string openId_;
  std::optional<int64_t> expirationDate_;  // seconds since 1970
  QQConnectDelegate* delegate_ = nullptr;
};
