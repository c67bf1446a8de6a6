/*
 * Drives calls on the mobile link and translates between its client and the call front. Calls
 * enter through call() or onSdkIncomingCall and become call_, the handle that the controls and
 * queries work on. initCall attaches the shared Events listener, which sends the call's events
 * through onCallEvent to delegate_. A second incoming call waits in arriving_ while it is
 * announced, so that a refusal reaches it and not the call in progress. Call state has no lock:
 * the methods that use it assert the main thread, and only the instance pointer has a mutex.
 */
#include "service/im/call/KivoCallCore.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "mobilelink/client/CallController.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

namespace {

constexpr const char* kTag = "KivoCallCore";

platform::Mutex gInstanceMutex;
std::unique_ptr<KivoCallCore> gInstance GUARDED_BY(gInstanceMutex);

}  // namespace

// The road's listener on its calls. A call may outlive the road; then its events go nowhere.
class KivoCallCore::Events : public CallListener {
 public:
  explicit Events(KivoCallCore* road) : road_(road) {}
  // Needed besides removing the listener: call_ is replaced without detaching events_ from the
  // earlier call, so such a call may still report here after the road is gone.
  void forget() { road_ = nullptr; }

  void onMediaSDKInit(Call& c) override { on(c, callevent::kMediaSDKInit); }
  void onCallAlerting(Call& c) override { on(c, callevent::kAlerting); }
  void onCallReject(Call& c) override { on(c, callevent::kReject); }
  void onCallAccept(Call& c) override { on(c, callevent::kAccept); }
  void onCallEstablished(Call& c) override { on(c, callevent::kEstablished); }
  void onCallReconnecting(Call& c) override { on(c, callevent::kReconnecting); }
  void onCallEnd(Call& c) override { on(c, callevent::kEnd); }
  void onCallRemoteEnd(Call& c) override { on(c, callevent::kRemoteEnd); }
  void onVideoFirstFrameArrived(Call& c) override { on(c, callevent::kVideoFirstFrameArrived); }
  void onVideoRemoteReqOpen(Call& c) override { on(c, callevent::kVideoRemoteReqOpen); }
  void onVideoRemoteReqClose(Call& c) override { on(c, callevent::kVideoRemoteReqClose); }

 private:
  void on(Call& c, int event) {
    if (road_) road_->onCallEvent(c, event);
  }
  KivoCallCore* road_;
};

void KivoCallCore::createWithStorage(std::shared_ptr<CoreStorage> storage) {
  {
    platform::MutexLock lock(gInstanceMutex);
    if (gInstance) return;
  }
  // The client is built outside the lock: building the SDK takes its own.
  KivoMobileClientImpl& client = KivoMobileSDK::getSDKClient();
  auto road = std::make_unique<KivoCallCore>(storage, client);
  platform::MutexLock lock(gInstanceMutex);
  // Checked again because another thread may have created the instance while the lock was free.
  // The spare road is then destroyed after the lock is released, and its destructor takes it off
  // the client's listeners.
  if (!gInstance) gInstance = std::move(road);
}

KivoCallCore* KivoCallCore::sharedInstance() {
  platform::MutexLock lock(gInstanceMutex);
  return gInstance.get();
}

void KivoCallCore::destroy() {
  std::unique_ptr<KivoCallCore> old;
  {
    platform::MutexLock lock(gInstanceMutex);
    // Only the swap happens under the lock; the road's destructor, which calls into the client,
    // runs after it is released.
    old.swap(gInstance);
  }
}

// Without a placer, calls are placed through client.call. A given placer replaces only that step:
// incoming calls still come from `client`, which is kept by reference and must outlive the road.
KivoCallCore::KivoCallCore(std::shared_ptr<CoreStorage> storage, KivoMobileClientImpl& client, Placer placer)
    : storage_(std::move(storage)),
      placer_(placer ? std::move(placer)
                     : Placer([&client](const std::string& userId, int type) -> std::shared_ptr<Call> {
                         return client.call(userId, type);
                       })),
      client_(client),
      events_(std::make_shared<Events>(this)) {
  // Done last, when the members are set, because the client may report to this object from here
  // on.
  client_.addClientListener(this);
}

KivoCallCore::~KivoCallCore() {
  client_.removeClientListener(this);
  events_->forget();
  if (call_) call_->removeCallListener(events_);
}

void KivoCallCore::initCall() {
  platform::assertMainThread();
  if (!call_) return;
  // The listener goes on before uiReady, so that events this sets off are heard.
  call_->addCallListener(events_);
  call_->uiReady();
}

uint32_t KivoCallCore::remoteUidOf(const Call& call) {
  // Reverses the std::to_string in call(): "5" gives 5. An id that does not start with a number
  // gives 0.
  return static_cast<uint32_t>(std::strtoul(call.remoteUserId().c_str(), nullptr, 10));
}

