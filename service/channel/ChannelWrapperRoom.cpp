// The channel room's envelopes: the speaker queue, chorus, text and the push switches.
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/channel/ChannelTextCoding.h"
#include "service/channel/ChannelWrapper.h"

using KvProtos::KvProto;

// Takes UTF-8 text. An empty text is not refused here.
bool ChannelWrapper::sendTextChatPublish(uint32_t subsid, const std::string& text) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::TEXT_CHAT_PUBLISH);
  auto* publish = proto.mutable_text_chat_publish();
  publish->set_subsid(subsid);
  // The field carries the converted bytes, not the UTF-8 itself, so any new sender of channel text
  // has to go through the same conversion.
  publish->set_text(channelTextBytesFromUtf8(text));
  return send(proto);
}

// One request serves both directions: true subscribes, false ends the subscription. The answer
// arrives as SUBSCRIBE_SESSION_PUSH_ACK in handleRoomProtocol.
bool ChannelWrapper::sendSubscribeSessionPushReq(bool subscribe) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SUBSCRIBE_SESSION_PUSH_REQ);
  proto.mutable_subscribe_session_push_req()->set_subscribe(subscribe);
  return send(proto);
}

// SESSION_MICQUEUE_JOIN is used both ways: sent here as a request and taken in handleRoomProtocol
// as news of the queue. The delegate is not told by this call, only by an envelope that comes in.
bool ChannelWrapper::sendSessionMicqueueJoin(uint32_t subsid, uint32_t uid) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_MICQUEUE_JOIN);
  auto* join = proto.mutable_session_micqueue_join();
  join->set_subsid(subsid);
  // The field is a list, but a request from here names exactly one user.
  join->add_uids(uid);
  return send(proto);
}

// Mirror of sendSessionMicqueueJoin, with a type that likewise also arrives as an incoming
// envelope. The uid is a parameter, so the caller has to say who leaves.
bool ChannelWrapper::sendSessionMicqueueLeave(uint32_t subsid, uint32_t uid) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_MICQUEUE_LEAVE);
  auto* leave = proto.mutable_session_micqueue_leave();
  leave->set_subsid(subsid);
  leave->add_uids(uid);
  return send(proto);
}

bool ChannelWrapper::sendSessionMicqueueReq() {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_MICQUEUE_REQ);
  // The request has no fields to fill, but calling the mutable accessor marks the message as
  // present. Without it the envelope would carry a type and no message, the form the handlers here
  // drop as incomplete.
  proto.mutable_session_micqueue_req();
  return send(proto);
}

// The push type is fixed to the channel's, and handleRoomProtocol accepts only answers with that
// same type, so the two must change together.
bool ChannelWrapper::sendUpdateIgnorePushReq(bool ignore) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::UPDATE_IGNORE_PUSH_REQ);
  auto* req = proto.mutable_update_ignore_push_req();
  req->set_push_type(KvProtos::PUSH_TYPE_CHANNEL);
  req->set_ignore(ignore);
  return send(proto);
}

// The response is the number of a SessionChorusInvitedResponse::Response value, and the caller
// must pass one that exists. The sub-channel and first speaker identify the invitation being
// answered.
bool ChannelWrapper::sendSessionChorusInvitedResponse(uint32_t subsid, uint32_t firstMicUid,
                                                      int32_t response) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_CHORUS_INVITED_RESPONSE);
  auto* answer = proto.mutable_session_chorus_invited_response();
  answer->set_subsid(subsid);
  answer->set_first_mic_uid(firstMicUid);
  answer->set_response(static_cast<KvProtos::SessionChorusInvitedResponse::Response>(response));
  return send(proto);
}

// Makes one complete case from a type, its field and the delegate operation. It needs proto, type
// and roomDelegate_ in scope. A missing message is logged and still consumed, so no later handler
// tries the envelope again.
#define KIVO_ROOM_TAKE(TYPE, field, call)                                                                \
  case KvProto::TYPE:                                                                                    \
    if (!proto.has_##field()) {                                                                          \
      logError("ChannelWrapper::handleRoomProtocol", "envelope of type %d without its message, dropped", \
               type);                                                                                    \
    } else if (roomDelegate_) {                                                                          \
      roomDelegate_->call(proto.field());                                                                \
    }                                                                                                    \
    return true;

// Tries the room's types first, then the gifts and finally the video types through the default
// branch. A type given a case here is hidden from the later handlers unless that case passes it on
// itself.
bool ChannelWrapper::handleRoomProtocol(const KvProto& proto) {
  // Kept as an int because the macro prints it with %d.
  const int type = proto.type();
  switch (type) {
    KIVO_ROOM_TAKE(TEXT_CHAT_NOTIFY, text_chat_notify, onTextChatNotify)
    KIVO_ROOM_TAKE(SUBSCRIBE_SESSION_PUSH_ACK, subscribe_session_push_ack, onSubscribeSessionPushAck)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_DISABLE, session_micqueue_disable, onSessionMicqueueDisable)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_DRAG, session_micqueue_drag, onSessionMicqueueDrag)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_LEAVE, session_micqueue_leave, onSessionMicqueueLeave)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_JOIN, session_micqueue_join, onSessionMicqueueJoin)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_KICK, session_micqueue_kick, onSessionMicqueueKick)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_KICK_ALL, session_micqueue_kick_all, onSessionMicqueueKickAll)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_DOUBLE_TIME, session_micqueue_double_time, onSessionMicqueueDoubleTime)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_MUTE, session_micqueue_mute, onSessionMicqueueMute)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_MOVE, session_micqueue_move, onSessionMicqueueMove)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_TURN, session_micqueue_turn, onSessionMicqueueTurn)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_TIMEOUT, session_micqueue_timeout, onSessionMicqueueTimeout)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_TOP, session_micqueue_top, onSessionMicqueueTop)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_LIST_NOTIFY, session_micqueue_list_notify, onSessionMicqueueListNotify)
    KIVO_ROOM_TAKE(SESSION_MICQUEUE_ACK, session_micqueue_ack, onSessionMicqueueAck)
    KIVO_ROOM_TAKE(CARD_MICQUEUE_NOTIFY, card_micqueue_notify, onCardMicqueueNotify)
    KIVO_ROOM_TAKE(SESSION_CHORUS_INVITED, session_chorus_invited, onSessionChorusInvited)
    KIVO_ROOM_TAKE(SESSION_CHORUS_LIST_CHANGED, session_chorus_list_changed, onSessionChorusListChanged)
    case KvProto::UPDATE_IGNORE_PUSH_ACK:
      // Only the answer about channel pushes is the channel's; the IM wrapper takes the others.
      if (!proto.has_update_ignore_push_ack() || !proto.update_ignore_push_ack().has_push_type() ||
          proto.update_ignore_push_ack().push_type() != KvProtos::PUSH_TYPE_CHANNEL)
        return false;
      // Reached only when the push type is present and is the channel's. Presence is tested first
      // because the getter of an unset enum field returns a default value, which could be mistaken
      // for a real one.
      if (roomDelegate_) roomDelegate_->onUpdateIgnorePushAck(proto.update_ignore_push_ack());
      return true;
    default:
      // The gifts handler's result is returned unchanged, so false here means that neither it nor
      // the video handler took the envelope.
      return handleGiftsProtocol(proto);
  }
}

#undef KIVO_ROOM_TAKE
