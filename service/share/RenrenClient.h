#pragma once
// The Renren open platform client of the share engine: the login dialog in the in-app login page, the login
// kept in the stored account texts, the user-information and photo requests, and the logout.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "service/share/ShareShell.h"

// What the Renren client reports. All optional; `tag` is what the caller gave the request.
class RenrenDelegate {
 public:
  virtual ~RenrenDelegate() = default;
  virtual void renrenDidLogin() {}
  virtual void renrenLoginFailWithError(const platform::Error& /*error*/) {}
  virtual void renrenDialogDidCancel() {}
  virtual void renrenDidLogout() {}
  virtual void renrenRequestDidReturnResponse(int /*tag*/, const platform::Value& /*root*/) {}
  virtual void renrenRequestFailWithError(int /*tag*/, const platform::Error& /*error*/) {}
};

// Our own small client of the Renren open platform: the login dialog posted in the in-app login page (the
// token taken only from a navigation to the configured redirect address), the login kept in the stored
// account texts of type 3, the user-information and photo requests on the HTTP task queue, and the logout
// that deletes the web views' cookies of the platform's hosts. Main thread only.
class RenrenClient : public std::enable_shared_from_this<RenrenClient> {
 public:
  RenrenClient();  // loads the stored login

  void setDelegate(RenrenDelegate* delegate) { delegate_ = delegate; }
  void readBindingInfo();
  bool isSessionValid() const;
  bool isAuthorizeExpired() const;
  void authorizationWithPermisson(const std::vector<std::string>& permissions, RenrenDelegate* delegate);
  // Each request's answer goes to the delegate it names (which becomes the client's delegate).
  void getUsersInfo(const std::string& fields, int tag, RenrenDelegate* delegate);
  void publishPhoto(const platform::Bytes& photo, const std::string& caption, int tag, RenrenDelegate* delegate);
  // Clears the login, its cookies and texts, sends the unbind request of type 3, tells renrenDidLogout.
  void logOut(RenrenDelegate* delegate);
  // Clears the login, its cookies and texts.
  void doLogOut();
  void delUserSessionInfo();

  const std::string& accessToken() const { return accessToken_; }
  const std::optional<int64_t>& expirationDate() const { return expirationDate_; }
  const std::string& sessionKey() const { return sessionKey_; }
  const std::string& secret() const { return secret_; }

  bool pageWillLoad(WeiboLoginPage& page, const std::string& url);

 private:
  void call(const std::string& method, platform::Value::Dictionary params,
            const std::optional<platform::Bytes>& photo, int tag);

  std::string accessToken_;
  std::optional<int64_t> expirationDate_;
  std::string sessionKey_;
  std::string secret_;
  RenrenDelegate* delegate_ = nullptr;
};
