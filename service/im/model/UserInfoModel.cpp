/*
 * Keeps the known users of the signed-in account as shared objects in a map by uid and fills them
 * from the local store and from the info core. A typical query puts a placeholder in the map for
 * each unknown uid, asks the store, then, when logged in, asks the core. Core answers arrive in
 * callbacks, which merge them into the cached object, save it and post a notification with it.
 * Stored values only fill gaps, while core answers overwrite. The cache has no lock and is used on
 * the main thread.
 */
#include "service/im/model/UserInfoModel.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Date.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/CoreStorage.h"
#include "service/http/HTTPCore.h"
#include "service/im/model/ImMsgUserInfoHelper.h"
#include "service/im/model/PerAccountSlot.h"
#include "service/storage/im/ImStorage.h"
#include "utils/files/FileUtils.h"

namespace {

constexpr int32_t kQueryWindowSeconds = 60;

// The one model and the uid it was made for, under the class-wide lock.
PerAccountSlot<UserInfoModel>& slot() {
  static PerAccountSlot<UserInfoModel> s;
  return s;
}

// Whole seconds of the absolute clock (since 2001), as the query windows keep them.
int32_t absoluteSeconds() {
  return static_cast<int32_t>(std::floor(platform::Date::now().timeIntervalSinceReferenceDate()));
}

// The entries share ownership with the list, so observers of a notification get the same objects
// and see later changes to them.
platform::Value userListValue(const UserInfoModel::UserInfoList& users) {
  platform::Value::Array array;
  array.reserve(users.size());
  for (const auto& u : users) array.emplace_back(std::static_pointer_cast<platform::Object>(u));
  return platform::Value(std::move(array));
}

std::shared_ptr<UserStatus> defaultStatus() {
  auto status = std::make_shared<UserStatus>();
  status->setState(2);
  status->setPlatform(1);
  status->setNetwork(0);
  return status;
}

// Derives the file name from the address and writes it into the portrait passed in. A name already
// set is kept, and an empty result is not stored, so a later call can try again.
void setLocalPortraitName(RemoteFile& portrait) {
  if (portrait.localFile() || portrait.remoteUrl().value_or("").empty()) return;
  std::string name = FileUtils::getLocalFileName(kLocalDirectoryUserPortraits, *portrait.remoteUrl());
  if (!name.empty()) portrait.setLocalFile(std::move(name));
}

}  // namespace

// ---- Instance per account

std::shared_ptr<UserInfoModel> UserInfoModel::sharedObject() {
  return slot().get(AuthModel::sharedObject().myUid(), "UserInfoModel", [] { resetSharedObject(); });
}

void UserInfoModel::resetSharedObject() {
  slot().reset();
}

UserInfoModel::UserInfoModel() : UserInfoModel(std::make_unique<UserInfoCore>()) {}

// Takes over the core. The login state is read from storage here because a model made after
// sign-in has missed the notification that would set it. The helper hands back single uids, each
// of which becomes a status query.
UserInfoModel::UserInfoModel(std::unique_ptr<UserInfoCore> core)
    : userInfoCore_(std::move(core)),
      httpCore_(&HTTPCore::sharedObject()),
      loggedIn_(CoreStorage::sharedObject().loggedIn()),
      imMsgUserListHelper_(
          std::make_unique<ImMsgUserInfoHelper>([this](uint32_t uid) { queryUserStatus({uid}); })) {
  // Set in the body, once all members exist, since the core and the observers can call back into
  // the model.
  userInfoCore_->setDelegate(this);
  observe();
}

// The flag goes down first: store callbacks still under way hold their own share of it and test it
// before they touch the model. After that the observers and the core's delegate, which carry a
// plain pointer to it, are released.
UserInfoModel::~UserInfoModel() {
  *alive_ = false;
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  userInfoCore_->setDelegate(nullptr);
}

