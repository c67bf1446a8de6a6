// The buddy list of the IM model: the stored and the server's groups, lookups by uid, added and removed
// buddies, the black list, and user-information changes turned into the screens' notifications.
#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/storage/im/ImStorage.h"

namespace {

constexpr const char* kPhoneBookGroupName = "通讯录好友";
constexpr const char* kUnknownGroupName = "未知分组";

platform::Value imUserListValue(const ImModel::ImUserInfoList& users) {
  platform::Value::Array array;
  for (const auto& u : users) array.emplace_back(std::static_pointer_cast<platform::Object>(u));
  return platform::Value(std::move(array));
}

std::optional<uint32_t> uidOf(const std::shared_ptr<ImUserInfo>& user) {
  if (!user || !user->baseInfo()) return std::nullopt;
  return user->baseInfo()->uid();
}

std::string nickOf(const std::shared_ptr<ImUserInfo>& user) {
  if (!user || !user->baseInfo()) return "";
  return user->baseInfo()->nickName().value_or("");
}

}  // namespace

std::vector<uint32_t> ImModel::buddyUids() const {
  std::vector<uint32_t> uids;
  if (!buddyGroups_) return uids;
  for (const auto& group : *buddyGroups_)
    for (const auto& user : group->userList())
      if (auto uid = uidOf(user)) uids.push_back(*uid);
  return uids;
}

void ImModel::bindBuddiesToCache() {
  auto users = userInfoModel();
  for (const auto& group : *buddyGroups_) {
    auto dict = group->userDict();
    for (const auto& user : group->userList()) {
      const auto uid = uidOf(user);
      if (!uid) continue;
      if (users) {
        if (auto cached = users->retrieveUserInfo(uid)) user->setBaseInfo(cached);
      }
      dict[*uid] = user;
    }
    group->setUserDict(std::move(dict));
  }
}

void ImModel::queryUnreadCountsAndRecentContacts() {
  auto store = ImStorage::sharedObject();
  if (!store) return;
  auto alive = alive_;
  store->queryUnreadImMessageCountForAllFriends(*buddyGroups_, [this, alive](ImUserInfoList records) {
    if (*alive) didReadUnreadImMessageCount(records);
  });
  store->queryRecentImContactsWithCallbackBlock([this, alive](ImUserInfoList records) {
    if (*alive) didReadLastMessage(records);
  });
}

void ImModel::saveBuddyGroups() {
  if (auto store = ImStorage::sharedObject())
    store->saveBuddyGroups(buddyGroups_.value_or(ImUserGroupList{}));
}

void ImModel::didReadBuddyGroups(const ImUserGroupList& groups) {
  platform::assertMainThread();
  if (buddyGroups_) return;  // the server's list came first
  buddyGroups_ = groups;
  const auto uids = buddyUids();
  if (!uids.empty()) {
    if (auto users = userInfoModel()) users->loadCachedUserInfo(uids);
    queryUnreadCountsAndRecentContacts();
  }
  bindBuddiesToCache();
}

void ImModel::onImBuddyGroups(const ImUserGroupList& groups) {
  platform::assertMainThread();
  buddyGroups_ = groups;
  const auto uids = buddyUids();
  if (auto users = userInfoModel()) {
    users->queryUserInfo(uids);
    users->queryUserRemark(uids);
    users->queryUserImid(uids);
    users->queryUserStatus(uids);
    users->queryUserPortrait(uids);
  }
  queryUnreadCountsAndRecentContacts();
  bindBuddiesToCache();
  saveBuddyGroups();
}

