/*
 * Runs one call at a time by tying signalling, the media engines, call statistics and the
 * application's listeners together around internalCall_. Signalling results enter through onRes,
 * hop to the main queue and are handed by doOnRes to a handler, which checks that the message fits
 * the current call, updates its state, notifies listeners and acknowledges. User actions come in
 * through the call object, and media events through onMSSDKAudio. Endings from all sides meet in
 * stopCall, which fills and sends the statistics, then tells signalling, then releases the media.
 * Callers record the local reason with setStopReason before that, because stopCall reads it.
 */
#include "mobilelink/client/CallController.h"

#include <utility>

#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/device/DeviceInfo.h"

namespace {
constexpr const char* kTag = "CallController";
constexpr int kWireAudio = 0;
constexpr int kWireVideo = 2;
// Signalling uses 2 for video where the application uses 1; whatever else comes in becomes audio,
// 0. handleIncoming and handleAccept map back by treating a wire type other than 0 as video.
int wireType(int callType) { return callType == 1 ? kWireVideo : kWireAudio; }
}  // namespace

// Signalling and media must outlive the controller, since its destructor still unregisters from
// both.
CallController::CallController(CallSignalling* signalling, CallMedia* media, StatSink* statSink, KivoConfig* config,
                               Environment env)
    : signalling_(signalling), media_(media), statSdkManager_(statSink, config), env_(std::move(env)) {
  // Only hooks the caller left empty get a default, so single readings such as the clock or the
  // device model can be replaced. The default link status 0 is reported as not connected.
  if (!env_.linkdStatus) env_.linkdStatus = [] { return 0; };
  if (!env_.netType) {
    env_.netType = [] {
      if (!NetUtil::isNetworkAvaiable()) return NetUtil::kNetNone;
      return NetUtil::isWiFiAvaiable() ? NetUtil::kNetWifi : NetUtil::kNetMobile;
    };
  }
  if (!env_.isNetworkAvailable) env_.isNetworkAvailable = [] { return NetUtil::isNetworkAvaiable(); };
  if (!env_.deviceModel) env_.deviceModel = [] { return platform::DeviceInfo::currentDevice().model(); };
  if (!env_.elapseRealTime) env_.elapseRealTime = [] { return static_cast<int64_t>(ClockUtil::shareInstance().elapseRealTime()); };
  media_->setMediaEventDelegate(this);
  // An empty call stands in until the first real one, so the handlers can read internalCall_
  // without testing for null.
  internalCall_ = std::make_shared<InternalCall>();
  internalCall_->setAudioController(media_->audioController());
  internalCall_->setVideoController(media_->videoController());
  internalCall_->setInternalCallListener(this);
  // Registered last, so a result that arrives right away finds the call and its controllers in
  // place.
  signalling_->setResListener(this);
}

CallController::~CallController() {
  *alive_ = false;
  // The ping's selector captures a bare this, so it has to be cancelled before the object goes
  // away.
  toggleUIPing(false);
  signalling_->setResListener(nullptr);
  media_->setMediaEventDelegate(nullptr);
  stopBgTask();
}

// Each call gets its own object, so an application still holding the previous call keeps its state
// and end details when the next one begins.
std::shared_ptr<InternalCall> CallController::newCall() {
  auto call = std::make_shared<InternalCall>();
  call->setAudioController(media_->audioController());
  call->setVideoController(media_->videoController());
  call->setInternalCallListener(this);
  return call;
}

std::shared_ptr<InternalCall> CallController::call(const std::string& userId, int type) {
  Log::v(kTag, "CallController.call:%s type:%d", userId.c_str(), type);
  const int32_t ssrc = signalling_->startCall(false, userId, wireType(type));
  // Valid ids start at 1. On failure nothing has been touched yet: the previous call object stays
  // current and the engines are left as they are.
  if (ssrc < 1) {
    Log::e(kTag, "call:%s type:%d but get ssrcid:%d", userId.c_str(), type, ssrc);
    return nullptr;
  }
  auto call = newCall();
  call->setCallId(ssrc);
  // The callee's uid is unknown until handleAlerting fills it in; linkdLoginSuccess takes -1 as a
  // sign that there is nobody to exchange with.
  call->setRemoteUid(-1);
  call->setRemoteUserId(userId);
  call->setCallType(type);
  // 1 marks a call placed here, 0 one received; establishedOrIncoming and uiReady depend on these
  // values.
  call->setCallDir(1);
  call->setCallState(callstate::kOutgoing);
  internalCall_ = call;
  // Engines of an earlier call are released before new ones are prepared.
  media_->unprepareMSSDK();
  media_->prepareMSSDK(false, false, type);
  // The peer's network is not known yet; handleAccept sets it from the answer.
  media_->setPeerNetType(NetUtil::kNetNone);
  return call;
}

// ---- the call object's actions ----

