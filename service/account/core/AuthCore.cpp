#include "service/account/core/AuthCore.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "service/account/core/AuthWrapper.h"
#include "service/types/account/AuthNotifications.h"
#include "service/link/NetworkInfo.h"
#include "service/link/ProtoLink.h"
#include "utils/codec/HashUtils.h"
#include "utils/text/CaseInsensitive.h"

namespace {

constexpr const char* kReconnectSelector = "reconnect";
constexpr const char* kWebTokenAppId = "5060";

// The logged-in value last announced, one per process, so that repeated values post nothing.
struct LoginStateAnnouncement {
  bool announced = false;
};

LoginStateAnnouncement& announcement() {
  return platform::SharedObject<LoginStateAnnouncement>::get("LoginStateAnnouncement");
}

// Results after which the front end will not accept the login as it stands (wrong password, frozen or
// disabled account and the like): retrying cannot help.
bool isFinalLoginResult(int result) { return (result >= 3 && result <= 7) || (result >= 10 && result <= 12); }
bool isFinalAnonymousLoginResult(int result) { return result == 5 || result == 6; }

int32_t networkState() { return NetworkInfo::sharedObject().networkState(); }

// Each address kept up to and including its last "/", followed by `suffix`; addresses without "/" are
// skipped.
std::vector<std::string> portraitAddresses(const std::vector<std::string>& proxies, const char* suffix) {
  std::vector<std::string> out;
  for (const auto& proxy : proxies) {
    size_t slash = proxy.rfind('/');
    if (slash == std::string::npos) continue;
    out.push_back(proxy.substr(0, slash + 1) + suffix);
  }
  return out;
}

}  // namespace

AuthCore::AuthCore()
    : wrapper_(std::make_unique<AuthWrapper>(static_cast<AuthWrapperDelegate*>(this))),
      storage_(CoreStorage::shared()),
      ticketClientFactory_(defaultTicketClientFactory()) {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kNetworkStateNotification,
                     [this](const platform::Notification& n) { handleNetworkStateChange(n); });
  center.addObserver(this, kProtoLinkStateNotification,
                     [this](const platform::Notification& n) { handleLinkStateChange(n); });
  center.addObserver(this, kProtoLinkFailToSelectServerNotification,
                     [this](const platform::Notification& n) { handleLinkFailed(n); });
}

AuthCore::~AuthCore() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  wrapper_->setDelegate(nullptr);
}

void AuthCore::setHostName(const std::string& host, const std::vector<uint16_t>& ports) {
  platform::assertMainThread();
  wrapper_->link().setHostName(host, ports);
}

std::optional<std::string> AuthCore::username() const { return storage_->authStorage()->username(); }
std::optional<std::string> AuthCore::digestedPassword() const { return storage_->authStorage()->password(); }
std::optional<std::string> AuthCore::passport() const { return storage_->authStorage()->passport(); }
uint32_t AuthCore::uid() const { return storage_->authStorage()->uid(); }

std::optional<std::string> AuthCore::tokenForAppId(const std::string& appId,
                                                   const std::optional<std::string>& productId) {
  platform::assertMainThread();
  if (!ticketClient_) return std::nullopt;
  return ticketClient_->tokenForAppId(appId, productId);
}

std::optional<std::string> AuthCore::webToken() { return tokenForAppId(kWebTokenAppId, std::nullopt); }

bool AuthCore::loggedIn() const { return storage_->loggedIn(); }

void AuthCore::setLoggedIn(bool loggedIn) {
  platform::assertMainThread();
  storage_->setLoggedIn(loggedIn);
  notifyLoginStateChange();
}

void AuthCore::notifyLoginStateChange() {
  platform::assertMainThread();
  bool now = storage_->loggedIn();
  auto& last = announcement();
  if (now == last.announced) return;
  last.announced = now;
  platform::Value info;
  info.set(kLoginStateLoggedinKey, now);
  platform::NotificationCenter::defaultCenter().post(kLoginStateNotification, weak_from_this().lock(), info);
}

