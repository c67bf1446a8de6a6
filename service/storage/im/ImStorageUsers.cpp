// Users, the buddy list and buddy requests.
#include <map>

#include "platform/core/Log.h"
#include "service/types/im/RecordText.h"
#include "service/storage/im/ImStorage.h"
#include "service/storage/im/ImStorageRows.h"

using platform::Value;
using namespace imstorage;

namespace {

std::shared_ptr<UserInfo> readUser(const FMResultSet& rs, FMDatabase& db) {
  auto user = std::make_shared<UserInfo>();
  user->setUid(static_cast<uint32_t>(rs.intForColumn("uid")));
  user->setNickName(textColumn(rs, rs.columnIndexForName("nickname")));
  user->setRemark(textColumn(rs, rs.columnIndexForName("remark")));
  user->setSignature(textColumn(rs, rs.columnIndexForName("signature")));
  user->setSelfIntro(textColumn(rs, rs.columnIndexForName("self_intro")));
  user->setBirthday(dateColumn(rs, "birthday"));
  user->setTimestamp(static_cast<uint32_t>(rs.intForColumn("timestamp")));
  user->setVipGrade(static_cast<int32_t>(static_cast<uint32_t>(rs.intForColumn("vip_grade"))));
  user->setVipType(static_cast<int32_t>(static_cast<uint32_t>(rs.intForColumn("vip_type"))));
  if (auto v = uint32Column(rs, "imid")) user->setImid(v);
  if (auto v = uint32Column(rs, "experience")) user->setExperience(v);
  if (auto v = uint32Column(rs, "area")) user->setArea(v);
  if (auto v = uint32Column(rs, "province")) user->setProvince(v);
  if (auto v = uint32Column(rs, "city")) user->setCity(v);
  if (auto v = uint32Column(rs, "flowerCount")) user->setFlowerCount(*v);
  if (auto v = uint32Column(rs, "fansCount")) user->setFansCount(*v);
  if (auto v = int32Column(rs, "gender")) user->setGender(v);
  if (auto url = textColumn(rs, rs.columnIndexForName("portrait_url"))) {
    auto portrait = std::make_shared<RemoteFile>();
    portrait->setRemoteUrl(url);
    user->setPortrait(portrait);
  }
  user->setAlbumUrls(ImStorage::internalQueryAlbumInfoForUser(*user->uid(), db));
  return user;
}

std::shared_ptr<ImUserInfo> imUserWithUid(std::optional<uint32_t> uid) {
  auto base = std::make_shared<UserInfo>();
  base->setUid(uid);
  auto user = std::make_shared<ImUserInfo>();
  user->setBaseInfo(base);
  return user;
}

std::optional<uint32_t> peerUid(const BuddyRequest& request) {
  const auto peer = request.peerInfo();
  const auto base = peer ? peer->baseInfo() : nullptr;
  return base ? base->uid() : std::nullopt;
}

}  // namespace

void ImStorage::queryUserInfos(UidList uids, std::function<void(UserInfoList)> callback) const {
  query<UserInfoList>(
      [uids = std::move(uids)](FMDatabase& db) {
        UserInfoList users;
        if (uids.empty()) return users;
        const std::string sql =
            "SELECT uid, nickname, imid, experience, remark, signature, gender, birthday, area, province, "
            "city, "
            "self_intro, portrait_url, timestamp, vip_grade, vip_type, flowerCount, fansCount FROM Users "
            "WHERE uid IN (" +
            placeholders(uids.size()) + ")";
        auto rs = db.executeQuery(sql, std::vector<Value>(uids.begin(), uids.end()));
        if (!rs) return users;
        while (rs->next()) users.push_back(readUser(*rs, db));
        rs->close();
        return users;
      },
      std::move(callback));
}