void CallController::uiReady(InternalCall& call) {
  // Signalling's current sid is taken over here because for an outgoing call none was set when the
  // call object was made.
  internalCall_->setSid(signalling_->getSid());
  if (call.callId() != internalCall_->callId()) {
    Log::e(kTag, "uiReady call but callId not correct, in callId = %d internal callId = %d", call.callId(),
           internalCall_->callId());
    return;
  }
  if (internalCall_->callState() == callstate::kTerminated) {
    Log::e(kTag, "uiReady call but CallState is terminated");
    return;
  }
  // Signalling may refuse, for instance when its session is not in a state to show a call. The
  // watch for phone calls, the ping and the statistics then do not start.
  if (!signalling_->onUIStarted(call.callId())) {
    Log::d("call", "call:type: onUIStarted failed");
    return;
  }
  toggleCellCallHandling(true);
  toggleUIPing(true);
  // Passes true for an incoming call. The statistics record must be set up before the next line,
  // which uses callStat() without a null test.
  statSdkManager_.initStat(internalCall_->callDir() != 1);
  statSdkManager_.callStat()->peerNetType = static_cast<int16_t>(media_->peerNetType());
}

void CallController::answer(InternalCall& call, bool video) {
  if (call.callId() != internalCall_->callId()) {
    Log::e(kTag, "answer call but callId not correct, in callId = %d internal callId = %d", call.callId(),
           internalCall_->callId());
    return;
  }
  // Only a ringing call can be accepted, so a second press or a press after the call has ended
  // does nothing.
  if (internalCall_->callState() != callstate::kRinging) {
    Log::e(kTag, "answer call but CallState is not ringing, CallState = %d", internalCall_->callState());
    return;
  }
  internalCall_->setCallState(callstate::kAccepted);
  signalling_->answerCall(true, call.callId(), video ? kWireVideo : kWireAudio);
  // 1 stands for accepted, 2 for rejected in hangup.
  if (CallStat* stat = statSdkManager_.callStat()) stat->callPressAcceptOrReject = 1;
  media_->onAnswerCall();
  media_->enablePeerAliveCheck();
  // The media path can reach the peer while the call is still ringing. onMSSDKAudio does not
  // establish a ringing call, so the state is checked again here; otherwise the call would stay at
  // accepted until the next status change.
  if (media_->msConnState() == msstate::kPeerReached) {
    internalCall_->setCallState(callstate::kEstablished);
    notifyCallListener(callevent::kEstablished);
  }
}

void CallController::hangup(InternalCall& call, int reason) {
  if (call.callId() != internalCall_->callId()) {
    Log::e(kTag, "hangup call but callId not correct, in callId = %d internal callId = %d", call.callId(),
           internalCall_->callId());
    return;
  }
  // Two codes describe one ending: the local one goes into the call's details, the remote one is
  // what signalling sends out.
  int32_t local = stopreason::kLocalNoDesc;
  int32_t remote = stopreason::kRemoteHangup;
  if (reason == hangupreason::kHandledElsewhere) {
    local = stopreason::kLocalHandledElsewhere;
    remote = stopreason::kRemoteHandledElsewhere;
  } else if (reason == hangupreason::kBusy) {
    local = stopreason::kLocalBusy;
    remote = stopreason::kRemoteBusy;
  } else if (internalCall_->callState() == callstate::kRinging) {
    // Only a plain hang-up of a ringing call is also an answer. The busy and handled-elsewhere
    // reasons skip this and just stop the call with their own codes.
    signalling_->answerCall(false, call.callId(), wireType(internalCall_->callType()));
    if (CallStat* stat = statSdkManager_.callStat()) stat->callPressAcceptOrReject = 2;
  }
  // Has to precede stopCall, which derives the peer's online status from this value and then
  // overwrites it with the remote code.
  setStopReason(local);
  // The end cause follows the call as it was before this stop.
  const bool wasTerminated = internalCall_->callState() == callstate::kTerminated;
  const bool establishedOrIncomingBefore = establishedOrIncoming();
  stopCall(call.callId(), remote);
  // A call that had already ended keeps the cause and code it ended with. Otherwise an established
  // or incoming call counts as hung up, while an outgoing one that is still alerting counts as
  // cancelled. Listeners are not notified, as the ending comes from the user's own action.
  if (!wasTerminated) {
    auto details = internalCall_->callDetails();
    details->setCallEndCause(establishedOrIncomingBefore ? endcause::kHungUp : endcause::kCancelled);
    details->callFail()->setFailCode(local);
    details->callFail()->setFailDesc(stopreason::description(local));
    internalCall_->setCallState(callstate::kTerminated);
  }
}

// The result is dropped, so a refused request shows only in the log.
void CallController::reqRemoteOpenVideo(InternalCall& call) { requestVideoStartForSsrcId(call.callId()); }
void CallController::reqRemoteCloseVideo(InternalCall& call) { requestVideoStopForSsrcId(call.callId()); }

