#pragma once
// The account core between the account model and the account wrapper: opens and re-opens the front-end link,
// replays the one waiting sign-in request when the link comes up and stores the login results in CoreStorage.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "service/account/core/AuthWrapperDelegate.h"
#include "service/account/ticket/TicketClient.h"
#include "service/types/account/CoreStorage.h"
#include "service/types/account/LoginType.h"

class AuthWrapper;

// What the account core reports to the account model. Every operation is optional.
class AuthCoreDelegate {
 public:
  virtual ~AuthCoreDelegate() = default;
  virtual void onLoginSucceeded() {}
  virtual void onLoginFailed(int /*result*/) {}
  virtual void onAnonymousLoginSucceeded() {}
  virtual void onAnonymousLoginFailed(int /*result*/) {}
  virtual void onLoginEventNotify(int /*event*/, const std::optional<std::string>& /*kickNote*/) {}
  virtual void onRegisterSpNumberQueried(const std::optional<std::string>& /*spNumber*/) {}
  // The registered account's password arrives as its SHA-1 digest.
  virtual void onRegisteredUsernamePasswordQueried(int /*result*/,
                                                   const std::optional<std::string>& /*username*/,
                                                   const std::optional<std::string>& /*digestedPassword*/,
                                                   const std::optional<std::string>& /*mobile*/) {}
  virtual void onChangePasswordAck(int /*result*/) {}
  virtual void onGetUserPreferResult(int /*result*/, const std::optional<std::string>& /*key*/,
                                     const std::optional<std::string>& /*value*/) {}
  virtual void onSetUserPreferResult(int /*result*/, const std::optional<std::string>& /*key*/) {}
};

// The middle of the account stack. It decides when the front-end link is opened and re-opened for the
// account's sake, keeps the one request that waits for the link and replays it whenever the link comes up
// (so a signed-in session signs in again by itself after every drop), keeps the login results in
// CoreStorage, opens the ticket client after an account login and posts "LoginStateNotification".
// Main thread only.
class AuthCore : public platform::Object, private AuthWrapperDelegate {
 public:
  // The request that waits for the link.
  enum PendingRequest : int32_t {
    PendingNone = 0,
    PendingLogin = 1,
    PendingSpNumber = 2,
    PendingRegisteredUser = 3
  };

  AuthCore();
  ~AuthCore() override;
  std::string className() const override { return "AuthCore"; }

  AuthCoreDelegate* delegate() const { return delegate_; }
  void setDelegate(AuthCoreDelegate* delegate) { delegate_ = delegate; }
  // Replaces how ticket clients are made (tests); the default opens the blob with UAuthParser.
  void setTicketClientFactory(TicketClientFactory factory) { ticketClientFactory_ = std::move(factory); }

  void setHostName(const std::string& host, const std::vector<uint16_t>& ports);

  std::optional<std::string> username() const;
  std::optional<std::string> digestedPassword() const;
  std::optional<std::string> passport() const;
  uint32_t uid() const;
  LoginType loginType() const { return loginType_; }
  const std::string& clientIdentifier() const { return clientIdentifier_; }
  void setClientIdentifier(std::string identifier) { clientIdentifier_ = std::move(identifier); }
  int32_t pendingRequestType() const { return pendingRequestType_; }

  // A token for a web application, from the ticket of the current account login; nullopt without one.
  std::optional<std::string> tokenForAppId(const std::string& appId,
                                           const std::optional<std::string>& productId);
  std::optional<std::string> webToken();
  bool hasTicketClient() const { return ticketClient_ != nullptr; }

  bool loggedIn() const;
  void setLoggedIn(bool loggedIn);

  // Signs an account in with its password digest.
  void login(const std::string& username, const std::string& digestedPassword);
  void anonymousLogin();
  void logout();
  void updatePushId(const std::optional<std::string>& pushId);
  void queryRegisterSpNumber();
  void queryRegisteredUsernamePassword(uint32_t registerTimeStamp,
                                       const std::optional<std::string>& spNumber);
  void changePassword(const std::string& digestedPassword, const std::string& mobile,
                      const std::string& verifySMSCode, int32_t lanIp);
  void getUserPreferOfKey(const std::optional<std::string>& key);
  void setUserPrefer(const std::optional<std::string>& value, const std::optional<std::string>& key);

  void generatePortraitProxies();
  void notifyLoginStateChange();
  // Connects the link when there is a network and it is not connected.
  void reconnect();

