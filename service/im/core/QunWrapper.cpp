#include "service/im/core/QunWrapper.h"

#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

using KvProtos::KvProto;

namespace {

// Envelope types of the group service.
enum : int {
  kAddRequestNotify = 53,
  kBannedNotify = 208,
  kForumInfoNotify = 252,
  kWindowStateReq = 253,
  kWindowStateAck = 254,
  kSaveDisplayModeReq = 255,
  kSaveDisplayModeAck = 256,
  kGetDisplayModeReq = 257,
  kGetDisplayModeAck = 258,
  kMsgSendReq = 259,
  kMsgSendAck = 260,
  kMsgReceivedReq = 261,
  kMsgReceivedAck = 262,
  kUnreadCountNotify = 263,
  kKickoutNotify = 264,
  kIdNotify = 265,
  kAddForumReq = 266,
  kAddForumAck = 267,
  kAddForumAckRes = 268,
  kNewForumNotify = 270,
  kRejectAddNotify = 271,
  kDeleteNotify = 272,
  kGetUnreadMsgReq = 273,
  kGetUnreadMsgAck = 274,
  kGetPropertyReq = 275,
  kGetPropertyAck = 276,
  kTailNotify = 277,
  kCardNickNotify = 278,
  kGetUnreadMsgAckRes = 281,
  kSyncReadNotify = 316,
  kMsgSyncRead = 317,
  kSearchReq = 326,
  kSearchAck = 327,
  kJoinReq = 328,
  kJoinAck = 329,
};

KvProto envelope(int type) {
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(type));
  return proto;
}

