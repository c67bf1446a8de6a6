/*
 * Runs one call at a time over one of several roads (sdk, kivo or hybrid) and passes their reports
 * on to one delegate. An outgoing call first asks for the peer's state, and chooseRoad() picks the
 * road when the answer comes or the wait runs out; an incoming call takes the road it came in on.
 * An end reported by a road goes through endCall(), which gives the delegate a call-log type
 * worked out from the reason, the direction and the established_ and alerted_ flags, and then
 * clears the state. callSeq_ numbers the calls, so blocks queued for an earlier one do nothing.
 */
#include "service/im/call/CallCore.h"

#include <array>

#include "mobilelink/client/CallDetails.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "service/im/call/HybridCallCore.h"

namespace {

constexpr const char* kTag = "CallCore";
// The name under which the timed choice is scheduled; cancelling by this name finds it again.
constexpr const char* kChooseRoad = "chooseRoad";

// Call-log types.
constexpr int32_t kLogMissed = 1;
constexpr int32_t kLogNoAnswer = 2;
constexpr int32_t kLogCancelled = 3;
constexpr int32_t kLogNotConnected = 4;
constexpr int32_t kLogDeclined = 5;
constexpr int32_t kLogBusy = 6;
constexpr int32_t kLogEnded = 7;
constexpr int32_t kLogEndedBySelf = 8;
constexpr int32_t kLogEndedIncoming = 9;
constexpr int32_t kLogPeerHungUp = 10;
constexpr int32_t kLogHandledElsewhere = 11;
constexpr int32_t kLogRecorderBusyOutgoing = 12;
constexpr int32_t kLogRecorderBusyIncoming = 13;

// The stop reason the front uses for a rejection on the mobile link.
constexpr int32_t kStopRejected = 0x2200;

// The peer's busy stop reasons (0x1800 to 0x1c00).
bool isPeerBusyStop(int32_t code) {
  // Only these five exact codes match. A code between them, such as 0x1850, does not count as
  // busy.
  return code == 0x1800 || code == 0x1900 || code == 0x1a00 || code == 0x1b00 || code == 0x1c00;
}

}  // namespace

CallCore::CallCore(Roads roads) : roads_(roads) {
  if (roads_.kivo) roads_.kivo->setDelegate(this);
}

CallCore::~CallCore() {
  *alive_ = false;
  platform::RunLoop::main().cancelPerforms(this);
  if (roads_.client) roads_.client->removeClientListener(this);
  // Another object may have become the delegate since, and its registration must stay.
  if (roads_.kivo && roads_.kivo->delegate() == this) roads_.kivo->setDelegate(nullptr);
  // This comes last because the lines above still use the roads.
  if (releaseRoads_) releaseRoads_();
}

// ---- Placing a call and choosing its road ----

bool CallCore::call(uint32_t peerUid, int32_t protoType) {
  logInfo(kTag, "CallCore call:%u _isTalking=%d", peerUid, talking_ ? 1 : 0);
  if (talking_) return false;
  if (protoType == kCallProtoNone) {
    logError(kTag, "Error: call with unknown protocol");
    return false;
  }
  protoType_ = protoType;
  peerUid_ = peerUid;
  isKivoCallOnline_ = false;
  // reset() leaves these flags as they are, so each call has to clear them. An established_ left
  // over from the last call would log an unanswered call as kLogEnded.
  alerted_ = established_ = reconnecting_ = false;
  callLogType_ = 0;
  talking_ = true;
  ++callSeq_;
  startChoosingRoad();
  // True means that the call was taken on, not that a road placed it. Without a started client the
  // road is chosen inside this call, and a failure may already have been reported.
  return true;
}

void CallCore::startChoosingRoad() {
  choosing_ = true;
  KivoMobileClientImpl* client = roads_.client;
  // With nobody to ask, the road is chosen at once, and isKivoCallOnline_ is still false from
  // call().
  if (!client || !client->isStarted()) {
    chooseRoad();
    return;
  }
  // Listening starts before the query goes out, so a quick answer is not missed.
  client->addClientListener(this);
  client->queryUserState(std::to_string(peerUid_));
  // If no answer comes in time, the choice is made as if the peer were not online. An answer or
  // the end of the call cancels this.
  platform::RunLoop::main().performAfter(this, platform::Selector(kChooseRoad, [this] { chooseRoad(); }),
                                         kPresenceWaitSeconds);
}