bool AuthCore::linkConnected() const { return wrapper_->link().isConnected(); }

void AuthCore::connectLinkIfNetwork() {
  if (networkState() != kNetworkStateNotReachable) wrapper_->link().connect();
}

void AuthCore::startLogin(LoginType type, bool keepPushId) {
  ticketClient_.reset();
  auto fresh = std::make_shared<AuthStorage>();
  if (keepPushId) fresh->setPushId(storage_->authStorage()->pushId());
  storage_->setAuthStorage(fresh);
  if (linkConnected()) wrapper_->link().disconnect();
  // A fresh attempt starts without the back-off of an earlier one.
  transientFailures_ = 0;
  cancelReconnect();
  loginType_ = type;
  setLoggedIn(false);
}

void AuthCore::login(const std::string& username, const std::string& digestedPassword) {
  platform::assertMainThread();
  startLogin(LoginTypeUser, true);
  auto auth = storage_->authStorage();
  auth->setUsername(username);
  auth->setPassword(digestedPassword);
  storage_->setSupportVideo(true);
  pendingRequestType_ = PendingLogin;
  connectLinkIfNetwork();
}

void AuthCore::anonymousLogin() {
  platform::assertMainThread();
  startLogin(LoginTypeAnonymous, false);
  pendingRequestType_ = PendingLogin;
  connectLinkIfNetwork();
}

void AuthCore::logout() {
  platform::assertMainThread();
  ticketClient_.reset();
  // The front end stops pushing to this device before the session ends.
  if (loginType_ == LoginTypeUser) wrapper_->updatePushId(std::nullopt);
  loginType_ = LoginTypeInvalid;
  setLoggedIn(false);
  dropPendingRequest();
  storage_->setAuthStorage(std::make_shared<AuthStorage>());
  wrapper_->logout();
}

void AuthCore::updatePushId(const std::optional<std::string>& pushId) {
  platform::assertMainThread();
  storage_->authStorage()->setPushId(pushId);
  if (loggedIn() && loginType_ == LoginTypeUser) wrapper_->updatePushId(pushId);
}

void AuthCore::queryRegisterSpNumber() {
  platform::assertMainThread();
  if (linkConnected()) {
    wrapper_->queryRegisterSpNumber();
    return;
  }
  pendingRequestType_ = PendingSpNumber;
  connectLinkIfNetwork();
}

void AuthCore::queryRegisteredUsernamePassword(uint32_t registerTimeStamp,
                                               const std::optional<std::string>& spNumber) {
  platform::assertMainThread();
  if (linkConnected()) {
    wrapper_->queryRegisteredUsernamePassword(registerTimeStamp, spNumber);
    return;
  }
  pendingRequestType_ = PendingRegisteredUser;
  registerTimeStamp_ = registerTimeStamp;
  spNumber_ = spNumber;
  connectLinkIfNetwork();
}

void AuthCore::changePassword(const std::string& digestedPassword, const std::string& mobile,
                              const std::string& verifySMSCode, int32_t lanIp) {
  platform::assertMainThread();
  wrapper_->changePassword(digestedPassword, mobile, verifySMSCode, lanIp);
}

void AuthCore::getUserPreferOfKey(const std::optional<std::string>& key) {
  platform::assertMainThread();
  wrapper_->getUserPreferOfKey(key);
}

void AuthCore::setUserPrefer(const std::optional<std::string>& value, const std::optional<std::string>& key) {
  platform::assertMainThread();
  wrapper_->setUserPrefer(value, key);
}

void AuthCore::generatePortraitProxies() {
  platform::assertMainThread();
  auto auth = storage_->authStorage();
  auth->setPortraitDownloadProxies(
      portraitAddresses(auth->imageDownloadProxies(), "download_portrait.php?url="));
  auth->setPortraitUploadProxies(portraitAddresses(auth->imageUploadProxies(), "upload_portrait.php"));
}