// All four are registered under this, so the destructor can remove them with one call.
void UserInfoModel::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kLoginStateNotification,
                     [this](const platform::Notification& n) { handleLoginStateNotification(n); });
  center.addObserver(
      this, kHTTPCoreNotificationDownloadPortraitCompleted,
      [this](const platform::Notification& n) { handleHTTPCoreNotificationDownloadPortraitCompleted(n); });
  center.addObserver(
      this, kHTTPCoreNotificationDownloadAlbumCompleted,
      [this](const platform::Notification& n) { handleHTTPCoreNotificationDownloadAlbumCompleted(n); });
  center.addObserver(this, kLoginSucceededNotification,
                     [this](const platform::Notification&) { onLoginSucceeded(); });
}

// Called for its effect, not its result: it makes the slot look at the uid that has just signed
// in.
void UserInfoModel::onLoginSucceeded() { sharedObject(); }

// Runs on login and on logout alike. Requests under way may never be answered after such a change,
// and uids left in the generic store maps would be held back for good, as those have no time
// window. The user cache itself is kept.
void UserInfoModel::handleLoginStateNotification(const platform::Notification& notification) {
  platform::assertMainThread();
  pendingQueryUserPortrait_.clear();
  pendingQueryUserInfo_.clear();
  pendingDownloadUserPortrait_.clear();
  pendingDownloadChannelUserPortrait_.clear();
  queryingListUserGenericStore_.clear();
  queryUserGenericStore_.clear();
  loggedIn_ = notification.userInfo["Loggedin"].asBool();
  if (loggedIn_) userInfoCore_->queryUserChannel({});
}

uint32_t UserInfoModel::myUid() const { return userInfoCore_ ? userInfoCore_->uid() : 0; }

// ---- Cache

std::shared_ptr<UserInfo> UserInfoModel::retrieveUserInfo(std::optional<uint32_t> uid) const {
  platform::assertMainThread();
  if (!uid) return nullptr;
  auto it = userInfoMap_.find(*uid);
  return it == userInfoMap_.end() ? nullptr : it->second;
}

std::shared_ptr<UserInfo> UserInfoModel::locateCachedUserInfo(std::optional<uint32_t> uid) const {
  platform::assertMainThread();
  return retrieveUserInfo(uid);
}

// Replaces an entry that is already there, and holders of the old object would then miss later
// updates. Callers in this code therefore look the uid up first and merge when it is found.
void UserInfoModel::cacheUserInfo(const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  if (!user || !user->uid()) {
    logError("UserInfoModel::cacheUserInfo", "Cannot set userInfo into the map due to the uid is nil");
    return;
  }
  if (!user->status()) user->setStatus(defaultStatus());
  userInfoMap_[*user->uid()] = user;
}

// Merges a partly filled user into the cache: absent fields leave the cached value alone, unlike
// the core's answers, which can clear one. Status, VIP data, channel and logout time are not
// copied to a user already cached. The returned object is the cached one, so callers should go on
// with it and not with the argument.
std::shared_ptr<UserInfo> UserInfoModel::updateUserInfo(const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  if (!user || !user->uid()) return user;
  auto cached = retrieveUserInfo(user->uid());
  if (cached) {
    if (auto v = user->nickName()) cached->setNickName(v);
    if (auto v = user->imid()) cached->setImid(v);
    if (auto v = user->experience()) cached->setExperience(v);
    if (auto v = user->remark()) cached->setRemark(v);
    if (auto v = user->signature()) cached->setSignature(v);
    if (auto v = user->gender()) cached->setGender(v);
    if (auto v = user->birthday()) cached->setBirthday(v);
    if (auto v = user->area()) cached->setArea(v);
    if (auto v = user->province()) cached->setProvince(v);
    if (auto v = user->city()) cached->setCity(v);
    if (auto v = user->selfIntro()) cached->setSelfIntro(v);
    if (auto v = user->portrait()) cached->setPortrait(v);
    if (auto v = user->album()) cached->setAlbum(v);
    if (auto v = user->timestamp()) cached->setTimestamp(v);
    if (auto v = user->flowerCount()) cached->setFlowerCount(v);
    if (auto v = user->fansCount()) cached->setFansCount(v);
    if (auto v = user->bubbleData()) cached->setBubbleData(v);
  } else {
    cacheUserInfo(user);
    cached = user;
  }
  ImStorage::sharedObject()->saveUserInfos({cached});
  return cached;
}

