#include "service/im/core/ImWrapper.h"

#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "service/types/account/RemoteFile.h"
#include "service/im/core/UserInfoUtils.h"
#include "utils/device/CoreUtils.h"

using KvProtos::KvProto;

namespace {

// Envelope types of the IM service.
enum : int {
  kMyInfoReq = 9,
  kMyInfoAck = 10,
  kImLoginAck = 51,
  kImBuddyList = 52,
  kImMsgSendReq = 60,
  kImMsgSendAck = 61,
  kImMsgReceivedReq = 62,
  kImMsgReceivedAck = 63,
  kImMsgLocalRead = 64,
  kImMsgPeerRead = 65,
  kImOfflineMsgReq = 66,
  kImOfflineMsgAck = 67,
  kImUserInfoFromImidReq = 68,
  kImUserInfoFromImidAck = 69,
  kImAddBuddyReq = 75,
  kImAddBuddyAck = 76,
  kImAddBuddyResponseReq = 77,
  kImAddBuddyResponseAck = 78,
  kImBuddyAdded = 79,
  kImMsgSavedOnServer = 86,
  kUpdateMyInfoReq = 89,
  kUpdateMyInfoAck = 90,
  kImRemoveBuddyReq = 91,
  kImRemoveBuddyAck = 92,
  kImMoveToBlackReq = 108,
  kImMoveToBlackAck = 109,
  kImMsgReachedServer = 110,
  kImSetMyStateReq = 149,
  kImSetMyStateAck = 150,
  kFriendRemoveMyPictureReq = 180,
  kFriendRemoveMyPictureAck = 181,
  kImUpdateMyPortraitReq = 186,
  kImUpdateMyPortraitAck = 187,
  kImBuddyVerifyReq = 189,
  kImBuddyVerifyAck = 190,
  kImMyBuddyVerifyReq = 191,
  kImMyBuddyVerifyAck = 192,
  kImUpdateMyBuddyVerifyReq = 193,
  kImUpdateMyBuddyVerifyAck = 194,
  kUpdateIgnorePushReq = 213,
  kUpdateIgnorePushAck = 214,
  kGetOnlineStatusReq = 230,
  kGetOnlineStatusAck = 231,
  kKickSomeClientReq = 232,
  kKickSomeClientAck = 233,
  kImMsgSyncChatNotify = 314,
  kImMsgSyncRead = 315,
  kNotifyOnlineStatusReq = 334,
  kNotifyOnlineStatusAck = 335,
  kImMyTermStatusChanged = 340,
  kImSetGenericStoreReq = 344,
  kImSetGenericStoreAck = 345,
};

// Kinds of incoming message batches.
enum { kBatchArrived, kBatchOffline, kBatchSync };

constexpr const char* kAddressBookGroupName = "通讯录好友";
constexpr uint32_t kDefaultGroupId = 1;
constexpr uint32_t kOrdinarySource = 1;

KvProto envelope(int type) {
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(type));
  return proto;
}

std::shared_ptr<ImUserInfo> userWithUid(uint32_t uid) {
  auto info = std::make_shared<UserInfo>();
  info->setUid(uid);
  auto user = std::make_shared<ImUserInfo>();
  user->setBaseInfo(std::move(info));
  return user;
}

std::optional<uint32_t> uidOf(const std::shared_ptr<ImUserInfo>& user) {
  if (!user || !user->baseInfo()) return std::nullopt;
  return user->baseInfo()->uid();
}

std::optional<std::string> remarkOf(const std::shared_ptr<ImUserInfo>& user) {
  if (!user || !user->baseInfo()) return std::nullopt;
  return user->baseInfo()->remark();
}

std::string numberText(const std::optional<int64_t>& v) { return v ? std::to_string(*v) : "(null)"; }

// One identifier per valid message (peer and id present), the flag only when the message has one.
template <class Receipt>
bool fillReceipt(Receipt* receipt, const ImMessageList& messages) {
  for (const auto& message : messages) {
    if (!message) continue;
    const auto peer = message->peerId();
    const auto id = message->msgId();
    if (!peer || !id) continue;
    auto* identifier = receipt->add_ids();
    identifier->set_msg_id(*id);
    identifier->set_peer_uid(*peer);
    if (const auto flag = message->msgFlag()) identifier->set_msg_flag(*flag);
  }
  return receipt->ids_size() > 0;
}

// The last UTF-8 character of `text` removed (nothing for an empty text).
std::string dropLastCharacter(std::string text) {
  if (text.empty()) return text;
  size_t n = text.size() - 1;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return text;
}

}  // namespace

ImWrapper::ImWrapper(ImWrapperDelegate* delegate) : delegate_(delegate) {}
ImWrapper::ImWrapper(std::shared_ptr<ProtoLink> link, ImWrapperDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}
ImWrapper::~ImWrapper() = default;

bool ImWrapper::send(const KvProto& proto) {
  return link().writeProto(ProxyProtocol::protocolWithKvProto(proto));
}

const std::string& ImWrapper::voicePlaceholder() {
  static const std::string text =
      platform::Bundle::mainBundle().localizedStringForKey("VoiceMessageNeedUpgradeVersion", "");
  return text;
}

// ---------------------------------------------------------------------------------------------------------
// Requests

void ImWrapper::queryMyInfo() {
  platform::assertMainThread();
  KvProto proto = envelope(kMyInfoReq);
  proto.mutable_my_info_req();
  send(proto);
}