// ---- result messages ----

void CallController::onRes(int, int resultCode, const std::any& data, const std::any& info) {
  {
    // The application is called outside the lock: its expiry handler takes the lock itself.
    auto& app = platform::Application::sharedApplication();
    // Keeps the application running until the main queue has handled the message, even if it goes
    // to the background. The expiry handler may run after the controller is gone, hence the weak
    // pointer.
    const auto task = app.beginBackgroundTask([this, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.lock()) stopBgTask();
    });
    platform::BackgroundTaskId previous;
    {
      platform::MutexLock lock(bgMutex_);
      // There is one slot for the task id. The new task is already running when it replaces the
      // old one, so there is no moment without one.
      previous = std::exchange(bgTask_, task);
    }
    // The replaced id is no longer stored anywhere, so it has to be ended here or it would run
    // until it expires.
    if (previous != platform::kInvalidBackgroundTask) app.endBackgroundTask(previous);
  }
  Log::v("biz", "CallController.onRes: %d", resultCode);
  // Call state is handled on the main queue, so handlers need no lock of their own. Data and info
  // are copied into the block because the caller's references may be gone by the time it runs.
  platform::DispatchQueue::main()->async([this, alive = std::weak_ptr<bool>(alive_), resultCode, data, info] {
    if (!alive.lock()) return;
    doOnRes(resultCode, data, info);
    stopBgTask();
  });
}

// Taking the id and marking the slot empty happen in one step under the lock. If the expiry
// handler and a finished message come here together, one gets the id and the other finds the slot
// empty and returns, so a task is not ended twice.
void CallController::stopBgTask() {
  platform::BackgroundTaskId task;
  {
    platform::MutexLock lock(bgMutex_);
    task = std::exchange(bgTask_, platform::kInvalidBackgroundTask);
  }
  if (task == platform::kInvalidBackgroundTask) return;
  Log::i(kTag, "CallController backgroundTask stopped");
  platform::Application::sharedApplication().endBackgroundTask(task);
}

void CallController::doOnRes(int resultCode, const std::any& data, const std::any& info) {
  // A message whose payload is not of its kind's type is dropped.
  try {
    // std::any_cast needs the exact stored type, so the sender and these cases must agree on it.
    // Start and reget messages carry a second payload in info, and both casts are done before the
    // handler is entered. Unknown codes are ignored.
    switch (resultCode) {
      case callres::kIncoming: handleIncoming(std::any_cast<std::shared_ptr<CallUserInfo>>(data)); break;
      case callres::kAlerting: handleAlerting(std::any_cast<const CallAlertingInfo&>(data)); break;
      case callres::kAccept: handleAccept(std::any_cast<const CallAcceptInfo&>(data)); break;
      case callres::kReject: handleReject(std::any_cast<const CallRejectInfo&>(data)); break;
      case callres::kStartAV:
        handleStartAV(std::any_cast<const PKivoMediaServerInfo&>(data), std::any_cast<const CallStartAVInfo&>(info));
        break;
      case callres::kEnd: handleEnd(std::any_cast<const CallEndInfo&>(data)); break;
      case callres::kIdle: handleIdle(std::any_cast<int32_t>(data)); break;
      case callres::kExchange: handleExchange(std::any_cast<const CallExChangeInfo&>(data)); break;
      case callres::kReget:
        handleReget(std::any_cast<const PKivoMediaServerInfo&>(data), std::any_cast<int32_t>(info));
        break;
      // A missed call goes straight to the delegate and leaves the current call alone.
      case callres::kMissed:
        if (incomingCallDelegate_) incomingCallDelegate_->onMissedIncomingCall(std::any_cast<const std::string&>(data));
        break;
      default: break;
    }
  } catch (const std::bad_any_cast&) {
    Log::e(kTag, "onRes %d with an unexpected payload", resultCode);
  }
}

void CallController::handleIncoming(const std::shared_ptr<CallUserInfo>& info) {
  Log::v(kTag, "handleIncoming");
  if (!info) return;
  const int state = internalCall_->callState();
  // Only an idle or terminated call may be replaced.
  if (state != callstate::kIdle && state != callstate::kTerminated) {
    // The call in progress keeps its media: the engines are not released for a second call.
    Log::e(kTag, "handleIncoming ssrcId(%d) ignored during call ssrcId(%d) state %d", info->mSsrcId,
           internalCall_->callId(), state);
    return;
  }
  // The wire value 2 becomes 1 here, the reverse of wireType.
  const int type = info->mCallType != 0 ? 1 : 0;
  auto call = newCall();
  call->setCallId(info->mSsrcId);
  call->setRemoteUid(info->mTargetUid);
  call->setRemoteUserId(info->mTargetUserName);
  call->setCallType(type);
  call->setCallDir(0);
  call->setCallState(callstate::kRinging);
  call->setSid(info->mSid);
  // The call becomes current before the media is prepared, so that media events raised from here
  // on are matched with the new call.
  internalCall_ = call;
  media_->unprepareMSSDK();
  media_->prepareMSSDK(true, false, type);
  media_->setPeerNetType(info->mNet);
  media_->setPeerScreenWidth(info->mRemoteW, info->mRemoteH);
  // Told last, so a delegate that answers or hangs up right inside the callback finds the call
  // ringing and the engines prepared.
  if (incomingCallDelegate_) incomingCallDelegate_->onIncomingCall(call);
}