std::optional<std::string> presentText(bool has, const std::string& text) {
  return has ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

QunWrapper::QunWrapper(QunWrapperDelegate* delegate) : delegate_(delegate) {}
QunWrapper::QunWrapper(std::shared_ptr<ProtoLink> link, QunWrapperDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}
QunWrapper::~QunWrapper() = default;

bool QunWrapper::send(const KvProto& proto) {
  return link().writeProto(ProxyProtocol::protocolWithKvProto(proto));
}

// ---------------------------------------------------------------------------------------------------------
// Requests

bool QunWrapper::setConversationIsOpen(uint32_t qunId, bool isOpen) {
  platform::assertMainThread();
  KvProto proto = envelope(kWindowStateReq);
  auto* req = proto.mutable_update_forum_chat_window_state_req();
  req->set_is_open(isOpen);
  req->set_forum_id(qunId);
  return send(proto);
}

bool QunWrapper::setAutoReceive(bool autoReceive, uint32_t qunId) {
  platform::assertMainThread();
  KvProto proto = envelope(kSaveDisplayModeReq);
  auto* req = proto.mutable_save_forum_display_mode_req();
  req->set_auto_receive(autoReceive);
  req->set_forum_id(qunId);
  return send(proto);
}

bool QunWrapper::queryAutoReceiveMode() {
  platform::assertMainThread();
  KvProto proto = envelope(kGetDisplayModeReq);
  proto.mutable_get_forum_display_mode_req();
  return send(proto);
}

bool QunWrapper::sendMessage(const std::shared_ptr<QunMessage>& message) {
  platform::assertMainThread();
  KvProto proto = envelope(kMsgSendReq);
  auto* req = proto.mutable_im_forum_msg_send_req();
  // Absent values go out as 0 and empty texts, so the request is always complete.
  req->set_forum_id(message ? message->qunId().value_or(0) : 0);
  req->set_text(message ? message->text().value_or("") : "");
  req->set_msg_id(message ? static_cast<uint32_t>(message->msgId().value_or(0)) : 0);
  req->set_sender_name(message ? message->senderName().value_or("") : "");
  req->set_retry_count(message ? static_cast<uint32_t>(message->retryCount().value_or(0)) : 0);
  return send(proto);
}

bool QunWrapper::sendMsgReceivedAck(uint32_t qunId, uint32_t sequenceId) {
  platform::assertMainThread();
  KvProto proto = envelope(kMsgReceivedAck);
  auto* ack = proto.mutable_im_forum_msg_received_ack();
  ack->set_forum_id(qunId);
  ack->set_seq(sequenceId);
  ack->set_time(static_cast<uint32_t>(platform::Clock::current().nowSeconds()));
  return send(proto);
}

bool QunWrapper::sendAddQunAck(uint32_t qunId, uint32_t uid, bool approved) {
  platform::assertMainThread();
  KvProto proto = envelope(kAddForumAck);
  auto* ack = proto.mutable_im_forum_add_forum_ack();
  ack->set_forum_id(qunId);
  ack->set_requestor_uid(uid);
  ack->set_approved(approved);
  return send(proto);
}

bool QunWrapper::queryUnreadMsg(uint32_t qunId) {
  platform::assertMainThread();
  KvProto proto = envelope(kGetUnreadMsgReq);
  proto.mutable_im_forum_get_unread_msg_req()->set_forum_id(qunId);
  return send(proto);
}

bool QunWrapper::queryQunProperties() {
  platform::assertMainThread();
  KvProto proto = envelope(kGetPropertyReq);
  proto.mutable_im_get_forum_property_req();
  return send(proto);
}

bool QunWrapper::sendImForumGetUnreadMsgAckRes(uint32_t qunId, uint32_t sendTime, uint32_t count) {
  platform::assertMainThread();
  KvProto proto = envelope(kGetUnreadMsgAckRes);
  auto* res = proto.mutable_im_forum_get_unread_msg_ack_res();
  res->set_forum_id(qunId);
  res->set_count(count);
  res->set_send_time(sendTime);
  return send(proto);
}

bool QunWrapper::syncReadStatus(uint32_t qunId, uint32_t totalMsgCount) {
  platform::assertMainThread();
  KvProto proto = envelope(kMsgSyncRead);
  auto* sync = proto.mutable_im_forum_msg_sync_read();
  sync->set_forum_id(qunId);
  sync->set_total_count(totalMsgCount);
  return send(proto);
}

bool QunWrapper::queryQunById(uint32_t qunNumber) {
  platform::assertMainThread();
  KvProto proto = envelope(kSearchReq);
  proto.mutable_search_forum_by_id_req()->set_forum_number(qunNumber);
  return send(proto);
}

bool QunWrapper::joinQun(uint32_t qunId, const std::string& authMsg) {
  platform::assertMainThread();
  KvProto proto = envelope(kJoinReq);
  auto* req = proto.mutable_join_forum_req();
  req->set_forum_id(qunId);
  req->set_auth_msg(authMsg);
  return send(proto);
}

// ---------------------------------------------------------------------------------------------------------
// Answers and notices

std::shared_ptr<QunMessage> QunWrapper::parseQunMessage(const KvProtos::ImForumReceivedMsg& msg,
                                                        uint32_t qunId) {
  auto message = std::make_shared<QunMessage>();
  message->setQunId(qunId);
  message->setState(QunMessageStateReceived);
  message->setText(msg.text());
  message->setSenderUid(msg.sender_uid());
  message->setSenderName(msg.sender_name());
  message->setSendTime(msg.send_time());
  message->setMsgId(msg.msg_id());
  message->createIncomingMessageAttachementInfo();
  return message;
}

bool QunWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  const KvProto& proto = protocol->kvProto();
  // A missing message reads as its default instance, as the service's older servers send them.
  switch (static_cast<int>(proto.type())) {
    case kAddRequestNotify: {
      const auto& n = proto.im_forum_add_request_notify();
      if (delegate_) delegate_->onQunAddNotify(n.forum_id(), n.requestor_uid(), n.reject());
      return true;
    }
    case kBannedNotify: {
      const auto& n = proto.im_forum_banned_notify();
      if (delegate_) delegate_->onQunBanned(static_cast<int32_t>(n.result()), n.forum_id(), n.operator_uid());
      return true;
    }
    case kForumInfoNotify: {
      QunInfoList list;
      for (const auto& forum : proto.forum_info_notify().forums()) {
        auto info = std::make_shared<QunInfo>();
        info->setQunId(forum.forum_id());
        info->setName(forum.name());
        info->setParentQunId(forum.parent_forum_id());
        list.push_back(std::move(info));
      }
      if (delegate_) delegate_->onQunInfo(list);
      return true;
    }
    case kWindowStateAck: {
      const auto& a = proto.update_forum_chat_window_state_ack();
      if (delegate_) delegate_->onQunUpdateWindowStatusResult(a.forum_id(), static_cast<int32_t>(a.result()));
      return true;
    }
    case kSaveDisplayModeAck: {
      const auto& a = proto.save_forum_display_mode_ack();
      auto info = std::make_shared<QunInfo>();
      info->setQunId(a.forum_id());
      info->setAutoReceive(a.auto_receive());
      if (delegate_) delegate_->onQunAutoReceiveModeChanged(info);
      return true;
    }
    case kGetDisplayModeAck:
      handleDisplayModeAck(proto.get_forum_display_mode_ack());
      return true;
    case kMsgSendAck: {
      const auto& a = proto.im_forum_msg_send_ack();
      if (delegate_)
        delegate_->onQunSendMsgResult(static_cast<int32_t>(a.result()), a.forum_id(), a.msg_id(),
                                      a.send_time());
      return true;
    }
    case kMsgReceivedReq:
      handleMsgReceived(proto.im_forum_msg_received_req());
      return true;
    case kUnreadCountNotify: {
      const auto& n = proto.im_forum_unread_msg_count_notify();
      if (delegate_)
        delegate_->onQunUnreadMsgCountTotalMsgCount(n.forum_id(), n.unread_count(), n.total_count());
      return true;
    }
    case kKickoutNotify: {
      const auto& n = proto.im_forum_kickout_notify();
      if (delegate_) delegate_->onQunKickedOutFrom(n.forum_id(), n.operator_uid());
      return true;
    }
    case kIdNotify: {
      // The properties and receiving modes of the groups are asked for before the list is reported.
      queryQunProperties();
      queryAutoReceiveMode();
      QunInfoList list;
      for (uint32_t id : proto.im_forum_id_notify().forum_ids()) {
        auto info = std::make_shared<QunInfo>();
        info->setQunId(id);
        list.push_back(std::move(info));
      }
      if (delegate_) delegate_->onQunIdsNotify(list);
      return true;
    }
    case kAddForumReq: {
      const auto& r = proto.im_forum_add_forum_req();
      if (delegate_) delegate_->onQunAdd(r.forum_id(), r.requestor_uid(), r.auth_msg());
      return true;
    }
    case kAddForumAckRes: {
      const auto& r = proto.im_forum_add_forum_ack_res();
      if (r.result() != 0) {
        logError("QunWrapper::handleProtocol", "Receive IM_FORUM_ADD_FORUM_ACK_RES failed with result:%d",
                 static_cast<int>(r.result()));
        return true;
      }
      if (delegate_) delegate_->onQunJoinQunRequestProcessedFor(r.requestor_uid(), r.forum_id());
      return true;
    }
    case kNewForumNotify: {
      const auto& n = proto.im_new_forum_notify();
      queryQunProperties();
      if (delegate_) delegate_->onQunJoinRequestApproved(n.forum_id(), presentText(n.has_name(), n.name()));
      return true;
    }
    case kRejectAddNotify: {
      const auto& n = proto.im_reject_add_forum_notify();
      if (delegate_)
        delegate_->onQunJoinRequestRejectedFor(n.forum_id(), presentText(n.has_name(), n.name()));
      return true;
    }
    case kDeleteNotify:
      if (delegate_) delegate_->onQunBeingDeleted(proto.im_forum_delete_notify().forum_id());
      return true;
    case kGetUnreadMsgAck:
      handleUnreadMsgAck(proto.im_forum_get_unread_msg_ack());
      return true;
    case kGetPropertyAck:
      handlePropertyAck(proto.im_get_forum_property_ack());
      return true;
    case kTailNotify: {
      const auto& n = proto.im_forum_tail_notify();
      if (!n.has_tail()) return true;
      if (n.tail().empty()) {
        logError("QunWrapper::handleProtocol", "Receive bad qun tail:%s", n.tail().c_str());
        return true;
      }
      if (delegate_) delegate_->onQunTailNotify(n.tail());
      return true;
    }
    case kCardNickNotify:
      handleCardNickNotify(proto.im_forum_card_nick_notify());
      return true;
    case kSyncReadNotify: {
      const auto& ids = proto.im_forum_sync_read_notify().forum_ids();
      if (!ids.empty() && delegate_) delegate_->onQunSyncRead(std::vector<uint32_t>(ids.begin(), ids.end()));
      return true;
    }
    case kSearchAck:
      handleSearchAck(proto.search_forum_by_id_ack());
      return true;
    case kJoinAck: {
      const auto& a = proto.join_forum_ack();
      if (delegate_) delegate_->onQunJoinResult(static_cast<int32_t>(a.result()), a.forum_id());
      return true;
    }
    default:
      return false;
  }
}

