/*
 * Forwards the actions on a call to its InternalCallListener and guards the fields that are read
 * and written under a lock. An action changes nothing in the call itself and is dropped while no
 * listener is set. The remote user id and the details share one mutex and the listener set has
 * another; no method here takes both, so there is no lock order to keep.
 */
#include "mobilelink/client/InternalCall.h"

#include "mobilelink/util/SdkUtil.h"

InternalCall::InternalCall() { reset(); }

void InternalCall::uiReady() {
  if (internalCallListener_) internalCallListener_->uiReady(*this);
}
void InternalCall::answer(bool video) {
  if (internalCallListener_) internalCallListener_->answer(*this, video);
}
void InternalCall::hangup(int reason) {
  if (internalCallListener_) internalCallListener_->hangup(*this, reason);
}
void InternalCall::reqRemoteOpenVideo() {
  if (internalCallListener_) internalCallListener_->reqRemoteOpenVideo(*this);
}
void InternalCall::reqRemoteCloseVideo() {
  if (internalCallListener_) internalCallListener_->reqRemoteCloseVideo(*this);
}

std::shared_ptr<CallDetails> InternalCall::callDetails() const {
  // The lock covers the pointer only: the caller shares the CallDetails object, and changes to it
  // are not guarded here.
  platform::MutexLock lock(fieldsMutex_);
  return callDetails_;
}
void InternalCall::setCallDetails(std::shared_ptr<CallDetails> details) {
  platform::MutexLock lock(fieldsMutex_);
  callDetails_ = std::move(details);
}
std::string InternalCall::remoteUserId() const {
  platform::MutexLock lock(fieldsMutex_);
  return remoteUserId_;
}
void InternalCall::setRemoteUserId(std::string id) {
  platform::MutexLock lock(fieldsMutex_);
  remoteUserId_ = std::move(id);
}

std::set<std::shared_ptr<CallListener>> InternalCall::callListeners() const {
  platform::MutexLock lock(listenersMutex_);
  return callListeners_;
}
void InternalCall::addCallListener(std::shared_ptr<CallListener> listener) {
  if (!listener) return;
  platform::MutexLock lock(listenersMutex_);
  callListeners_.insert(std::move(listener));
}
void InternalCall::removeCallListener(const std::shared_ptr<CallListener>& listener) {
  platform::MutexLock lock(listenersMutex_);
  callListeners_.erase(listener);
}

// callState_ is not touched, so an established call still answers true to isConnected() after a
// reset.
void InternalCall::reset() {
  Log::v("call", "InternalCall.reset");
  ssrcid_ = -1;
  remoteUid_ = -1;
  callType_ = 0;
  callDir_ = 1;
  sid_ = -1;
}

// kOutgoing does not count, so isInCall() stays false for an outgoing call until its state moves
// on, for example to kAlerting.
bool InternalCall::isConnecting() const {
  switch (callState_) {
    case callstate::kAlerting:
    case callstate::kAccepted:
    case callstate::kReconnecting:
    case callstate::kRinging:
      return true;
    default:
      return false;
  }
}