void ImWrapper::queryMyConfirmationPolicy() {
  platform::assertMainThread();
  KvProto proto = envelope(kImMyBuddyVerifyReq);
  proto.mutable_im_my_buddy_verify_req();
  send(proto);
}

void ImWrapper::queryImUserInfoByImid(uint32_t imid) {
  platform::assertMainThread();
  KvProto proto = envelope(kImUserInfoFromImidReq);
  proto.mutable_im_user_info_from_imid_req()->set_imid(imid);
  send(proto);
}

void ImWrapper::queryImBuddyConfirmationPolicy(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  KvProto proto = envelope(kImBuddyVerifyReq);
  proto.mutable_im_buddy_verify_req()->set_uid(uidOf(user).value_or(0));
  send(proto);
}

void ImWrapper::enableImPush(bool enable) {
  platform::assertMainThread();
  KvProto proto = envelope(kUpdateIgnorePushReq);
  auto* req = proto.mutable_update_ignore_push_req();
  req->set_push_type(KvProtos::PUSH_TYPE_IM);
  req->set_ignore(!enable);
  send(proto);
}

void ImWrapper::markImMessagesReceived(const ImMessageList& messages) {
  platform::assertMainThread();
  KvProto proto = envelope(kImMsgReceivedAck);
  if (fillReceipt(proto.mutable_im_msg_received_ack(), messages)) send(proto);
}

void ImWrapper::markImMessagesRead(const ImMessageList& messages) {
  platform::assertMainThread();
  KvProto proto = envelope(kImMsgLocalRead);
  if (fillReceipt(proto.mutable_im_msg_local_read(), messages)) send(proto);
}

void ImWrapper::markImOfflineMessagesReceived(uint32_t requestId) {
  platform::assertMainThread();
  KvProto proto = envelope(kImOfflineMsgAck);
  proto.mutable_im_offline_msg_ack()->set_request_id(requestId);
  send(proto);
}

bool ImWrapper::sendImMessages(const ImMessageList& messages) {
  platform::assertMainThread();
  KvProto ordinary = envelope(kImMsgSendReq);
  ordinary.mutable_im_msg_send_req()->set_type(KvProtos::ImMsgSendReq::TYPE_ORDINARY);
  KvProto ownRequest = envelope(kImMsgSendReq);
  ownRequest.mutable_im_msg_send_req()->set_type(KvProtos::ImMsgSendReq::TYPE_KIND_3);
  for (const auto& message : messages) {
    if (!message) continue;
    const auto id = message->msgId();
    const auto peer = message->peerId();
    const auto direction = message->msgDirection();
    if (!id || !peer || direction != ImMessageDirectionOutgoing) {
      logInfo("ImWrapper::sendImMessages", "Invalid ImMessage detected, msgId:%s, peerId:%s, msgDirection:%s",
              numberText(id).c_str(), numberText(peer).c_str(), numberText(direction).c_str());
      continue;
    }
    auto* target = message->msgType() == ImMessageTypeChatOwnRequest ? ownRequest.mutable_im_msg_send_req()
                                                                     : ordinary.mutable_im_msg_send_req();
    auto* msg = target->add_msgs();
    msg->mutable_identifier()->set_msg_id(*id);
    msg->mutable_identifier()->set_peer_uid(*peer);
    if (const auto sent = message->sendTime())
      msg->set_send_time(static_cast<uint32_t>(sent->timeIntervalSince1970()));
    msg->set_text(message->msgText().value_or(""));
  }
  if (ordinary.im_msg_send_req().msgs_size() > 0) return send(ordinary);
  if (ownRequest.im_msg_send_req().msgs_size() > 0) return send(ownRequest);
  return false;
}

void ImWrapper::addImBuddy(const std::shared_ptr<ImUserInfo>& user,
                           const std::optional<std::string>& verificationMsg,
                           const std::optional<std::string>& phoneNumber) {
  platform::assertMainThread();
  const auto uid = uidOf(user);
  if (!uid) {
    logError("ImWrapper::addImBuddy", "Failed to add buddy due to no uid specified");
    return;
  }
  KvProto proto = envelope(kImAddBuddyReq);
  auto* req = proto.mutable_im_add_buddy_req();
  req->set_uid(*uid);
  req->set_number(2);
  if (verificationMsg) req->set_verification_msg(*verificationMsg);
  if (const auto remark = remarkOf(user)) req->set_remark(*remark);
  if (phoneNumber) req->set_phone(*phoneNumber);
  req->set_group_id(phoneNumber ? kPhoneBookSource : kOrdinarySource);
  send(proto);
}

void ImWrapper::confirmImBuddyRequest(const std::shared_ptr<ImUserInfo>& user,
                                      const std::optional<std::string>& responseMsg,
                                      const std::optional<std::string>& invitationCode, bool fromPhoneBook,
                                      bool accepted) {
  platform::assertMainThread();
  const auto uid = uidOf(user);
  if (!uid) {
    logError("ImWrapper::confirmImBuddyRequest",
             "Failed to confirm the buddy request due to no uid specified");
    return;
  }
  KvProto proto = envelope(kImAddBuddyResponseAck);
  auto* ack = proto.mutable_im_add_buddy_response_ack();
  ack->set_uid(*uid);
  ack->set_accepted(accepted);
  if (responseMsg && !responseMsg->empty()) ack->set_response_msg(*responseMsg);
  if (invitationCode && !invitationCode->empty()) ack->set_invitation_code(*invitationCode);
  ack->set_group_id(fromPhoneBook ? kPhoneBookSource : kOrdinarySource);
  if (const auto remark = remarkOf(user); remark && !remark->empty()) ack->set_remark(*remark);
  send(proto);
}