// Reports through the callback, before returning if every uid is cached and otherwise when the
// store answers. Placeholders count as cached: with {5, 5} and 5 unknown, the first 5 goes to the
// store and the second finds the placeholder and enters the result at once.
void UserInfoModel::loadCachedUserInfo(const UidList& uids, UserInfoListBlock callback) {
  platform::assertMainThread();
  UserInfoList result;
  UidList missing;
  for (uint32_t uid : uids) {
    if (auto cached = retrieveUserInfo(uid)) {
      result.push_back(cached);
      continue;
    }
    // A placeholder at once, so that answers arriving before the store's always find an object.
    auto placeholder = std::make_shared<UserInfo>();
    placeholder->setUid(uid);
    cacheUserInfo(placeholder);
    missing.push_back(uid);
  }
  if (missing.empty()) {
    if (callback) callback(result);
    return;
  }
  auto store = ImStorage::sharedObject();
  // Shared with the callbacks, because the model may be gone by the time the store answers.
  auto alive = alive_;
  store->queryUserInfos(missing, [this, alive, callback, result](UserInfoList rows) {
    if (*alive) answerStoreRows(rows, callback, result);
  });
  // Bubble data comes from a query of its own, and the callback does not wait for it.
  store->queryUserBubleInfos(missing, [this, alive](UserInfoList rows) {
    if (*alive) answerStoreBubbles(rows);
  });
}

// The result starts with the users that were cached before the query. With 5 cached and 6 looked
// up, it ends as {5, 6}; if the store has no row for 6, it stays {5}, though the placeholder for 6
// remains in the cache.
void UserInfoModel::answerStoreRows(const UserInfoList& rows, const UserInfoListBlock& callback,
                                    UserInfoList result) {
  for (const auto& row : rows) {
    if (!row || !row->uid()) continue;
    auto cached = retrieveUserInfo(row->uid());
    if (!cached) {
      cacheUserInfo(row);
      result.push_back(row);
      continue;
    }
    // Only the fields the cache does not hold yet: cached values always win over stored ones.
    if (!cached->nickName() && row->nickName()) cached->setNickName(row->nickName());
    if (!cached->imid() && row->imid()) cached->setImid(row->imid());
    if (!cached->experience() && row->experience()) cached->setExperience(row->experience());
    if (!cached->remark() && row->remark()) cached->setRemark(row->remark());
    if (!cached->signature() && row->signature()) cached->setSignature(row->signature());
    if (!cached->gender() && row->gender()) cached->setGender(row->gender());
    if (!cached->birthday() && row->birthday()) cached->setBirthday(row->birthday());
    if (!cached->area() && row->area()) cached->setArea(row->area());
    if (!cached->province() && row->province()) cached->setProvince(row->province());
    if (!cached->city() && row->city()) cached->setCity(row->city());
    if (!cached->timestamp() && row->timestamp()) cached->setTimestamp(row->timestamp());
    if (!cached->selfIntro() && row->selfIntro()) cached->setSelfIntro(row->selfIntro());
    if (!cached->portrait() && row->portrait()) {
      cached->setPortrait(row->portrait());
      setLocalPortraitName(*row->portrait());
    }
    if (!cached->album() && row->album()) cached->setAlbum(row->album());
    if (!cached->flowerCount() && row->flowerCount()) cached->setFlowerCount(row->flowerCount());
    if (!cached->fansCount() && row->fansCount()) cached->setFansCount(row->fansCount());
    result.push_back(cached);
  }
  if (!result.empty())
    platform::NotificationCenter::defaultCenter().post(
        kUserInfoChangeNotification, weak_from_this().lock(),
        platform::Value::Dictionary{{kUserInfoKeyUserList, userListValue(rows)}});
  // Called even when no row came, so the caller hears the end of the query in either case.
  if (callback) callback(result);
}

