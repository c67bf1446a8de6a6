#include "service/account/core/AuthModel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/device/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "utils/codec/HashUtils.h"
#include "utils/device/DeviceUtils.h"
#include "utils/text/CaseInsensitive.h"

namespace {

constexpr const char* kQuerySelector = "queryRegisteredUsernamePassword";
constexpr const char* kQueryTimeoutSelector = "onQueryRegisteredUsernamePasswordTimeout";

std::string registrationText(const std::string& deviceId, uint32_t timeStamp) {
  return "Kivo " + deviceId + " " + std::to_string(timeStamp) + " (请勿修改此短信)";
}

}  // namespace

AuthModel& AuthModel::sharedObject() { return platform::SharedObject<AuthModel>::get("AuthModel"); }

std::shared_ptr<AuthModel> AuthModel::sharedPointer() {
  return platform::SharedObject<AuthModel>::shared("AuthModel");
}

void AuthModel::resetSharedObject() { platform::SharedObject<AuthModel>::reset(); }

AuthModel::AuthModel() : authCore_(std::make_shared<AuthCore>()) {
  std::string directory = platform::Paths::cachesDirectory() + "/dbs/";
  if (platform::Paths::ensureDirectory(directory)) {
    storage_ = std::make_unique<AuthDBStorage>(directory + "public.db");
  } else {
    logError("AuthModel::init", "create file path '%s' failed, error: %s", directory.c_str(),
             "cannot create");
  }
  authCore_->setDelegate(this);
  if (storage_) accountList_ = storage_->loggedInAccoutList();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, platform::kApplicationWillEnterForegroundNotification,
      [this](const platform::Notification& n) { handleEnterForeground(n); });
}

AuthModel::~AuthModel() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  if (composer_) composer_->setMessageComposeDelegate(nullptr);
  authCore_->setDelegate(nullptr);
}

void AuthModel::post(const char* name, platform::Value userInfo) {
  platform::NotificationCenter::defaultCenter().post(name, weak_from_this().lock(), std::move(userInfo));
}

void AuthModel::setHostName(const std::string& host, const std::vector<uint16_t>& ports) {
  platform::assertMainThread();
  authCore_->setHostName(host, ports);
}

bool AuthModel::loggedIn() const { return authCore_->loggedIn(); }
LoginType AuthModel::loginType() const { return authCore_->loginType(); }
std::optional<std::string> AuthModel::username() const { return authCore_->username(); }
std::optional<std::string> AuthModel::passport() const { return authCore_->passport(); }
std::optional<std::string> AuthModel::webToken() { return authCore_->webToken(); }

std::optional<std::string> AuthModel::tokenForAppId(const std::string& appId,
                                                    const std::optional<std::string>& productId) {
  platform::assertMainThread();
  return authCore_->tokenForAppId(appId, productId);
}

uint32_t AuthModel::myUid() const {
  platform::assertMainThread();
  if (uint32_t uid = authCore_->uid()) return uid;
  if (accountList_.empty()) return 0;
  const auto& first = accountList_.front();
  if (first->autoLogin().value_or(false)) return first->uid().value_or(0);
  auto current = authCore_->username();
  for (const auto& account : accountList_) {
    if (current && account->username() == current) return account->uid().value_or(0);
  }
  return 0;
}

bool AuthModel::isPhoneRegister() const {
  platform::assertMainThread();
  if (accountList_.empty()) return false;
  return accountList_.front()->isPhoneRegister().value_or(false);
}

std::optional<std::string> AuthModel::mobile() const {
  platform::assertMainThread();
  if (accountList_.empty()) return std::nullopt;
  return accountList_.front()->mobile();
}

void AuthModel::login(const std::string& username, const std::string& password) {
  platform::assertMainThread();
  authCore_->login(username, HashUtils::sha1HexString(password));
}

void AuthModel::loginWithUser(const std::string& username, const std::string& digestedPassword) {
  platform::assertMainThread();
  authCore_->login(username, digestedPassword);
}