  void handleNetworkStateChange(const platform::Notification& notification);
  void handleLinkStateChange(const platform::Notification& notification);
  void handleLinkFailed(const platform::Notification& notification);

  // How long the core waits before reconnecting after the link went down: 0.5 s; after n login answers in
  // a row with results that are retried, 0.5 s * 2^n, at most kMaxRetryDelay. After a failed server
  // selection it waits kFailedSelectionDelay, or the longer retry delay.
  double reconnectDelay() const;
  static constexpr double kReconnectDelay = 0.5;
  static constexpr double kFailedSelectionDelay = 5;
  static constexpr double kMaxRetryDelay = 60;

  AuthWrapper& wrapper() { return *wrapper_; }

 private:
  // AuthWrapperDelegate
  void onLoginSucceeded(uint32_t uid, const std::optional<platform::Bytes>& cookie, uint32_t cookieKeyVersion,
                        const std::optional<std::string>& passport, const List& imageDownloadProxies,
                        const List& imageUploadProxies, const List& voiceDownloadProxies,
                        const List& voiceUploadProxies, const List& pictureDownloadProxies,
                        const List& pictureUploadProxies, const std::optional<platform::Bytes>& ticketData,
                        const std::optional<std::string>& akraIdentify) override;
  void onLoginFailed(int result) override;
  void onAnonymousLoginSucceeded(uint32_t uid, const std::optional<platform::Bytes>& cookie,
                                 uint32_t cookieKeyVersion, const std::optional<std::string>& passport,
                                 const List& imageDownloadProxies, const List& imageUploadProxies,
                                 const List& voiceDownloadProxies, const List& voiceUploadProxies,
                                 const List& pictureDownloadProxies, const List& pictureUploadProxies,
                                 const std::optional<platform::Bytes>& ticketData) override;
  void onAnonymousLoginFailed(int result) override;
  void onLoginEventNotify(int event, const std::optional<std::string>& kickNote) override;
  void onRecordProxiesQueried(const List& recordDownloadProxies, const List& recordUploadProxies) override;
  void onGalleryUrlQueried(const List& downloadUrl, const List& uploadUrl) override;
  void onVipEmotionProxiesQueried(const List& proxies, const std::optional<std::string>& decodeKey) override;
  void onRegisterSpNumberQueried(const std::optional<std::string>& spNumber) override;
  void onRegisteredUsernamePasswordQueried(int result, const std::optional<std::string>& username,
                                           const std::optional<std::string>& password,
                                           const std::optional<std::string>& mobile) override;
  void onChangePasswordAck(int result) override;
  void onGetUserPreferResult(int result, const std::optional<std::string>& key,
                             const std::optional<std::string>& value) override;
  void onSetUserPreferResult(int result, const std::optional<std::string>& key) override;
  // Login answers and the configuration that follows them count only while a login waits: after a logout
  // or a login event they belong to a session the front end has already ended.
  bool expectsLoginAnswer() const override { return pendingRequestType_ == PendingLogin; }

  void storeLoginResults(uint32_t uid, const std::optional<platform::Bytes>& cookie,
                         uint32_t cookieKeyVersion, const std::optional<std::string>& passport,
                         const List& imageDownloadProxies, const List& imageUploadProxies,
                         const List& voiceDownloadProxies, const List& voiceUploadProxies,
                         const List& pictureDownloadProxies, const List& pictureUploadProxies);
  void openTicketClient(const std::optional<platform::Bytes>& ticketData,
                        const std::optional<std::string>& passport,
                        const std::optional<std::string>& akraIdentify);
  void startLogin(LoginType type, bool keepPushId);
  void replayPendingRequest();
  void retryAfterTransientFailure();
  // Stops every retry: no request waits, no delayed reconnect runs.
  void dropPendingRequest();
  void scheduleReconnect(double seconds);
  void cancelReconnect();
  bool linkConnected() const;
  void connectLinkIfNetwork();

  std::unique_ptr<AuthWrapper> wrapper_;
  std::shared_ptr<CoreStorage> storage_;
  int32_t pendingRequestType_ = PendingNone;
  uint32_t registerTimeStamp_ = 0;
  std::optional<std::string> spNumber_;
  std::unique_ptr<TicketClient> ticketClient_;
  AuthCoreDelegate* delegate_ = nullptr;
  std::string clientIdentifier_ = "davudar";
  LoginType loginType_ = LoginTypeInvalid;
  TicketClientFactory ticketClientFactory_;
  int transientFailures_ = 0;  // login answers in a row that were retried
};