void UserInfoModel::answerStoreBubbles(const UserInfoList& rows) {
  for (const auto& row : rows) {
    if (!row || !row->uid()) continue;
    auto cached = retrieveUserInfo(row->uid());
    if (!cached) {
      // Stored data is only provisional: with the flag at false, the service's value can still be
      // asked for and put over it.
      row->setBubbleDataRefreshed(false);
      cacheUserInfo(row);
      continue;
    }
    // A value fetched from the service during this run is never overwritten by the stored one.
    if (!cached->bubbleDataRefreshed().value_or(false) && row->bubbleData())
      cached->setBubbleData(row->bubbleData());
  }
}

// Loading comes first so that an answer finds its object. The store is asked when logged out too,
// but the block runs only when logged in. It runs before this method returns, so it may capture
// the model without the alive flag.
void UserInfoModel::executeQuery(const UidList& uids, const QueryBlock& block) {
  platform::assertMainThread();
  loadCachedUserInfo(uids);
  if (loggedIn_ && block) block();
}

void UserInfoModel::notifyUserInfoChange(const std::string& name, const UserInfoList& users) {
  platform::assertMainThread();
  if (users.empty()) return;
  ImStorage::sharedObject()->saveUserInfos(users);
  platform::NotificationCenter::defaultCenter().post(
      name, weak_from_this().lock(),
      platform::Value::Dictionary{{kUserInfoKeyUserList, userListValue(users)}});
}

// ---- Queries

bool UserInfoModel::throttle(std::set<uint32_t>& pending, int32_t& windowEnd, UidList& uids) {
  // Trims uids in place to those worth asking and returns false when none is left. The window is
  // shared by all uids of a set: opened at second 1000 it ends at 1060, so uid 7, asked at 1000,
  // is skipped up to 1060 and passes at 1061, but so does uid 8, asked at 1059. A windowEnd of 0
  // means that no window was opened yet.
  const int32_t now = absoluteSeconds();
  if (windowEnd == 0) {
    windowEnd = now + kQueryWindowSeconds;
  } else if (now > windowEnd) {
    windowEnd = now + kQueryWindowSeconds;
    pending.clear();
  }
  UidList remaining;
  std::set<uint32_t> seen;
  for (uint32_t uid : uids) {
    // With 7 pending, {7, 8, 8, 9} becomes {8, 9}; the order is kept.
    if (pending.count(uid) || !seen.insert(uid).second) continue;
    remaining.push_back(uid);
  }
  uids = std::move(remaining);
  if (uids.empty()) return false;
  pending.insert(uids.begin(), uids.end());
  return true;
}

void UserInfoModel::queryUserInfo(const UidList& uids) {
  platform::assertMainThread();
  UidList asked;
  const uint32_t me = myUid();
  // The signed-in user is left out here; the portrait query below has no such filter.
  for (uint32_t uid : uids)
    if (uid != me) asked.push_back(uid);
  if (!throttle(pendingQueryUserInfo_, timeToClearPendingQueryUserInfo_, asked)) return;
  executeQuery(asked, [this, asked] {
    // A refused request frees its uids at once. Logged out, the block does not run and they stay
    // pending until the window ends or the login state changes.
    if (!userInfoCore_->queryUserInfo(asked))
      for (uint32_t uid : asked) pendingQueryUserInfo_.erase(uid);
  });
}

void UserInfoModel::queryUserPortrait(const UidList& uids) {
  platform::assertMainThread();
  UidList asked = uids;
  if (!throttle(pendingQueryUserPortrait_, timeToClearPendingQueryUserPortrait_, asked)) return;
  executeQuery(asked, [this, asked] {
    if (!userInfoCore_->queryUserPortrait(asked))
      for (uint32_t uid : asked) pendingQueryUserPortrait_.erase(uid);
  });
}

// This query and the status, imid and album ones have no throttle, so each call made while logged
// in goes to the core.
void UserInfoModel::queryUserRemark(const UidList& uids) {
  platform::assertMainThread();
  executeQuery(uids, [this, uids] { userInfoCore_->queryUserRemark(uids); });
}