void AuthModel::loginWithExistingUser(const std::string& username) {
  platform::assertMainThread();
  if (auto account = locateAccountForUserName(username)) {
    authCore_->login(account->username().value_or(""), account->password().value_or(""));
  }
}

void AuthModel::reloginWithCurrentUser() {
  platform::assertMainThread();
  if (accountList_.empty()) {
    logError("AuthModel::reloginWithCurrentUser", "relogin but there is no valid account");
    return;
  }
  logInfo("AuthModel::reloginWithCurrentUser", "relogin using first found account");
  const auto& first = accountList_.front();
  authCore_->login(first->username().value_or(""), first->password().value_or(""));
}

void AuthModel::anonymousLogin() { authCore_->anonymousLogin(); }

bool AuthModel::tryRelogin() {
  platform::assertMainThread();
  if (loggedIn()) {
    logInfo("AuthModel::tryRelogin", "try to relogin but already logged in");
    return false;
  }
  switch (loginType()) {
    case LoginTypeInvalid:
      logInfo("AuthModel::tryRelogin", "relogin failed because login type is LoginTypeInvalid");
      return false;
    case LoginTypeAnonymous:
      logInfo("AuthModel::tryRelogin", "try to anonymous relogin");
      anonymousLogin();
      return true;
    default:
      break;
  }
  if (accountList_.empty()) {
    logInfo("AuthModel::tryRelogin", "relogin failed because account list is empty");
    return false;
  }
  const auto& first = accountList_.front();
  auto username = first->username();
  auto password = first->password();
  bool autoLogin = first->autoLogin().value_or(false);
  if (username && !username->empty() && password && !password->empty() && autoLogin) {
    authCore_->login(*username, *password);
    return true;
  }
  logInfo("AuthModel::tryRelogin", "relogin failed username:%s auto login:%s",
          username.value_or("(null)").c_str(), first->autoLogin() ? (autoLogin ? "1" : "0") : "(null)");
  return false;
}

void AuthModel::logout() {
  platform::assertMainThread();
  if (loginType() != LoginTypeUser) return;
  if (auto account = locateAccount(myUid())) {
    account->setAutoLogin(false);
    if (storage_) storage_->saveAccount(account);
  }
  post(kLogoutNotification);
  authCore_->logout();
}

void AuthModel::updatePushId(const std::optional<std::string>& deviceTokenDescription) {
  platform::assertMainThread();
  if (!deviceTokenDescription) {
    authCore_->updatePushId(std::nullopt);
    return;
  }
  std::string pushId;
  for (char c : *deviceTokenDescription) {
    if (c != ' ' && c != '<' && c != '>') pushId.push_back(c);
  }
  authCore_->updatePushId(pushId);
}

std::shared_ptr<LoggedInAccount> AuthModel::locateAccount(uint32_t uid) const {
  platform::assertMainThread();
  for (const auto& account : accountList_) {
    if (account->uid() == uid) return account;
  }
  return nullptr;
}

std::shared_ptr<LoggedInAccount> AuthModel::locateAccountForUserName(const std::string& username) const {
  platform::assertMainThread();
  for (const auto& account : accountList_) {
    auto name = account->username();
    if (name && equalsIgnoringCase(*name, username)) return account;
  }
  return nullptr;
}

bool AuthModel::removeAccount(const std::shared_ptr<LoggedInAccount>& account) {
  platform::assertMainThread();
  if (!account || !account->uid()) return false;
  std::erase_if(accountList_, [&](const auto& a) { return a->isEqual(*account); });
  if (storage_) storage_->deleteAccount(account);
  return true;
}