void AuthCore::reconnect() {
  platform::assertMainThread();
  if (networkState() != kNetworkStateNotReachable && !linkConnected()) wrapper_->link().connect();
}

double AuthCore::reconnectDelay() const {
  platform::assertMainThread();
  if (transientFailures_ <= 0) return kReconnectDelay;
  double delay = kReconnectDelay;
  for (int i = 0; i < transientFailures_ && delay < kMaxRetryDelay; ++i) delay *= 2;
  return std::min(delay, kMaxRetryDelay);
}

void AuthCore::scheduleReconnect(double seconds) {
  // At most one reconnect waits at a time.
  cancelReconnect();
  platform::RunLoop::main().performAfter(
      this, platform::Selector(kReconnectSelector, [this] { reconnect(); }), seconds);
}

void AuthCore::cancelReconnect() { platform::RunLoop::main().cancelPerforms(this, kReconnectSelector); }

void AuthCore::dropPendingRequest() {
  pendingRequestType_ = PendingNone;
  transientFailures_ = 0;
  cancelReconnect();
}

void AuthCore::handleNetworkStateChange(const platform::Notification& notification) {
  platform::assertMainThread();
  if (pendingRequestType_ == PendingNone) return;
  if (linkConnected()) wrapper_->link().disconnect();
  int32_t state = notification.userInfo[kNetworkStateNotificationUserInfoKeyState].asInt();
  if (auto info = std::dynamic_pointer_cast<NetworkInfo>(notification.sender)) state = info->networkState();
  if (state != kNetworkStateNotReachable) wrapper_->link().connect();
}

void AuthCore::handleLinkStateChange(const platform::Notification& notification) {
  platform::assertMainThread();
  setLoggedIn(false);
  if (pendingRequestType_ == PendingNone) return;
  if (notification.sender.get() != &wrapper_->link()) return;
  if (!linkConnected()) {
    scheduleReconnect(reconnectDelay());
    return;
  }
  replayPendingRequest();
}

void AuthCore::handleLinkFailed(const platform::Notification& /*notification*/) {
  platform::assertMainThread();
  setLoggedIn(false);
  if (pendingRequestType_ != PendingNone)
    scheduleReconnect(std::max(kFailedSelectionDelay, reconnectDelay()));
}

void AuthCore::replayPendingRequest() {
  switch (pendingRequestType_) {
    case PendingRegisteredUser:
      wrapper_->queryRegisteredUsernamePassword(registerTimeStamp_, spNumber_);
      break;
    case PendingSpNumber:
      wrapper_->queryRegisterSpNumber();
      break;
    case PendingLogin:
      if (loginType_ == LoginTypeUser) {
        auto auth = storage_->authStorage();
        auto username = auth->username();
        auto password = auth->password();
        if (username && !username->empty() && password && !password->empty()) {
          wrapper_->login(*username, *password, !storage_->supportIm(), clientIdentifier_, auth->pushId(),
                          auth->uid(), auth->cookie(), auth->cookieKeyVersion(), storage_->supportQun(),
                          storage_->supportSocialNotice(), storage_->supportVideo(), storage_->loginHide());
        } else {
          logError("AuthCore::handleLinkStateChange",
                   "try login with empty username or password! username=%s", username.value_or("").c_str());
        }
      } else if (loginType_ == LoginTypeAnonymous) {
        wrapper_->anonymousLoginWithClientIdentifier(clientIdentifier_, storage_->supportSocialNotice(),
                                                     storage_->supportVideo());
      }
      break;
    default:
      logError("AuthCore::handleLinkStateChange", "Unrecognized request type:%d", pendingRequestType_);
      break;
  }
}

void AuthCore::retryAfterTransientFailure() {
  // The login stays pending; the link is closed and opened again after a delay that grows with every
  // retried answer, so a front end that keeps refusing is not hammered.
  ++transientFailures_;
  if (networkState() == kNetworkStateNotReachable) return;
  if (linkConnected()) wrapper_->link().disconnect();
  scheduleReconnect(reconnectDelay());
}

