#include "service/share/WeiboShareEngine.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/share/ShareConfig.h"
#include "service/share/ShareStorage.h"
#include "service/share/WeiboShareModel.h"

namespace {

std::shared_ptr<WeiboShareEngine>& engineSlot() {
  platform::assertMainThread();
  static std::shared_ptr<WeiboShareEngine> slot;  // main thread only
  return slot;
}

// Tags of the Sina Weibo API requests: each answer is taken as the result of its own request.
constexpr int kSinaPost = 1;
constexpr int kSinaUserInfo = 2;
constexpr int kSinaFollow = 3;
// Tags of the Renren requests.
constexpr int kRenrenPhoto = 1;
constexpr int kRenrenUserInfo = 2;

bool validTarget(int target) { return target >= 0 && target <= 3; }

// The share target of an account type; -1 outside 1 to 4.
int targetOfAccount(int accountType) {
  switch (accountType) {
    case kWeiboAccountSina: return kShareTargetSinaWeibo;
    case kWeiboAccountTencent: return kShareTargetTencentWeibo;
    case kWeiboAccountRenren: return kShareTargetRenren;
    case kWeiboAccountQZone: return kShareTargetQZone;
    default: return -1;
  }
}

}  // namespace

WeiboShareEngine& WeiboShareEngine::shareEngine() {
  auto& slot = engineSlot();
  if (!slot) {
    slot = std::make_shared<WeiboShareEngine>();
    platform::Singletons::add("WeiboShareEngine", [] { engineSlot().reset(); });
  }
  return *slot;
}

void WeiboShareEngine::releaseEngine() { engineSlot().reset(); }

WeiboShareEngine::WeiboShareEngine()
    : weiBoEngine_(std::make_shared<SinaWeiboClient>()), tencentOAuth_(std::make_shared<QQConnectClient>()),
      renren_(std::make_shared<RenrenClient>()) {
  weiBoEngine_->setDelegate(this);
  tencentOAuth_->setSessionDelegate(this);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kWeiboShareBindWeiboNotification, [this](const platform::Notification& n) {
    bindResult(static_cast<int>(n.userInfo[kWeiboQueryResultKey].asInt()),
               static_cast<int>(n.userInfo[kWeiboTypeKey].asInt()));
  });
  center.addObserver(this, kWeiboShareUnBindWeiboNotification, [this](const platform::Notification& n) {
    unBindResult(static_cast<int>(n.userInfo[kWeiboQueryResultKey].asInt()),
                 static_cast<int>(n.userInfo[kWeiboTypeKey].asInt()));
  });
  WeiboShareClients::setCurrent(this);
}

WeiboShareEngine::~WeiboShareEngine() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  TencentWeiboEngine::releaseEngine();
  slots_.fill(nullptr);
  weiBoEngine_->setDelegate(nullptr);
  tencentOAuth_->setSessionDelegate(nullptr);
  renren_->setDelegate(nullptr);
  if (WeiboShareClients::current() == this) WeiboShareClients::setCurrent(nullptr);
}

WeiboShareDelegate* WeiboShareEngine::delegateOf(int target) const {
  platform::assertMainThread();
  return validTarget(target) ? slots_[target] : nullptr;
}

WeiboShareDelegate* WeiboShareEngine::take(int target) {
  auto* d = slots_[target];
  slots_[target] = nullptr;
  return d;
}

bool WeiboShareEngine::isBonding(int target) const {
  platform::assertMainThread();
  if (target == kShareTargetSinaWeibo) return weiBoEngine_->isLoggedIn() && !weiBoEngine_->isAuthorizeExpired();
  if (target == kShareTargetRenren) return renren_->isSessionValid();
  if (target == kShareTargetQZone)
    return !tencentOAuth_->accessToken().empty() && tencentOAuth_->expirationDate() && !isAuthorizeExpired(target);
  if (target == kShareTargetTencentWeibo) return TencentWeiboEngine::shareTecentEngine().isLogin();
  return false;
}