void UserInfoModel::queryUserStatus(const UidList& uids) {
  platform::assertMainThread();
  executeQuery(uids, [this, uids] { userInfoCore_->queryUserStatus(uids); });
}

void UserInfoModel::queryUserImid(const UidList& uids) {
  platform::assertMainThread();
  executeQuery(uids, [this, uids] { userInfoCore_->queryUserImid(uids); });
}

void UserInfoModel::queryUserAlbum(const UidList& uids) {
  platform::assertMainThread();
  executeQuery(uids, [this, uids] { userInfoCore_->queryUserAlbum(uids); });
}

void UserInfoModel::queryUserLastLogoutTime(const UidList& uids) {
  platform::assertMainThread();
  if (!loggedIn_) return;
  executeQuery(uids, [this, uids] { userInfoCore_->queryUserLastLogoutTime(uids); });
}

void UserInfoModel::queryUserDetail(std::optional<uint32_t> uid) {
  platform::assertMainThread();
  if (!uid || *uid == myUid()) return;
  loadCachedUserInfo({*uid});
  if (loggedIn_) userInfoCore_->queryUserDetail(*uid);
}

void UserInfoModel::queryUserFans(std::optional<uint32_t> uid) {
  platform::assertMainThread();
  if (!uid) return;
  loadCachedUserInfo({*uid});
  if (loggedIn_) userInfoCore_->queryUserFans(*uid);
}

void UserInfoModel::queryUserFlowers(const UidList& uids) {
  platform::assertMainThread();
  loadCachedUserInfo(uids);
  if (loggedIn_) userInfoCore_->queryUserFlowers(uids);
}

void UserInfoModel::queryUserVipInfo(const UidList& uids) {
  platform::assertMainThread();
  loadCachedUserInfo(uids);
  if (loggedIn_) userInfoCore_->queryUserVipInfo(uids);
}

void UserInfoModel::queryUserCurrentChannel(const UidList& uids) { userInfoCore_->queryUserChannel(uids); }

// Keeps two maps in step: uid to batch number, and batch number to members. With {7, 8} under way,
// a call for {8, 9} sends only batch 9 holding {9}. The number travels with the request and is
// matched against seq when the answer comes.
void UserInfoModel::queryUserImGenericStore(const UidList& uids) {
  platform::assertMainThread();
  if (uids.empty()) return;
  UidList batch;
  uint32_t batchNumber = 0;
  for (uint32_t uid : uids) {
    if (queryingListUserGenericStore_.count(uid)) continue;
    if (batch.empty()) batchNumber = uid;  // a batch is named by its first uid
    batch.push_back(uid);
    queryingListUserGenericStore_[uid] = batchNumber;
  }
  if (batch.empty()) return;
  queryUserGenericStore_[batchNumber] = batch;
  userInfoCore_->getImGenericStore(batch, batchNumber, kImGenericStoreTypeBubble);
}

void UserInfoModel::updateRemark(int32_t uid, const std::string& remark) {
  platform::assertMainThread();
  userInfoCore_->updateRemark(uid, remark);
}

void UserInfoModel::changeUserImHideStatus(const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  if (!user || !user->uid()) return;
  // Copies the channel from user, absent values included, then gives the uid to the helper, whose
  // callback queries the status.
  onUserChannelChanged(user);
  imMsgUserListHelper_->setImMsgWithUid(*user->uid());
  imMsgUserListHelper_->startTimer();
}

// ---- Answers of the core

namespace {

// Merges every answered entry with a uid into its cached object (or caches the entry) and collects the
// cached objects in answer order.
template <class Merge>
UserInfoModel::UserInfoList mergeAnswers(UserInfoModel& model, const UserInfoModel::UserInfoList& answers,
                                         Merge merge) {
  UserInfoModel::UserInfoList collected;
  for (const auto& entry : answers) {
    if (!entry || !entry->uid()) continue;
    auto cached = model.retrieveUserInfo(entry->uid());
    if (cached) {
      merge(*cached, *entry);
    } else {
      // The entry itself becomes the cached object and merge is not run, so any side effect in
      // merge is limited to users known before.
      model.cacheUserInfo(entry);
      cached = entry;
    }
    collected.push_back(cached);
  }
  return collected;
}

}  // namespace

