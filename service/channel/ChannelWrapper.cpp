#include "service/channel/ChannelWrapper.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

namespace {

using KvProtos::KvProto;

// Logs an envelope of a taken type that lacks its message or its result; the envelope is still consumed.
void logAbsent(int type, const char* what) {
  logError("ChannelWrapper::handleProtocol", "envelope of type %d without its %s, dropped", type, what);
}

}  // namespace

ChannelWrapper::ChannelWrapper(ChannelWrapperDelegate* delegate) : delegate_(delegate) {}

ChannelWrapper::ChannelWrapper(std::shared_ptr<ProtoLink> link, ChannelWrapperDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}

ChannelWrapper::~ChannelWrapper() = default;

bool ChannelWrapper::send(const KvProto& proto) {
  return link().writeProto(*ProxyProtocol::protocolWithKvProto(proto));
}

bool ChannelWrapper::sendJoinSessionReq(uint32_t sid, bool isRelogin, bool checkOtherClient) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::JOIN_SESSION_REQ);
  auto* req = proto.mutable_join_session_req();
  req->set_sid(sid);
  req->set_is_relogin(isRelogin);
  req->set_check_other_client(checkOtherClient);
  return send(proto);
}

bool ChannelWrapper::sendSessionFaceReq() {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_FACE_REQ);
  proto.mutable_session_face_req();
  return send(proto);
}

bool ChannelWrapper::sendSubSessionListAllReq() {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SUB_SESSION_LIST_ALL_REQ);
  proto.mutable_sub_session_list_all_req();
  return send(proto);
}

bool ChannelWrapper::sendSubSessionNamesReq(const std::vector<uint32_t>& sids) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SUB_SESSION_NAMES_REQ);
  auto* req = proto.mutable_sub_session_names_req();
  for (uint32_t sid : sids) req->add_sids(sid);
  return send(proto);
}

bool ChannelWrapper::sendSubSessionDetailReq(uint32_t subsid) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SUB_SESSION_DETAIL_REQ);
  proto.mutable_sub_session_detail_req()->set_subsid(subsid);
  return send(proto);
}

bool ChannelWrapper::sendVisitSubsession(uint32_t subsid, const std::optional<std::string>& passwordMd5) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::VISIT_SUBSESSION);
  auto* req = proto.mutable_visit_subsession();
  req->set_subsid(subsid);
  if (passwordMd5) req->set_password_md5(*passwordMd5);
  return send(proto);
}

bool ChannelWrapper::sendSessionPWDReq() {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_PWD_REQ);
  return send(proto);
}

bool ChannelWrapper::sendSubSessionUserListReq(uint32_t subsid) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SUB_SESSION_USER_LIST_REQ);
  proto.mutable_sub_session_user_list_req()->set_subsid(subsid);
  return send(proto);
}

bool ChannelWrapper::sendSessionUserInfoReq(const std::vector<uint32_t>& uids) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_USER_INFO_REQ);
  auto* req = proto.mutable_session_user_info_req();
  for (uint32_t uid : uids) req->add_uids(uid);
  return send(proto);
}

bool ChannelWrapper::sendQuitSessionReq(uint32_t sid) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::QUIT_SESSION_REQ);
  proto.mutable_quit_session_req()->set_sid(sid);
  return send(proto);
}

bool ChannelWrapper::sendSessionOnlineCountReq(uint32_t sid, const std::vector<uint32_t>& sids) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_ONLINE_COUNT_REQ);
  auto* req = proto.mutable_session_online_count_req();
  req->set_sid(sid);
  for (uint32_t s : sids) req->add_sids(s);
  return send(proto);
}

bool ChannelWrapper::sendSessionUserSubsessionReq(uint32_t uid) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_USER_SUBSESSION_REQ);
  proto.mutable_session_user_subsession_req()->set_uid(uid);
  return send(proto);
}

bool ChannelWrapper::sendSessionMicqueueStatusReq(uint32_t sid) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_MICQUEUE_STATUS_REQ);
  proto.mutable_session_micqueue_status_req()->set_sid(sid);
  return send(proto);
}

bool ChannelWrapper::sendSearchChannelByNameReq(const std::string& name, uint32_t startIndex,
                                                uint32_t count) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SEARCH_CHANNEL_BY_NAME_REQ);
  auto* req = proto.mutable_search_channel_by_name_req();
  req->set_name(name);
  req->set_start_index(startIndex);
  req->set_count(count);
  return send(proto);
}

// Takes a message that has a result: hands it on when both are present.
#define KIVO_CHANNEL_TAKE_WITH_RESULT(TYPE, field, call) \
  case KvProto::TYPE:                                    \
    if (!proto.has_##field()) {                          \
      logAbsent(type, "message");                        \
    } else if (!proto.field().has_result()) {            \
      logAbsent(type, "result");                         \
    } else if (delegate_) {                              \
      delegate_->call(proto.field());                    \
    }                                                    \
    return true;