bool WeiboShareEngine::isAuthorizeExpired(int target) const {
  platform::assertMainThread();
  if (target == kShareTargetSinaWeibo) return weiBoEngine_->isAuthorizeExpired();
  if (target == kShareTargetRenren) return renren_->isAuthorizeExpired();
  if (target == kShareTargetQZone)
    return tencentOAuth_->expirationDate() &&
           static_cast<double>(*tencentOAuth_->expirationDate()) <= platform::Clock::current().now();
  if (target == kShareTargetTencentWeibo) return TencentWeiboEngine::shareTecentEngine().isAuthorizeExpired();
  return false;
}

std::optional<std::string> WeiboShareEngine::getNickName(int target) {
  platform::assertMainThread();
  std::string* cache = nullptr;
  int accountType = 0;
  switch (target) {
    case kShareTargetSinaWeibo: cache = &sinaNickName_; accountType = kWeiboAccountSina; break;
    case kShareTargetQZone: cache = &qqZoneNickName_; accountType = kWeiboAccountQZone; break;
    case kShareTargetRenren: cache = &renrenNickName_; accountType = kWeiboAccountRenren; break;
    case kShareTargetTencentWeibo: return TencentWeiboEngine::shareTecentEngine().nickName();
    default: return std::nullopt;
  }
  if (!cache->empty()) return *cache;
  const auto text = ShareStorage::shareInst().getWeiboPublicInfo(accountType);
  if (!text || text->empty()) return std::nullopt;
  *cache = parseNickName(*text).value_or(std::string());
  return *cache;
}

std::optional<std::string> WeiboShareEngine::parseNickName(const std::string& publicText) {
  if (publicText.empty()) return std::nullopt;
  return ShareStorage::member(ShareStorage::parseText(publicText), kWeiboTextNickName);
}

int WeiboShareEngine::parseNickNameType(const std::string& publicText) {
  const auto type = ShareStorage::member(ShareStorage::parseText(publicText), kWeiboTextType);
  if (type.empty()) return 1;
  try {
    return std::stoi(type);
  } catch (...) {
    return 0;
  }
}

std::optional<std::string> WeiboShareEngine::parseUserId(const std::string& publicText) {
  auto id = ShareStorage::member(ShareStorage::parseText(publicText), kWeiboTextUserId);
  if (id.empty()) return std::nullopt;
  return id;
}

void WeiboShareEngine::Bonding(int target, WeiboShareDelegate* delegate) {
  platform::assertMainThread();
  if (target == kShareTargetRenren) {
    slots_[target] = delegate;
    renren_->authorizationWithPermisson(
        {"publish_blog", "publish_feed", "photo_upload", "publish_share", "status_update", "operate_like"}, this);
    return;
  }
  if (target == kShareTargetQZone) {
    slots_[target] = delegate;
    tencentOAuth_->authorize({"get_user_info", "add_share", "add_topic", "add_one_blog", "list_album",
                              "upload_pic", "list_photo", "add_album", "check_page_fans"},
                             false);
    return;
  }
  if (target == kShareTargetSinaWeibo) {
    slots_[target] = delegate;
    weiBoEngine_->logIn();
    return;
  }
  if (target != kShareTargetTencentWeibo) return;
  slots_[target] = delegate;
  auto& tencent = TencentWeiboEngine::shareTecentEngine();
  tencent.setDelegate(this);
  tencent.logIn();
}

void WeiboShareEngine::UnBonding(int target, WeiboShareDelegate* delegate) {
  platform::assertMainThread();
  if (target == kShareTargetRenren) {
    slots_[target] = delegate;
    renren_->logOut(this);  // its own logout report is not passed on: the service's answer is
    return;
  }
  if (target == kShareTargetQZone) {
    slots_[target] = delegate;
    tencentOAuth_->logOut();  // reported on the service's answer
    return;
  }
  if (target == kShareTargetSinaWeibo) {
    slots_[target] = delegate;
    weiBoEngine_->logOut();  // reported on the service's answer
    return;
  }
  if (target != kShareTargetTencentWeibo) return;
  slots_[target] = delegate;
  auto& tencent = TencentWeiboEngine::shareTecentEngine();
  tencent.setDelegate(this);
  tencent.logOut();  // reported on the service's answer
}

