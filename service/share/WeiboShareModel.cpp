#include "service/share/WeiboShareModel.h"

#include <atomic>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/share/ShareStorage.h"
#include "service/share/WeiboShareClients.h"
#include "utils/files/FileUtils.h"

namespace {

std::string nextUserTaskKey() {
  static std::atomic<uint64_t> serial{0};
  return "WeiboShareModel#" + std::to_string(++serial);
}

template <class List>
platform::Value arrayOf(const List& list) {
  platform::Value::Array out;
  for (const auto& item : list) out.emplace_back(std::static_pointer_cast<platform::Object>(item));
  return platform::Value(std::move(out));
}

void postResult(const char* name, int result, int type) {
  platform::Value info;
  info.set(kWeiboQueryResultKey, platform::Value(result));
  info.set(kWeiboTypeKey, platform::Value(type));
  platform::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
}

}  // namespace

WeiboShareModel::WeiboShareModel() : WeiboShareModel(std::make_unique<WeiboShareCore>(), &HTTPCore::sharedObject()) {}

WeiboShareModel::WeiboShareModel(std::unique_ptr<WeiboShareCore> core, HTTPCore* httpCore)
    : weiboCore_(std::move(core)), httpCore_(httpCore), userTaskKey_(nextUserTaskKey()) {
  weiboCore_->setDelegate(this);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kLoginSucceededNotification, [this](const platform::Notification&) { onLoginSucceeded(); });
  center.addObserver(this, HTTPCore::completedNotificationNameWithTaskName(kWeiboDownloadTaskName),
                     [this](const platform::Notification& n) {
                       const auto& key = n.userInfo[kHTTPCoreKeyUserTaskKey];
                       if (!key.isString() || key.asString() != userTaskKey_) return;
                       if (!n.userInfo.has(kHTTPCoreKeyDownloadURL)) return;
                       platform::NotificationCenter::defaultCenter().post(kWeiboShareThumbDownloadedNotification,
                                                                          nullptr, n.userInfo);
                     });
  // Made for a user already signed in: that sign-in's notice has gone by (or is being delivered, and
  // observers added now do not hear it), so its steps run here, once.
  auto& auth = AuthModel::sharedObject();
  if (auth.loggedIn() && auth.loginType() == LoginTypeUser) onLoginSucceeded();
}

WeiboShareModel::~WeiboShareModel() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  weiboCore_->setDelegate(nullptr);
}

bool WeiboShareModel::bindWeibo(int type, const std::string& name, const std::string& account) {
  platform::assertMainThread();
  return weiboCore_->bindWeibo(type, name, account);
}
bool WeiboShareModel::unbindWeibo(int type) { return weiboCore_->unbindWeibo(type); }
bool WeiboShareModel::queryWeiboAccount() { return weiboCore_->queryWeiboAccount(); }
bool WeiboShareModel::queryWeiboTemplate() { return weiboCore_->queryWeiboTemplate(); }
bool WeiboShareModel::queryWeiboPublicInfo(const std::optional<std::vector<int64_t>>& uids,
                                           const std::optional<std::vector<int>>& types) {
  platform::assertMainThread();
  return weiboCore_->queryWeiboPublicInfo(uids, types);
}

void WeiboShareModel::downloadLiveImage(const std::string& url) {
  platform::assertMainThread();
  if (!httpCore_) return;
  // The download writes into the directory; it is made here as the other pictures' downloads do.
  platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryTemporary));
  const auto path = FileUtils::getLocalFileName(kLocalDirectoryTemporary, url);
  httpCore_->downloadFileWithURL(url, false, HTTPByteRange{}, path, platform::Value(),
                                 std::string(kWeiboDownloadTaskName), {}, false, platform::Value(userTaskKey_),
                                 false);
}

void WeiboShareModel::readWeiboInfo() {
  platform::assertMainThread();
  if (auto* clients = WeiboShareClients::current()) clients->readAllWeiboData();
}

void WeiboShareModel::clearAllShareInfo() {
  platform::assertMainThread();
  auto& storage = ShareStorage::shareInst();
  for (int type : {kWeiboAccountSina, kWeiboAccountTencent, kWeiboAccountQZone, kWeiboAccountRenren})
    storage.removeWeiboAccount(type);
  if (auto* clients = WeiboShareClients::current()) clients->clearAllWeiboData();
}

void WeiboShareModel::onLoginSucceeded() {
  const uint32_t uid = AuthModel::sharedObject().myUid();
  auto& storage = ShareStorage::shareInst();
  const auto owner = storage.ownerUid();
  // The texts belong to one user: those of the previous sign-in, or kept from another user's session
  // before this model was made, go before this user's list is asked for.
  if ((lastLoginUid_ && *lastLoginUid_ != uid) || (owner && *owner != uid)) clearAllShareInfo();
  lastLoginUid_ = uid;
  storage.setOwnerUid(uid);
  queryWeiboAccount();
}

void WeiboShareModel::handleWeiboInfo(const WeiBoInfoList& accounts) {
  platform::assertMainThread();
  clearAllShareInfo();
  auto& storage = ShareStorage::shareInst();
  for (const auto& info : accounts) {
    storage.saveWeiboPrivateInfo(info->type, info->privateContent);
    storage.saveWeiboPublicInfo(info->type, info->publicContent);
  }
  readWeiboInfo();
  platform::Value userInfo;
  userInfo.set(kWeiboInfoKey, arrayOf(accounts));
  platform::NotificationCenter::defaultCenter().post(kWeiboShareGetInfoNotification, nullptr, std::move(userInfo));
}

void WeiboShareModel::handleWeiboPublicInfo(const WeiBoInfoList& accounts) {
  platform::assertMainThread();
  platform::Value userInfo;
  userInfo.set(kWeiboInfoKey, arrayOf(accounts));
  platform::NotificationCenter::defaultCenter().post(kWeiboShareGetPublicInfoNotification, nullptr,
                                                     std::move(userInfo));
}

void WeiboShareModel::handleWeiboTemplateInfo(const WeiBoShareTemplateList& templates) {
  platform::assertMainThread();
  platform::Value userInfo;
  userInfo.set(kWeiboTemplateInfoKey, arrayOf(templates));
  platform::NotificationCenter::defaultCenter().post(kWeiboShareGetTemplateNotification, nullptr,
                                                     std::move(userInfo));
}

void WeiboShareModel::handleWeiboUnBindResult(int result, int weiboType) {
  platform::assertMainThread();
  postResult(kWeiboShareUnBindWeiboNotification, result, weiboType);
}

void WeiboShareModel::handleWeiboBindResult(int result, int weiboType) {
  platform::assertMainThread();
  postResult(kWeiboShareBindWeiboNotification, result, weiboType);
}
