#pragma once
// The share engine through which the binding and live broadcast screens bind, unbind and share to the
// outside networks, driving each platform's client and reporting to one delegate per share target.
#include <array>
#include <optional>
#include <string>

#include "platform/core/Types.h"
#include "platform/foundation/Error.h"
#include "service/share/QQConnectClient.h"
#include "service/share/RenrenClient.h"
#include "service/share/SinaWeiboClient.h"
#include "service/share/TencentWeiboEngine.h"
#include "service/share/WeiboShareClients.h"

// Share targets of the engine and its delegate.
enum WeiboShareTarget : int {
  kShareTargetSinaWeibo = 0,
  kShareTargetTencentWeibo = 1,
  kShareTargetQZone = 2,
  kShareTargetRenren = 3,
};

// What the screens hear of a binding, unbinding or share; all optional. `result` is the platform's error,
// or nullopt.
class WeiboShareDelegate {
 public:
  virtual ~WeiboShareDelegate() = default;
  virtual void LoginErrWithReuslt(const std::optional<platform::Error>& /*result*/, int /*target*/) {}
  virtual void LogInFinished(int /*target*/) {}
  virtual void LogOutFinished(int /*target*/) {}
  virtual void LogOutErrWithResult(const std::optional<platform::Error>& /*result*/, int /*target*/) {}
  virtual void SendWeiboWithResult(const std::optional<platform::Error>& /*result*/, int /*target*/) {}
  virtual void SendWeibFinished(int /*target*/) {}
};

// The one object through which the screens bind, unbind and share to the outside networks, with one
// delegate slot per share target. A binding runs login page → token → nickname → bind request with the
// stored texts; only the service's answer (the share model's notification) completes it. An unbinding is
// reported once, from the service's answer. Sharing goes straight to the platform.
//
// Process-wide, made on first use; it fills the share model's WeiboShareClients slot. Main thread only.
class WeiboShareEngine : private TencentWeiboDelegate,
                         private SinaWeiboDelegate,
                         private QQConnectDelegate,
                         private RenrenDelegate,
                         public WeiboShareClients {
 public:
  static WeiboShareEngine& shareEngine();
  static void releaseEngine();

  WeiboShareEngine();
  ~WeiboShareEngine() override;
  WeiboShareEngine(const WeiboShareEngine&) = delete;
  WeiboShareEngine& operator=(const WeiboShareEngine&) = delete;

  bool isBonding(int target) const;
  bool isAuthorizeExpired(int target) const;
  std::optional<std::string> getNickName(int target);
  static std::optional<std::string> parseNickName(const std::string& publicText);
  static int parseNickNameType(const std::string& publicText);
  static std::optional<std::string> parseUserId(const std::string& publicText);

  void Bonding(int target, WeiboShareDelegate* delegate);
  void UnBonding(int target, WeiboShareDelegate* delegate);
  void SetText(const std::optional<std::string>& text, const std::optional<std::string>& imageUrl,
               const std::optional<platform::Bytes>& image, int target, WeiboShareDelegate* delegate,
               const std::optional<std::string>& title, const std::optional<std::string>& voiceUrl);

  // With the flag clear, the bound Sina Weibo account follows the service's official account; its answer
  // changes nothing else.
  void listenOfficialWeibo(bool flag);
  SinaWeiboClient& weiBoEngine() { return *weiBoEngine_; }
  QQConnectClient& tencentOAuth() { return *tencentOAuth_; }
  RenrenClient& renren() { return *renren_; }

  void clearAllWeiboData() override;
  void readAllWeiboData() override;
  // Empties every slot holding the delegate; true when there was one.
  bool clearDelegate(const WeiboShareDelegate* delegate);
  WeiboShareDelegate* delegateOf(int target) const;

 private:
  void loginSucceed() override;
  void loginFailed() override;
  void sendFinished() override;
  void sendError() override;
  void engineDidLogIn() override;
  void didFailToLogInWithError(const platform::Error& error) override;
  void requestDidFailWithError(int tag, const platform::Error& error) override;
  void requestDidSucceedWithResult(int tag, const platform::Value& result) override;
  void tencentDidLogin() override;
  void tencentDidNotLogin(bool cancelled) override;
  void tencentDidNotNetWork() override;
  void getUserInfoResponse(int retCode, const platform::Value& answer) override;
  void addShareResponse(int retCode, const platform::Value& answer) override;
  void renrenDidLogin() override;
  void renrenLoginFailWithError(const platform::Error& error) override;
  void renrenRequestDidReturnResponse(int tag, const platform::Value& root) override;
  void renrenRequestFailWithError(int tag, const platform::Error& error) override;
  void bindResult(int result, int accountType);
  void unBindResult(int result, int accountType);
  // The slot's delegate, emptied.
  WeiboShareDelegate* take(int target);

  std::shared_ptr<SinaWeiboClient> weiBoEngine_;
  std::shared_ptr<QQConnectClient> tencentOAuth_;
  std::shared_ptr<RenrenClient> renren_;
  std::array<WeiboShareDelegate*, 4> slots_{};
  std::string sinaNickName_;
  std::string qqZoneNickName_;
  std::string renrenNickName_;
};