void ImWrapper::removeImBuddy(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  const auto uid = uidOf(user);
  if (!uid) {
    logError("ImWrapper::removeImBuddy", "Failed to remove buddy due to no uid specified");
    return;
  }
  KvProto proto = envelope(kImRemoveBuddyReq);
  proto.mutable_im_remove_buddy_req()->set_uid(*uid);
  send(proto);
}

void ImWrapper::moveUserToBlackList(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  const auto uid = uidOf(user);
  if (!uid) {
    logError("ImWrapper::moveUserToBlackList", "Failed to move user to black list due to no uid specified");
    return;
  }
  KvProto proto = envelope(kImMoveToBlackReq);
  proto.mutable_im_move_to_black_req()->set_uid(*uid);
  send(proto);
}

void ImWrapper::removeAlbum(int32_t albumId) {
  platform::assertMainThread();
  KvProto proto = envelope(kFriendRemoveMyPictureReq);
  proto.mutable_friend_remove_my_picture_req()->set_picture_id(albumId);
  send(proto);
}

void ImWrapper::updateMyInfo(const std::shared_ptr<UserInfo>& info) {
  platform::assertMainThread();
  KvProto proto = envelope(kUpdateMyInfoReq);
  auto* detail = proto.mutable_update_my_info_req()->mutable_detail();
  auto* imUser = detail->mutable_im_user_info();
  auto* user = imUser->mutable_user_info();
  user->set_uid(info ? info->uid().value_or(0) : 0);
  if (info) {
    if (const auto v = info->nickName()) user->set_nick_name(*v);
    if (const auto v = info->gender(); v && KvProtos::Gender_IsValid(*v))
      user->set_gender(static_cast<KvProtos::Gender>(*v));
    if (const auto v = info->signature()) imUser->set_signature(*v);
    if (const auto v = info->birthday()) detail->set_birthday(UserInfoUtils::birthdayText(*v));
    if (const auto v = info->area()) detail->set_area(*v);
    if (const auto v = info->province()) detail->set_province(*v);
    if (const auto v = info->city()) detail->set_city(*v);
    if (const auto v = info->selfIntro()) detail->set_self_intro(*v);
  }
  send(proto);
}

void ImWrapper::updateMyPortrait(const std::optional<std::string>& portrait) {
  platform::assertMainThread();
  KvProto proto = envelope(kImUpdateMyPortraitReq);
  proto.mutable_im_update_my_portrait1x1_req()->set_portrait_url(portrait.value_or(""));
  send(proto);
}

void ImWrapper::updateMyConfirmationPolicy(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy) {
  platform::assertMainThread();
  int32_t kind = ImBuddyConfirmationNone;
  const auto type = policy ? policy->type() : std::nullopt;
  if (!type) {
    logInfo("ImWrapper::updateMyConfirmationPolicy", "Invalid buddy verify type is null.");
  } else if (!KvProtos::BuddyVerifyType_IsValid(*type)) {
    logInfo("ImWrapper::updateMyConfirmationPolicy", "Invalid buddy verify type: %d", *type);
  } else {
    kind = *type;
  }
  KvProto proto = envelope(kImUpdateMyBuddyVerifyReq);
  auto* verify = proto.mutable_im_update_my_buddy_verify_req()->mutable_policy();
  verify->set_type(static_cast<KvProtos::BuddyVerifyType>(kind));
  if (kind == ImBuddyConfirmationQuestion) {
    verify->set_question(policy->question().value_or(""));
    verify->set_answer(policy->answer().value_or(""));
    verify->set_confirm_even_answer_correct(policy->confirmEvenAnswerCorrect().value_or(false));
  } else if (kind == ImBuddyConfirmationExperience) {
    verify->set_minimal_experience(policy->minimalExperience().value_or(0));
  }
  send(proto);
}

void ImWrapper::queryOtherClientsOnlineStatus() {
  platform::assertMainThread();
  KvProto proto = envelope(kGetOnlineStatusReq);
  proto.mutable_get_online_status_req();
  send(proto);
}

void ImWrapper::kickOtherClient(int32_t clientType) {
  platform::assertMainThread();
  KvProto proto = envelope(kKickSomeClientReq);
  proto.mutable_kick_some_client_req()->set_client_type(static_cast<uint32_t>(clientType));
  send(proto);
}

void ImWrapper::sendImMsgSyncRead(const std::shared_ptr<ImMessage>& message) {
  platform::assertMainThread();
  KvProto proto = envelope(kImMsgSyncRead);
  auto* sync = proto.mutable_im_msg_sync_read();
  sync->set_client_type(KvProtos::ImMsgSyncRead::CLIENT_TYPE_THIS);
  sync->set_peer_uid(message ? message->peerId().value_or(0) : 0);
  sync->set_msg_id(message ? message->msgId().value_or(0) : 0);
  send(proto);
}

void ImWrapper::setImHideState(bool hide) {
  platform::assertMainThread();
  KvProto proto = envelope(kImSetMyStateReq);
  auto* req = proto.mutable_im_set_my_state_req();
  if (hide) req->set_state_detail(KvProtos::USER_STATE_DETAIL_HIDDEN);
  send(proto);
}