void AuthModel::updateMyInfo(const UserInfo& info) {
  platform::assertMainThread();
  auto uid = info.uid();
  if (!uid) return;
  auto account = locateAccount(*uid);
  if (!account) return;
  account->setGender(info.gender());
  if (auto portrait = account->portrait()) {
    auto from = info.portrait();
    portrait->setRemoteUrl(from ? from->remoteUrl() : std::nullopt);
  }
  if (storage_) storage_->saveAccount(account);
}

void AuthModel::moveToHead(const std::shared_ptr<LoggedInAccount>& account) {
  std::erase_if(accountList_, [&](const auto& a) { return a == account || a->isEqual(*account); });
  accountList_.insert(accountList_.begin(), account);
}

void AuthModel::handleEnterForeground(const platform::Notification& /*notification*/) { tryRelogin(); }

// Results of the core.

void AuthModel::onLoginSucceeded() {
  platform::assertMainThread();
  auto username = authCore_->username();
  if (!username || username->empty()) {
    logError("AuthModel::onLoginSucceeded", "authmodel login succeeded with empty username");
    return;
  }
  auto account = locateAccountForUserName(*username);
  if (!account) {
    account = std::make_shared<LoggedInAccount>();
    account->setNeedSetPassword(false);
  }
  account->setUid(authCore_->uid());
  account->setUsername(username);
  account->setPassword(authCore_->digestedPassword());
  account->setPassport(authCore_->passport());
  account->setLastLoginTime(platform::Date::now());
  account->setAutoLogin(true);
  moveToHead(account);
  if (storage_) storage_->saveAccount(account);
  post(kLoginSucceededNotification);
}

void AuthModel::onLoginFailed(int result) {
  platform::assertMainThread();
  auto username = this->username();
  std::shared_ptr<LoggedInAccount> account;
  for (const auto& a : accountList_) {
    if (username && a->username() == username) {
      account = a;
      break;
    }
  }
  if (account) {
    // Never sign in again silently with credentials the front end refused.
    account->setAutoLogin(false);
    account->setLastLoginTime(platform::Date::now());
    moveToHead(account);
    if (storage_) storage_->saveAccount(account);
  }
  platform::Value info;
  info.set(kLoginResultKey, result);
  post(kLoginFailedNotification, info);
}

void AuthModel::onAnonymousLoginSucceeded() { post(kAnonymousLoginSucceededNotification); }

void AuthModel::onAnonymousLoginFailed(int result) {
  platform::assertMainThread();
  platform::Value info;
  info.set(kLoginResultKey, result);
  post(kAnonymousLoginFailedNotification, info);
}

void AuthModel::onLoginEventNotify(int event, const std::optional<std::string>& kickNote) {
  platform::assertMainThread();
  if (auto account = locateAccount(myUid())) {
    account->setAutoLogin(false);
    if (storage_) storage_->saveAccount(account);
  }
  platform::Value info;
  info.set(kLoginEventKey, static_cast<unsigned>(event));
  if (kickNote) info.set(kLoginEventKickNoteKey, *kickNote);
  post(kLoginEventNotification, info);
}

// One-key registration.

bool AuthModel::queryRegisterSpNumber() {
  platform::assertMainThread();
  if (!platform::SmsComposer::canSendText()) {
    logError("AuthModel::queryRegisterSpNumber", "Cannot send text message from this device");
    return false;
  }
  authCore_->queryRegisterSpNumber();
  return true;
}

void AuthModel::onRegisterSpNumberQueried(const std::optional<std::string>& spNumber) {
  platform::assertMainThread();
  platform::Value info;
  info.set(kRegisterSpNumberKey, spNumber.value_or(""));
  post(kRegisterSpNumberQueriedNotification, info);
}