void ImModel::onImBuddyAdded(const std::shared_ptr<ImUserInfo>& user, std::optional<uint32_t> groupId) {
  platform::assertMainThread();
  const auto uid = uidOf(user);
  if (!uid) return;
  auto users = userInfoModel();
  if (users) user->setBaseInfo(users->updateUserInfo(user->baseInfo()));
  // Before any list arrived there is nothing sound to add to or save: the server's list, which follows
  // every IM login, will hold the new buddy.
  if (!buddyGroups_) {
    logInfo("ImModel::onImBuddyAdded", "Buddy %u added before the buddy list arrived", *uid);
    return;
  }
  std::shared_ptr<ImUserGroup> group;
  for (const auto& g : *buddyGroups_) {
    if (groupId && g->grounpId() == groupId) {
      group = g;
      break;
    }
  }
  if (!group) {
    const std::string id = groupId ? std::to_string(*groupId) : "(null)";
    logError("ImModel::onImBuddyAdded", "Cannot found buddy group for user:%s, group id:%s",
             nickOf(user).c_str(), id.c_str());
    group = std::make_shared<ImUserGroup>();
    group->setGrounpId(groupId);
    if (groupId == kPhoneBookGroupId) {
      group->setGroupName(std::string(kPhoneBookGroupName));
      buddyGroups_->insert(buddyGroups_->begin(), group);
    } else {
      group->setGroupName(std::string(kUnknownGroupName));
      buddyGroups_->push_back(group);
    }
  }
  if (users) users->queryUserStatus({*uid});
  auto list = group->userList();
  if (std::any_of(list.begin(), list.end(), [&](const auto& u) { return u && u->isEqual(*user); })) return;
  list.push_back(user);
  group->setUserList(std::move(list));
  auto dict = group->userDict();
  dict[*uid] = user;
  group->setUserDict(std::move(dict));
  saveBuddyGroups();
  addLocalMessage(platform::Bundle::mainBundle().localizedStringForKey("addfriend_tip", ""),
                  ImMessageDirectionIncoming, uid);
  post(kImUserInfoChangeNotification,
       platform::Value::Dictionary{{kImModelKeyUserList, imUserListValue({user})}});
  for (const auto& request : incomingBuddyRequests_) {
    const auto peer = uidOf(request->peerInfo());
    if (peer && static_cast<int32_t>(*peer) == static_cast<int32_t>(*uid)) {
      post(kBuddyRequestChangeNotification);
      break;
    }
  }
  post(
      kImBuddyAddedNotification,
      platform::Value::Dictionary{{kImModelKeyImUserInfo, std::static_pointer_cast<platform::Object>(user)}});
}

int ImModel::totalBuddyCount() const {
  platform::assertMainThread();
  int total = 0;
  if (buddyGroups_)
    for (const auto& group : *buddyGroups_) total += static_cast<int>(group->userList().size());
  return total;
}

std::shared_ptr<ImUserInfo> ImModel::findFriendByUid(uint32_t uid) const {
  platform::assertMainThread();
  if (!buddyGroups_) return nullptr;
  for (const auto& group : *buddyGroups_)
    for (const auto& user : group->userList())
      if (uidOf(user) == uid) return user;
  return nullptr;
}

bool ImModel::isFriendUid(uint32_t uid) const { return findFriendByUid(uid) != nullptr; }

std::shared_ptr<ImUserInfo> ImModel::locateUser(std::optional<uint32_t> uid) const {
  platform::assertMainThread();
  if (!uid) return nullptr;
  if (buddyGroups_)
    for (const auto& group : *buddyGroups_)
      if (auto user = group->userForUid(*uid)) return user;
  if (uidOf(queriedUserInfo_) == uid) return queriedUserInfo_;
  for (const auto* requests : {&incomingBuddyRequests_, &outgoingBuddyRequests_})
    for (const auto& request : *requests)
      if (uidOf(request->peerInfo()) == uid) return request->peerInfo();
  return nullptr;
}