void WeiboShareEngine::SetText(const std::optional<std::string>& text, const std::optional<std::string>& imageUrl,
                               const std::optional<platform::Bytes>& image, int target, WeiboShareDelegate* delegate,
                               const std::optional<std::string>& title, const std::optional<std::string>&) {
  platform::assertMainThread();
  if (target == kShareTargetRenren) {
    slots_[target] = delegate;
    renren_->publishPhoto(image.value_or(platform::Bytes()), text.value_or(std::string()), kRenrenPhoto, this);
    return;
  }
  if (target == kShareTargetQZone) {
    slots_[target] = delegate;
    const auto site = QQConnectConfig::current().siteUrl;
    const bool httpImage = imageUrl && !imageUrl->empty() && imageUrl->rfind("http://", 0) == 0;
    tencentOAuth_->addShareWithParams({{"comment", platform::Value(text.value_or(std::string()))},
                                       {"images", platform::Value(httpImage ? *imageUrl : std::string())},
                                       {"nswb", platform::Value("1")},
                                       {"site", platform::Value(site)},
                                       {"source", platform::Value("4")},
                                       {"title", platform::Value(title && !title->empty() ? *title
                                                                                          : std::string("#Kivo直播#"))},
                                       {"url", platform::Value(site)}});
    return;
  }
  if (target == kShareTargetSinaWeibo) {
    slots_[target] = delegate;
    weiBoEngine_->sendWeiBoWithText(text.value_or(std::string()), image, kSinaPost);
    return;
  }
  if (target != kShareTargetTencentWeibo) return;
  slots_[target] = delegate;
  auto& tencent = TencentWeiboEngine::shareTecentEngine();
  tencent.setDelegate(this);
  tencent.sendWeibo(text, image);
}

void WeiboShareEngine::listenOfficialWeibo(bool flag) {
  platform::assertMainThread();
  if (flag) return;
  const auto config = SinaWeiboConfig::current();
  weiBoEngine_->loadRequest("friendships/create.json", "POST",
                            {{"uid", platform::Value(config.officialUid)},
                             {"screen_name", platform::Value(config.officialScreenName)}},
                            kSinaFollow);
}

void WeiboShareEngine::clearAllWeiboData() {
  platform::assertMainThread();
  weiBoEngine_->deleteAuthorizeDataInKeychain();
  tencentOAuth_->deleteTokens();
  renren_->doLogOut();
  TencentWeiboEngine::shareTecentEngine().doLogOut();
}

void WeiboShareEngine::readAllWeiboData() {
  platform::assertMainThread();
  weiBoEngine_->readAuthorizeDataFromKeychain();
  tencentOAuth_->readKeyChain();
  renren_->readBindingInfo();
  TencentWeiboEngine::shareTecentEngine().readBindInfo();
}

void WeiboShareEngine::engineDidLogIn() {
  platform::assertMainThread();
  weiBoEngine_->loadRequest("users/show.json", "GET", {{"uid", platform::Value(weiBoEngine_->userID())}},
                            kSinaUserInfo);
}

void WeiboShareEngine::didFailToLogInWithError(const platform::Error& error) {
  platform::assertMainThread();
  weiBoEngine_->deleteAuthorizeDataInKeychain();
  if (auto* d = take(kShareTargetSinaWeibo)) d->LoginErrWithReuslt(error, kShareTargetSinaWeibo);
}

void WeiboShareEngine::requestDidSucceedWithResult(int tag, const platform::Value& result) {
  platform::assertMainThread();
  if (tag == kSinaPost) {
    if (auto* d = take(kShareTargetSinaWeibo)) d->SendWeibFinished(kShareTargetSinaWeibo);
  } else if (tag == kSinaUserInfo) {
    const auto& screenName = result["screen_name"];
    if (!screenName.isString() || screenName.asString().empty()) {
      weiBoEngine_->deleteAuthorizeDataInKeychain();
      if (auto* d = take(kShareTargetSinaWeibo)) d->LoginErrWithReuslt(std::nullopt, kShareTargetSinaWeibo);
      return;
    }
    sinaNickName_ = screenName.asString();
    const auto pub = ShareStorage::formatText(
        {{kWeiboTextType, std::to_string(kWeiboAccountSina)}, {kWeiboTextNickName, sinaNickName_}});
    const auto priv = ShareStorage::formatText({{kWeiboTextUserId, weiBoEngine_->userID()},
                                                {kWeiboTextAccessToken, weiBoEngine_->accessToken()},
                                                {kWeiboTextExpireTime,
                                                 ShareStorage::expiryText(weiBoEngine_->expireTime())}});
    if (auto* model = ShareShell::shareModel()) {
      model->bindWeibo(kWeiboAccountSina, pub, priv);
    } else {
      logError(__func__, "No share model: the binding is not sent");
    }
    auto& storage = ShareStorage::shareInst();
    storage.saveWeiboPrivateInfo(kWeiboAccountSina, priv);
    storage.saveWeiboPublicInfo(kWeiboAccountSina, pub);
  }
  // A follow's answer changes nothing.
}