bool AuthModel::registerPhoneUser(std::shared_ptr<platform::Object> viewController,
                                  const std::string& spNumber) {
  platform::assertMainThread();
  if (!viewController) {
    logError("AuthModel::registerPhoneUser", "Invalid view controller for registering the phone user");
    return false;
  }
  if (spNumber.empty()) {
    logError("AuthModel::registerPhoneUser", "Invalid register sp number:%s", spNumber.c_str());
    return false;
  }
  vc_ = std::move(viewController);
  registerTimeStamp_ = static_cast<uint32_t>(platform::Clock::current().nowSeconds());
  registerSpNumber_ = spNumber;
  if (composer_) composer_->setMessageComposeDelegate(nullptr);
  composer_ = std::make_shared<platform::SmsComposer>();
  composer_->setBody(registrationText(DeviceUtils::getUniqueDeviceId(), registerTimeStamp_));
  composer_->setRecipients({spNumber});
  composer_->setMessageComposeDelegate(this);
  composer_->present(true);
  return true;
}

void AuthModel::messageComposeViewController(platform::SmsComposer& controller,
                                             platform::MessageComposeResult result) {
  platform::assertMainThread();
  // Keep the composer alive until this call returns.
  auto composer = composer_;
  controller.dismiss(true);
  controller.setMessageComposeDelegate(nullptr);
  vc_.reset();
  composer_.reset();
  bool canSend = platform::SmsComposer::canSendText();
  if (canSend && result == platform::MessageComposeResult::Sent) {
    post(kPhoneUserRegisteredSMSSentNotification);
    auto& loop = platform::RunLoop::main();
    loop.performAfter(this, platform::Selector(kQuerySelector, [this] { queryRegisteredUsernamePassword(); }),
                      kRegisteredUserQueryDelay);
    loop.performAfter(
        this,
        platform::Selector(kQueryTimeoutSelector, [this] { onQueryRegisteredUsernamePasswordTimeout(); }),
        kRegisteredUserQueryTimeout);
    return;
  }
  if (result == platform::MessageComposeResult::Cancelled) {
    logInfo("AuthModel::messageComposeViewController", "User cancelled the register process");
    postRegisterResult(PhoneRegisterResultCancelled, std::nullopt);
  } else if (result == platform::MessageComposeResult::Failed) {
    logError("AuthModel::messageComposeViewController", "Failed to send the register text message");
    postRegisterResult(PhoneRegisterResultNotSent, std::nullopt);
  } else {
    logError("AuthModel::messageComposeViewController", "Cannot send text message from this device");
    postRegisterResult(PhoneRegisterResultNotSent, std::nullopt);
  }
}

void AuthModel::queryRegisteredUsernamePassword() {
  platform::assertMainThread();
  authCore_->queryRegisteredUsernamePassword(registerTimeStamp_, registerSpNumber_);
}

void AuthModel::onQueryRegisteredUsernamePasswordTimeout() {
  platform::assertMainThread();
  postRegisterResult(PhoneRegisterResultTimedOut, std::nullopt);
}

void AuthModel::postRegisterResult(int result, const std::optional<std::string>& username) {
  platform::Value info;
  info.set(kPhoneUserRegisteredResultKey, result);
  info.set(kPhoneUserRegisteredUsernameKey, username.value_or(""));
  post(kPhoneUserRegisteredNotification, info);
}

void AuthModel::onRegisteredUsernamePasswordQueried(int result, const std::optional<std::string>& username,
                                                    const std::optional<std::string>& digestedPassword,
                                                    const std::optional<std::string>& mobile) {
  platform::assertMainThread();
  // One answer settles the text: neither the delayed query nor the time-out may follow.
  platform::RunLoop::main().cancelPerforms(this, kQuerySelector);
  platform::RunLoop::main().cancelPerforms(this, kQueryTimeoutSelector);
  if (result != 0) {
    logError("AuthModel::onRegisteredUsernamePasswordQueried",
             "onRegisteredUsernamePasswordQueried failed, result:%d", result);
    postRegisterResult(PhoneRegisterResultQueryFailed, std::nullopt);
    return;
  }
  // The saved record of the registered name, if the device has one, else a new one; never the record of
  // another account.
  std::shared_ptr<LoggedInAccount> account;
  if (username) account = locateAccountForUserName(*username);
  if (!account) account = std::make_shared<LoggedInAccount>();
  account->setUsername(username);
  account->setPassword(digestedPassword);
  account->setAutoLogin(false);
  account->setNeedSetPassword(true);
  account->setMobile(mobile);
  account->setIsPhoneRegister(true);
  moveToHead(account);
  postRegisterResult(PhoneRegisterResultRegistered, username);
}

