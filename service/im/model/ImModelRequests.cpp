// Buddy requests of the IM model in both directions (recorded, sent, answered, decided, stored and reloaded
// as pending), and the look-ups that come before a request: a user by IM id, a user's details and the
// confirmation policy a user has set.
#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/types/im/ImNotifications.h"
#include "service/storage/im/ImStorage.h"
#include "utils/date/AudioUtils.h"

namespace {

std::optional<uint32_t> peerUidOf(const std::shared_ptr<ImUserInfo>& user) {
  if (!user || !user->baseInfo()) return std::nullopt;
  return user->baseInfo()->uid();
}

bool samePeer(const std::shared_ptr<ImUserInfo>& a, const std::shared_ptr<ImUserInfo>& b) {
  return a && b && a->isEqual(*b);
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

void removeEqual(ImModel::BuddyRequestList& list, const BuddyRequest& request) {
  list.erase(
      std::remove_if(list.begin(), list.end(), [&](const auto& r) { return r && r->isEqual(request); }),
      list.end());
}

platform::Value objectOrNull(std::shared_ptr<platform::Object> object) {
  return object ? platform::Value(std::move(object)) : platform::Value::null();
}

void saveRequest(const std::shared_ptr<BuddyRequest>& request) {
  if (auto store = ImStorage::sharedObject()) store->saveBuddyRequest(request);
}

}  // namespace

// ---- Outgoing requests

std::shared_ptr<BuddyRequest> ImModel::createOutgoingBuddyRequest(
    const std::shared_ptr<ImUserInfo>& user, const std::optional<std::string>& verificationMsg,
    int32_t type) {
  platform::assertMainThread();
  auto request = std::make_shared<BuddyRequest>();
  request->setPeerInfo(user);
  request->setDirection(BuddyRequestDirectionSent);
  request->setState(BuddyRequestStatePending);
  request->setType(type);
  if (auto message = nonEmpty(verificationMsg)) request->setVerificationMsg(message);
  request->setRequestTime(platform::Date::now());
  return request;
}

void ImModel::addOutgoingBuddyRequest(const std::shared_ptr<BuddyRequest>& request) {
  platform::assertMainThread();
  if (!request) return;
  removeEqual(outgoingBuddyRequests_, *request);
  outgoingBuddyRequests_.push_back(request);
  post(kBuddyRequestChangeNotification);
  saveRequest(request);
}

bool ImModel::isBuddy(const std::shared_ptr<ImUserInfo>& user) const {
  if (!user) return false;
  for (const auto& group : buddyGroups()) {
    const auto list = group->userList();
    if (std::any_of(list.begin(), list.end(), [&](const auto& u) { return u && u->isEqual(*user); }))
      return true;
  }
  return false;
}

bool ImModel::addImBuddy(const std::shared_ptr<ImUserInfo>& user,
                         const std::optional<std::string>& verificationMsg) {
  platform::assertMainThread();
  if (!user || isBuddy(user)) return false;
  auto request = createOutgoingBuddyRequest(user, verificationMsg, 0);
  addOutgoingBuddyRequest(request);
  imCore_->addImBuddy(user, request->verificationMsg(), std::nullopt);
  return true;
}

bool ImModel::addPhoneBookBuddy(const std::shared_ptr<ImUserInfo>& user,
                                const std::optional<std::string>& verificationMsg,
                                const std::optional<std::string>& phoneNumber) {
  platform::assertMainThread();
  if (!user || isBuddy(user)) return false;
  addOutgoingBuddyRequest(createOutgoingBuddyRequest(user, verificationMsg, 0));
  imCore_->addImBuddy(user, verificationMsg, phoneNumber);
  return true;
}

void ImModel::onAddImBuddyResult(int32_t result, const std::optional<std::string>& responseMsg,
                                 const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  auto it = std::find_if(outgoingBuddyRequests_.begin(), outgoingBuddyRequests_.end(),
                         [&](const auto& r) { return r && samePeer(r->peerInfo(), user); });
  if (it == outgoingBuddyRequests_.end()) {
    const std::string nick = user && user->baseInfo() ? user->baseInfo()->nickName().value_or("") : "";
    logInfo("ImModel::onAddImBuddyResult", "Cannot locate the outgoing buddy request for user:%s",
            nick.c_str());
    return;
  }
  auto request = *it;
  std::optional<int32_t> settled;
  switch (result) {
    case 1:
      settled = BuddyRequestStateAccepted;
      break;
    case 2:
    case 4:  // below the peer's minimal experience
    case 5:  // wrong answer to the peer's question
      settled = BuddyRequestStateRefused;
      break;
    case 3:
      settled = BuddyRequestStateIgnored;
      break;
    default:  // 6: the right answer, the peer still confirms; others change nothing
      break;
  }
  if (settled) {
    request->setState(*settled);
    outgoingBuddyRequests_.erase(
        std::find(outgoingBuddyRequests_.begin(), outgoingBuddyRequests_.end(), request));
    post(kBuddyRequestChangeNotification);
  }
  post(kOutgoingBuddyRequestResultNotification,
       platform::Value::Dictionary{
           {kImRequestKeyResult, result},
           {kImRequestKeyResponseMessage, responseMsg.value_or("")},
           {kImRequestKeyBuddyRequest, std::static_pointer_cast<platform::Object>(request)}});
}

// ---- Incoming requests

void ImModel::confirmBuddyRequest(const std::shared_ptr<BuddyRequest>& request,
                                  const std::optional<std::string>& responseMsg, bool accepted) {
  platform::assertMainThread();
  if (!request) return;
  request->setState(accepted ? BuddyRequestStateAccepted : BuddyRequestStateRefused);
  post(kBuddyRequestChangeNotification);
  imCore_->confirmImBuddyRequest(request->peerInfo(), nonEmpty(responseMsg),
                                 nonEmpty(request->invitationCode()), request->type() == 1, accepted);
}

void ImModel::ignoreBuddyRequest(const std::shared_ptr<BuddyRequest>& request) {
  platform::assertMainThread();
  if (!request) return;
  request->setState(BuddyRequestStateIgnored);
  incomingBuddyRequests_.erase(
      std::remove(incomingBuddyRequests_.begin(), incomingBuddyRequests_.end(), request),
      incomingBuddyRequests_.end());
  post(kBuddyRequestChangeNotification);
  saveRequest(request);
}

void ImModel::markReadedBuddyRequest(const std::shared_ptr<BuddyRequest>& request) {
  platform::assertMainThread();
  if (!request || request->readStatus() == 1) return;
  request->setReadStatus(1);
  post(kBuddyRequestChangeNotification);
  saveRequest(request);
}

void ImModel::onImBuddyRequest(const std::shared_ptr<ImUserInfo>& user,
                               const std::optional<std::string>& verificationMsg,
                               const std::optional<std::string>& invitationCode, bool fromPhoneBook) {
  platform::assertMainThread();
  if (!user) return;
  if (auto users = userInfoModel()) user->setBaseInfo(users->updateUserInfo(user->baseInfo()));
  auto request = std::make_shared<BuddyRequest>();
  request->setPeerInfo(user);
  request->setDirection(BuddyRequestDirectionReceived);
  request->setState(BuddyRequestStatePending);
  request->setType(fromPhoneBook ? 1 : 0);
  request->setVerificationMsg(verificationMsg);
  request->setInvitationCode(invitationCode);
  request->setRequestTime(platform::Date::now());
  removeEqual(incomingBuddyRequests_, *request);
  incomingBuddyRequests_.push_back(request);
  post(kBuddyRequestChangeNotification);
  AudioUtils::playMessageReceivedSoundForUid(AuthModel::sharedObject().myUid());
  saveRequest(request);
  post(kIconBadgeShouldChangeNotification);
}

// ---- Stored pending requests and state changes

void ImModel::didReadPendingBuddyRequests(const BuddyRequestList& requests) {
  platform::assertMainThread();
  auto users = userInfoModel();
  bool added = false;
  for (const auto& request : requests) {
    if (!request) continue;
    auto peer = request->peerInfo();
    const auto uid = peerUidOf(peer);
    if (users && uid) {
      users->queryUserInfo({*uid});
      if (auto cached = users->retrieveUserInfo(uid)) peer->setBaseInfo(cached);
    }
    auto& list = request->direction() == BuddyRequestDirectionReceived ? incomingBuddyRequests_
                                                                       : outgoingBuddyRequests_;
    if (std::any_of(list.begin(), list.end(), [&](const auto& r) { return r && r->isEqual(*request); }))
      continue;
    list.push_back(request);
    added = true;
  }
  if (added) post(kBuddyRequestChangeNotification);
  platform::NotificationCenter::defaultCenter().post(kIconBadgeShouldChangeNotification);
}

void ImModel::onBuddyRequestStateChanged(const platform::Notification& notification) {
  // A first state (also the one a request read from the store gets on the store's queue): saved whole
  // elsewhere.
  if (notification.userInfo[kOldStateKey].isNoneOrNull()) return;
  platform::assertMainThread();
  auto request = std::dynamic_pointer_cast<BuddyRequest>(notification.sender);
  if (!request) return;
  post(kBuddyRequestChangeNotification);
  if (auto store = ImStorage::sharedObject()) store->updateBuddyRequestState(request);
}

// ---- Looking users up

void ImModel::queryImUserDetail(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  const auto uid = peerUidOf(user);
  if (!uid) return;
  auto users = userInfoModel();
  if (!users) return;
  users->queryUserInfo({*uid});
  users->queryUserDetail(*uid);
  users->queryUserImid({*uid});
  users->queryUserPortrait({*uid});
  users->queryUserAlbum({*uid});
  users->queryUserRemark({*uid});
  users->queryUserFlowers({*uid});
  users->queryUserFans(*uid);
}

void ImModel::queryImUserInfoByImid(std::optional<uint32_t> imid) {
  platform::assertMainThread();
  if (imid) imCore_->queryImUserInfoByImid(*imid);
}

void ImModel::onImUserInfoQueried(const std::shared_ptr<ImUserInfo>& user, int32_t result) {
  platform::assertMainThread();
  if (result == 0 && user) {
    queriedUserInfo_ = user;
    if (auto users = userInfoModel()) user->setBaseInfo(users->updateUserInfo(user->baseInfo()));
    imCore_->queryImBuddyConfirmationPolicy(user);
  } else {
    queriedUserInfo_ = nullptr;
  }
  confirmPolicy_ = nullptr;
  post(kImUserInfoQueriedNotification,
       platform::Value::Dictionary{{kImRequestKeyResult, result},
                                   {kImRequestKeyUserInfo, objectOrNull(queriedUserInfo_)}});
}

void ImModel::queryImBuddyConfirmationPolicy(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  if (!user) return;
  queriedUserInfo_ = user;
  imCore_->queryImBuddyConfirmationPolicy(user);
}

void ImModel::onImBuddyConfirmationPolicyQueried(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy,
                                                 bool qualifiedForExpirenceCheck,
                                                 const std::shared_ptr<ImUserInfo>& user, int32_t result) {
  platform::assertMainThread();
  if (!samePeer(queriedUserInfo_, user)) return;
  confirmPolicy_ = result == 0 ? policy : nullptr;
  post(kImBuddyConfirmationPolicyQueriedNotification,
       platform::Value::Dictionary{{kImRequestKeyResult, result},
                                   {kImRequestKeyUserInfo, objectOrNull(queriedUserInfo_)},
                                   {kImRequestKeyPolicy, objectOrNull(confirmPolicy_)},
                                   {kImRequestKeyQualifiedForExpirenceCheck, qualifiedForExpirenceCheck}});
}