void CallController::handleAlerting(const CallAlertingInfo& info) {
  Log::v(kTag, "handleAlerting");
  // A late message of an earlier call carries another ssrc and is dropped without an
  // acknowledgement.
  if (info.mSsrcId != internalCall_->callId()) {
    Log::e(kTag, "handleAlerting but ssrcId( %d ) != mSsrcId( %d )", internalCall_->callId(), info.mSsrcId);
    return;
  }
  if (internalCall_->callState() == callstate::kTerminated) {
    Log::e(kTag, "handleAlerting return for state is Terminated");
    return;
  }
  // The caller learns the callee's uid here, which makes information exchange and the reget after
  // a new login possible.
  internalCall_->setRemoteUid(info.mFromUid);
  internalCall_->setCallState(callstate::kAlerting);
  media_->enablePeerAliveCheck();
  // There may be no statistics record, so it is tested before each use outside uiReady.
  if (CallStat* stat = statSdkManager_.callStat()) stat->callRecvAlertTime = static_cast<int32_t>(sinceStart());
  notifyCallListener(callevent::kAlerting);
  signalling_->ackCallMsg(callres::kAlerting);
}

void CallController::handleAccept(const CallAcceptInfo& info) {
  if (info.mSsrcId != internalCall_->callId()) {
    Log::e(kTag, "handleAccept but ssrcId( %d ) != mSsrcId( %d )", internalCall_->callId(), info.mSsrcId);
    return;
  }
  if (internalCall_->callState() == callstate::kTerminated) {
    Log::e(kTag, "handleAccept return for state is Terminated");
    return;
  }
  // Without the engines the accept cannot take effect, so it is neither applied nor acknowledged.
  if (!media_->hasAudioEngine()) {
    Log::e(kTag, "handleAccept return for kivomeida = null");
    return;
  }
  if (internalCall_->callType() == 1 && !media_->hasVideoEngine()) {
    Log::e(kTag, "handleAccept return for kivovideo == null");
    return;
  }
  Log::v(kTag, "handleAccept info.mCallAcceptType=%d", info.mCallAcceptType);
  // The callee may accept with another type than was offered: a video call answered with 0 goes on
  // as an audio call, and later video requests are refused.
  const int type = info.mCallAcceptType != 0 ? 1 : 0;
  if (internalCall_->callType() != type) internalCall_->setCallType(type);
  media_->setPeerNetType(info.mNetworkType);
  media_->setPeerScreenWidth(info.mRemoteW, info.mRemoteH);
  media_->configAudioParams();
  media_->onAnswerCall();
  if (CallStat* stat = statSdkManager_.callStat()) {
    stat->callStartCallResTime = static_cast<int32_t>(sinceStart());
    stat->peerNetType = static_cast<int16_t>(info.mNetworkType);
  }
  internalCall_->setCallState(callstate::kAccepted);
  notifyCallListener(callevent::kAccept);
  // As in answer, the media may have reached the peer before the accept came. Listeners then hear
  // accept and established one after the other, in that order.
  if (media_->msConnState() == msstate::kPeerReached) {
    internalCall_->setCallState(callstate::kEstablished);
    notifyCallListener(callevent::kEstablished);
  }
  signalling_->ackCallMsg(callres::kAccept);
}

void CallController::handleReject(const CallRejectInfo& info) {
  Log::v(kTag, "handleReject");
  if (info.mSsrcId != internalCall_->callId()) {
    Log::e(kTag, "handleReject but ssrcId( %d ) != mSsrcId( %d )", internalCall_->callId(), info.mSsrcId);
    return;
  }
  if (internalCall_->callState() == callstate::kTerminated) {
    Log::e(kTag, "handleReject return for state is Terminated");
    return;
  }
  // Comes before the state changes, because the end cause depends on whether the call was
  // established.
  endDetails(info.mReason);
  internalCall_->setCallState(callstate::kTerminated);
  setStopReason(info.mReason);
  if (CallStat* stat = statSdkManager_.callStat()) stat->callStartCallResTime = static_cast<int32_t>(sinceStart());
  // The state is already terminated, but stopCall only looks at the ssrc, so it still does its
  // work.
  stopCall(info.mSsrcId, stopreason::kRemoteHangup);
  notifyCallListener(callevent::kReject);
  signalling_->ackCallMsg(callres::kReject);
}

