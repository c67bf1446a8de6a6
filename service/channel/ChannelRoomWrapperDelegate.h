#pragma once
// The channel wrapper's calls for the channel room: chat text, push switches, the speaker queue's changes and
// chorus invitations, which the channel model turns into room notifications.
#include "kivo_cs.pb.h"

// What the channel wrapper hands on from the channel room: the speaker queue, chorus, text and the push
// switches. Each message is passed only when its envelope carries it.
class ChannelRoomWrapperDelegate {
 public:
  virtual ~ChannelRoomWrapperDelegate() = default;
  virtual void onTextChatNotify(const KvProtos::TextChatNotify& /*notify*/) {}
  virtual void onSubscribeSessionPushAck(const KvProtos::SubscribeSessionPushAck& /*ack*/) {}
  virtual void onUpdateIgnorePushAck(const KvProtos::UpdateIgnorePushAck& /*ack*/) {}
  virtual void onSessionMicqueueDisable(const KvProtos::SessionMicqueueDisable& /*m*/) {}
  virtual void onSessionMicqueueDrag(const KvProtos::SessionMicqueueDrag& /*m*/) {}
  virtual void onSessionMicqueueLeave(const KvProtos::SessionMicqueueLeave& /*m*/) {}
  virtual void onSessionMicqueueJoin(const KvProtos::SessionMicqueueJoin& /*m*/) {}
  virtual void onSessionMicqueueKick(const KvProtos::SessionMicqueueKick& /*m*/) {}
  virtual void onSessionMicqueueKickAll(const KvProtos::SessionMicqueueKickAll& /*m*/) {}
  virtual void onSessionMicqueueDoubleTime(const KvProtos::SessionMicqueueDoubleTime& /*m*/) {}
  virtual void onSessionMicqueueMute(const KvProtos::SessionMicqueueMute& /*m*/) {}
  virtual void onSessionMicqueueMove(const KvProtos::SessionMicqueueMove& /*m*/) {}
  virtual void onSessionMicqueueTurn(const KvProtos::SessionMicqueueTurn& /*m*/) {}
  virtual void onSessionMicqueueTimeout(const KvProtos::SessionMicqueueTimeout& /*m*/) {}
  virtual void onSessionMicqueueTop(const KvProtos::SessionMicqueueTop& /*m*/) {}
  virtual void onSessionMicqueueListNotify(const KvProtos::SessionMicqueueListNotify& /*m*/) {}
  virtual void onSessionMicqueueAck(const KvProtos::SessionMicqueueAck& /*m*/) {}
  virtual void onCardMicqueueNotify(const KvProtos::CardMicqueueNotify& /*m*/) {}
  virtual void onSessionChorusInvited(const KvProtos::SessionChorusInvited& /*m*/) {}
  virtual void onSessionChorusListChanged(const KvProtos::SessionChorusListChanged& /*m*/) {}
};