bool KivoCallCore::isLive(const Call& call) {
  const int state = call.callState();
  // Every other state counts as live, ringing and reconnecting included.
  return state != callstate::kIdle && state != callstate::kTerminated;
}

// Picks the call a hang-up is meant for: the one being announced, if there is one, else the
// current one. Taking arriving_ also clears it, which is how onSdkIncomingCall learns that the new
// call was refused. call_ keeps its value in both cases.
std::shared_ptr<Call> KivoCallCore::takeTarget() {
  return arriving_ ? std::exchange(arriving_, nullptr) : call_;
}

bool KivoCallCore::call(uint32_t uid, int32_t /*protoType*/) {
  platform::assertMainThread();
  const std::string name = std::to_string(uid);
  logInfo(kTag, "KivoCall call uid %s", name.c_str());
  // Replaces the earlier handle even when the client refuses; call_ is then null and the queries
  // answer as without a call.
  call_ = placer_(name, 1);
  if (!call_) {
    // The client placed nothing: the front ends the call as not connected.
    logError(kTag, "KivoCall call uid %s refused by the client", name.c_str());
    return false;
  }
  initCall();
  return true;
}

void KivoCallCore::accept(uint32_t /*uid*/, int32_t mediaType) {
  platform::assertMainThread();
  if (mediaType != 1 && mediaType != 2) {
    logError(kTag, "KivoCallCore accept unknown type: %d", mediaType);
    return;
  }
  // Type 1 answers with false (voice), type 2 with true (voice and video).
  if (call_) call_->answer(mediaType == 2);
}

// The user's hang-up: the normal reason makes the overload below report the end to the front.
bool KivoCallCore::hungUp(uint32_t uid) { return hungUp(uid, hangupreason::kNormal); }

bool KivoCallCore::hungUp(uint32_t /*uid*/, int reason) {
  platform::assertMainThread();
  // The local shared_ptr keeps the call alive through hangup(), even if a callback replaces call_
  // meanwhile.
  const std::shared_ptr<Call> call = takeTarget();
  const bool had = call != nullptr;
  if (call) call->hangup(reason);
  // The front is told at once, and even when there was no call. The two excepted reasons stay
  // silent: the call was answered or rejected on the other road, or refused as busy, and a report
  // would end the call the front is still carrying.
  if (reason != hangupreason::kHandledElsewhere && reason != hangupreason::kBusy && delegate_)
    delegate_->onKivoCallTerminatedReason(stopreason::kLocalNoDesc);
  return had;
}

void KivoCallCore::terminateCall(uint32_t /*uid*/) {
  platform::assertMainThread();
  // Same hang-up as the user's, but without the report to delegate_ that hungUp sends.
  if (const std::shared_ptr<Call> call = takeTarget()) call->hangup(hangupreason::kNormal);
}

void KivoCallCore::reject(uint32_t uid) { terminateCall(uid); }

VideoController* KivoCallCore::getVideoController() {
  platform::assertMainThread();
  return call_ ? call_->videoController() : nullptr;
}

AudioController* KivoCallCore::getAudioController() {
  platform::assertMainThread();
  return call_ ? call_->audioController() : nullptr;
}

void KivoCallCore::reqVideoStart() {
  platform::assertMainThread();
  if (call_) call_->reqRemoteOpenVideo();
}

void KivoCallCore::reqVideoStop() {
  platform::assertMainThread();
  if (call_) call_->reqRemoteCloseVideo();
}

bool KivoCallCore::handsFree(bool on) {
  platform::assertMainThread();
  if (AudioController* audio = getAudioController()) {
    if (on)
      audio->enableAudioSpeaker();
    else
      audio->disableAudioSpeaker();
  }
  return true;
}

void KivoCallCore::mute(bool on) {
  platform::assertMainThread();
  AudioController* audio = getAudioController();
  if (!audio) return;
  if (on)
    audio->muteAudio();
  else
    audio->unmuteAudio();
}

// Turns a round-trip time into 0 to 3 by the share of a second left over. 600 ms leaves about 40,
// so 1. The steps fall at 250, 500 and 750 ms: 250 gives exactly 75 and so 3, while 251 is cut to
// 74 and gives 2.
int KivoCallCore::signalStrengthOfRtt(int32_t rttMs) {
  if (rttMs >= 1000) return 0;
  const float part = static_cast<float>(rttMs) / -1000.0f;
  const int q = static_cast<int>((static_cast<double>(part) + 1.0) * 100.0);
  if (q < 25) return 0;
  if (q < 50) return 1;
  if (q < 75) return 2;
  return 3;
}

int32_t KivoCallCore::getSignalStrength() {
  platform::assertMainThread();
  if (!call_) return 0;
  AudioController* audio = getAudioController();
  return signalStrengthOfRtt(audio ? audio->getAudioRtt() : 0);
}