void UserInfoModel::onUserInfoQueried(const UserInfoList& users) {
  platform::assertMainThread();
  // An answer ends the hold on its uid before the window does. Uids missing from the answer stay
  // pending until then.
  for (const auto& entry : users)
    if (entry && entry->uid()) pendingQueryUserInfo_.erase(*entry->uid());
  auto list = mergeAnswers(*this, users, [](UserInfo& cached, const UserInfo& answer) {
    // Absent answers clear the cached value here. The imid is the exception: absent or 0 keeps the
    // old one.
    cached.setNickName(answer.nickName());
    cached.setGender(answer.gender());
    cached.setSignature(answer.signature());
    if (answer.imid().value_or(0) > 0) cached.setImid(answer.imid());
    cached.setExperience(answer.experience());
  });
  notifyUserInfoChange(kUserInfoChangeNotification, list);
}

void UserInfoModel::onUserRemarkQueried(const UserInfoList& users) {
  platform::assertMainThread();
  notifyUserInfoChange(
      kUserInfoChangeNotification,
      mergeAnswers(*this, users, [](UserInfo& c, const UserInfo& a) { c.setRemark(a.remark()); }));
}

void UserInfoModel::onUserImidQueried(const UserInfoList& users) {
  platform::assertMainThread();
  notifyUserInfoChange(
      kUserInfoChangeNotification,
      mergeAnswers(*this, users, [](UserInfo& c, const UserInfo& a) { c.setImid(a.imid()); }));
}

void UserInfoModel::onUserAlbumQueried(const UserInfoList& users) {
  platform::assertMainThread();
  notifyUserInfoChange(
      kUserInfoChangeNotification,
      mergeAnswers(*this, users, [](UserInfo& c, const UserInfo& a) { c.setAlbum(a.album()); }));
}

void UserInfoModel::onUserStatusChanged(const UserInfoList& users) {
  platform::assertMainThread();
  auto list = mergeAnswers(*this, users, [](UserInfo& cached, const UserInfo& answer) {
    auto status = answer.status();
    if (!status) return;
    auto old = cached.status();
    // Only the step from online to offline counts. A repeated offline answer must not move the
    // logout time, so the old status is compared before it is replaced. The time is that of the
    // local clock.
    if (old && old->isOnline() && !status->isOnline()) {
      cached.setLastLogoutTimestamp(platform::Clock::current().nowSeconds());
      cached.setCurrentChannel(std::nullopt);
      cached.setCurrentChannelDesc(std::nullopt);
    }
    cached.setStatus(status);
  });
  notifyUserInfoChange(kUserStatusChangedNotification, list);
}

void UserInfoModel::onUserPortraitQueried(const UserInfoList& users) {
  platform::assertMainThread();
  UserInfoList collected;
  for (const auto& entry : users) {
    if (!entry || !entry->uid()) continue;
    auto portrait = entry->portrait();
    std::string address = portrait ? portrait->remoteUrl().value_or("") : "";
    // An address of nothing but white space counts as none, and the cached portrait is then kept.
    const auto first = address.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) continue;  // no address: stays pending until its window ends
    const uint32_t uid = *entry->uid();
    auto cached = retrieveUserInfo(uid);
    if (cached) {
      cached->setPortrait(portrait);
    } else {
      cacheUserInfo(entry);
      cached = entry;
    }
    // erase() returns 1 if a download was waiting for this address, so testing for the wait and
    // ending it are one step.
    if (pendingDownloadUserPortrait_.erase(uid)) downloadUserPortrait(cached);
    if (pendingDownloadChannelUserPortrait_.erase(uid)) downloadUserPortrait(cached);
    if (auto p = cached->portrait()) setLocalPortraitName(*p);
    collected.push_back(cached);
    pendingQueryUserPortrait_.erase(uid);
  }
  notifyUserInfoChange(kUserPortraitQueriedNotification, collected);
}

