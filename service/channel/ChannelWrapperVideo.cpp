// The channel's envelopes about video, the own live, the channel's applications and template, props and
// the education notices.
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/channel/ChannelWrapper.h"

using KvProtos::KvProto;

bool ChannelWrapper::sendGetSessionVideoInfo(uint32_t appId) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::GET_SESSION_VIDEO_INFO);
  proto.mutable_get_session_video_info()->set_app_id(appId);
  return send(proto);
}

// Optional arguments without a value leave their fields unset, which the receiver can tell apart
// from 0 or an empty text. With sid 1001 and no subsid, for example, has_sid() is true and
// has_subsid() is false. The ticket and the kick flag are set on every request, even when empty or
// false.
bool ChannelWrapper::sendVideoStartReq(const std::optional<std::string>& programId,
                                       std::optional<uint32_t> sid, std::optional<uint32_t> subsid,
                                       std::optional<uint32_t> bindRoomId, const std::string& ticket,
                                       bool kickAllMicqueue) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::VIDEO_START_REQ);
  auto* req = proto.mutable_video_start_req();
  if (programId) req->set_program_id(*programId);
  if (sid) req->set_sid(*sid);
  if (subsid) req->set_subsid(*subsid);
  if (bindRoomId) req->set_bind_room_id(*bindRoomId);
  req->set_ticket(ticket);
  req->set_kick_all_micqueue(kickAllMicqueue);
  return send(proto);
}

bool ChannelWrapper::sendVideoStopReq() {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::VIDEO_STOP_REQ);
  // Marks the empty message as present; the type alone would make an incomplete envelope.
  proto.mutable_video_stop_req();
  return send(proto);
}

// The description is set every time, so an empty one is sent as an empty text. The tag differs: no
// value leaves the field out, while an empty string is sent as a tag that is set.
bool ChannelWrapper::sendUpdateVideoDescriptionReq(const std::string& description,
                                                   const std::optional<std::string>& tag) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::UPDATE_VIDEO_DESCRIPTION_REQ);
  auto* req = proto.mutable_update_video_description_req();
  req->set_description(description);
  if (tag) req->set_tag(*tag);
  return send(proto);
}

// Carries no arguments, only the present but empty message. The result comes later through
// onQueryVideoRoomAck, not from the return value, which covers the sending alone.
bool ChannelWrapper::sendQueryVideoRoomReq() {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::QUERY_VIDEO_ROOM_REQ);
  proto.mutable_query_video_room_req();
  return send(proto);
}

// The channel id goes out unchecked, and the outcome of the binding arrives through
// onBindVideoRoomAck.
bool ChannelWrapper::sendBindVideoRoomReq(uint32_t sid) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::BIND_VIDEO_ROOM_REQ);
  proto.mutable_bind_video_room_req()->set_sid(sid);
  return send(proto);
}

bool ChannelWrapper::sendAppSubscribeReq(int32_t appType) {
  platform::assertMainThread();
  // Checked before the cast because protobuf's enum setter expects a declared value. A number
  // outside AppType returns false with nothing sent, which the caller cannot tell from a failed
  // send.
  if (!KvProtos::AppType_IsValid(appType)) return false;
  KvProto proto;
  proto.set_type(KvProto::APP_SUBSCRIBE_REQ);
  proto.mutable_app_subscribe_req()->set_app_type(static_cast<KvProtos::AppType>(appType));
  return send(proto);
}

bool ChannelWrapper::sendAppInfoReq(int32_t appType, uint32_t sid) {
  platform::assertMainThread();
  if (!KvProtos::AppType_IsValid(appType)) return false;
  KvProto proto;
  proto.set_type(KvProto::APP_INFO_REQ);
  auto* req = proto.mutable_app_info_req();
  req->set_app_type(static_cast<KvProtos::AppType>(appType));
  // A sid of 0 stands for no channel and leaves the field unset, so the request still goes out
  // with the application type alone.
  if (sid != 0) req->set_sid(sid);
  return send(proto);
}

bool ChannelWrapper::sendSessionTemplateReq(uint32_t subsid) {
  platform::assertMainThread();
  // Unlike the sid of sendAppInfoReq, 0 is not a way to leave the field out: a template request
  // needs a sub-channel and is refused without one.
  if (subsid == 0) return false;
  KvProto proto;
  proto.set_type(KvProto::SESSION_TEMPLATE_REQ);
  proto.mutable_session_template_req()->set_subsid(subsid);
  return send(proto);
}

// One complete case per type, using proto, type and videoDelegate_ from the enclosing function.
// With no delegate set the envelope is dropped without a log line but still counts as taken; only
// a missing message is logged as an error.
#define KIVO_VIDEO_TAKE(TYPE, field, call)                                                                \
  case KvProto::TYPE:                                                                                     \
    if (!proto.has_##field()) {                                                                           \
      logError("ChannelWrapper::handleVideoProtocol", "envelope of type %d without its message, dropped", \
               type);                                                                                     \
    } else if (videoDelegate_) {                                                                          \
      videoDelegate_->call(proto.field());                                                                \
    }                                                                                                     \
    return true;