int64_t KivoCallCore::getNetworkDataTraffic() {
  platform::assertMainThread();
  if (!call_) return 0;
  int32_t bytes = 0;
  if (AudioController* audio = getAudioController()) bytes += audio->getNetworkAudioTraffic();
  // Type 1 is the client's voice and video call (getCallType turns it into 2); a voice call counts
  // audio bytes only.
  if (call_->callType() == 1)
    if (VideoController* video = getVideoController()) bytes += video->getNetworkVideoTraffic();
  return static_cast<int64_t>(bytes);
}

int32_t KivoCallCore::getCallType() {
  platform::assertMainThread();
  // The client counts from 0 and the front from 1, so 0 becomes 1 and 1 becomes 2. Having no call
  // reads as 0 and thus as voice.
  const int type = call_ ? call_->callType() : 0;
  if (type == 0) return 1;
  if (type == 1) return 2;
  return 0;
}

int32_t KivoCallCore::getCallStat() {
  platform::assertMainThread();
  if (!call_) return 0;
  switch (call_->callState()) {
    case callstate::kIdle:
      return 0;
    case callstate::kOutgoing:
      return 1;
    case callstate::kAlerting:
      return 2;
    case callstate::kAccepted:
      return 3;
    case callstate::kEstablished:
    // A reconnecting call stays established for the front, so a short break does not change the
    // status.
    case callstate::kReconnecting:
      return 4;
    // An incoming call that rings shares status 1 with an outgoing one; getCallDirection tells
    // them apart.
    case callstate::kRinging:
      return 1;
    // Terminated calls end up here, as does any state not listed.
    default:
      return 5;
  }
}

int32_t KivoCallCore::getCallDirection() {
  platform::assertMainThread();
  // The client's 1 is outgoing and stays 1, its 0 becomes 2. Without a call the result is 2 as
  // well.
  const int dir = call_ ? call_->callDir() : 0;
  if (dir == 0) return 2;
  if (dir == 1) return 1;
  return 0;
}

void KivoCallCore::onSdkIncomingCall(const std::shared_ptr<Call>& call) {
  platform::assertMainThread();
  if (!call) return;
  const uint32_t uid = remoteUidOf(*call);
  calleeUid_ = uid;
  // The same call announced again, or a current call that is idle or terminated, takes the plain
  // path below.
  if (call_ && call_ != call && isLive(*call_)) {
    // A call is in progress on this road: the new one must not take its place while it is announced, or the
    // call in progress would lose its handle. The front refuses it as busy (a hang-up while it is announced
    // reaches the new call); only a call the front admits becomes current.
    logInfo(kTag, "incoming call from %u during call %d", uid, call_->callId());
    arriving_ = call;
    if (delegate_) delegate_->onKivoCallIncoming(uid);
    // Null here means that a hang-up during the announcement took the new call: call_ was never
    // touched and the call in progress goes on. If it is still set, the front admitted the call
    // and it becomes current.
    if (!std::exchange(arriving_, nullptr)) return;
    call_ = call;
    initCall();
    return;
  }
  call_ = call;
  // Handle and listener are in place before the front hears of the call, so the front can already
  // answer it or hang it up from within the notice.
  initCall();
  if (delegate_) delegate_->onKivoCallIncoming(uid);
}

void KivoCallCore::onMissedIncomingCall(const std::string& caller) {
  platform::assertMainThread();
  if (delegate_) delegate_->onMissedIncomingCall(caller);
}

void KivoCallCore::onCallEvent(Call& call, int event) {
  platform::assertMainThread();
  if (!delegate_) return;
  // These events carry no uid to the front and return early, leaving calleeUid_ unchanged.
  switch (event) {
    case callevent::kMediaSDKInit:
      delegate_->onKivoCallMediaSdkInited();
      return;
    case callevent::kAlerting:
      delegate_->onKivoCallPrepared();
      return;
    case callevent::kVideoFirstFrameArrived:
      delegate_->onKivoCallFirstIFrame();
      return;
    case callevent::kVideoRemoteReqOpen:
      delegate_->onKivoCallReqVideoOpen();
      return;
    case callevent::kVideoRemoteReqClose:
      delegate_->onKivoCallReqVideoClose();
      return;
    default:
      break;
  }
  // Read from the reporting call itself, which need not be call_.
  calleeUid_ = remoteUidOf(call);
  switch (event) {
    case callevent::kReject:
      delegate_->onKivoCallRejected(calleeUid_);
      break;
    case callevent::kAccept:
      delegate_->onKivoCallAccepted(calleeUid_);
      break;
    case callevent::kEstablished:
      delegate_->onKivoCallEstablished(calleeUid_);
      break;
    case callevent::kReconnecting:
      delegate_->onKivoCallReconnecting(calleeUid_);
      break;
    case callevent::kEnd:
    // Both ends take the same path; the front can tell them apart only by the fail code.
    case callevent::kRemoteEnd:
      delegate_->onKivoCallTerminatedReason(call.callDetails()->callFail()->failCode());
      break;
    default:
      break;
  }
}