// A null user is skipped by the merge, and the empty list then ends without a save or a
// notification.
void UserInfoModel::onUserDetailQueried(const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  notifyUserInfoChange(kUserInfoChangeNotification,
                       mergeAnswers(*this, {user}, [](UserInfo& c, const UserInfo& a) {
                         c.setBirthday(a.birthday());
                         c.setArea(a.area());
                         c.setProvince(a.province());
                         c.setCity(a.city());
                         c.setSelfIntro(a.selfIntro());
                         c.setNickName(a.nickName());
                         c.setSignature(a.signature());
                         c.setExperience(a.experience());
                       }));
}

void UserInfoModel::onUserFlowerCountQueried(const UserInfoList& users) {
  platform::assertMainThread();
  notifyUserInfoChange(
      kUserInfoChangeNotification,
      mergeAnswers(*this, users, [](UserInfo& c, const UserInfo& a) { c.setFlowerCount(a.flowerCount()); }));
}

void UserInfoModel::onUserFansCountQueried(const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  notifyUserInfoChange(
      kUserInfoChangeNotification,
      mergeAnswers(*this, {user}, [](UserInfo& c, const UserInfo& a) { c.setFansCount(a.fansCount()); }));
}

void UserInfoModel::onUserVipList(const UserInfoList& users) {
  platform::assertMainThread();
  notifyUserInfoChange(kUserInfoChangeNotification,
                       mergeAnswers(*this, users, [](UserInfo& c, const UserInfo& a) {
                         c.setVipGrade(a.vipGrade());
                         c.setVipType(a.vipType());
                       }));
}

void UserInfoModel::onUserVipChanged(const std::shared_ptr<UserInfo>& user) { onUserVipList({user}); }

// Only updates the cache; saving and announcing are left to the caller. An absent channel is
// copied as well, which is how leaving a channel is recorded.
std::shared_ptr<UserInfo> UserInfoModel::updateUserChannelInfo(const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  if (!user || !user->uid()) return user;
  auto cached = retrieveUserInfo(user->uid());
  if (!cached) {
    cacheUserInfo(user);
    return user;
  }
  cached->setCurrentChannel(user->currentChannel());
  cached->setCurrentChannelDesc(user->currentChannelDesc());
  return cached;
}

// Absent times count as 0: a cached 500 stays when 400 or nothing arrives, and 600 replaces it.
std::shared_ptr<UserInfo> UserInfoModel::updateUserLastLogoutInfo(const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  if (!user || !user->uid()) return user;
  auto cached = retrieveUserInfo(user->uid());
  if (!cached) {
    cacheUserInfo(user);
    return user;
  }
  // The time never moves back.
  if (user->lastLogoutTimestamp().value_or(0) > cached->lastLogoutTimestamp().value_or(0))
    cached->setLastLogoutTimestamp(user->lastLogoutTimestamp());
  return cached;
}

void UserInfoModel::onUserChannelChanged(const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  if (!user || !user->uid()) return;
  logInfo("UserInfoModel", "User Channel Changed uid:%d channel:%d", static_cast<int>(*user->uid()),
          static_cast<int>(user->currentChannel().value_or(0)));
  notifyUserInfoChange(kUserInfoChangeNotification, {updateUserChannelInfo(user)});
}

void UserInfoModel::onUserChannelQueried(const UserInfoList& users) {
  platform::assertMainThread();
  // A user missing from the answer is in no channel any more.
  for (auto& [uid, cached] : userInfoMap_) {
    // Must finish before the answers are applied, or it would wipe channels just set. Users
    // cleared here and missing from the answer are not part of the notification; an empty answer
    // clears everyone and posts nothing.
    cached->setCurrentChannel(std::nullopt);
    cached->setCurrentChannelDesc(std::nullopt);
  }
  UserInfoList collected;
  for (const auto& entry : users)
    if (entry && entry->uid()) collected.push_back(updateUserChannelInfo(entry));
  notifyUserInfoChange(kUserInfoChangeNotification, collected);
}

