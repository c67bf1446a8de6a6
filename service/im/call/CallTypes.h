#pragma once
// The numbers the call front, its roads and the call model share: why a call ended, the channel-protocol
// road's call events, the road a call takes, and a call's status and direction.
#include <cstdint>

// Why a call of the call front or its channel-protocol road ended. The call front turns these into the
// call-log types the call model and the call log receive; the enumerator names are the readable texts.
enum CallTerminateReason : int32_t {
  CTRUnknown = 0,
  CTROutgoingCallInitFailed = 1,
  CTRIncomingCallInitFailed = 2,
  CTRIncomingCallTimeout = 3,
  CTRPeerNoAnswer = 4,
  CTRPeerNotOnline = 5,
  CTRSelfNetworkBroken = 6,
  CTRPeerNetworkBroken = 7,
  CTRSelfCanceled = 8,
  CTRPeerCanceled = 9,
  CTRSelfHungUp = 10,
  CTRPeerHungUp = 11,
  CTRSelfRejected = 12,
  CTRPeerRejected = 13,
  CTRPeerBusy = 14,
  CTRPeerOutOfService = 15,
  CTRPeerPause = 16,
  CTRAudioDeviceIsLost = 17,
  CTRPeerAlreadyHandled = 18,
};

// What happened to a call of the channel-protocol road, as its states receive it (`onCallEvent`). 0 to 5
// are the session-call service's own event numbers (the call wrapper passes them on); the rest come from
// the road itself.
enum CallEvent : int32_t {
  kCallEventUnknown = 0,
  kCallEventPeerCanceled = 1,
  kCallEventPeerHungUp = 2,  // also a VoIP bye
  kCallEventPeerOutOfService = 3,
  kCallEventPeerPause = 4,  // no wrapper passes it
  kCallEventPeerBusy = 5,   // also a VoIP invite request answered with state 2
  kCallEventLoginLost = 6,
  kCallEventPeerOffline = 7,  // the media call session lost the peer
  kCallEventCallRequestFailed = 8,
  kCallEventSessionConnectFailed = 9,
  kCallEventJoinLineFailed = 10,
  kCallEventAudioDeviceLost = 11,
};

// The road a call takes (the argument of `ICall::call`).
enum CallProtoType : int32_t {
  kCallProtoNone = 0,
  kCallProtoKivo = 1,     // mobile link only
  kCallProtoVoIP = 2,     // channel protocol, VoIP signalling first
  kCallProtoSession = 3,  // channel protocol, one-to-one session call signalling
  kCallProtoHybrid = 4,   // both roads at once
};

// `ICall::getCallStat`.
enum CallStatus : int32_t {  // not CallStat: the mobile link has a class of that name
  kCallStatNone = 0,
  kCallStatSettingUp = 1,  // placed on the mobile link, or an incoming call being prepared or ringing
  kCallStatOutgoing = 2,   // alerted on the mobile link; connecting or waiting on the channel protocol
  kCallStatAnswered = 3,   // answered on the mobile link, media not yet up
  kCallStatTalking = 4,
  kCallStatEnded = 5,
};

// `ICall::getCallDirection`.
enum CallDirection : int32_t {
  kCallDirectionNone = 0,
  kCallDirectionOutgoing = 1,
  kCallDirectionIncoming = 2,
};