void AuthCore::storeLoginResults(uint32_t uid, const std::optional<platform::Bytes>& cookie,
                                 uint32_t cookieKeyVersion, const std::optional<std::string>& passport,
                                 const List& imageDownloadProxies, const List& imageUploadProxies,
                                 const List& voiceDownloadProxies, const List& voiceUploadProxies,
                                 const List& pictureDownloadProxies, const List& pictureUploadProxies) {
  auto auth = storage_->authStorage();
  auth->setUid(uid);
  auth->setCookie(cookie);
  auth->setCookieKeyVersion(cookieKeyVersion);
  auth->setPassport(passport);
  auth->setImageDownloadProxies(imageDownloadProxies);
  auth->setImageUploadProxies(imageUploadProxies);
  auth->setVoiceDownloadProxies(voiceDownloadProxies);
  auth->setVoiceUploadProxies(voiceUploadProxies);
  auth->setPictureDownloadProxies(pictureDownloadProxies);
  auth->setPictureUploadProxies(pictureUploadProxies);
}

void AuthCore::openTicketClient(const std::optional<platform::Bytes>& ticketData,
                                const std::optional<std::string>& passport,
                                const std::optional<std::string>& akraIdentify) {
  if (!ticketData || ticketData->empty()) return;
  auto auth = storage_->authStorage();
  std::optional<std::string> name = auth->username();
  if (passport && !(name && equalsIgnoringCase(*passport, *name))) name = passport;
  if (akraIdentify) name = akraIdentify;
  auto digest = auth->password();
  if (!name || !digest) return;
  ticketClient_ = ticketClientFactory_ ? ticketClientFactory_(ticketData, name, digest) : nullptr;
  if (!ticketClient_)
    logError("AuthCore::onLoginSucceeded", "init auth parser failed:%s", "no ticket client");
}

void AuthCore::onLoginSucceeded(uint32_t uid, const std::optional<platform::Bytes>& cookie,
                                uint32_t cookieKeyVersion, const std::optional<std::string>& passport,
                                const List& imageDownloadProxies, const List& imageUploadProxies,
                                const List& voiceDownloadProxies, const List& voiceUploadProxies,
                                const List& pictureDownloadProxies, const List& pictureUploadProxies,
                                const std::optional<platform::Bytes>& ticketData,
                                const std::optional<std::string>& akraIdentify) {
  platform::assertMainThread();
  if (!expectsLoginAnswer()) return;
  loginType_ = LoginTypeUser;
  transientFailures_ = 0;
  storeLoginResults(uid, cookie, cookieKeyVersion, passport, imageDownloadProxies, imageUploadProxies,
                    voiceDownloadProxies, voiceUploadProxies, pictureDownloadProxies, pictureUploadProxies);
  generatePortraitProxies();
  setLoggedIn(true);
  openTicketClient(ticketData, passport, akraIdentify);
  if (delegate_) delegate_->onLoginSucceeded();
}

void AuthCore::onLoginFailed(int result) {
  platform::assertMainThread();
  if (!expectsLoginAnswer()) return;
  ticketClient_.reset();
  if (!isFinalLoginResult(result)) {
    retryAfterTransientFailure();
    return;
  }
  dropPendingRequest();
  if (delegate_) delegate_->onLoginFailed(result);
}