void CallController::handleEnd(const CallEndInfo& info) {
  Log::v(kTag, "handleEnd");
  if (info.mSsrcId != internalCall_->callId()) {
    Log::e(kTag, "handleEnd but ssrcId( %d ) != mSsrcId( %d )", internalCall_->callId(), info.mSsrcId);
    return;
  }
  if (internalCall_->callState() == callstate::kTerminated) {
    Log::e(kTag, "handleEnd return for state is Terminated");
    return;
  }
  endDetails(info.mReason);
  internalCall_->setCallState(callstate::kTerminated);
  setStopReason(info.mReason);
  stopCall(info.mSsrcId, stopreason::kRemoteHangup);
  // Codes from kFirstRemote upwards count as ended by the other side and reach a different
  // listener method than local endings.
  notifyCallListener(info.mReason >= stopreason::kFirstRemote ? callevent::kRemoteEnd : callevent::kEnd);
  signalling_->ackCallMsg(callres::kEnd);
}

void CallController::handleStartAV(const PKivoMediaServerInfo& ms, const CallStartAVInfo& av) {
  Log::v(kTag, "handleStartAV");
  // The message carries no ssrc that could be compared, so only the state is checked.
  if (internalCall_->callState() == callstate::kTerminated) {
    Log::e(kTag, "handleStartAV return for state is Terminated");
    return;
  }
  internalCall_->setSid(av.mSid);
  // When the engines do not start, the call is ended with one code in its details and another for
  // the peer.
  if (!media_->startMSSDK(av.mSid, ms, internalCall_->callType())) {
    endDetails(stopreason::kAudioEngineFailed);
    internalCall_->setCallState(callstate::kTerminated);
    setStopReason(stopreason::kAudioEngineFailed);
    stopCall(internalCall_->callId(), stopreason::kRemoteAudioEngineFailed);
    notifyCallListener(callevent::kEnd);
    Log::e(kTag, "handleStartAV but startMSSDK return NO");
  }
  // This is the base for sinceStart, so mBeginTs must come from the same clock as
  // env_.elapseRealTime.
  statSdkManager_.setCallStartTime(av.mBeginTs);
  if (CallStat* stat = statSdkManager_.callStat()) {
    stat->sid = av.mSid;
    // The steps are stored as offsets from the start. With a begin of 1000, a request at 1200 and
    // an answer at 1500, the caller records 200 and 500. The callee records only its join, from
    // the same answer time.
    if (stat->isCaller) {
      stat->callStartReqTime = static_cast<int32_t>(av.mReqTs - av.mBeginTs);
      stat->callReqChannTime = static_cast<int32_t>(av.mResTs - av.mBeginTs);
    } else {
      stat->callJoinChannTime = static_cast<int32_t>(av.mResTs - av.mBeginTs);
    }
  }
  notifyCallListener(callevent::kMediaSDKInit);
  signalling_->ackCallMsg(callres::kStartAV);
}

void CallController::handleExchange(const CallExChangeInfo& info) {
  Log::v(kTag, "handleExchange");
  // Key 0 names the action and key 1 holds its value; a missing key reads as an empty string and
  // so matches no action.
  auto text = [&info](int32_t key) {
    auto it = info.mInfo.find(key);
    return it == info.mInfo.end() ? std::string() : std::string(it->second.begin(), it->second.end());
  };
  const std::string action = text(0);
  if (action == "startVideoCall") {
    // The peer wants our video, so the connection is checked before listeners are asked to open
    // it.
    media_->checkVideoConnect();
    notifyCallListener(callevent::kVideoRemoteReqOpen);
  } else if (action == "stopVideoCall") {
    notifyCallListener(callevent::kVideoRemoteReqClose);
  } else if (action == "exchangeNetworkType") {
    const std::string value = text(1);
    // An empty value is skipped, because std::atoi would turn it into 0 and overwrite the peer's
    // type. Our own type goes first, the peer's second.
    if (media_->hasAudioEngine() && !value.empty()) media_->updateMyNet(netType(), std::atoi(value.c_str()));
  }
  // Unknown actions are acknowledged as well.
  signalling_->ackCallMsg(callres::kExchange);
}

void CallController::handleReget(const PKivoMediaServerInfo& ms, int32_t sid) {
  Log::v(kTag, "handleReget");
  // The answer is matched by sid, as it carries no ssrc. Answers for the channel of an earlier
  // call are dropped.
  if (sid != internalCall_->sid()) {
    Log::e(kTag, "handleReget return in sid = %u, internalCall sid = %u", static_cast<unsigned>(sid),
           static_cast<unsigned>(internalCall_->sid()));
    return;
  }
  media_->applyRegetRes(ms);
  signalling_->ackCallMsg(callres::kReget);
}