void WeiboShareEngine::requestDidFailWithError(int tag, const platform::Error& error) {
  platform::assertMainThread();
  if (tag == kSinaPost) {
    logError(__func__, "sina-sendWeibo:%s", error.description.c_str());
    if (auto* d = take(kShareTargetSinaWeibo)) d->SendWeiboWithResult(error, kShareTargetSinaWeibo);
  } else if (tag == kSinaUserInfo) {
    logError(__func__, "sina-EGetUserInfo:%s", error.description.c_str());
    weiBoEngine_->deleteAuthorizeDataInKeychain();
    if (auto* d = take(kShareTargetSinaWeibo)) d->LoginErrWithReuslt(std::nullopt, kShareTargetSinaWeibo);
  }
}

bool WeiboShareEngine::clearDelegate(const WeiboShareDelegate* delegate) {
  platform::assertMainThread();
  bool held = false;
  for (int target : {kShareTargetTencentWeibo, kShareTargetSinaWeibo, kShareTargetRenren, kShareTargetQZone}) {
    if (slots_[target] == delegate && delegate) {
      slots_[target] = nullptr;
      held = true;
    }
  }
  return held;
}

void WeiboShareEngine::loginSucceed() {
  platform::assertMainThread();
  auto& tencent = TencentWeiboEngine::shareTecentEngine();
  tencent.getNickName([this] {
    auto& engine = TencentWeiboEngine::shareTecentEngine();
    if (!engine.nickName().empty()) {
      engine.saveUserInfo();  // the service's answer completes the binding
    } else {
      loginFailed();  // already a later turn of the main loop
    }
  });
}

void WeiboShareEngine::loginFailed() {
  platform::assertMainThread();
  logInfo(__func__, "qqWeibo-loginFailed:%s", "(null)");
  TencentWeiboEngine::shareTecentEngine().doLogOut();
  if (auto* d = take(kShareTargetTencentWeibo)) d->LoginErrWithReuslt(std::nullopt, kShareTargetTencentWeibo);
}

void WeiboShareEngine::sendFinished() {
  platform::assertMainThread();
  auto* d = take(kShareTargetTencentWeibo);
  TencentWeiboEngine::shareTecentEngine().setDelegate(nullptr);
  if (d) d->SendWeibFinished(kShareTargetTencentWeibo);
}

void WeiboShareEngine::sendError() {
  platform::assertMainThread();
  logInfo(__func__, "qqWeibo-loginFailed:%s", "(null)");
  auto* d = take(kShareTargetTencentWeibo);
  TencentWeiboEngine::shareTecentEngine().setDelegate(nullptr);
  if (d) d->SendWeiboWithResult(std::nullopt, kShareTargetTencentWeibo);
}

void WeiboShareEngine::tencentDidLogin() {
  platform::assertMainThread();
  tencentOAuth_->getUserInfo();
  platform::NotificationCenter::defaultCenter().post(kSinaWeiboUIDispearedNotification);
}

void WeiboShareEngine::tencentDidNotLogin(bool cancelled) {
  platform::assertMainThread();
  if (!cancelled) {
    if (auto* d = take(kShareTargetQZone)) d->LoginErrWithReuslt(std::nullopt, kShareTargetQZone);
  }
  platform::NotificationCenter::defaultCenter().post(kSinaWeiboUIDispearedNotification);
}

