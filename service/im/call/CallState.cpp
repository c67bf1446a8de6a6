#include "service/im/call/CallState.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "service/im/call/SDKCallCore.h"

namespace {

constexpr int32_t kVoIPVersion = 3;
// Session-call hang-up reasons.
constexpr int32_t kHangUpBusy = 2;
constexpr int32_t kHangUpTalking = 3;
constexpr int32_t kHangUpCancel = 4;
// Answers to an incoming call.
constexpr int32_t kAnswerAccept = 1;
constexpr int32_t kAnswerReject = 2;
// VoIP invite replies.
constexpr int32_t kInviteTaken = 1;
constexpr int32_t kInviteRefused = 2;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The base: what every state does unless it says otherwise.

int32_t CallStateBase::toCallTerminatedReason(int32_t event) {
  switch (event) {
    case kCallEventPeerCanceled:
      return CTRPeerCanceled;
    case kCallEventPeerHungUp:
      return CTRPeerHungUp;
    case kCallEventPeerOutOfService:
      return CTRPeerOutOfService;
    case kCallEventPeerPause:
      return CTRPeerPause;
    case kCallEventPeerBusy:
      return CTRPeerBusy;
    case kCallEventLoginLost:
      return CTRSelfNetworkBroken;
    case kCallEventPeerOffline:
      return CTRPeerNetworkBroken;
    case kCallEventAudioDeviceLost:
      return CTRAudioDeviceIsLost;
    default:
      logError("CallStateBase::toCallTerminatedReason", "Unexpected call event: %d", event);
      return CTRUnknown;
  }
}

bool CallStateBase::call(uint32_t, int32_t) { return false; }

void CallStateBase::terminateCall(uint32_t uid) {
  sendBye(uid, kHangUpCancel);
  context().changeStateTo(kCallStateIdle);
}

bool CallStateBase::onIncomingCall(uint32_t uid, int32_t peerVersion,
                                   const std::optional<std::string>& uuid) {
  // Refused by the signalling the new call came with.
  if (peerVersion == kVoIPVersion)
    context().voipWrapper().replyVoipInvite(uuid.value_or(""), kInviteRefused);
  else
    context().callWrapper().hungUp(uid, kHangUpBusy);
  return false;
}

void CallStateBase::onCallEvent(int32_t event) {
  logInfo("CallStateBase::onCallEvent", "onCallEvent: %d", event);
  sendBye(context().peerUid(), kHangUpCancel);
}

void CallStateBase::sendBye(uint32_t uid, int32_t sessionReason) {
  if (context().peerVersion() == kVoIPVersion)
    context().voipWrapper().voipBye(context().getVoIPHeader());
  else
    context().callWrapper().hungUp(uid, sessionReason);
}

void CallStateBase::refuseIncoming(uint32_t uid) {
  if (context().peerVersion() == kVoIPVersion)
    context().voipWrapper().replyVoipInvite(context().uuid().value_or(""), kInviteRefused);
  else
    context().callWrapper().hungUp(uid, kHangUpBusy);
}

void CallStateBase::answerIncoming(uint32_t uid, int32_t response) {
  if (context().peerVersion() == kVoIPVersion)
    context().voipWrapper().answerVoipInvite(context().getVoIPHeader(), response);
  else
    context().callWrapper().callResponse(response, uid);
}

void CallStateBase::report(int32_t reason) {
  if (SDKCallCoreDelegate* delegate = context().delegate()) delegate->onCallTerminatedReason(reason);
}

void CallStateBase::openMic() {
  const auto& session = context().callSession();
  if (!session || !session->switchMic(true)) logError("CallStateBase::openMic", "Open call mic failed!");
}

// ---------------------------------------------------------------------------------------------------------
// Idle: no call.

void CallStateIdle::enterState() {
  context().stopTimer();
  context().clearCallInfo();
}

bool CallStateIdle::call(uint32_t uid, int32_t peerVersion) {
  context().setPeerUid(uid);
  if (peerVersion == kVoIPVersion)
    context().voipWrapper().requestVoipCall({uid}, context().getVoIPCapability());
  else
    context().callWrapper().call(uid);
  context().changeStateTo(kCallStateConnecting);
  return true;
}

void CallStateIdle::terminateCall(uint32_t) {}

bool CallStateIdle::onIncomingCall(uint32_t uid, int32_t peerVersion,
                                   const std::optional<std::string>& uuid) {
  context().setDirection(kCallDirectionIncoming);
  context().setPeerUid(uid);
  if (peerVersion == kVoIPVersion) context().voipWrapper().replyVoipInvite(uuid.value_or(""), kInviteTaken);
  context().changeStateTo(kCallStateInitializing);
  return true;
}

void CallStateIdle::onCallEvent(int32_t event) {
  if (event == kCallEventAudioDeviceLost) return;
  logError("CallStateIdle::onCallEvent", "Unexpected call event received in idle state, event: %d", event);
}

// ---------------------------------------------------------------------------------------------------------
// Initializing: an incoming call is being prepared.

bool CallStateInitializing::call(uint32_t uid, int32_t peerVersion) {
  SDKCallCore& road = context();
  if (uid != road.peerUid()) return road.changeToNewCall(uid, peerVersion);
  // Calling the user who is calling: both would ring; the incoming call is refused as busy.
  refuseIncoming(road.peerUid());
  road.setDirection(kCallDirectionOutgoing);
  report(CTRPeerBusy);
  road.changeStateTo(kCallStateIdle);
  return false;
}

void CallStateInitializing::hungUpCall(uint32_t uid) {
  refuseIncoming(uid);
  context().changeStateTo(kCallStateIdle);
}

void CallStateInitializing::terminateCall(uint32_t uid) {
  if (context().peerVersion() == kVoIPVersion)
    context().voipWrapper().replyVoipInvite(context().uuid().value_or(""), kInviteRefused);
  else
    context().callWrapper().hungUp(uid, kHangUpCancel);
  context().changeStateTo(kCallStateIdle);
}

bool CallStateInitializing::onIncomingCall(uint32_t uid, int32_t peerVersion,
                                           const std::optional<std::string>& uuid) {
  if (uid == context().peerUid()) return false;
  return context().changeToNewIncomingCall(uid, peerVersion, uuid);
}

void CallStateInitializing::onMediaInitialzed() {
  SDKCallCore& road = context();
  road.setDirection(kCallDirectionIncoming);
  // The front hears of the call once the change to Ready is done; the peer is read when the block runs.
  platform::DispatchQueue::main()->async([weak = road.weakSelf()] {
    if (auto life = weak.lock()) {
      SDKCallCore& core = **life;
      if (SDKCallCoreDelegate* delegate = core.delegate()) delegate->onCallRequest(core.peerUid());
    }
  });
  road.changeStateTo(kCallStateReady);
}

void CallStateInitializing::onCallEvent(int32_t event) {
  CallStateBase::onCallEvent(event);
  report(event == kCallEventAudioDeviceLost ? CTRAudioDeviceIsLost : CTRIncomingCallInitFailed);
  context().changeStateTo(kCallStateIdle);
}

// ---------------------------------------------------------------------------------------------------------
// Ready: an incoming call rings.

void CallStateReady::acceptCall(uint32_t uid) {
  const auto& session = context().callSession();
  if (!session) {
    logError("CallStateReady::acceptCall", "Call Session is null!");
    return;
  }
  session->acceptCall();
  answerIncoming(uid, kAnswerAccept);
  context().changeStateTo(kCallStateConnected);
}

void CallStateReady::rejectCall(uint32_t uid) {
  answerIncoming(uid, kAnswerReject);
  report(CTRSelfRejected);
  context().changeStateTo(kCallStateIdle);
}

void CallStateReady::terminateCall(uint32_t uid) {
  if (context().peerVersion() == kVoIPVersion)
    context().voipWrapper().replyVoipInvite(context().uuid().value_or(""), kInviteRefused);
  else
    context().callWrapper().hungUp(uid, kHangUpCancel);
  context().changeStateTo(kCallStateIdle);
}

void CallStateReady::onCallEvent(int32_t event) {
  CallStateBase::onCallEvent(event);
  if (event == kCallEventPeerHungUp)
    report(CTRPeerCanceled);
  else if (event == kCallEventSessionConnectFailed)
    report(CTRSelfNetworkBroken);
  else
    report(toCallTerminatedReason(event));
  context().changeStateTo(kCallStateIdle);
}

// ---------------------------------------------------------------------------------------------------------
// Connecting: an outgoing call has been placed.

void CallStateConnecting::enterState() {
  // Runs on into Waiting: the limit counts from placing the call to the answer.
  context().startTimer(SDKCallCore::kConnectingTimeoutSeconds);
}

void CallStateConnecting::hungUpCall(uint32_t uid) {
  sendBye(uid, kHangUpCancel);
  report(CTRSelfCanceled);
  context().changeStateTo(kCallStateIdle);
}

void CallStateConnecting::onMediaInitialzed() {
  if (SDKCallCoreDelegate* delegate = context().delegate()) delegate->onCallPrepared();
  context().changeStateTo(kCallStateWaiting);
}

void CallStateConnecting::onCallAccepted(uint32_t uid) {
  if (SDKCallCoreDelegate* delegate = context().delegate()) delegate->onCallAccepted(uid);
  context().changeStateTo(kCallStateConnected);
}

void CallStateConnecting::onCallRejected(uint32_t uid) {
  if (SDKCallCoreDelegate* delegate = context().delegate()) delegate->onCallRejected(uid);
  context().changeStateTo(kCallStateIdle);
}

void CallStateConnecting::onCallEvent(int32_t event) {
  CallStateBase::onCallEvent(event);
  if (event == kCallEventCallRequestFailed || event == kCallEventSessionConnectFailed ||
      event == kCallEventJoinLineFailed)
    report(CTROutgoingCallInitFailed);
  else if (event == kCallEventPeerHungUp)
    report(CTRPeerCanceled);
  else
    report(toCallTerminatedReason(event));
  context().changeStateTo(kCallStateIdle);
}

void CallStateConnecting::onTimeout() {
  logError("CallStateConnecting::onTimeout", "Connecting state timeout.");
  sendBye(context().peerUid(), kHangUpCancel);
  report(CTROutgoingCallInitFailed);
  context().changeStateTo(kCallStateIdle);
}

// ---------------------------------------------------------------------------------------------------------
// Waiting: the media is ready and the peer is being alerted.

void CallStateWaiting::enterState() {
  if (context().peerVersion() == kVoIPVersion) openMic();
}

void CallStateWaiting::hungUpCall(uint32_t uid) {
  sendBye(uid, kHangUpCancel);
  report(CTRSelfCanceled);
  context().changeStateTo(kCallStateIdle);
}

void CallStateWaiting::onCallAccepted(uint32_t uid) {
  if (SDKCallCoreDelegate* delegate = context().delegate()) delegate->onCallAccepted(uid);
  context().changeStateTo(kCallStateConnected);
}

void CallStateWaiting::onCallRejected(uint32_t uid) {
  if (SDKCallCoreDelegate* delegate = context().delegate()) delegate->onCallRejected(uid);
  context().changeStateTo(kCallStateIdle);
}

void CallStateWaiting::onCallEvent(int32_t event) {
  // The peer ended it: nothing is sent back.
  if (event == kCallEventPeerHungUp)
    report(CTRPeerCanceled);
  else if (event == kCallEventSessionConnectFailed)
    report(CTRSelfNetworkBroken);
  else
    report(toCallTerminatedReason(event));
  context().changeStateTo(kCallStateIdle);
}

void CallStateWaiting::onTimeout() {
  sendBye(context().peerUid(), kHangUpCancel);
  report(CTRPeerNoAnswer);
  context().changeStateTo(kCallStateIdle);
}

// ---------------------------------------------------------------------------------------------------------
// Connected: talking.

void CallStateConnected::enterState() {
  context().stopTimer();
  onMediaInitialzed();
}

void CallStateConnected::hungUpCall(uint32_t uid) {
  sendBye(uid, kHangUpTalking);
  report(CTRSelfHungUp);
  context().changeStateTo(kCallStateIdle);
}

void CallStateConnected::terminateCall(uint32_t uid) {
  sendBye(uid, kHangUpTalking);
  context().changeStateTo(kCallStateIdle);
}

void CallStateConnected::onMediaInitialzed() {
  const auto& session = context().callSession();
  if (session && !session->isMicOpened() && !session->switchMic(true))
    logError("CallStateConnected::onMediaInitialzed", "Open call mic failed!");
}

void CallStateConnected::onCallEvent(int32_t event) {
  CallStateBase::onCallEvent(event);
  if (event == kCallEventPeerCanceled)
    report(CTRPeerHungUp);
  else if (event == kCallEventSessionConnectFailed)
    report(CTRSelfNetworkBroken);
  else
    report(toCallTerminatedReason(event));
  context().changeStateTo(kCallStateIdle);
}