bool ImModel::removeImBuddy(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  if (user && buddyGroups_) {
    for (const auto& group : *buddyGroups_) {
      auto list = group->userList();
      auto it = std::find_if(list.begin(), list.end(), [&](const auto& u) { return u && u->isEqual(*user); });
      if (it == list.end()) continue;
      const auto matchedUid = uidOf(*it);
      imCore_->deleteImBuddy(user);
      removeAllMessageForUser(user);
      list.erase(
          std::remove_if(list.begin(), list.end(), [&](const auto& u) { return u && u->isEqual(*user); }),
          list.end());
      group->setUserList(std::move(list));
      if (matchedUid) {
        auto dict = group->userDict();
        dict.erase(*matchedUid);
        group->setUserDict(std::move(dict));
      }
      saveBuddyGroups();
      post(kImBuddyRemovedNotification);
      return true;
    }
  }
  logInfo("ImModel::removeImBuddy", "Failed to remove buddy %s since he/she is NOT in buddy list",
          nickOf(user).c_str());
  return false;
}

bool ImModel::moveUserToBlackList(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  const auto uid = uidOf(user);
  if (!uid) return false;
  if (buddyGroups_) {
    for (const auto& group : *buddyGroups_) {
      const auto list = group->userList();
      if (std::any_of(list.begin(), list.end(), [&](const auto& u) { return u && u->isEqual(*user); })) {
        logError("ImModel::moveUserToBlackList",
                 "Failed to move user %s to black list since he/she is in buddy list now",
                 nickOf(user).c_str());
        return false;
      }
    }
  }
  imCore_->blockUser(user);
  return true;
}

void ImModel::onImBuddyRemoved(const std::shared_ptr<ImUserInfo>& user, int32_t result) {
  platform::assertMainThread();
  if (result == 0) return;
  const auto uid = uidOf(user);
  logInfo("ImModel::onImBuddyRemoved", "Failed to remove buddy, uid:%s, result:%d",
          uid ? std::to_string(*uid).c_str() : "(null)", result);
}

void ImModel::onUserMovedToBlackList(const std::shared_ptr<ImUserInfo>& user, int32_t result) {
  platform::assertMainThread();
  if (result == 0) return;
  const auto uid = uidOf(user);
  logInfo("ImModel::onUserMovedToBlackList", "Failed to move user to black list, uid:%s, result:%d",
          uid ? std::to_string(*uid).c_str() : "(null)", result);
}

void ImModel::handleUserInfoChanged(const platform::Notification& notification) {
  platform::assertMainThread();
  const auto& list = notification.userInfo[kImModelKeyUserList];
  if (!list.isArray() || list.asArray().empty()) return;
  ImUserInfoList changed;
  for (const auto& value : list.asArray()) {
    auto info = std::dynamic_pointer_cast<UserInfo>(value.asObject());
    if (!info) continue;
    if (myInfo_ && info->uid() && info->uid() == myInfo_->uid()) {
      post(kMyInfoChangeNotification);
      continue;
    }
    if (auto user = locateUser(info->uid())) changed.push_back(user);
  }
  if (!changed.empty())
    post(kImUserInfoChangeNotification,
         platform::Value::Dictionary{{kImModelKeyUserList, imUserListValue(changed)}});
}

void ImModel::onUpdateRemarkAck(const platform::Notification& notification) {
  platform::assertMainThread();
  if (notification.userInfo["Result"].asInt(-1) != 0) return;
  const auto uidValue = notification.userInfo["Uid"];
  if (uidValue.isNoneOrNull()) return;
  const auto uid = static_cast<uint32_t>(uidValue.asInt());
  auto store = ImStorage::sharedObject();
  if (!store) return;
  auto alive = alive_;
  store->queryUserInfos({uid}, [this, alive, uid](std::vector<std::shared_ptr<UserInfo>> rows) {
    if (!*alive || rows.empty()) return;
    auto user = locateUser(uid);
    if (!user || !user->baseInfo() || !rows.back()) return;
    user->baseInfo()->setRemark(rows.back()->remark());
    post(kImUserInfoChangeNotification,
         platform::Value::Dictionary{{kImModelKeyUserList, imUserListValue({user})}});
  });
}