void ImWrapper::notifyImStatus(int32_t state) {
  platform::assertMainThread();
  if (!KvProtos::UserStateDetail_IsValid(state)) return;
  KvProto proto = envelope(kNotifyOnlineStatusReq);
  proto.mutable_notify_online_status_req()->set_state(static_cast<KvProtos::UserStateDetail>(state));
  send(proto);
}

void ImWrapper::setImGenericStore(const std::string& value, int32_t type) {
  platform::assertMainThread();
  KvProto proto = envelope(kImSetGenericStoreReq);
  auto* req = proto.mutable_im_set_generic_store_req();
  req->set_type(static_cast<uint32_t>(type));
  req->set_data(value);
  send(proto);
}

// ---------------------------------------------------------------------------------------------------------
// Answers and notices

bool ImWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  const KvProto& proto = protocol->kvProto();
  switch (static_cast<int>(proto.type())) {
    case kMyInfoAck:
      handleMyInfoAck(proto);
      return true;
    case kImLoginAck:
      handleImLoginAck(proto);
      return true;
    case kImBuddyList:
      handleBuddyList(proto);
      return true;
    case kImMsgSendAck:
      handleImMsgSendAck(proto);
      return true;
    case kImMsgReceivedReq:
      handleImMsgReceivedReq(proto);
      return true;
    case kImMsgPeerRead:
      handleImMsgPeerRead(proto);
      return true;
    case kImOfflineMsgReq:
      handleImOfflineMsgReq(proto);
      return true;
    case kImUserInfoFromImidAck:
      handleImUserInfoFromImidAck(proto);
      return true;
    case kImAddBuddyAck:
      handleImAddBuddyAck(proto);
      return true;
    case kImAddBuddyResponseReq:
      handleImAddBuddyResponseReq(proto);
      return true;
    case kImBuddyAdded:
      handleImBuddyAdded(proto);
      return true;
    case kImMsgSavedOnServer:
      handleImMsgSavedonServer(proto);
      return true;
    case kUpdateMyInfoAck:
      handleUpdateMyInfoAck(proto);
      return true;
    case kImRemoveBuddyAck:
      handleImRemoveBuddyAck(proto);
      return true;
    case kImMoveToBlackAck:
      handleImMoveToBlackAck(proto);
      return true;
    case kImMsgReachedServer:
      handleImMsgReachedServer(proto);
      return true;
    case kImSetMyStateAck:
      handleImStateAck(proto);
      return true;
    case kFriendRemoveMyPictureAck:
      handleFriendRemovePictureAck(proto);
      return true;
    case kImUpdateMyPortraitAck:
      handleImUpdateMyPortrait1x1Ack(proto);
      return true;
    case kImBuddyVerifyAck:
      handleImBuddyVerifyAck(proto);
      return true;
    case kImMyBuddyVerifyAck:
      handleImMyBuddyVerifyAck(proto);
      return true;
    case kImUpdateMyBuddyVerifyAck:
      handleImUpdateMyBuddyVerifyAck(proto);
      return true;
    case kUpdateIgnorePushAck:
      return handleUpdateIgnorePushAck(proto);
    case kGetOnlineStatusAck:
      handleGetOnlineStatusAck(proto);
      return true;
    case kKickSomeClientAck:
      handleKickSomeClientAck(proto);
      return true;
    case kImMsgSyncChatNotify:
      handleImMsgSyncChatNotify(proto);
      return true;
    case kImMsgSyncRead:
      handleImMsgSyncRead(proto);
      return true;
    case kNotifyOnlineStatusAck:
      if (delegate_) delegate_->onImStatusNoticeAnswered();
      return true;
    case kImMyTermStatusChanged:
      handleImMyTermStatusChanged(proto);
      return true;
    case kImSetGenericStoreAck:
      handleImSetGenericStoreAck(proto);
      return true;
    default:
      return false;
  }
}

void ImWrapper::handleImLoginAck(const KvProto& proto) {
  if (!proto.has_im_login_ack()) {
    logError("ImWrapper::handleImLoginAck", "No im_login_ack detected");
    return;
  }
  const auto& ack = proto.im_login_ack();
  if (ack.result() != 0) {
    logError("ImWrapper::handleImLoginAck", "Invalid ImLoginAck result:%u",
             static_cast<unsigned>(ack.result()));
    return;
  }
  if (delegate_) delegate_->onImLoggedin(ack.has_imid() ? std::optional<uint32_t>(ack.imid()) : std::nullopt);
}

void ImWrapper::handleMyInfoAck(const KvProto& proto) {
  if (!proto.has_my_info_ack()) {
    logError("ImWrapper::handleMyInfoAck", "No my_info_ack detected");
    return;
  }
  const auto& ack = proto.my_info_ack();
  if (ack.result() != 0) {
    logError("ImWrapper::handleMyInfoAck", "Invalid MyInfoAck result:%u",
             static_cast<unsigned>(ack.result()));
    return;
  }
  if (!ack.has_my_detail()) {
    logError("ImWrapper::handleMyInfoAck", "No my_detail detected");
    return;
  }
  if (delegate_) delegate_->onMyInfoChanged(UserInfoUtils::createUserInfoFromImUserDetail(ack.my_detail()));
}