void CallController::handleIdle(int32_t ssrc) {
  Log::v(kTag, "handleIdle");
  if (ssrc != internalCall_->callId()) {
    Log::d("call", "handleIdle but ssrcId( %d ) != mSsrcId( %d )", internalCall_->callId(), ssrc);
    return;
  }
  // The session was dropped without a reason code to derive a cause from, so the cause is set
  // directly instead of through endDetails.
  internalCall_->callDetails()->setCallEndCause(endcause::kFailed);
  setStopReason(stopreason::kLocalNoDesc);
  stopCall(ssrc, stopreason::kDropped);
  notifyCallListener(callevent::kEnd);
  signalling_->ackCallMsg(callres::kIdle);
}

// ---- stopping ----

void CallController::stopCall(int32_t ssrc, int32_t reason) {
  // A negative id means the call has been reset. Together with the next test this keeps a late
  // stop from taking down the media of a newer call.
  if (ssrc < 0) {
    Log::w(kTag, "stopCall but ssrcId < 0 maybe has been reset");
    return;
  }
  if (ssrc != internalCall_->callId()) {
    Log::w(kTag, "stopCall but ssrcId(%d) != mSsrcId(%d)", ssrc, internalCall_->callId());
    return;
  }
  // Both are switched off first, so that neither a phone call nor a ping can try to end the same
  // call again.
  toggleCellCallHandling(false);
  toggleUIPing(false);
  CallStat* stat = statSdkManager_.callStat();
  // The counters have to be read while the engine still exists; unprepareMSSDK at the end releases
  // it.
  if (media_->hasAudioEngine()) {
    media_->stopStat();
    if (stat) {
      stat->callBrokenCount = media_->voiceBrokenCount();
      stat->callBrokenTime = media_->voiceBrokenTime();
    }
  }
  if (media_->hasVideoEngine() && stat) {
    stat->videoDuration = media_->videoDuration();
    Log::w(kTag, "stat video duration: %d", stat->videoDuration);
  }
  if (stat) {
    stat->sid = internalCall_->sid();
    stat->isLinkdConnected = env_.linkdStatus() != 0;
    stat->isNetworkAvailable = env_.isNetworkAvailable();
    // 3 for a video call, 2 for an audio call.
    stat->mediaType = internalCall_->callType() == 1 ? 3 : 2;
    // Without a recorded start the difference would be the bare clock reading, so the total is
    // left unset.
    if (statSdkManager_.callStartTime() > 0) stat->callAllTime = static_cast<int32_t>(sinceStart());
    // Still the local reason that the callers stored through setStopReason; it has to be read
    // before it is replaced below. kPeerOffline gives 4, kPeerNotRegistered gives 8, and a normal
    // hang-up gives 1.
    const int32_t before = stat->stopCallReason;
    stat->peerOnlineStatus =
        (before == stopreason::kPeerQueryTimeout || before == stopreason::kPeerOffline) ? 4
        : before == stopreason::kPeerNotRegistered                                      ? 8
                                                                                        : 1;
    const std::string model = env_.deviceModel();
    // The device model travels as raw bytes under key 200.
    stat->setInfoMaps({{200, platform::Bytes(model.begin(), model.end())}});
    stat->stopCallReason = reason;
    Log::i(kTag, "My phone model = %s", model.c_str());
    Log::i(kTag, "[call-stat]sending~~");
    // Sent after the last field is filled, because later changes to the record would not be part
    // of this report.
    statSdkManager_.sendStat();
  }
  // Signalling gets the remote code here, not the local one kept in the call's details.
  signalling_->stopCall(reason, ssrc);
  media_->unprepareMSSDK();
}

// For endings found on this side: localReason goes into the details that listeners see,
// remoteReason to the statistics and the peer. Callers set the stop reason beforehand, as stopCall
// expects.
void CallController::stopCallandNotifyOut(int32_t localReason, int32_t remoteReason) {
  internalCall_->setCallState(callstate::kTerminated);
  endDetails(localReason);
  stopCall(internalCall_->callId(), remoteReason);
  notifyCallListener(callevent::kEnd);
}

// Does nothing when there is no statistics record, for example because the call ended before one
// was set up.
void CallController::setStopReason(int32_t reason) {
  if (CallStat* stat = statSdkManager_.callStat()) stat->stopCallReason = reason;
}

// The cause follows from the reason and from the call's state at this moment. handleReject,
// handleEnd and handleStartAV therefore call it before they set the state to terminated.
void CallController::endDetails(int32_t reason) {
  auto details = internalCall_->callDetails();
  details->setCallEndCause(stopreason::endCause(reason, establishedOrIncoming()));
  details->callFail()->setFailCode(reason);
  details->callFail()->setFailDesc(stopreason::description(reason));
}

// True for an incoming call in whatever state, because of its direction; an outgoing call has to
// be established.
bool CallController::establishedOrIncoming() const {
  return internalCall_->callState() == callstate::kEstablished || internalCall_->callDir() == 0;
}