// Last link of the chain that starts in handleRoomProtocol. The added and removed application
// envelopes come here after the gifts delegate has seen them, so their cases must stay for the
// applications to be told.
bool ChannelWrapper::handleVideoProtocol(const KvProto& proto) {
  const int type = proto.type();
  switch (type) {
    KIVO_VIDEO_TAKE(SESSION_VIDEO_STREAM_NOTIFY, session_video_stream_notify, onSessionVideoStreamNotify)
    KIVO_VIDEO_TAKE(SESSION_VIDEO_INFO_CHANGED, session_video_info_changed, onSessionVideoInfoChanged)
    KIVO_VIDEO_TAKE(SESSION_VIDEO_CONFIG_NOTIFY, session_video_config_notify, onSessionVideoConfigNotify)
    KIVO_VIDEO_TAKE(VIDEO_QUEUE_POSITION_NOTIFY, video_queue_position_notify, onVideoQueuePositionNotify)
    KIVO_VIDEO_TAKE(VIDEO_PUNISH_NOTIFY, video_punish_notify, onVideoPunishNotify)
    KIVO_VIDEO_TAKE(VIDEO_START_ACK, video_start_ack, onVideoStartAck)
    KIVO_VIDEO_TAKE(UPDATE_VIDEO_DESCRIPTION_ACK, update_video_description_ack, onUpdateVideoDescriptionAck)
    KIVO_VIDEO_TAKE(QUERY_VIDEO_ROOM_ACK, query_video_room_ack, onQueryVideoRoomAck)
    KIVO_VIDEO_TAKE(BIND_VIDEO_ROOM_ACK, bind_video_room_ack, onBindVideoRoomAck)
    KIVO_VIDEO_TAKE(APP_ADDED_NOTIFY, app_added_notify, onChannelAppAdded)
    KIVO_VIDEO_TAKE(APP_REMOVED_NOTIFY, app_removed_notify, onChannelAppRemoved)
    KIVO_VIDEO_TAKE(APP_INFO_ACK, app_info_ack, onAppInfoAck)
    KIVO_VIDEO_TAKE(SESSION_TEMPLATE_ACK, session_template_ack, onSessionTemplateAck)
    KIVO_VIDEO_TAKE(PROPS_GIFT_NOTIFY, props_gift_notify, onPropsGiftNotify)
    KIVO_VIDEO_TAKE(PROPS_CONFIG_NOTIFY, props_config_notify, onPropsConfigNotify)
    case KvProto::VIDEO_STOP_ACK:
      // The stop needs no answer: the live ended when it was asked for.
      return true;
    // Taken only for the log; the delegate is not told. An answer without its message is consumed
    // silently.
    case KvProto::UPDATE_VIDEO_RECORD_CONFIG_ACK:
      if (proto.has_update_video_record_config_ack()) {
        const auto& ack = proto.update_video_record_config_ack();
        // A missing result is logged as -1, since the getter alone would return a default that
        // reads like a real result. Unset ids print as 0: an answer with only sid 1001 gives
        // "result -1, channel 1001/0".
        logInfo("ChannelWrapper::handleVideoProtocol", "video record config answer: result %d, channel %u/%u",
                ack.has_result() ? int(ack.result()) : -1, ack.sid(), ack.subsid());
      }
      return true;
    // Education notices: nothing in the client acts on them yet.
    case KvProto::EDUCATION_CLASS_NOTIFY:
      // Guards only the logging; the notice is consumed with or without its message, so it does
      // not travel on to other wrappers.
      if (proto.has_education_class_notify()) {
        const auto& m = proto.education_class_notify();
        logInfo("ChannelWrapper::handleVideoProtocol", "class notice: type %d, teacher %u",
                int(m.class_type()), m.teacher_uid());
      }
      return true;
    case KvProto::EDUCATION_CLASS_TYPE_NOTIFY:
      if (proto.has_education_class_type_notify())
        logInfo("ChannelWrapper::handleVideoProtocol", "class type notice: %d",
                int(proto.education_class_type_notify().class_type()));
      return true;
    case KvProto::EDUCATION_CLASS_BEGIN_NOTIFY:
      if (proto.has_education_class_begin_notify())
        logInfo("ChannelWrapper::handleVideoProtocol", "class begins: teacher %u",
                proto.education_class_begin_notify().teacher_uid());
      return true;
    case KvProto::EDUCATION_CLASS_END_NOTIFY:
      // Nothing is read from the message, so no presence test is needed.
      logInfo("ChannelWrapper::handleVideoProtocol", "class ends");
      return true;
    default:
      // The end of the chain: this false travels back through the gifts and room handlers and
      // marks the envelope as not the channel's.
      return false;
  }
}

#undef KIVO_VIDEO_TAKE
