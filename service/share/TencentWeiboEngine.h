#pragma once
// The Tencent Weibo client of the share engine: the token login in the in-app login page, the login kept in
// the stored account texts, the nickname and bind texts, and posts of a text with a picture.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Types.h"
#include "service/share/ShareShell.h"

// What the Tencent Weibo engine reports; all optional. The share engine is its only delegate.
class TencentWeiboDelegate {
 public:
  virtual ~TencentWeiboDelegate() = default;
  virtual void loginSucceed() {}
  virtual void loginFailed() {}
  virtual void logOut() {}
  virtual void sendFinished() {}
  virtual void sendError() {}
};

// The application's client of Tencent Weibo: the login (access token, open id, open key, expiry and
// nickname) kept in the stored account texts of type 2, the token login in the in-app login page (the
// token is taken only from a navigation to the configured redirect address), the nickname, the account
// texts with the bind request, and posts of a text with a picture 0.4 s after they are asked. Its
// requests run on the HTTP task queue with its time-out; their outcomes reach it on a later turn of the
// main loop. Main thread only.
class TencentWeiboEngine : public std::enable_shared_from_this<TencentWeiboEngine> {
 public:
  static TencentWeiboEngine& shareTecentEngine();
  static void releaseEngine();

  TencentWeiboEngine();  // loads the stored login
  TencentWeiboEngine(const TencentWeiboEngine&) = delete;
  TencentWeiboEngine& operator=(const TencentWeiboEngine&) = delete;

  void readBindInfo();
  bool isAuthorizeExpired() const;
  bool isLogin() const;
  // Opens the platform's authorize page in the in-app login page.
  void logIn();
  void logInSucceed();
  void logFailed();
  // Asks the platform for the account's nickname and name; `done` runs on a later main-loop turn with
  // nickName() set (empty on failure).
  void getNickName(platform::Block done);
  // Writes the account texts, sends the bind request, saves the texts.
  void saveUserInfo();
  void doLogOut();
  void logOut();
  // Posts 0.4 s later; a missing text or picture is only logged (the delegate hears nothing).
  void sendWeibo(const std::optional<std::string>& text, const std::optional<platform::Bytes>& image);
  void sendWeiboWithImageUrl(const std::optional<std::string>& text, const std::optional<std::string>& imageUrl);

  // Token capture of the login page: true when the page may load the address.
  bool takeTokenFrom(WeiboLoginPage& page, const std::string& url);

  const std::string& accessToken() const { return accessToken_; }
  const std::string& openid() const { return openid_; }
  const std::string& openkey() const { return openkey_; }
  const std::string& nickName() const { return nickName_; }
  const std::string& accountName() const { return accountName_; }
  // Seconds since 1970.
  const std::optional<int64_t>& expirationDate() const { return expirationDate_; }
  bool hasOpenApi() const { return hasOpenApi_; }
  void setAccessToken(std::string v) { accessToken_ = std::move(v); }
  void setOpenid(std::string v) { openid_ = std::move(v); }
  void setOpenkey(std::string v) { openkey_ = std::move(v); }
  void setNickName(std::string v) { nickName_ = std::move(v); }
  void setExpirationDate(std::optional<int64_t> v) { expirationDate_ = v; }
  TencentWeiboDelegate* delegate() const { return delegate_; }
  void setDelegate(TencentWeiboDelegate* delegate) { delegate_ = delegate; }

  // The expiry given to a token without a lifetime: the start of the year 4001.
  static constexpr int64_t kDistantFuture = 64092211200;

 private:
  void makeOpenApi() { hasOpenApi_ = true; }
  void post(const std::string& text, const std::optional<platform::Bytes>& image,
            const std::optional<std::string>& imageUrl);
  std::weak_ptr<TencentWeiboEngine> weakSelf() { return weak_from_this(); }

  bool hasOpenApi_ = false;  // the API object: held only while a usable token is
  std::string nickName_;
  std::string accessToken_;
  std::string openid_;
  std::string openkey_;
  std::optional<int64_t> expirationDate_;
  std::string accountName_;  // left by the last user-information answer
  TencentWeiboDelegate* delegate_ = nullptr;
};