void CallCore::onUserQueryResult(const std::string& user, int state) {
  // Drops answers about other users and answers that come after the road was chosen or the call
  // ended.
  if (!choosing_ || user != std::to_string(peerUid_)) return;
  // Without this the timer could fire between the two hops below and choose before the answer was
  // stored.
  platform::RunLoop::main().cancelPerforms(this, kChooseRoad);
  // Two more hops on the main thread, so the choice never runs inside the client's listener call.
  const uint64_t seq = callSeq_;
  platform::DispatchQueue::main()->async([this, alive = std::weak_ptr<bool>(alive_), seq, user, state] {
    // The weak pointer expires together with this object. The sequence number catches a call that
    // was ended and followed by a new one while the block was queued.
    if (!alive.lock() || !choosing_ || seq != callSeq_) return;
    isKivoCallOnline_ = state == 2;
    logInfo(kTag, "onUserQueryResult %s _isKivoCallOnline=%d", user.c_str(), isKivoCallOnline_ ? 1 : 0);
    platform::RunLoop::main().post([this, alive, seq] {
      // The checks are repeated because the call may have ended between the two hops.
      if (alive.lock() && choosing_ && seq == callSeq_) chooseRoad();
    });
  });
}

void CallCore::dropRoadChoice() {
  // Clearing the flag also turns hops that are already queued into no-ops, since they can't be
  // cancelled by name.
  choosing_ = false;
  platform::RunLoop::main().cancelPerforms(this, kChooseRoad);
  if (roads_.client) roads_.client->removeClientListener(this);
}

void CallCore::chooseRoad() {
  if (!choosing_) return;
  // Done before the road is called, so the timer and the listener can't start a second choice for
  // the same call.
  dropRoadChoice();
  if (road_) logInfo(kTag, "It seems already start call");
  const int32_t asked = protoType_;
  // Asking for kCallProtoSession gives the hybrid road when the peer is online and stays
  // kCallProtoSession otherwise. Any other type gives kCallProtoKivo or, when the peer is not
  // online, kCallProtoVoIP.
  if (isKivoCallOnline_)
    protoType_ = asked == kCallProtoSession ? kCallProtoHybrid : kCallProtoKivo;
  else
    protoType_ = asked == kCallProtoSession ? kCallProtoSession : kCallProtoVoIP;

  ICall* road = nullptr;
  int32_t roadType = kCallProtoNone;
  switch (protoType_) {
    case kCallProtoHybrid:
      road = roads_.hybrid;
      logInfo(kTag, "Start pc and kivocall");
      break;
    case kCallProtoKivo:
      road = roads_.kivo;
      logInfo(kTag, "Start kivocall");
      break;
    default:
      road = roads_.sdk;
      // Only the sdk road serves more than one type and is told which; the other two get
      // kCallProtoNone.
      roadType = protoType_;
      logInfo(kTag, "Start pc or iphone call");
      break;
  }
  // Set before the road is called, because the road may report back during that call and the
  // handlers look at road_ to recognise the hybrid one.
  road_ = road;
  const uint64_t seq = callSeq_;
  const bool placed = road && road->call(peerUid_, roadType);
  // A road that could not place the call leaves it without an end: it ends here, not connected, unless the
  // road already reported its end.
  if (!placed && talking_ && seq == callSeq_ && road_ == road) {
    logError(kTag, "no road could place the call to %u (type %d)", peerUid_, protoType_);
    endCall(kLogNotConnected);
  }
}

// ---- The user ends a call ----

bool CallCore::hungUp(uint32_t peerUid) {
  dropRoadChoice();
  // The state is kept here: the call ends when the road reports its end, which leads to endCall().
  if (road_) return road_->hungUp(peerUid);
  // No road has been chosen yet, so nothing would report the end, and the delegate is told from
  // here.
  endCall(kLogCancelled);
  return false;
}

