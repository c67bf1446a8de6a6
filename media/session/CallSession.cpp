/*
 * Runs at most one call job at a time: method calls go down to the job, and its events come back
 * through one observer anchor to the delegate. The anchor lives as long as the object and is
 * handed to every job that connect creates. connect sets callSession_ and disconnect clears it;
 * the operations in between test it and answer false or 0 when it is null.
 */
#include "media/session/CallSession.h"

#include "media/base/MediaLog.h"
#include "media/base/ObserverAnchor.h"
#include "media/session/MediaJob.h"
#include "media/session/MediaJobCallImp.h"
#include "media/session/MediaJobSessionImp.h"

namespace {
constexpr int32_t kModule = kMediaFacadeLogModule;
}  // namespace

CallSession::CallSession() {
  InstallMediaJobCallMaker();
  callAnchor_ = NewObserverAnchor(&CallSession::CallAnchorCallback);
  callAnchor_->SetContext(this);
}

CallSession::~CallSession() {
  if (callAnchor_) {
    // With the context null, CallAnchorCallback answers false to a late event instead of entering
    // an object that is being destroyed.
    callAnchor_->SetContext(nullptr);
    DeleteObserverAnchor(&callAnchor_);
  }
}

bool CallSession::CallAnchorCallback(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t event,
                                     void* param) {
  if (!anchor) return false;
  auto* self = static_cast<CallSession*>(anchor->GetContext());
  if (!self) return false;
  return self->handleCallSessionEvent(anchor, sender, event, param);
}

bool CallSession::handleCallSessionEvent(MediaLibrary::ObserverAnchor*, void*, int32_t event, void* param) {
  // A listed event has its pin released and answers true. An id outside the list, such as 1000,
  // answers false and leaves the pin untouched.
  switch (event) {
    case kMJCallMsgLogined:
      return handleCallSessionLogined(param);
    case kMJCallMsgLost:
      return handleCallSessionLost(param);
    case kMJCallMsgPeerInSession:
      return handleCallSessionPeerInSession(param);
    case kMJCallMsgPeerAccepted:
      return handleCallSessionPeerAcceptted(param);
    case kMJCallMsgPeerLost:
      return handleCallSessionPeerLost(param);
    case kMJCallMsgAudioDeviceLost:
      return handleCallSessionAudioDeviceLost(param);
    default:
      return false;
  }
}

void CallSession::releasePin() { Unpin(callAnchor_, 0); }

bool CallSession::handleCallSessionLogined(void*) {
  // The pin goes first because deleting the anchor waits for outstanding pins: a delegate that
  // deletes this session would otherwise wait on its own delivery. After the delegate returns, the
  // object may be gone, so no member is touched. The other handlers keep the same order.
  releasePin();
  if (CallSessionDelegate* d = delegate_) d->onCallSessionConnected();
  return true;
}

bool CallSession::handleCallSessionLost(void*) {
  releasePin();
  if (CallSessionDelegate* d = delegate_) d->onCallSessionDisconnected();
  return true;
}

bool CallSession::handleCallSessionPeerInSession(void*) {
  releasePin();
  if (CallSessionDelegate* d = delegate_) d->onCallSessionPeerInSession();
  return true;
}

bool CallSession::handleCallSessionPeerAcceptted(void*) {
  releasePin();
  if (CallSessionDelegate* d = delegate_) d->onCallSessionPeerAcceptted();
  return true;
}

bool CallSession::handleCallSessionPeerLost(void*) {
  releasePin();
  if (CallSessionDelegate* d = delegate_) d->onCallSessionPeerOffline();
  return true;
}

bool CallSession::handleCallSessionAudioDeviceLost(void*) {
  releasePin();
  if (CallSessionDelegate* d = delegate_) d->onCallSessionAudioDeviceLost();
  return true;
}