void QunWrapper::handleMsgReceived(const KvProtos::ImForumMsgReceivedReq& req) {
  // Acknowledged first, whether or not the message is reported.
  sendMsgReceivedAck(req.forum_id(), req.seq());
  auto message = parseQunMessage(req.msg(), req.forum_id());
  if (message->text().value_or("").empty() || message->senderUid().value_or(0) == 0) return;
  if (delegate_) delegate_->onQunMessagesReceived({message});
}

void QunWrapper::handleUnreadMsgAck(const KvProtos::ImForumGetUnreadMsgAck& ack) {
  if (ack.result() != 0) return;
  QunMessageList list;
  for (const auto& msg : ack.msgs()) list.push_back(parseQunMessage(msg, ack.forum_id()));
  if (list.empty()) return;
  // The receipt goes out before the messages are reported.
  sendImForumGetUnreadMsgAckRes(ack.forum_id(), list.back()->sendTime().value_or(0),
                                static_cast<uint32_t>(list.size()));
  if (delegate_) delegate_->onQunMessagesReceived(list);
}

void QunWrapper::handleDisplayModeAck(const KvProtos::GetForumDisplayModeAck& ack) {
  if (ack.result() != 0) {
    logError("QunWrapper::handleDisplayModeAck", "get qun display mode failed with result:%d",
             static_cast<int>(ack.result()));
    return;
  }
  // Ids and flags pair by position as far as both lists reach.
  const int n = std::min(ack.forum_ids_size(), ack.auto_receives_size());
  QunAutoReceiveModeInfoList list;
  for (int i = 0; i < n; ++i) {
    auto info = std::make_shared<QunAutoReceiveModeInfo>();
    info->setQunId(ack.forum_ids(i));
    info->setAutoReceive(ack.auto_receives(i));
    list.push_back(std::move(info));
  }
  if (delegate_) delegate_->onQunAutoReceiveModeInfos(list);
}