void CallCore::terminateCall(uint32_t peerUid) {
  dropRoadChoice();
  if (road_) road_->terminateCall(peerUid);
  // Unlike endCall(), this clears the state without giving the delegate an end reason.
  reset();
}

void CallCore::endCall(int32_t callLogType) {
  callLogType_ = callLogType;
  // The delegate is told before the reset, so it can still read the road's values, such as
  // getCallType(). As talking_ is still true, a new call() made from inside this callback is
  // refused.
  if (delegate_) delegate_->onCallEndReason(callLogType);
  reset();
}

void CallCore::reset() {
  dropRoadChoice();
  road_ = nullptr;
  protoType_ = 0;
  peerUid_ = 0;
  isKivoCallOnline_ = false;
  talking_ = false;
}

// ---- Incoming calls ----

bool CallCore::canAdmit() {
  const int32_t stat = getCallStat();
  // talking_ is needed besides the road's state: while the road is still being chosen road_ is
  // null and getCallStat() gives 0, yet a call is under way.
  return (stat < kCallStatSettingUp || stat > kCallStatTalking) && !talking_;
}

void CallCore::startIncoming(ICall* road) {
  alerted_ = established_ = reconnecting_ = false;
  callLogType_ = 0;
  talking_ = true;
  // A new number here too, so blocks left over from an earlier outgoing call can't act on the
  // incoming one.
  ++callSeq_;
  road_ = road;
}

void CallCore::onCallRequest(uint32_t callerUid) {
  if (canAdmit()) {
    startIncoming(roads_.sdk);
    if (delegate_) delegate_->onSDKIncomingCall(callerUid);
    return;
  }
  logInfo(kTag, "incoming pc call from %u refused: a call is in progress", callerUid);
  // The refusal goes to the sdk road by the caller's uid; road_ and the state of the current call
  // are not touched.
  if (roads_.sdk) roads_.sdk->terminateCall(callerUid);
  if (delegate_) delegate_->onMissedIncomingCall(std::to_string(callerUid));
}

void CallCore::onKivoCallIncoming(uint32_t uid) {
  if (canAdmit()) {
    startIncoming(roads_.kivo);
    if (delegate_) delegate_->onKivoCallIncoming(uid);
    return;
  }
  logInfo(kTag, "incoming kivocall from %u refused: a call is in progress", uid);
  if (roads_.kivo) roads_.kivo->hungUp(uid, hangupreason::kBusy);
  if (delegate_) delegate_->onMissedIncomingCall(std::to_string(uid));
}

// ---- Reports of the roads ----

bool CallCore::isHybrid() const { return road_ && road_ == roads_.hybrid; }

void CallCore::onCallPrepared() {
  // The hybrid road may hold this report back by returning false; then the delegate hears nothing
  // and alerted_ stays unchanged, which matters for the log type later.
  if (isHybrid() && !roads_.hybrid->onSDKAlerting()) return;
  alerted_ = true;
  if (delegate_) delegate_->onCallAlerting();
}

void CallCore::onKivoCallPrepared() {
  if (isHybrid() && !roads_.hybrid->onKivoCallAlerting()) return;
  alerted_ = true;
  if (delegate_) delegate_->onCallAlerting();
}

void CallCore::onCallAccepted(uint32_t peerUid) {
  if (isHybrid()) roads_.hybrid->onSDKAccepted(peerUid);
  if (delegate_) delegate_->onCallAccepted(peerUid);
  // On this road accepting also establishes the call. On the kivo road the two arrive as separate
  // reports, and established_ waits for the second.
  onCallEstablished(peerUid);
}

void CallCore::onCallEstablished(uint32_t /*peerUid*/) {
  established_ = true;
  if (delegate_) delegate_->onCallEstablished();
}

void CallCore::onKivoCallAccepted(uint32_t uid) {
  if (isHybrid()) roads_.hybrid->onKivoCallAccepted(uid);
  if (delegate_) delegate_->onCallAccepted(uid);
}

void CallCore::onKivoCallEstablished(uint32_t /*uid*/) {
  established_ = true;
  reconnecting_ = false;
  if (delegate_) delegate_->onCallEstablished();
}