// Gives a meaningful offset only after handleStartAV has stored the start time.
int64_t CallController::sinceStart() const { return env_.elapseRealTime() - statSdkManager_.callStartTime(); }

// ---- media status ----

void CallController::onMSSDKAudio(bool audio, int status, int event) {
  Log::v(kTag, "onMSSDKStatusChange isAudio:%d, status:%d, event:%d, callstate:%d", audio ? 1 : 0, status, event,
         internalCall_->callState());
  // The engine can still report while it is being shut down; those reports must not end the call a
  // second time.
  if (internalCall_->callState() == callstate::kTerminated) {
    Log::e(kTag, "onMSSDKStatusChange return for state is Terminated");
    return;
  }
  CallStat* stat = statSdkManager_.callStat();
  // The event is looked at first. The four handled here return, so the status that came with them
  // has no effect; other events fall through to the status.
  switch (event) {
    case mediaevent::kReget:
      // The new server list comes back through onRes as kReget and is applied in handleReget.
      signalling_->regetMSList(internalCall_->sid(), internalCall_->callId());
      return;
    case mediaevent::kAudioDeviceFailed:
      // The reason has to be stored before stopCallandNotifyOut, whose stopCall reads it.
      setStopReason(stopreason::kRecorderUnavailable);
      stopCallandNotifyOut(stopreason::kRecorderUnavailable, stopreason::kRemoteRecorderUnavailable);
      return;
    case mediaevent::kMediaServerLogin:
      if (stat) stat->callLoginMSTime = static_cast<int32_t>(sinceStart());
      return;
    case mediaevent::kFirstVideoFrame:
      notifyCallListener(callevent::kVideoFirstFrameArrived);
      return;
    default: break;
  }
  switch (status) {
    case msstate::kFailed:
      setStopReason(stopreason::kAudioEngineFailed);
      stopCallandNotifyOut(stopreason::kAudioEngineFailed, stopreason::kRemoteAudioEngineFailed);
      break;
    case msstate::kPeerReached:
      // 0 means not recorded yet, so a later reconnect does not overwrite the time of the first
      // voice.
      if (stat && stat->callFirstVoiceTime == 0) stat->callFirstVoiceTime = static_cast<int32_t>(sinceStart());
      // A call that is still ringing or alerting is not established here; answer and handleAccept
      // look at the connection state again once it is accepted.
      if (internalCall_->callState() == callstate::kAccepted || internalCall_->callState() == callstate::kReconnecting) {
        internalCall_->setCallState(callstate::kEstablished);
        notifyCallListener(callevent::kEstablished);
      }
      break;
    case msstate::kReconnecting:
      // Losing the media before the call was established is not shown as a reconnect.
      if (internalCall_->callState() == callstate::kEstablished) {
        internalCall_->setCallState(callstate::kReconnecting);
        notifyCallListener(callevent::kReconnecting);
      }
      break;
    // Comes from the peer check that answer and handleAlerting turn on.
    case msstate::kPeerNotAlive:
      setStopReason(stopreason::kPeerVoiceStopped);
      stopCallandNotifyOut(stopreason::kPeerVoiceStopped, stopreason::kRemoteVoiceStopped);
      break;
    default: break;
  }
}

// ---- UI ping, cellular calls, link status ----

void CallController::toggleUIPing(bool on) {
  if (on) {
    // A second uiReady for the same call must not arm a second timer.
    if (isUIPingOn_) return;
    isUIPingOn_ = true;
    platform::RunLoop::main().performAfter(this, platform::Selector("uiPingTimeout", [this] { uiPingTimeout(); }),
                                          kUiPingSeconds);
  } else {
    platform::RunLoop::main().cancelPerforms(this, "uiPingTimeout");
    isUIPingOn_ = false;
  }
}

void CallController::uiPingTimeout() {
  Log::v("call", "uiPingTimeout");
  if (internalCall_->callId() <= 0) return;  // the ping ends; the armed flag stays
  // False means that signalling no longer has this call, so it is closed here as failed; without
  // this the screen would stay open on a dead call.
  if (!signalling_->onUIPing(internalCall_->callId())) {
    internalCall_->callDetails()->setCallEndCause(endcause::kFailed);
    internalCall_->setCallState(callstate::kTerminated);
    setStopReason(stopreason::kLocalNoDesc);
    stopCall(internalCall_->callId(), stopreason::kDropped);
    notifyCallListener(callevent::kEnd);
    return;
  }
  // The timer fires once, so it is armed again for the next round, unless the ping has been
  // switched off in the meantime.
  if (isUIPingOn_) {
    platform::RunLoop::main().performAfter(this, platform::Selector("uiPingTimeout", [this] { uiPingTimeout(); }),
                                          kUiPingSeconds);
  }
}