void UserInfoModel::onUserLastLogoutQueried(const UserInfoList& users) {
  platform::assertMainThread();
  UserInfoList collected;
  for (const auto& entry : users)
    if (entry && entry->uid()) collected.push_back(updateUserLastLogoutInfo(entry));
  notifyUserInfoChange(kUserLastLogoutTimeChangedNotification, collected);
}

void UserInfoModel::onImUpdateRemarkAck(int32_t uid, int32_t result) {
  platform::assertMainThread();
  platform::NotificationCenter::defaultCenter().post(
      kUserInfoUpdateRemarkNotification, weak_from_this().lock(),
      platform::Value::Dictionary{{kUserInfoKeyUid, uid}, {kUserInfoKeyResult, result}});
}

void UserInfoModel::onGetImGenericStoreAck(bool success, uint32_t seq, const UserInfoList& users,
                                           uint32_t type) {
  platform::assertMainThread();
  auto& center = platform::NotificationCenter::defaultCenter();
  const platform::Value::Dictionary info{{kUserInfoKeyResult, success},
                                         {kUserInfoKeyUser, userListValue(users)}};
  if (type != kImGenericStoreTypeBubble) {
    center.post(kImGetGenericStoreResultNotification, nullptr, info);
    return;
  }
  auto batch = queryUserGenericStore_.find(seq);
  if (batch == queryUserGenericStore_.end()) return;  // no such batch outstanding: dropped silently
  UserInfoList answered;
  for (const auto& entry : users) {
    if (!entry || !entry->uid()) continue;
    // Removing the uid marks it as answered. What is left of the batch in this map is what the
    // loop further down gives its default: of {7, 8, 9} with answers for 7 and 9, that is 8.
    queryingListUserGenericStore_.erase(*entry->uid());
    if (auto cached = retrieveUserInfo(entry->uid())) {
      cached->setBubbleData(entry->bubbleData());
      cached->setBubbleDataRefreshed(true);
    } else {
      entry->setBubbleDataRefreshed(true);
      cacheUserInfo(entry);
    }
    answered.push_back(entry);
  }
  // Only entries from the answer are saved; the default set below lives in memory alone.
  if (!answered.empty()) ImStorage::sharedObject()->saveUserBubleData(answered);
  // Members the service did not answer for have no choice: "0".
  for (uint32_t uid : batch->second) {
    if (queryingListUserGenericStore_.count(uid)) {
      auto cached = retrieveUserInfo(uid);
      if (!cached) {
        cached = std::make_shared<UserInfo>();
        cached->setUid(uid);
        cacheUserInfo(cached);
      }
      cached->setBubbleData(std::string("0"));
      cached->setBubbleDataRefreshed(true);
    }
    queryingListUserGenericStore_.erase(uid);
  }
  // Erased last, since the loop above reads its members through this iterator.
  queryUserGenericStore_.erase(batch);
  // Posted after the cache is up to date, so an observer that looks a user up finds the new
  // bubble.
  center.post(kImGetGenericStoreResultNotification, nullptr, info);
}

// Applies a single changed value outside the batches, which are left as they are; other types are
// dropped.
void UserInfoModel::onImGenericStoreUpdated(uint32_t uid, const std::string& data, uint32_t type) {
  platform::assertMainThread();
  if (type != kImGenericStoreTypeBubble) return;
  auto cached = retrieveUserInfo(uid);
  if (!cached) {
    cached = std::make_shared<UserInfo>();
    cached->setUid(uid);
    cacheUserInfo(cached);
  }
  cached->setBubbleData(data);
  // With the flag set, a stored row that arrives later cannot put the old value back.
  cached->setBubbleDataRefreshed(true);
  ImStorage::sharedObject()->saveUserBubleData({cached});
  platform::NotificationCenter::defaultCenter().post(
      kImGenericStoreUpdateNotification, nullptr,
      platform::Value::Dictionary{{kUserInfoKeyUid, uid},
                                  {kUserInfoKeyUser, std::static_pointer_cast<platform::Object>(cached)},
                                  {kUserInfoKeyStoreType, static_cast<int>(kImGenericStoreTypeBubble)}});
}