void CallCore::onKivoCallReconnecting(uint32_t /*uid*/) {
  reconnecting_ = true;
  if (delegate_) delegate_->onCallReconnecting();
}

void CallCore::onCallRejected(uint32_t peerUid) {
  if (isHybrid()) roads_.hybrid->onSDKRejected(peerUid);
  // A rejection ends the call on every road; the hybrid one is told but can't hold it back. It is
  // logged as kLogNoAnswer if the peer was alerted, else as kLogNotConnected.
  endCall(convertCallTerminatedReason(CTRPeerRejected, false));
}

void CallCore::onKivoCallRejected(uint32_t /*uid*/) {
  if (isHybrid()) roads_.hybrid->onKivoCallRejected(peerUid_);
  endCall(convertKivoCallEndReason(kStopRejected, false));
}

void CallCore::onCallTerminatedReason(int32_t reason) {
  if (isHybrid() && !roads_.hybrid->onSDKTerminated()) return;
  // The direction is read from road_, so it has to be worked out before endCall() clears that
  // pointer.
  endCall(convertCallTerminatedReason(reason, getCallDirection() == kCallDirectionIncoming));
}

void CallCore::onKivoCallTerminatedReason(int reason) {
  if (isHybrid() && !roads_.hybrid->onKivoCallTerminated()) return;
  endCall(convertKivoCallEndReason(reason, getCallDirection() == kCallDirectionIncoming));
}

void CallCore::onMissedIncomingCall(const std::string& caller) {
  if (delegate_) delegate_->onMissedIncomingCall(caller);
}

void CallCore::onKivoCallReqVideoOpen() {
  if (delegate_) delegate_->onCallVideoReqOpen();
}

void CallCore::onKivoCallReqVideoClose() {
  if (delegate_) delegate_->onCallVideoReqClose();
}

void CallCore::onKivoCallMediaSdkInited() {
  if (delegate_) delegate_->onKivoCallMediaSdkInited();
}

void CallCore::onKivoCallFirstIFrame() {
  if (delegate_) delegate_->onCallFirstVideoIFrame();
}

// ---- Forwarded to the current road ----

void CallCore::accept(uint32_t peerUid, int32_t mediaType) {
  if (road_) road_->accept(peerUid, mediaType);
}
// Without a road the queries here answer false, null or 0, and the commands do nothing, so callers
// need not check for a call first.
bool CallCore::isVideoSupported() { return road_ && road_->isVideoSupported(); }
std::shared_ptr<Call> CallCore::getKivoCall() { return road_ ? road_->getKivoCall() : nullptr; }
VideoController* CallCore::getVideoController() { return road_ ? road_->getVideoController() : nullptr; }
AudioController* CallCore::getAudioController() { return road_ ? road_->getAudioController() : nullptr; }
void CallCore::reqVideoStart() {
  if (road_) road_->reqVideoStart();
}
void CallCore::reqVideoStop() {
  if (road_) road_->reqVideoStop();
}
bool CallCore::handsFree(bool on) { return road_ && road_->handsFree(on); }
void CallCore::mute(bool on) {
  if (road_) road_->mute(on);
}
int32_t CallCore::getSignalStrength() { return road_ ? road_->getSignalStrength() : 0; }
int64_t CallCore::getNetworkDataTraffic() { return road_ ? road_->getNetworkDataTraffic() : 0; }
int32_t CallCore::getCallType() { return road_ ? road_->getCallType() : 0; }
int32_t CallCore::getCallStat() { return road_ ? road_->getCallStat() : 0; }
int32_t CallCore::getCallDirection() { return road_ ? road_->getCallDirection() : 0; }
int32_t CallCore::getPeerClientType() { return road_ ? road_->getPeerClientType() : 0; }
void CallCore::setUIStart() {
  if (road_) road_->setUIStart();
}

// ---- Conversions ----

int32_t CallCore::convertCallTerminatedReason(int32_t reason, bool incoming) const {
  return callLogTypeOfReason(reason, incoming, established_, alerted_);
}

