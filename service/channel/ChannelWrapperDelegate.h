#pragma once
// The channel wrapper's calls for joining, the sub-channel tree, channel users and roles, online counts and
// channel search answers, which the channel core takes or passes on to the channel model.
#include "kivo_cs.pb.h"

// What the channel wrapper hands on: one operation per envelope type it takes. Each message is passed only
// when its envelope carries it and its result (where it has one) is present.
class ChannelWrapperDelegate {
 public:
  virtual ~ChannelWrapperDelegate() = default;
  virtual void onJoinSessionAck(const KvProtos::JoinSessionAck& /*ack*/) {}
  virtual void onSessionFaceAck(const KvProtos::SessionFaceAck& /*ack*/) {}
  virtual void onSubSessionListAllAck(const KvProtos::SubSessionListAllAck& /*ack*/) {}
  virtual void onSubSessionNamesAck(const KvProtos::SubSessionNamesAck& /*ack*/) {}
  virtual void onSubSessionDetailAck(const KvProtos::SubSessionDetailAck& /*ack*/) {}
  virtual void onSubSessionDetailChanged(const KvProtos::SubSessionDetailChanged& /*changed*/) {}
  virtual void onSubSessionChanged(const KvProtos::SubSessionChanged& /*changed*/) {}
  virtual void onSessionPWDAck(const KvProtos::SessionPWDAck& /*ack*/) {}
  virtual void onSubSessionUserListAck(const KvProtos::SubSessionUserListAck& /*ack*/) {}
  virtual void onSessionUserInfoAck(const KvProtos::SessionUserInfoAck& /*ack*/) {}
  virtual void onQuitSessionAck(const KvProtos::QuitSessionAck& /*ack*/) {}
  virtual void onSessionEvent(const KvProtos::SessionEvent& /*event*/) {}
  virtual void onSessionOnlineCountAck(const KvProtos::SessionOnlineCountAck& /*ack*/) {}
  virtual void onSessionMediaInfoChanged(const KvProtos::SessionMediaInfoChanged& /*changed*/) {}
  virtual void onSessionUserRoleChanged(const KvProtos::SessionUserRoleChanged& /*changed*/) {}
  virtual void onSessionUserCapabilityChanged(const KvProtos::SessionUserCapabilityChanged& /*changed*/) {}
  virtual void onSessionTextLimitModeChanged(const KvProtos::SessionTextLimitModeChanged& /*changed*/) {}
  // Seen but never consumed: the user-information wrapper takes the envelope.
  virtual void onImUserChannelChanged(const KvProtos::ImUserChannelChanged& /*changed*/) {}
  virtual void onSessionUserSubsessionAck(const KvProtos::SessionUserSubsessionAck& /*ack*/) {}
  virtual void onJoinSessionReal(const KvProtos::JoinSessionReal& /*real*/) {}
  virtual void onSessionMicqueueStatusAck(const KvProtos::SessionMicqueueStatusAck& /*ack*/) {}
  // Channel search.
  virtual void onSearchChannelByNameAck(const KvProtos::SearchChannelByNameAck& /*ack*/) {}
};