std::shared_ptr<ImUserGroup> ImWrapper::createImUserGroup(const KvProtos::ImGroupInfo& info) {
  auto group = std::make_shared<ImUserGroup>();
  group->setGrounpId(info.group_id());
  group->setGroupName(info.name());
  ImUserGroup::UserList users;
  ImUserGroup::UserDict dict;
  for (uint32_t uid : info.uids()) {
    auto user = userWithUid(uid);
    users.push_back(user);
    dict[uid] = user;
  }
  group->setUserList(std::move(users));
  group->setUserDict(std::move(dict));
  return group;
}

void ImWrapper::handleBuddyList(const KvProto& proto) {
  if (!proto.has_im_buddy_list()) {
    logError("ImWrapper::handleBuddyList", "No im_buddy_list detected");
    return;
  }
  const auto& list = proto.im_buddy_list();
  if (list.groups_size() == 0) return;
  ImUserGroupList groups;
  for (const auto& info : list.groups()) groups.push_back(createImUserGroup(info));

  // The users of the last nameless group join the default group, which also takes them in its lookup.
  std::shared_ptr<ImUserGroup> defaultGroup;
  for (const auto& group : groups)
    if (group->grounpId() == kDefaultGroupId) {
      defaultGroup = group;
      break;
    }
  if (defaultGroup) {
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
      const auto name = (*it)->groupName();
      if (name && !name->empty()) continue;
      if (*it == defaultGroup) break;  // the default group itself is nameless: nothing to merge into it
      auto users = defaultGroup->userList();
      auto dict = defaultGroup->userDict();
      for (const auto& user : (*it)->userList()) {
        users.push_back(user);
        if (user->baseInfo() && user->baseInfo()->uid()) dict.emplace(*user->baseInfo()->uid(), user);
      }
      defaultGroup->setUserList(std::move(users));
      defaultGroup->setUserDict(std::move(dict));
      groups.erase(std::next(it).base());
      break;
    }
  }
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    if ((*it)->groupName() == kAddressBookGroupName) {
      auto group = *it;
      groups.erase(it);
      groups.insert(groups.begin(), std::move(group));
      break;
    }
  }
  if (delegate_) delegate_->onImBuddyGroups(groups);
}

std::string ImWrapper::tryRemoveVoiceMsgDust(const std::string& text) {
  const std::string& placeholder = voicePlaceholder();
  if (placeholder.empty() || !CoreUtils::extractContentsBetweenTags(text, "[zqsnd]", "[/zqsnd]")) return text;
  const size_t p = text.find(placeholder);
  if (p == std::string::npos) return text;
  // The separator just before the placeholder goes with it; at the very start nothing precedes it.
  const std::string before = dropLastCharacter(text.substr(0, p));
  const std::string after = text.substr(p + placeholder.size());
  return "  " + before + "  " + after;
}