void WeiboShareEngine::tencentDidNotNetWork() {
  platform::assertMainThread();
  ShareShell::showAlert("标题", "无网络连接，请设置网络", "确定");
  platform::NotificationCenter::defaultCenter().post(kSinaWeiboUIDispearedNotification);
}

void WeiboShareEngine::getUserInfoResponse(int retCode, const platform::Value& answer) {
  platform::assertMainThread();
  if (retCode != 0) {
    logInfo(__func__, "qqZONE-getUserInfo:%d", retCode);
    tencentOAuth_->deleteTokens();
    if (auto* d = take(kShareTargetQZone)) d->LoginErrWithReuslt(std::nullopt, kShareTargetQZone);
    return;
  }
  qqZoneNickName_ = answer["nickname"].asString();
  const auto pub = ShareStorage::formatText(
      {{kWeiboTextType, std::to_string(kWeiboAccountQZone)}, {kWeiboTextNickName, qqZoneNickName_}});
  const auto priv = ShareStorage::formatText({{kWeiboTextAccessToken, tencentOAuth_->accessToken()},
                                              {kWeiboTextOpenId, tencentOAuth_->openId()},
                                              {kWeiboTextExpireTime,
                                               ShareStorage::expiryText(tencentOAuth_->expirationDate())}});
  if (auto* model = ShareShell::shareModel()) {
    model->bindWeibo(kWeiboAccountQZone, pub, priv);
  } else {
    logError(__func__, "No share model: the binding is not sent");
  }
  auto& storage = ShareStorage::shareInst();
  storage.saveWeiboPrivateInfo(kWeiboAccountQZone, priv);
  storage.saveWeiboPublicInfo(kWeiboAccountQZone, pub);
}

void WeiboShareEngine::addShareResponse(int retCode, const platform::Value& answer) {
  platform::assertMainThread();
  auto* d = take(kShareTargetQZone);
  if (retCode == 0 && answer["ret"].isInt() && answer["ret"].asInt() == 0) {
    if (d) d->SendWeibFinished(kShareTargetQZone);
  } else {
    logInfo(__func__, "qqZONE-uploadPic:%s", answer.toJson().c_str());
    if (d) d->SendWeiboWithResult(std::nullopt, kShareTargetQZone);
  }
}

void WeiboShareEngine::renrenDidLogin() {
  platform::assertMainThread();
  renren_->getUsersInfo("uid,name,sex,birthday,headurl", kRenrenUserInfo, this);
}

void WeiboShareEngine::renrenLoginFailWithError(const platform::Error& error) {
  platform::assertMainThread();
  if (auto* d = take(kShareTargetRenren)) d->LoginErrWithReuslt(error, kShareTargetRenren);
}

void WeiboShareEngine::renrenRequestDidReturnResponse(int tag, const platform::Value& root) {
  platform::assertMainThread();
  if (tag == kRenrenPhoto) {
    if (auto* d = take(kShareTargetRenren)) d->SendWeibFinished(kShareTargetRenren);
    return;
  }
  if (tag != kRenrenUserInfo) return;
  // The last record with a name wins.
  std::optional<std::string> pub;
  for (const auto& user : root.asArray()) {
    const auto& name = user["name"];
    if (!name.isString() || name.asString().empty()) continue;
    renrenNickName_ = name.asString();
    const auto& uid = user["uid"];
    const std::string id = uid.isString() ? uid.asString() : std::to_string(uid.asInt());
    pub = ShareStorage::formatText({{kWeiboTextType, std::to_string(kWeiboAccountRenren)},
                                    {kWeiboTextNickName, renrenNickName_},
                                    {kWeiboTextUserId, id}});
  }
  if (!pub) {
    renren_->doLogOut();
    if (auto* d = take(kShareTargetRenren)) d->LoginErrWithReuslt(std::nullopt, kShareTargetRenren);
    return;
  }
  const auto priv = ShareStorage::formatText({{kWeiboTextAccessToken, renren_->accessToken()},
                                              {kWeiboTextExpireTime, ShareStorage::expiryText(renren_->expirationDate())},
                                              {kWeiboTextSessionKey, renren_->sessionKey()},
                                              {kWeiboTextSecretKey, renren_->secret()}});
  if (auto* model = ShareShell::shareModel()) {
    model->bindWeibo(kWeiboAccountRenren, *pub, priv);
  } else {
    logError(__func__, "No share model: the binding is not sent");
  }
  auto& storage = ShareStorage::shareInst();
  storage.saveWeiboPrivateInfo(kWeiboAccountRenren, priv);
  storage.saveWeiboPublicInfo(kWeiboAccountRenren, *pub);
}