void ImStorage::saveUserInfos(UserInfoList users, ResultCallback callback) const {
  // The portrait addresses are taken now, as the caller gives them.
  std::map<uint32_t, std::string> portraits;
  for (const auto& user : users) {
    const auto portrait = user ? user->portrait() : nullptr;
    const auto url = portrait ? portrait->remoteUrl() : std::nullopt;
    if (user && user->uid() && url) portraits[*user->uid()] = *url;
  }
  save(
      StorageBlock::Transaction,
      [users = std::move(users), portraits = std::move(portraits)](FMDatabase& db, bool* rollback) {
        for (const auto& user : users) {
          if (!user) continue;
          const auto uid = user->uid();
          Value portrait;
          if (uid) {
            const auto it = portraits.find(*uid);
            if (it != portraits.end()) portrait = it->second;
          }
          const bool ok = db.executeUpdate(
              "INSERT OR REPLACE INTO Users (uid, nickname, imid, experience, remark, signature, gender, "
              "birthday, "
              "area, province, city, self_intro, portrait_url, timestamp,vip_grade, vip_type, flowerCount, "
              "fansCount) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {optionalValue(uid), optionalValue(user->nickName()), optionalValue(user->imid()),
               optionalValue(user->experience()), optionalValue(user->remark()),
               optionalValue(user->signature()), optionalValue(user->gender()), dateValue(user->birthday()),
               optionalValue(user->area()), optionalValue(user->province()), optionalValue(user->city()),
               optionalValue(user->selfIntro()), portrait, Value(user->timestamp().value_or(0)),
               optionalValue(user->vipGrade()), optionalValue(user->vipType()),
               optionalValue(user->flowerCount()), optionalValue(user->fansCount())});
          if (!ok) {
            logError("ImStorage::saveUserInfos", "Failed to insert data to Users, uid:%s, error:%s",
                     recordText(uid).c_str(), db.lastErrorMessage().c_str());
            *rollback = true;
            return false;
          }
        }
        return true;
      },
      std::move(callback));
}

void ImStorage::queryBuddyGroupsWithCallbackBlock(std::function<void(ImUserGroupList)> callback) const {
  query<ImUserGroupList>(
      [](FMDatabase& db) {
        ImUserGroupList groups;
        auto rs = db.executeQuery("SELECT gid, name FROM BuddyGroups");
        if (!rs) return groups;
        while (rs->next()) {
          auto group = std::make_shared<ImUserGroup>();
          if (auto gid = uint32Column(*rs, "gid")) group->setGrounpId(gid);
          group->setGroupName(textColumn(*rs, rs->columnIndexForName("name")));
          ImUserGroup::UserList members;
          ImUserGroup::UserDict byUid;
          if (auto ms = db.executeQuery("SELECT uid FROM Buddies WHERE group_id = ?",
                                        {optionalValue(group->grounpId())})) {
            while (ms->next()) {
              const auto uid = uint32Column(*ms, "uid");
              if (!uid) continue;
              auto member = imUserWithUid(uid);
              members.push_back(member);
              byUid[*uid] = member;
            }
            ms->close();
          }
          group->setUserList(std::move(members));
          group->setUserDict(std::move(byUid));
          groups.push_back(std::move(group));
        }
        rs->close();
        return groups;
      },
      std::move(callback));
}

void ImStorage::saveBuddyGroups(ImUserGroupList groups, ResultCallback callback) const {
  save(
      StorageBlock::Transaction,
      [groups = std::move(groups)](FMDatabase& db, bool* rollback) {
        static const char* const kCaller = "ImStorage::saveBuddyGroups";
        auto fail = [&] {
          *rollback = true;
          return false;
        };
        if (!db.executeUpdate("DELETE FROM BuddyGroups")) {
          logError(kCaller, "Failed to delete BuddyGroups, error:%s", db.lastErrorMessage().c_str());
          return fail();
        }
        if (!db.executeUpdate("DELETE FROM Buddies")) {
          logError(kCaller, "Failed to delete Buddies, error:%s", db.lastErrorMessage().c_str());
          return fail();
        }
        for (const auto& group : groups) {
          if (!group) continue;
          const auto gid = group->grounpId();
          if (!db.executeUpdate("INSERT INTO BuddyGroups (gid, name) VALUES (?, ?)",
                                {optionalValue(gid), optionalValue(group->groupName())})) {
            logError(kCaller, "Failed to insert data to BuddyGroups, gid:%s, name:%s, error:%s",
                     recordText(gid).c_str(), recordText(group->groupName()).c_str(),
                     db.lastErrorMessage().c_str());
            return fail();
          }
          for (const auto& member : group->userList()) {
            const auto base = member ? member->baseInfo() : nullptr;
            const auto uid = base ? base->uid() : std::nullopt;
            if (!db.executeUpdate("INSERT INTO Buddies (uid, group_id) VALUES (?, ?)",
                                  {optionalValue(uid), optionalValue(gid)})) {
              logError(kCaller, "Failed to insert data to Buddies, uid:%s, group_id:%s, error:%s",
                       recordText(uid).c_str(), recordText(gid).c_str(), db.lastErrorMessage().c_str());
              return fail();
            }
          }
        }
        return true;
      },
      std::move(callback));
}

