#pragma once
// The account model screens and feature models go through to sign in and out, register by text message,
// change the password and keep preferences; it keeps this device's saved accounts and posts the results.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/SmsComposer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "service/account/core/AuthCore.h"
#include "service/account/core/AuthDBStorage.h"
#include "service/account/core/LoggedInAccount.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/LoginType.h"
#include "service/types/account/UserInfo.h"

// The account facade of the application: screens and feature models sign in and out, register by text
// message, change the password, keep preferences and ask who is signed in only through it. It keeps the
// accounts that signed in on this device, most recent first, with their password digests (never a clear
// password), and reports every result as a notification (names in AuthNotifications.h). Main thread only.
class AuthModel : public platform::Object, private AuthCoreDelegate, private platform::SmsComposerDelegate {
 public:
  using AccountList = std::vector<std::shared_ptr<LoggedInAccount>>;

  static AuthModel& sharedObject();
  static std::shared_ptr<AuthModel> sharedPointer();
  static void resetSharedObject();

  AuthModel();
  ~AuthModel() override;
  std::string className() const override { return "AuthModel"; }

  AuthCore& authCore() { return *authCore_; }
  void setHostName(const std::string& host, const std::vector<uint16_t>& ports);

  // Who is signed in.
  bool loggedIn() const;
  LoginType loginType() const;
  std::optional<std::string> username() const;
  std::optional<std::string> passport() const;
  // The signed-in uid; before a login answer, the uid of the saved account that will sign in again.
  uint32_t myUid() const;
  bool isPhoneRegister() const;
  std::optional<std::string> mobile() const;
  std::optional<std::string> webToken();
  std::optional<std::string> tokenForAppId(const std::string& appId,
                                           const std::optional<std::string>& productId);
  const AccountList& accountList() const { return accountList_; }

  // Sign-in and sign-out.
  void login(const std::string& username, const std::string& password);  // clear password, digested here
  void loginWithUser(const std::string& username, const std::string& digestedPassword);
  void loginWithExistingUser(const std::string& username);
  void reloginWithCurrentUser();
  void anonymousLogin();
  bool tryRelogin();
  void logout();
  // The device token's description ("<0a1b 2c3d>"); nullopt clears the push id.
  void updatePushId(const std::optional<std::string>& deviceTokenDescription);

  // Saved accounts.
  std::shared_ptr<LoggedInAccount> locateAccount(uint32_t uid) const;
  std::shared_ptr<LoggedInAccount> locateAccountForUserName(const std::string& username) const;
  bool removeAccount(const std::shared_ptr<LoggedInAccount>& account);
  void updateMyInfo(const UserInfo& info);

  // One-key registration by text message.
  bool queryRegisterSpNumber();
  // `viewController` is the screen that presents the text composer.
  bool registerPhoneUser(std::shared_ptr<platform::Object> viewController, const std::string& spNumber);
  void messageComposeViewController(platform::SmsComposer& controller,
                                    platform::MessageComposeResult result) override;
  void queryRegisteredUsernamePassword();
  void onQueryRegisteredUsernamePasswordTimeout();
  static constexpr double kRegisteredUserQueryDelay = 6;
  static constexpr double kRegisteredUserQueryTimeout = 90;

  // Password change: the new password's digest, the account's mobile, the verification code, the LAN address.
  void changePassword(const std::string& digestedPassword, const std::string& mobile,
                      const std::string& verifySMSCode, int32_t lanIp);

  // Preferences kept at the front end and mirrored in the standard user defaults.
  void getUserPrefer(const std::optional<std::string>& key);
  void setUserPrefer(const std::optional<std::string>& value, const std::optional<std::string>& key);
  std::optional<std::string> getCachedUserPrefer(const std::string& key) const;
  // "<key>_<uid>", or nullopt while no uid is known.
  std::optional<std::string> getUserPrivateKey(const std::string& key) const;

  void handleEnterForeground(const platform::Notification& notification);

 private:
  // AuthCoreDelegate
  void onLoginSucceeded() override;
  void onLoginFailed(int result) override;
  void onAnonymousLoginSucceeded() override;
  void onAnonymousLoginFailed(int result) override;
  void onLoginEventNotify(int event, const std::optional<std::string>& kickNote) override;
  void onRegisterSpNumberQueried(const std::optional<std::string>& spNumber) override;
  void onRegisteredUsernamePasswordQueried(int result, const std::optional<std::string>& username,
                                           const std::optional<std::string>& digestedPassword,
                                           const std::optional<std::string>& mobile) override;
  void onChangePasswordAck(int result) override;
  void onGetUserPreferResult(int result, const std::optional<std::string>& key,
                             const std::optional<std::string>& value) override;
  void onSetUserPreferResult(int result, const std::optional<std::string>& key) override;

  void moveToHead(const std::shared_ptr<LoggedInAccount>& account);
  void postRegisterResult(int result, const std::optional<std::string>& username);
  void post(const char* name, platform::Value userInfo = platform::Value());

  std::shared_ptr<AuthCore> authCore_;
  std::unique_ptr<AuthDBStorage> storage_;
  AccountList accountList_;
  std::shared_ptr<platform::Object> vc_;
  std::shared_ptr<platform::SmsComposer> composer_;
  uint32_t registerTimeStamp_ = 0;
  std::optional<std::string> registerSpNumber_;
  std::optional<std::string> newPassword_;
  std::map<std::string, std::string> userPreferBackup_;
};