// Takes a message without a result.
#define KIVO_CHANNEL_TAKE(TYPE, field, call) \
  case KvProto::TYPE:                        \
    if (!proto.has_##field()) {              \
      logAbsent(type, "message");            \
    } else if (delegate_) {                  \
      delegate_->call(proto.field());        \
    }                                        \
    return true;

bool ChannelWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  const KvProto& proto = protocol->kvProto();
  if (!proto.has_type()) return false;
  const int type = proto.type();
  switch (type) {
    KIVO_CHANNEL_TAKE_WITH_RESULT(JOIN_SESSION_ACK, join_session_ack, onJoinSessionAck)
    KIVO_CHANNEL_TAKE_WITH_RESULT(SESSION_FACE_ACK, session_face_ack, onSessionFaceAck)
    case KvProto::SUB_SESSION_LIST_ACK:
      // Parsed by the link and dropped: no flow asks for it.
      return true;
      KIVO_CHANNEL_TAKE_WITH_RESULT(SUB_SESSION_LIST_ALL_ACK, sub_session_list_all_ack,
                                    onSubSessionListAllAck)
      KIVO_CHANNEL_TAKE_WITH_RESULT(SUB_SESSION_NAMES_ACK, sub_session_names_ack, onSubSessionNamesAck)
      KIVO_CHANNEL_TAKE_WITH_RESULT(SUB_SESSION_DETAIL_ACK, sub_session_detail_ack, onSubSessionDetailAck)
      KIVO_CHANNEL_TAKE(SUB_SESSION_DETAIL_CHANGED, sub_session_detail_changed, onSubSessionDetailChanged)
      KIVO_CHANNEL_TAKE_WITH_RESULT(SUB_SESSION_CHANGED, sub_session_changed, onSubSessionChanged)
      KIVO_CHANNEL_TAKE_WITH_RESULT(SESSION_PWD_ACK, session_pwd_ack, onSessionPWDAck)
      KIVO_CHANNEL_TAKE_WITH_RESULT(SUB_SESSION_USER_LIST_ACK, sub_session_user_list_ack,
                                    onSubSessionUserListAck)
      KIVO_CHANNEL_TAKE_WITH_RESULT(SESSION_USER_INFO_ACK, session_user_info_ack, onSessionUserInfoAck)
      KIVO_CHANNEL_TAKE_WITH_RESULT(QUIT_SESSION_ACK, quit_session_ack, onQuitSessionAck)
      KIVO_CHANNEL_TAKE(SESSION_EVENT, session_event, onSessionEvent)
      KIVO_CHANNEL_TAKE_WITH_RESULT(SESSION_ONLINE_COUNT_ACK, session_online_count_ack,
                                    onSessionOnlineCountAck)
      KIVO_CHANNEL_TAKE(SESSION_MEDIA_INFO_CHANGED, session_media_info_changed, onSessionMediaInfoChanged)
      KIVO_CHANNEL_TAKE(SESSION_USER_ROLE_CHANGED, session_user_role_changed, onSessionUserRoleChanged)
      KIVO_CHANNEL_TAKE(SESSION_USER_CAPABILITY_CHANGED, session_user_capability_changed,
                        onSessionUserCapabilityChanged)
      KIVO_CHANNEL_TAKE(SESSION_TEXT_LIMIT_MODE_CHANGED, session_text_limit_mode_changed,
                        onSessionTextLimitModeChanged)
      KIVO_CHANNEL_TAKE_WITH_RESULT(SESSION_USER_SUBSESSION_ACK, session_user_subsession_ack,
                                    onSessionUserSubsessionAck)
      KIVO_CHANNEL_TAKE(JOIN_SESSION_REAL, join_session_real, onJoinSessionReal)
      KIVO_CHANNEL_TAKE(SESSION_MICQUEUE_STATUS_ACK, session_micqueue_status_ack, onSessionMicqueueStatusAck)
      KIVO_CHANNEL_TAKE_WITH_RESULT(SEARCH_CHANNEL_BY_NAME_ACK, search_channel_by_name_ack,
                                    onSearchChannelByNameAck)
    case KvProto::IM_USER_CHANNEL_CHANGED:
      // Looked at, never consumed: the user-information wrapper owns this envelope.
      if (proto.has_im_user_channel_changed() && delegate_)
        delegate_->onImUserChannelChanged(proto.im_user_channel_changed());
      return false;
    default:
      return handleRoomProtocol(proto);
  }
}

#undef KIVO_CHANNEL_TAKE_WITH_RESULT
#undef KIVO_CHANNEL_TAKE