void ImStorage::queryPendingBuddyRequestsWithCallbackBlock(
    std::function<void(BuddyRequestList)> callback) const {
  query<BuddyRequestList>(
      [](FMDatabase& db) {
        BuddyRequestList requests;
        auto rs = db.executeQuery(
            "SELECT peer_id, direction, state, type, verification_msg, invitation_code, request_time, "
            "read_status "
            "FROM BuddyRequests WHERE state = ? order by read_status,request_time desc",
            {static_cast<int>(BuddyRequestStatePending)});
        if (!rs) return requests;
        while (rs->next()) {
          auto request = std::make_shared<BuddyRequest>();
          request->setPeerInfo(imUserWithUid(uint32Column(*rs, "peer_id")));
          request->setDirection(int32Column(*rs, "direction"));
          request->setType(int32Column(*rs, "type"));
          request->setReadStatus(int32Column(*rs, "read_status"));
          request->setVerificationMsg(textColumn(*rs, rs->columnIndexForName("verification_msg")));
          request->setInvitationCode(textColumn(*rs, rs->columnIndexForName("invitation_code")));
          request->setRequestTime(dateColumn(*rs, "request_time"));
          if (auto state = int32Column(*rs, "state")) request->setState(*state);
          requests.push_back(std::move(request));
        }
        rs->close();
        return requests;
      },
      std::move(callback));
}

void ImStorage::saveBuddyRequest(std::shared_ptr<BuddyRequest> request, ResultCallback callback) const {
  const auto uid = request ? peerUid(*request) : std::nullopt;
  const auto direction = request ? request->direction() : std::nullopt;
  const auto state = request ? request->state() : std::nullopt;
  const auto type = request ? request->type() : std::nullopt;
  if (!uid || !direction || !state || !type) {
    logInfo("ImStorage::saveBuddyRequest",
            "Invalid buddy request, peer id:%s, direction:%s, state:%s, type:%s", recordText(uid).c_str(),
            recordText(direction).c_str(), recordText(state).c_str(), recordText(type).c_str());
    if (callback) callback(false);
    return;
  }
  save(
      StorageBlock::Transaction,
      [request, uid, direction, state, type](FMDatabase& db, bool* rollback) {
        // An absent read status becomes the column's default (0) through the replace.
        if (db.executeUpdate(
                "INSERT OR REPLACE INTO BuddyRequests (peer_id, direction, state, type, verification_msg, "
                "invitation_code, request_time, read_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {Value(*uid), Value(*direction), Value(*state), Value(*type),
                 optionalValue(request->verificationMsg()), optionalValue(request->invitationCode()),
                 dateValue(request->requestTime()), optionalValue(request->readStatus())}))
          return true;
        logError("ImStorage::saveBuddyRequest", "Failed to insert data to BuddyRequests, error:%s",
                 db.lastErrorMessage().c_str());
        *rollback = true;
        return false;
      },
      std::move(callback));
}

void ImStorage::updateBuddyRequestState(std::shared_ptr<BuddyRequest> request,
                                        ResultCallback callback) const {
  const auto uid = request ? peerUid(*request) : std::nullopt;
  const auto direction = request ? request->direction() : std::nullopt;
  const auto state = request ? request->state() : std::nullopt;
  if (!uid || !direction || !state) {
    logError(
        "ImStorage::updateBuddyRequestState",
        "Cannot update buddy request state due to invalid parameters, peer uid:%s, direction:%s, state:%s",
        recordText(uid).c_str(), recordText(direction).c_str(), recordText(state).c_str());
    if (callback) callback(false);
    return;
  }
  save(
      StorageBlock::Transaction,
      [uid, direction, state](FMDatabase& db, bool* rollback) {
        if (db.executeUpdate("UPDATE BuddyRequests SET state = ? WHERE (peer_id = ? AND direction = ?)",
                             {Value(*state), Value(*uid), Value(*direction)}))
          return true;
        logError("ImStorage::updateBuddyRequestState",
                 "Failed to update buddy request state, peer uid:%s, direction:%s, state:%s, error:%s",
                 recordText(uid).c_str(), recordText(direction).c_str(), recordText(state).c_str(),
                 db.lastErrorMessage().c_str());
        *rollback = true;
        return false;
      },
      std::move(callback));
}