void QunWrapper::handlePropertyAck(const KvProtos::ImGetForumPropertyAck& ack) {
  if (ack.result() != 0) {
    logError("QunWrapper::handlePropertyAck", "Receive qun property error:%d",
             static_cast<int>(ack.result()));
    return;
  }
  QunPropertyInfoList list;
  for (const auto& property : ack.properties()) {
    const std::string& url = property.icon_url();
    const uint32_t number = property.forum_number();
    if (url.empty() && number == 0) continue;
    auto info = std::make_shared<QunPropertyInfo>();
    info->setQunId(property.forum_id());
    info->setQunIconUrl(url);
    info->setQunNum(number);
    list.push_back(std::move(info));
  }
  if (!list.empty() && delegate_) delegate_->onQunPropertyInfos(list);
}

void QunWrapper::handleCardNickNotify(const KvProtos::ImForumCardNickNotify& notice) {
  // Ids and nick names pair by position as far as both lists reach.
  const int n = std::min(notice.forum_ids_size(), notice.nicks_size());
  QunMyNickInfoList list;
  for (int i = 0; i < n; ++i) {
    auto info = std::make_shared<QunMyNickInfo>();
    info->setQunId(notice.forum_ids(i));
    info->setMyQunNick(notice.nicks(i));
    list.push_back(std::move(info));
  }
  if (delegate_) delegate_->onQunMyNicks(list);
}

void QunWrapper::handleSearchAck(const KvProtos::SearchForumByIdAck& ack) {
  auto info = std::make_shared<QunInfo>();
  info->setQunId(ack.forum_id());
  if (ack.has_creator_name()) info->setCreatorName(ack.creator_name());
  if (ack.has_forum_number()) info->setQunNum(ack.forum_number());
  if (ack.has_auth_mode()) info->setAuthPrivilege(static_cast<int32_t>(ack.auth_mode()));
  if (ack.has_name()) info->setName(ack.name());
  if (delegate_) delegate_->onQunSearchResult(info);
}