void CallController::onCellularCall() {
  if (!cellWatchOn_) return;
  Log::v(kTag, "Incoming cell call");
  // The state is read inside the block, on the main queue, because the call may end between the
  // event and its turn.
  platform::DispatchQueue::main()->async([this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock()) return;
    const int state = internalCall_->callState();
    if (state != callstate::kIdle && state != callstate::kTerminated) {
      setStopReason(stopreason::kLocalSystemCall);
      stopCallandNotifyOut(stopreason::kLocalSystemCall, stopreason::kRemoteSystemCall);
    }
    Log::v(kTag, "#drop kivocall session as a phone call comes.");
  });
}

void CallController::linkdLoginSuccess() {
  // An outgoing call still waiting for its alerting has remote uid -1 and nobody to send the
  // network type to.
  if (!internalCall_->isInCall() || internalCall_->remoteUid() == -1) return;
  refreshNetType();
  Log::i(kTag, "linkd login success during calling, reget");
  // The servers handed out before the link broke may no longer suit, so a new list is asked for.
  signalling_->regetMSList(internalCall_->sid(), internalCall_->callId());
}

// ---- video requests and network type ----

bool CallController::requestVideoStartForSsrcId(int32_t ssrc) {
  if (ssrc != internalCall_->callId()) {
    Log::e("call", "requestVideoStart but ssrcId(%d) != mSsrcId(%d)", ssrc, internalCall_->callId());
    return false;
  }
  // A call that began as audio or was accepted as audio has no video to open.
  if (internalCall_->callType() != 1) {
    Log::e("call", "requestVideoStart but calltype not support");
    return false;
  }
  // Our side of the video connection is checked before the peer is asked; the peer does the same
  // in handleExchange when the request arrives.
  media_->checkVideoConnect();
  signalling_->exChangeInfo(internalCall_->remoteUid(), "startVideoCall", "", ssrc);
  return true;
}

bool CallController::requestVideoStopForSsrcId(int32_t ssrc) {
  if (ssrc != internalCall_->callId()) {
    Log::e("call", "requestVideoStopForSsrcId but ssrcId(%d) != mSsrcId(%d)", ssrc, internalCall_->callId());
    return false;
  }
  if (internalCall_->callType() != 1) {
    Log::e("call", "requestVideoStopForSsrcId but calltype not support");
    return false;
  }
  // Unlike the start request, stopping needs no check of the connection.
  signalling_->exChangeInfo(internalCall_->remoteUid(), "stopVideoCall", "", ssrc);
  return true;
}

bool CallController::exchangeNetworkType(int type, int32_t ssrc) {
  if (ssrc != internalCall_->callId()) {
    Log::e("call", "exchangeNetworkType but ssrcId(%d) != mSsrcId(%d)", ssrc, internalCall_->callId());
    return false;
  }
  Log::i(kTag, "exchangeNetworkType: %d", type);
  // The type is sent as decimal text under the action's name, which the receiving handleExchange
  // turns back into a number.
  signalling_->exChangeInfo(internalCall_->remoteUid(), "exchangeNetworkType", std::to_string(type), ssrc);
  return true;
}

void CallController::refreshNetType() {
  // -1 marks a call without an id, so there is neither a peer to tell nor an engine to adjust.
  if (!internalCall_ || internalCall_->callId() == -1) return;
  exchangeNetworkType(netType(), internalCall_->callId());
  // The peer has been told; now the local engine gets our new type along with the peer's last
  // known one.
  media_->updateMyNet(netType(), media_->peerNetType());
}

// ---- listeners ----

void CallController::notifyCallListener(int event) {
  // A copy of the pointer keeps this call alive and the same for all listeners, even if one of
  // them starts a new call and internalCall_ is replaced during the loop.
  auto call = internalCall_;
  Log::v(kTag, "notifyCallListener event: %d", event);
  for (const auto& listener : call->callListeners()) {
    switch (event) {
      case callevent::kMediaSDKInit: listener->onMediaSDKInit(*call); break;
      case callevent::kAlerting: listener->onCallAlerting(*call); break;
      case callevent::kReject:
        Log::v(kTag, "notifyCallListener rejectinfo:%s", call->callDetails()->description().c_str());
        listener->onCallReject(*call);
        break;
      case callevent::kAccept: listener->onCallAccept(*call); break;
      case callevent::kEstablished: listener->onCallEstablished(*call); break;
      case callevent::kReconnecting: listener->onCallReconnecting(*call); break;
      case callevent::kEnd:
        Log::v(kTag, "notifyCallListener endinfo:%s", call->callDetails()->description().c_str());
        listener->onCallEnd(*call);
        break;
      case callevent::kRemoteEnd: listener->onCallRemoteEnd(*call); break;
      case callevent::kVideoRemoteReqOpen: listener->onVideoRemoteReqOpen(*call); break;
      case callevent::kVideoRemoteReqClose: listener->onVideoRemoteReqClose(*call); break;
      case callevent::kVideoFirstFrameArrived: listener->onVideoFirstFrameArrived(*call); break;
      default: break;
    }
  }
}