int32_t CallCore::convertKivoCallEndReason(int32_t stopReason, bool incoming) const {
  return callLogTypeOfStopReason(stopReason, incoming, established_, alerted_);
}

int32_t CallCore::callLogTypeOfReason(int32_t reason, bool incoming, bool established, bool alerted) {
  if (incoming) {
    // Once the call was established, only who ended it matters: CTRSelfHungUp gives
    // kLogEndedBySelf, every other reason kLogEndedIncoming.
    if (established) return reason == CTRSelfHungUp ? kLogEndedBySelf : kLogEndedIncoming;
    return reason == CTRSelfHungUp || reason == CTRSelfRejected ? kLogDeclined : kLogMissed;
  }
  if (established) return reason == CTRPeerHungUp ? kLogPeerHungUp : kLogEnded;
  // Tested before the alerted flag, so a busy peer is logged as busy whether or not alerting was
  // reported.
  if (reason == CTRPeerBusy) return kLogBusy;
  if (!alerted) return reason == CTRSelfCanceled ? kLogCancelled : kLogNotConnected;
  switch (reason) {
    // After alerting, these three all mean that the peer did not take the call, and they share one
    // log type.
    case CTRPeerNoAnswer:
    case CTRPeerHungUp:
    case CTRPeerRejected:
      return kLogNoAnswer;
    case CTRSelfCanceled:
      return kLogCancelled;
    default:
      return kLogNotConnected;
  }
}

int32_t CallCore::callLogTypeOfStopReason(int32_t code, bool incoming, bool established, bool alerted) {
  if (incoming) {
    // Comes before the established test, so this code decides the type even for a call that was
    // already running.
    if (code == stopreason::kRecorderUnavailable) return kLogRecorderBusyIncoming;
    if (established) return code == stopreason::kLocalNoDesc ? kLogEndedBySelf : kLogEndedIncoming;
    if (code == stopreason::kLocalNoDesc || code == stopreason::kLocalBusy) return kLogDeclined;
    if (code == stopreason::kRemoteHandledElsewhere) return kLogHandledElsewhere;
    return kLogMissed;
  }
  if (code == stopreason::kRecorderUnavailable) return kLogRecorderBusyOutgoing;
  if (established) return code == stopreason::kRemoteHangup ? kLogPeerHungUp : kLogEnded;
  if (code == stopreason::kLocalNoDesc) return kLogCancelled;
  if (alerted) {
    // The same rejection code counts as no answer once the peer was alerted and as busy before
    // that, as the last line shows.
    if (code == stopreason::kLocalAnswerTimeout || code == kStopRejected) return kLogNoAnswer;
    return isPeerBusyStop(code) ? kLogBusy : kLogNotConnected;
  }
  return isPeerBusyStop(code) || code == kStopRejected ? kLogBusy : kLogNotConnected;
}

std::optional<std::string> CallCore::CTR2Readable(int32_t reason) {
  static const std::array<const char*, 19> kNames = {"CTRUnknown",
                                                     "CTROutgoingCallInitFailed",
                                                     "CTRIncomingCallInitFailed",
                                                     "CTRIncomingCallTimeout",
                                                     "CTRPeerNoAnswer",
                                                     "CTRPeerNotOnline",
                                                     "CTRSelfNetworkBroken",
                                                     "CTRPeerNetworkBroken",
                                                     "CTRSelfCanceled",
                                                     "CTRPeerCanceled",
                                                     "CTRSelfHungUp",
                                                     "CTRPeerHungUp",
                                                     "CTRSelfRejected",
                                                     "CTRPeerRejected",
                                                     "CTRPeerBusy",
                                                     "CTRPeerOutOfService",
                                                     "CTRPeerPause",
                                                     "CTRAudioDeviceIsLost",
                                                     "CTRPeerAlreadyHandled"};
  // The code is the index into the table: 18 gives "CTRPeerAlreadyHandled", while -1 and 19 give
  // nullopt. A new name has to go in at the position of its code.
  if (reason < 0 || reason >= static_cast<int32_t>(kNames.size())) return std::nullopt;
  return std::string(kNames[reason]);
}