void AuthCore::onAnonymousLoginSucceeded(uint32_t uid, const std::optional<platform::Bytes>& cookie,
                                         uint32_t cookieKeyVersion,
                                         const std::optional<std::string>& passport,
                                         const List& imageDownloadProxies, const List& imageUploadProxies,
                                         const List& voiceDownloadProxies, const List& voiceUploadProxies,
                                         const List& pictureDownloadProxies, const List& pictureUploadProxies,
                                         const std::optional<platform::Bytes>& /*ticketData*/) {
  platform::assertMainThread();
  if (!expectsLoginAnswer()) return;
  loginType_ = LoginTypeAnonymous;
  transientFailures_ = 0;
  storeLoginResults(uid, cookie, cookieKeyVersion, passport, imageDownloadProxies, imageUploadProxies,
                    voiceDownloadProxies, voiceUploadProxies, pictureDownloadProxies, pictureUploadProxies);
  generatePortraitProxies();
  setLoggedIn(true);
  if (delegate_) delegate_->onAnonymousLoginSucceeded();
}

void AuthCore::onAnonymousLoginFailed(int result) {
  platform::assertMainThread();
  if (!expectsLoginAnswer()) return;
  ticketClient_.reset();
  if (!isFinalAnonymousLoginResult(result)) {
    retryAfterTransientFailure();
    return;
  }
  dropPendingRequest();
  if (delegate_) delegate_->onAnonymousLoginFailed(result);
}

void AuthCore::onLoginEventNotify(int event, const std::optional<std::string>& kickNote) {
  platform::assertMainThread();
  // The front end ended the session: no re-login follows, and none queued before may run.
  loginType_ = LoginTypeInvalid;
  setLoggedIn(false);
  dropPendingRequest();
  if (delegate_) delegate_->onLoginEventNotify(event, kickNote);
}

void AuthCore::onRecordProxiesQueried(const List& recordDownloadProxies, const List& recordUploadProxies) {
  platform::assertMainThread();
  if (!expectsLoginAnswer()) return;
  auto auth = storage_->authStorage();
  auth->setRecordDownloadProxies(recordDownloadProxies);
  auth->setRecordUploadProxies(recordUploadProxies);
}

void AuthCore::onGalleryUrlQueried(const List& downloadUrl, const List& uploadUrl) {
  platform::assertMainThread();
  if (!expectsLoginAnswer()) return;
  auto auth = storage_->authStorage();
  auth->setGalleryDownloadUrl(downloadUrl);
  auth->setGalleryUploadUrl(uploadUrl);
}

void AuthCore::onVipEmotionProxiesQueried(const List& proxies, const std::optional<std::string>& decodeKey) {
  platform::assertMainThread();
  if (!expectsLoginAnswer()) return;
  auto auth = storage_->authStorage();
  auth->setVipEmotionProxies(proxies);
  auth->setVipEmotionDecodeKey(decodeKey);
}

void AuthCore::onRegisterSpNumberQueried(const std::optional<std::string>& spNumber) {
  platform::assertMainThread();
  if (pendingRequestType_ == PendingSpNumber) pendingRequestType_ = PendingNone;
  if (delegate_) delegate_->onRegisterSpNumberQueried(spNumber);
}

void AuthCore::onRegisteredUsernamePasswordQueried(int result, const std::optional<std::string>& username,
                                                   const std::optional<std::string>& password,
                                                   const std::optional<std::string>& mobile) {
  platform::assertMainThread();
  if (pendingRequestType_ == PendingRegisteredUser) pendingRequestType_ = PendingNone;
  // The front end sends the new account's password in clear; only its digest goes further.
  std::optional<std::string> digest;
  if (password) digest = HashUtils::sha1HexString(*password);
  if (delegate_) delegate_->onRegisteredUsernamePasswordQueried(result, username, digest, mobile);
}

void AuthCore::onChangePasswordAck(int result) {
  platform::assertMainThread();
  if (delegate_) delegate_->onChangePasswordAck(result);
}

void AuthCore::onGetUserPreferResult(int result, const std::optional<std::string>& key,
                                     const std::optional<std::string>& value) {
  platform::assertMainThread();
  if (delegate_) delegate_->onGetUserPreferResult(result, key, value);
}

void AuthCore::onSetUserPreferResult(int result, const std::optional<std::string>& key) {
  platform::assertMainThread();
  if (delegate_) delegate_->onSetUserPreferResult(result, key);
}