bool CallSession::connect(const std::vector<MediaProxyInfo>& servers, uint32_t topSid, uint32_t subSid,
                          uint32_t selfUid, uint32_t peerUid, const std::vector<uint8_t>& cookie, uint32_t timestamp,
                          int32_t networkType, uint32_t peerLostTimeout, bool outgoingCall) {
  // The pointer to an earlier job would be lost below; its byte count is dropped here.
  disconnect();
  MediaJobCallRecord record;
  record.uid = selfUid;
  record.topSid = topSid;
  record.subSid = subSid;
  record.cookieLength = uint32_t(cookie.size());
  // The record borrows the caller's buffer, so the pointer is good only while this call runs. An
  // empty cookie goes in as null with length 0.
  record.cookie = cookie.empty() ? nullptr : cookie.data();
  record.networkType = getNetworkType(networkType);
  record.peerUid = peerUid;
  record.peerLostTimeout = peerLostTimeout;
  record.outgoing = outgoingCall ? 1 : 0;
  MediaLibrary::MediaJobBase* job = nullptr;
  const int32_t result = CreateMediaJob(kMediaJobTypeCall, callAnchor_, &record, &job);
  if (result != 0) {
    MediaLog(kMediaLogPlatformError, kModule, "[CallSession] Create call session failed, error code: %d", result);
    return false;
  }
  if (!job) return false;
  callSession_ = static_cast<MediaLibrary::MediaJobCall*>(job);
  // Set before updateServerList, which passes it on with the addresses. These in turn must precede
  // ActiveCall, since a job without a usable proxy does not activate.
  callConnectTimestamp_ = timestamp;
  updateServerList(servers);
  // On failure the job stays in callSession_ until disconnect or the next connect releases it.
  return callSession_->ActiveCall() == 0;
}

uint64_t CallSession::disconnect() {
  if (!callSession_) return 0;
  callSession_->DeActiveCall();
  // Read before the release, after which the job must not be used.
  const MediaLibrary::MediaJobCallState state = callSession_->GetCallState();
  ReleaseMediaJob(callSession_);
  callSession_ = nullptr;
  // Widening the first operand makes the sum 64-bit: 1000 sent and 234 received give 1234.
  return uint64_t(state.bytesSent) + state.bytesReceived;
}

void CallSession::updateServerList(const std::vector<MediaProxyInfo>& servers) {
  if (!callSession_) {
    MediaLog(kMediaLogPlatformError, kModule,
             "[CallSession] Update media server address failed for timestamp:%d, call session is null",
             callConnectTimestamp_);
    return;
  }
  const std::vector<MediaLibrary::MediaSrvAddr> addrs = ConvertMediaProxyInfos(servers);
  // The array lives only until this method returns; an empty list is still passed on, as null and
  // 0.
  callSession_->UpdateServerAddrs(addrs.empty() ? nullptr : addrs.data(), uint32_t(addrs.size()),
                                  callConnectTimestamp_);
}

bool CallSession::acceptCall() {
  if (!callSession_) return false;
  const int32_t result = callSession_->AcceptCall();
  if (result != 0) MediaLog(kMediaLogPlatformError, kModule, "[CallSession] accept call error: %d, result", result);
  return result == 0;
}

bool CallSession::handsfree(bool toSpeaker) {
  if (!callSession_) return false;
  const int32_t result = callSession_->RouteSpeaker(toSpeaker);
  if (result != 0)
    MediaLog(kMediaLogPlatformError, kModule, "[CallSession] route output to speaker(%d) error: %d", toSpeaker,
             result);
  return result == 0;
}

bool CallSession::isHandsfree() { return callSession_ && callSession_->IsSpeakerRouted(); }

bool CallSession::switchMic(bool open) {
  if (!callSession_) return false;
  // The job can refuse: a callee's microphone does not open before acceptCall.
  const int32_t result = callSession_->OpenInput(open);
  if (result != 0) MediaLog(kMediaLogPlatformError, kModule, "[CallSession] open mic(%d) error: %d", open, result);
  return result == 0;
}

bool CallSession::isMicOpened() { return callSession_ && callSession_->IsInputOpened(); }

int32_t CallSession::getNetworkStrength() {
  if (!callSession_) return 0;
  const uint32_t strength = callSession_->GetCallState().signalPercent;
  // Each bound belongs to the step above it: 24 gives 0, 25 gives 1, 74 gives 2, 75 gives 3. A
  // result of 0 can mean a weak signal or no call.
  if (strength < 25) return 0;
  if (strength < 50) return 1;
  if (strength < 75) return 2;
  return 3;
}

int32_t CallSession::getNetworkType(int32_t type) const {
  // The same mapping as the channel session's.
  const uint32_t mapped = MediaJobSessionImp::MapNetworkStateType(type);
  // An unknown type is only logged, so connect goes on with 0; type 6 gives 0, while 5 gives 10.
  if (mapped == 0) MediaLog(kMediaLogError, kModule, "[CallSession] Unknown call network type: %d", type);
  return int32_t(mapped);
}