// Password change.

void AuthModel::changePassword(const std::string& digestedPassword, const std::string& mobile,
                               const std::string& verifySMSCode, int32_t lanIp) {
  platform::assertMainThread();
  newPassword_ = digestedPassword;
  authCore_->changePassword(digestedPassword, mobile, verifySMSCode, lanIp);
}

void AuthModel::onChangePasswordAck(int result) {
  platform::assertMainThread();
  if (result == 0) {
    if (auto account = locateAccount(myUid()); account && newPassword_) {
      account->setPassword(newPassword_);
      account->setNeedSetPassword(false);
      if (storage_) storage_->saveAccount(account);
    }
  }
  platform::Value info;
  info.set(kChangePasswordResultKey, result);
  post(kChangePasswordAckNotification, info);
}

// Preferences.

void AuthModel::getUserPrefer(const std::optional<std::string>& key) {
  platform::assertMainThread();
  if (!key) return;
  authCore_->getUserPreferOfKey(key);
}

void AuthModel::setUserPrefer(const std::optional<std::string>& value,
                              const std::optional<std::string>& key) {
  platform::assertMainThread();
  if (!key) return;
  authCore_->setUserPrefer(value, key);
  if (value) {
    userPreferBackup_[*key] = *value;
  } else {
    userPreferBackup_.erase(*key);
  }
}

std::optional<std::string> AuthModel::getCachedUserPrefer(const std::string& key) const {
  platform::assertMainThread();
  auto value = platform::UserDefaults::standard().objectForKey(key);
  if (!value || !value->isString()) return std::nullopt;
  return value->asString();
}

std::optional<std::string> AuthModel::getUserPrivateKey(const std::string& key) const {
  platform::assertMainThread();
  uint32_t uid = myUid();
  if (uid == 0) {
    logError("AuthModel::getUserPrivateKey", "Get user private key failed, public key: %s, uid: %u",
             key.c_str(), uid);
    return std::nullopt;
  }
  return key + "_" + std::to_string(uid);
}

void AuthModel::onGetUserPreferResult(int result, const std::optional<std::string>& key,
                                      const std::optional<std::string>& value) {
  platform::assertMainThread();
  if (result == 0 && key) {
    auto& defaults = platform::UserDefaults::standard();
    if (value) {
      defaults.setString(*key, *value);
    } else {
      defaults.removeObject(*key);
    }
    defaults.synchronize();
  }
  platform::Value info;
  info.set(kGetUserPreferParamResult, static_cast<unsigned>(result));
  if (key) info.set(kGetUserPreferParamKey, *key);
  post(kGetUserPreferNotification, info);
}

void AuthModel::onSetUserPreferResult(int result, const std::optional<std::string>& key) {
  platform::assertMainThread();
  if (result == 0) {
    auto backup = key ? userPreferBackup_.find(*key) : userPreferBackup_.end();
    if (backup != userPreferBackup_.end()) {
      auto& defaults = platform::UserDefaults::standard();
      defaults.setString(*key, backup->second);
      defaults.synchronize();
      userPreferBackup_.erase(backup);
    } else {
      logError("AuthModel::onSetUserPreferResult",
               "Value is not found from user prefer backup dictionary, key is: %s",
               key.value_or("(null)").c_str());
    }
  }
  platform::Value info;
  info.set(kSetUserPreferParamResult, static_cast<unsigned>(result));
  if (key) info.set(kSetUserPreferParamKey, *key);
  post(kSetUserPreferNotification, info);
}