void WeiboShareEngine::renrenRequestFailWithError(int tag, const platform::Error& error) {
  platform::assertMainThread();
  if (tag == kRenrenPhoto) {
    logInfo(__func__, "renren-sendWeibo:%s", error.description.c_str());
    if (auto* d = take(kShareTargetRenren)) d->SendWeiboWithResult(error, kShareTargetRenren);
  } else if (tag == kRenrenUserInfo) {
    logInfo(__func__, "renren-EGetUserInfo:%s", error.description.c_str());
    renren_->doLogOut();
    if (auto* d = take(kShareTargetRenren)) d->LoginErrWithReuslt(std::nullopt, kShareTargetRenren);
  }
}

void WeiboShareEngine::bindResult(int result, int accountType) {
  const int target = targetOfAccount(accountType);
  const auto text = ShareStorage::shareInst().getWeiboPublicInfo(accountType);
  const bool success = result == 0 && text && !text->empty();
  if (target == kShareTargetRenren) {
    auto* d = take(target);
    if (success) {
      if (d) d->LogInFinished(target);
    } else {
      renrenNickName_.clear();
      renren_->logOut(nullptr);
      if (d) d->LoginErrWithReuslt(std::nullopt, target);
    }
    return;
  }
  if (target == kShareTargetQZone) {
    auto* d = take(target);
    if (success) {
      if (d) d->LogInFinished(target);
    } else {
      qqZoneNickName_.clear();
      tencentOAuth_->logOut();
      if (d) d->LoginErrWithReuslt(std::nullopt, target);
    }
    return;
  }
  if (target == kShareTargetSinaWeibo) {
    auto* d = take(target);
    if (success) {
      if (d) d->LogInFinished(target);
    } else {
      sinaNickName_.clear();
      weiBoEngine_->logOut();  // unbinds at the service and removes the texts
      if (d) d->LoginErrWithReuslt(std::nullopt, target);
    }
    return;
  }
  if (target != kShareTargetTencentWeibo) return;
  auto& tencent = TencentWeiboEngine::shareTecentEngine();
  auto* d = take(target);
  tencent.setDelegate(nullptr);
  if (success) {
    if (d) d->LogInFinished(target);
  } else {
    tencent.logOut();  // unbinds at the service and removes the texts
    if (d) d->LoginErrWithReuslt(std::nullopt, target);
  }
}

void WeiboShareEngine::unBindResult(int result, int accountType) {
  const int target = targetOfAccount(accountType);
  if (target == kShareTargetRenren) {
    auto* d = take(target);
    if (result != 0) {
      if (d) d->LogOutErrWithResult(std::nullopt, target);
    } else {
      renrenNickName_.clear();
      renren_->doLogOut();
      if (d) d->LogOutFinished(target);
    }
    return;
  }
  if (target == kShareTargetQZone) {
    auto* d = take(target);
    if (result != 0) {
      if (d) d->LogOutErrWithResult(std::nullopt, target);
    } else {
      qqZoneNickName_.clear();
      tencentOAuth_->deleteTokens();
      if (d) d->LogOutFinished(target);
    }
    return;
  }
  if (target == kShareTargetSinaWeibo) {
    auto* d = take(target);
    if (result != 0) {
      if (d) d->LogOutErrWithResult(std::nullopt, target);
    } else {
      sinaNickName_.clear();
      weiBoEngine_->deleteAuthorizeDataInKeychain();
      if (d) d->LogOutFinished(target);
    }
    return;
  }
  if (target != kShareTargetTencentWeibo) return;
  auto& tencent = TencentWeiboEngine::shareTecentEngine();
  auto* d = take(target);
  tencent.setDelegate(nullptr);
  if (result != 0) {
    if (d) d->LogOutErrWithResult(std::nullopt, target);
  } else {
    tencent.doLogOut();
    if (d) d->LogOutFinished(target);
  }
}