std::optional<std::vector<std::shared_ptr<ImMsgAttachment>>> ImWrapper::createImMsgAttachments(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto images = CoreUtils::extractContentsBetweenTags(*text, "[zqimg]", "[/zqimg]");
  if (!images) return std::nullopt;
  std::vector<std::shared_ptr<ImMsgAttachment>> out;
  for (const auto& image : *images) {
    const TagRange range = image->range();
    const TextRange textRange{range.location, range.length};
    const std::string content = image->content();
    if (const auto sounds = CoreUtils::extractContentsBetweenTags(content, "[zqsnd]", "[/zqsnd]")) {
      for (const auto& sound : *sounds) {
        auto attachment = std::make_shared<ImMsgAttachment>();
        attachment->setType(ImMsgAttachmentTypeVoice);
        attachment->setState(ImMsgAttachmentStateNotDownloaded);
        attachment->setRangeInMessage(textRange);
        auto file = std::make_shared<RemoteFile>();
        file->setRemoteUrl(sound->content());
        attachment->setAttachment(std::move(file));
        out.push_back(std::move(attachment));
      }
      continue;
    }
    auto attachment = std::make_shared<ImMsgAttachment>();
    attachment->setType(ImMsgAttachmentTypeImage);
    attachment->setState(ImMsgAttachmentStateNotDownloaded);
    attachment->setRangeInMessage(textRange);
    auto file = std::make_shared<RemoteFile>();
    file->setRemoteUrl(content);
    attachment->setAttachment(std::move(file));
    out.push_back(std::move(attachment));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::shared_ptr<ImMessage> ImWrapper::createImMessage(const KvProtos::ImMsg& msg) {
  const auto& id = msg.identifier();
  if (!id.has_peer_uid()) {
    logError("ImWrapper::createImMessage", "No peer_id detected in ImMsg");
    return nullptr;
  }
  auto message = std::make_shared<ImMessage>();
  message->setPeerId(id.peer_uid());
  message->setMsgId(id.msg_id());
  message->setMsgDirection(ImMessageDirectionIncoming);
  message->setMsgType(ImMessageTypeChat);
  if (id.has_msg_flag()) message->setMsgFlag(id.msg_flag());
  if (msg.has_text()) message->setMsgText(tryRemoveVoiceMsgDust(msg.text()));
  if (msg.has_uuid()) message->setMsgUuid(msg.uuid());
  if (msg.has_send_time())
    message->setSendTime(platform::Date::dateWithTimeIntervalSince1970(msg.send_time()));
  int32_t subType = ImMessageSubTypeText;
  if (auto attachments = createImMsgAttachments(message->msgText())) {
    for (const auto& attachment : *attachments) {
      attachment->setMessage(message);
      if (subType != ImMessageSubTypeText) continue;
      if (attachment->type() == ImMsgAttachmentTypeImage) subType = ImMessageSubTypeImage;
      if (attachment->type() == ImMsgAttachmentTypeVoice) subType = ImMessageSubTypeVoice;
    }
    message->setAttachmentList(std::move(*attachments));
  }
  message->setMsgSubType(subType);
  message->setMsgState(ImMessageStateUnread);
  return message;
}

void ImWrapper::reportMessages(const google::protobuf::RepeatedPtrField<KvProtos::ImMsg>& msgs, int kind,
                               uint32_t id) {
  const platform::Date now = platform::Date::now();
  ImMessageList messages;
  for (const auto& msg : msgs) {
    auto message = createImMessage(msg);
    if (!message) continue;
    message->setRecvTime(now);
    messages.push_back(std::move(message));
  }
  if (messages.empty() || !delegate_) return;
  switch (kind) {
    case kBatchArrived:
      delegate_->onImMessagesArrived(messages);
      break;
    case kBatchOffline:
      delegate_->onImOfflineMessagesArrived(messages, id);
      break;
    default:
      delegate_->onImMessageSyncChat(id, messages);
      break;
  }
}

void ImWrapper::handleImMsgReceivedReq(const KvProto& proto) {
  if (!proto.has_im_msg_received_req()) {
    logError("ImWrapper::handleImMsgReceivedReq", "No im_msg_received_req detected");
    return;
  }
  reportMessages(proto.im_msg_received_req().msgs(), kBatchArrived, 0);
}

void ImWrapper::handleImOfflineMsgReq(const KvProto& proto) {
  if (!proto.has_im_offline_msg_req()) {
    logError("ImWrapper::handleImOfflineMsgReq", "No im_offline_msg_req detected");
    return;
  }
  const auto& req = proto.im_offline_msg_req();
  reportMessages(req.msgs(), kBatchOffline, req.request_id());
}

void ImWrapper::handleImMsgSyncChatNotify(const KvProto& proto) {
  if (!proto.has_im_msg_sync_chat_notify()) return;
  const auto& notify = proto.im_msg_sync_chat_notify();
  reportMessages(notify.msgs(), kBatchSync, notify.peer_uid());
}

void ImWrapper::handleImMsgReachedServer(const KvProto& proto) {
  if (!proto.has_im_msg_reached_server()) {
    logError("ImWrapper::handleImMsgReachedServer", "No im_msg_reached_server detected");
    return;
  }
  auto list = createOutgoingImMessageList(proto.im_msg_reached_server().ids(), ImMessageStateOnServer);
  if (!list.empty() && delegate_) delegate_->onImMessagesReachedServer(list);
}

void ImWrapper::handleImMsgSavedonServer(const KvProto& proto) {
  if (!proto.has_im_msg_saved_on_server()) {
    logError("ImWrapper::handleImMsgSavedonServer", "No im_msg_saved_on_server detected");
    return;
  }
  auto list = createOutgoingImMessageList(proto.im_msg_saved_on_server().ids(), ImMessageStateOnServer);
  if (!list.empty() && delegate_) delegate_->onImMessagesSavedOnServer(list);
}

void ImWrapper::handleImMsgSendAck(const KvProto& proto) {
  if (!proto.has_im_msg_send_ack()) {
    logError("ImWrapper::handleImMsgSendAck", "No im_msg_send_ack detected");
    return;
  }
  auto list = createOutgoingImMessageList(proto.im_msg_send_ack().ids(), ImMessageStateAcknowledged);
  if (!list.empty() && delegate_) delegate_->onImMessagesReachedPeer(list);
}

void ImWrapper::handleImMsgPeerRead(const KvProto& proto) {
  if (!proto.has_im_msg_peer_read()) {
    logError("ImWrapper::handleImMsgPeerRead", "No im_msg_peer_read detected");
    return;
  }
  auto list = createOutgoingImMessageList(proto.im_msg_peer_read().ids(), ImMessageStateReadByPeer);
  if (!list.empty() && delegate_) delegate_->onImMessagesReadByPeer(list);
}

void ImWrapper::handleImMsgSyncRead(const KvProto& proto) {
  if (!proto.has_im_msg_sync_read()) return;
  const auto& sync = proto.im_msg_sync_read();
  if (delegate_) delegate_->onImMessageSyncRead(sync.peer_uid(), sync.msg_id());
}

void ImWrapper::handleImAddBuddyAck(const KvProto& proto) {
  if (!proto.has_im_add_buddy_ack()) {
    logError("ImWrapper::handleImAddBuddyAck", "No im_add_buddy_ack detected");
    return;
  }
  const auto& ack = proto.im_add_buddy_ack();
  if (delegate_)
    delegate_->onAddImBuddyResult(
        static_cast<int32_t>(ack.response()),
        ack.has_response_msg() ? std::optional<std::string>(ack.response_msg()) : std::nullopt,
        userWithUid(ack.uid()));
}

void ImWrapper::handleImAddBuddyResponseReq(const KvProto& proto) {
  if (!proto.has_im_add_buddy_response_req()) {
    logError("ImWrapper::handleImAddBuddyResponseReq", "No im_add_buddy_response_req detected");
    return;
  }
  const auto& req = proto.im_add_buddy_response_req();
  auto user = userWithUid(req.uid());
  if (req.has_nick()) user->baseInfo()->setNickName(req.nick());
  std::optional<std::string> verification;
  bool fromPhoneBook = false;
  if (req.has_verification_msg()) {
    verification = req.verification_msg();
    if (!verification->empty() && verification->back() == kPhoneBookMark) {
      verification->pop_back();
      fromPhoneBook = true;
    }
  }
  const auto invitation =
      req.has_invitation_code() ? std::optional<std::string>(req.invitation_code()) : std::nullopt;
  if (delegate_) delegate_->onImBuddyRequest(user, verification, invitation, fromPhoneBook);
}

void ImWrapper::handleImBuddyAdded(const KvProto& proto) {
  if (!proto.has_im_buddy_added()) {
    logError("ImWrapper::handleImBuddyAdded", "No im_buddy_added detected");
    return;
  }
  const auto& info = proto.im_buddy_added().user();
  auto user = std::make_shared<ImUserInfo>();
  user->setBaseInfo(UserInfoUtils::createUserInfoFromImUserInfo(info));
  const auto groupId = info.has_number6() ? std::optional<uint32_t>(info.number6()) : std::nullopt;
  if (delegate_) delegate_->onImBuddyAdded(user, groupId);
}

void ImWrapper::handleImRemoveBuddyAck(const KvProto& proto) {
  if (!proto.has_im_remove_buddy_ack()) {
    logError("ImWrapper::handleImRemoveBuddyAck", "No im_remove_buddy_ack detected");
    return;
  }
  const auto& ack = proto.im_remove_buddy_ack();
  if (!ack.has_uid()) {
    logError("ImWrapper::handleImRemoveBuddyAck", "No uid detected in ImRemoveBuddyAck");
    return;
  }
  if (delegate_) delegate_->onImBuddyRemoved(userWithUid(ack.uid()), static_cast<int32_t>(ack.result()));
}

void ImWrapper::handleImMoveToBlackAck(const KvProto& proto) {
  if (!proto.has_im_move_to_black_ack()) {
    logError("ImWrapper::handleImMoveToBlackAck", "No im_move_to_black_ack detected");
    return;
  }
  const auto& ack = proto.im_move_to_black_ack();
  if (!ack.has_uid()) {
    logError("ImWrapper::handleImMoveToBlackAck", "No uid detected in ImMoveToBlackAck");
    return;
  }
  if (delegate_)
    delegate_->onUserMovedToBlackList(userWithUid(ack.uid()), static_cast<int32_t>(ack.result()));
}

void ImWrapper::handleImUserInfoFromImidAck(const KvProto& proto) {
  if (!proto.has_im_user_info_from_imid_ack()) {
    logError("ImWrapper::handleImUserInfoFromImidAck", "No im_user_info_from_imid_ack detected");
    return;
  }
  const auto& ack = proto.im_user_info_from_imid_ack();
  auto user = std::make_shared<ImUserInfo>();
  if (ack.has_user()) user->setBaseInfo(UserInfoUtils::createUserInfoFromImUserInfo(ack.user()));
  if (delegate_) delegate_->onImUserInfoQueried(user, static_cast<int32_t>(ack.result()));
}

void ImWrapper::handleImBuddyVerifyAck(const KvProto& proto) {
  if (!proto.has_im_buddy_verify_ack()) {
    logError("ImWrapper::handleImBuddyVerifyAck", "No im_buddy_verify_ack detected");
    return;
  }
  const auto& ack = proto.im_buddy_verify_ack();
  if (!ack.has_uid()) {
    logError("ImWrapper::handleImBuddyVerifyAck", "No uid detected in ImBuddyVerifyAck");
    return;
  }
  std::shared_ptr<ImBuddyConfirmationPolicy> policy;
  bool qualified = false;
  if (ack.has_policy()) {
    const auto& verify = ack.policy();
    policy = std::make_shared<ImBuddyConfirmationPolicy>();
    policy->setType(static_cast<int32_t>(verify.type()));
    if (verify.has_minimal_experience()) policy->setMinimalExperience(verify.minimal_experience());
    if (verify.has_question()) policy->setQuestion(verify.question());
    if (verify.has_qualified_for_experience_check()) qualified = verify.qualified_for_experience_check();
  }
  if (delegate_)
    delegate_->onImBuddyConfirmationPolicyQueried(policy, qualified, userWithUid(ack.uid()),
                                                  static_cast<int32_t>(ack.result()));
}

void ImWrapper::handleImMyBuddyVerifyAck(const KvProto& proto) {
  if (!proto.has_im_my_buddy_verify_ack()) return;
  const auto& ack = proto.im_my_buddy_verify_ack();
  if (ack.result() != 0) {
    logError("ImWrapper::handleImMyBuddyVerifyAck", "Query my buddy verify failed, result: %d",
             static_cast<int>(ack.result()));
    return;
  }
  if (!ack.has_policy()) {
    logError("ImWrapper::handleImMyBuddyVerifyAck", "My buddy verify is not found from my buddy verify ack.");
    return;
  }
  const auto& verify = ack.policy();
  auto policy = std::make_shared<ImBuddyConfirmationPolicy>();
  policy->setType(static_cast<int32_t>(verify.type()));
  if (verify.has_minimal_experience()) policy->setMinimalExperience(verify.minimal_experience());
  if (verify.has_question()) policy->setQuestion(verify.question());
  if (verify.has_answer()) policy->setAnswer(verify.answer());
  if (verify.has_confirm_even_answer_correct())
    policy->setConfirmEvenAnswerCorrect(verify.confirm_even_answer_correct());
  if (delegate_) delegate_->onMyBuddyConfirmationPolicyChanged(policy);
}

void ImWrapper::handleUpdateMyInfoAck(const KvProto& proto) {
  if (!proto.has_update_my_info_ack()) {
    logError("ImWrapper::handleUpdateMyInfoAck", "No update_my_info_ack detected");
    return;
  }
  if (delegate_) delegate_->onUpdateMyInfoResult(static_cast<int32_t>(proto.update_my_info_ack().result()));
}

void ImWrapper::handleImUpdateMyPortrait1x1Ack(const KvProto& proto) {
  if (!proto.has_im_update_my_portrait1x1_ack()) {
    logError("ImWrapper::handleImUpdateMyPortrait1x1Ack", "No im_update_my_portrait1x1_ack detected");
    return;
  }
  if (delegate_)
    delegate_->onUpdateMyPortraitResult(static_cast<int32_t>(proto.im_update_my_portrait1x1_ack().result()));
}

void ImWrapper::handleImUpdateMyBuddyVerifyAck(const KvProto& proto) {
  if (!proto.has_im_update_my_buddy_verify_ack()) return;
  if (delegate_)
    delegate_->onUpdateMyBuddyConfirmationPolicyResult(
        static_cast<int32_t>(proto.im_update_my_buddy_verify_ack().result()));
}

void ImWrapper::handleKickSomeClientAck(const KvProto& proto) {
  if (!proto.has_kick_some_client_ack()) return;
  if (delegate_)
    delegate_->onKickOtherClientResult(static_cast<int32_t>(proto.kick_some_client_ack().result()));
}

void ImWrapper::handleImSetGenericStoreAck(const KvProto& proto) {
  if (!proto.has_im_set_generic_store_ack()) return;
  const auto& ack = proto.im_set_generic_store_ack();
  if (delegate_) delegate_->onSetImGenericStoreAck(static_cast<int32_t>(ack.result()), ack.type());
}

void ImWrapper::handleImStateAck(const KvProto& proto) {
  if (!proto.has_im_set_my_state_ack()) return;
  if (delegate_) delegate_->onSetImStateAck(proto.im_set_my_state_ack().result() == 0);
}

void ImWrapper::handleFriendRemovePictureAck(const KvProto& proto) {
  if (!proto.has_friend_remove_my_picture_ack()) {
    logError("ImWrapper::handleFriendRemovePictureAck", "No friend_remove_my_picture_ack detected");
    return;
  }
  const auto& ack = proto.friend_remove_my_picture_ack();
  if (ack.result() != 0) {
    logError("ImWrapper::handleFriendRemovePictureAck", "Failed to remove album:%u, error:%u",
             static_cast<unsigned>(ack.picture_id()), static_cast<unsigned>(ack.result()));
    return;
  }
  if (delegate_) delegate_->onAlbumRemoved(ack.picture_id());
}

bool ImWrapper::handleUpdateIgnorePushAck(const KvProto& proto) {
  if (!proto.has_update_ignore_push_ack()) {
    logError("ImWrapper::handleUpdateIgnorePushAck", "No update_ignore_push_ack detected");
    return false;
  }
  const auto& ack = proto.update_ignore_push_ack();
  if (ack.result() != 0) {
    logError("ImWrapper::handleUpdateIgnorePushAck", "Failed to update ignore push, result:%d",
             static_cast<int>(ack.result()));
    return false;
  }
  if (!ack.has_push_type()) {
    logError("ImWrapper::handleUpdateIgnorePushAck", "No type detected in UpdateIgnorePushAck");
    return false;
  }
  return ack.push_type() == KvProtos::PUSH_TYPE_IM;
}

void ImWrapper::handleGetOnlineStatusAck(const KvProto& proto) {
  if (!proto.has_get_online_status_ack()) return;
  const auto& ack = proto.get_online_status_ack();
  ImClientInfoList clients;
  for (int i = 0; i < ack.client_types_size(); ++i) {
    auto client = std::make_shared<ImClientInfo>();
    client->setClientType(ack.client_types(i));
    if (i < ack.timestamps_size()) client->setTimestamp(ack.timestamps(i));
    if (i < ack.descriptions_size()) client->setDescription(ack.descriptions(i));
    client->setUserStatus(0);
    clients.push_back(std::move(client));
  }
  if (delegate_) delegate_->onOtherClientsOnlineStatus(clients);
}

void ImWrapper::handleImMyTermStatusChanged(const KvProto& proto) {
  if (!proto.has_im_my_term_status_changed()) return;
  const auto& notice = proto.im_my_term_status_changed();
  ImClientInfoList terminals;
  // Statuses pair with terminal words by index; a status without a word names no client and is left out.
  const int count = std::min(notice.states_size(), notice.terminals_size());
  for (int i = 0; i < count; ++i) {
    auto client = std::make_shared<ImClientInfo>();
    client->setUserStatus(notice.states(i));
    const uint32_t word = notice.terminals(i);
    const uint32_t clientType = word & 0xFF;
    client->setClientType(clientType);
    if (clientType == kImClientTypePhone) {
      switch ((word >> 8) & 0xF) {
        case 1:
          client->setPhoneType(3);
          break;
        case 2:
          client->setPhoneType(2);
          break;
        case 3:
          client->setPhoneType(4);
          break;
        default:
          client->setPhoneType(0);
          break;
      }
    }
    terminals.push_back(std::move(client));
  }
  if (delegate_) delegate_->onImMyTermList(terminals);
}
