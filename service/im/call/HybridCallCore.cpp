/*
 * Places one outgoing call on two roads at once and afterwards forwards operations to the road
 * that answered. call() starts with no road selected; an accepted notice sets selected_ and hangs
 * up the other road, a rejected one clears it. The terminated questions read selected_ and the
 * placing flags to decide whether an end report is the call's own. Until a road is selected,
 * queries give fixed defaults and controls do nothing, while terminateCall goes to both roads.
 */
#include "service/im/call/HybridCallCore.h"

#include "mobilelink/client/InternalCall.h"
#include "platform/core/Log.h"
#include "service/im/call/CallTypes.h"
#include "service/im/call/KivoCallCore.h"

namespace {

constexpr const char* kTag = "HybridCallCore";

platform::Mutex gInstanceMutex;
std::unique_ptr<HybridCallCore> gInstance GUARDED_BY(gInstanceMutex);

}  // namespace

// Only the first call builds the instance; later ones leave it and its two roads as they are.
void HybridCallCore::createOver(ICall& sdkRoad, KivoCallCore& kivoRoad) {
  platform::MutexLock lock(gInstanceMutex);
  if (!gInstance) gInstance = std::make_unique<HybridCallCore>(sdkRoad, kivoRoad);
}

HybridCallCore* HybridCallCore::sharedInstance() {
  platform::MutexLock lock(gInstanceMutex);
  return gInstance.get();
}

void HybridCallCore::destroy() {
  // Declared before the lock, so it is destroyed after it: the old instance goes once
  // gInstanceMutex is free again.
  std::unique_ptr<HybridCallCore> old;
  platform::MutexLock lock(gInstanceMutex);
  old.swap(gInstance);
}

// Both roads are held by reference and not owned, so they must outlive this object.
HybridCallCore::HybridCallCore(ICall& sdkRoad, KivoCallCore& kivoRoad) : sdk_(sdkRoad), kivo_(kivoRoad) {}

ICall* HybridCallCore::selected() {
  platform::RecursiveMutexLock hold(lock_);
  return selected_;
}

bool HybridCallCore::call(uint32_t peerUid, int32_t /*protoType*/) {
  {
    platform::RecursiveMutexLock hold(lock_);
    selected_ = nullptr;
    sdkPlaced_ = kivoPlaced_ = false;
    placing_ = true;
  }
  // Cleared before either road is asked, so an alerting raised while placing already counts as
  // this call's first.
  hasAlerting_.store(false);
  // Either road may report on the same thread while it places the call: until both answered, neither counts
  // as having failed.
  const bool sdkOk = sdk_.call(peerUid, kCallProtoSession);
  // Asked even when the first road refused, since one road is enough to carry the call.
  const bool kivoOk = kivo_.call(peerUid, kCallProtoNone);
  platform::RecursiveMutexLock hold(lock_);
  sdkPlaced_ = sdkOk;
  kivoPlaced_ = kivoOk;
  placing_ = false;
  if (!sdkOk || !kivoOk)
    logInfo(kTag, "call %u placed on %s", peerUid, sdkOk ? "pc only" : kivoOk ? "kivocall only" : "no road");
  return sdkOk || kivoOk;
}

bool HybridCallCore::hungUp(uint32_t peerUid) {
  platform::RecursiveMutexLock hold(lock_);
  if (selected_) return selected_->hungUp(peerUid);
  // Both ring: each road that took the call hangs it up, the channel protocol first. The front drops its end
  // report while the mobile link is still ringing.
  bool was = false;
  if (sdkPlaced_) was = sdk_.hungUp(peerUid) || was;
  // The hang-up stands left of the ||, so it runs even when the first road already made `was`
  // true.
  if (kivoPlaced_) was = kivo_.hungUp(peerUid) || was;
  return was;
}

void HybridCallCore::terminateCall(uint32_t peerUid) {
  platform::RecursiveMutexLock hold(lock_);
  if (selected_) {
    selected_->terminateCall(peerUid);
    return;
  }
  sdk_.terminateCall(peerUid);
  kivo_.terminateCall(peerUid);
}

bool HybridCallCore::onSDKAlerting() {
  bool expected = false;
  // The first alerting turns the flag from false to true and passes. The next one, from either
  // road, finds true and gets false until call() clears the flag.
  return hasAlerting_.compare_exchange_strong(expected, true);
}

bool HybridCallCore::onKivoCallAlerting() { return onSDKAlerting(); }

void HybridCallCore::onSDKAccepted(uint32_t uid) {
  platform::RecursiveMutexLock hold(lock_);
  if (selected_) return;
  selected_ = &sdk_;
  // With this reason the mobile link hangs up without telling the front of a local end, so the
  // answered call is not reported as over.
  kivo_.hungUp(uid, hangupreason::kHandledElsewhere);
}

void HybridCallCore::onKivoCallAccepted(uint32_t uid) {
  platform::RecursiveMutexLock hold(lock_);
  if (selected_) return;
  // Selected before the hang-up: the end report it brings back then finds kivo_ selected, and
  // onSDKTerminated answers false.
  selected_ = &kivo_;
  sdk_.hungUp(uid);
}

void HybridCallCore::onSDKRejected(uint32_t uid) {
  platform::RecursiveMutexLock hold(lock_);
  selected_ = nullptr;
  kivo_.hungUp(uid, hangupreason::kHandledElsewhere);
}

void HybridCallCore::onKivoCallRejected(uint32_t uid) {
  platform::RecursiveMutexLock hold(lock_);
  selected_ = nullptr;
  // terminateCall rather than hungUp, because the rejection is already the call's end and a second
  // report must not follow.
  sdk_.terminateCall(uid);
}

bool HybridCallCore::onSDKTerminated() {
  platform::RecursiveMutexLock hold(lock_);
  if (selected_) return selected_ == &sdk_;
  // Before any answer the mobile link goes on ringing, unless it never took the call.
  return !placing_ && !kivoPlaced_;
}

bool HybridCallCore::onKivoCallTerminated() {
  platform::RecursiveMutexLock hold(lock_);
  // Unlike the other road's, an end of the mobile link before any answer ends the whole call. Once
  // sdk_ is selected it is only the losing road closing, and the answer is false.
  return !selected_ || selected_ == &kivo_;
}

bool HybridCallCore::isVideoSupported() {
  platform::RecursiveMutexLock hold(lock_);
  return selected_ && selected_->isVideoSupported();
}

std::shared_ptr<Call> HybridCallCore::getKivoCall() {
  platform::RecursiveMutexLock hold(lock_);
  return selected_ ? selected_->getKivoCall() : nullptr;
}

VideoController* HybridCallCore::getVideoController() {
  platform::RecursiveMutexLock hold(lock_);
  return selected_ ? selected_->getVideoController() : nullptr;
}

AudioController* HybridCallCore::getAudioController() {
  platform::RecursiveMutexLock hold(lock_);
  return selected_ ? selected_->getAudioController() : nullptr;
}

void HybridCallCore::reqVideoStart() {
  platform::RecursiveMutexLock hold(lock_);
  if (selected_) selected_->reqVideoStart();
}

void HybridCallCore::reqVideoStop() {
  platform::RecursiveMutexLock hold(lock_);
  if (selected_) selected_->reqVideoStop();
}

bool HybridCallCore::handsFree(bool on) {
  platform::RecursiveMutexLock hold(lock_);
  return selected_ && selected_->handsFree(on);
}

void HybridCallCore::mute(bool on) {
  platform::RecursiveMutexLock hold(lock_);
  if (selected_) selected_->mute(on);
}

int32_t HybridCallCore::getSignalStrength() {
  platform::RecursiveMutexLock hold(lock_);
  return selected_ ? selected_->getSignalStrength() : 0;
}

int64_t HybridCallCore::getNetworkDataTraffic() {
  platform::RecursiveMutexLock hold(lock_);
  return selected_ ? selected_->getNetworkDataTraffic() : 0;
}

int32_t HybridCallCore::getCallType() {
  platform::RecursiveMutexLock hold(lock_);
  // An unanswered hybrid call counts as voice.
  return selected_ ? selected_->getCallType() : 1;
}

int32_t HybridCallCore::getCallStat() {
  platform::RecursiveMutexLock hold(lock_);
  return selected_ ? selected_->getCallStat() : 0;
}

int32_t HybridCallCore::getPeerClientType() {
  platform::RecursiveMutexLock hold(lock_);
  // 4 stands for a hybrid call that no road has answered yet.
  return selected_ ? selected_->getPeerClientType() : 4;
}

void HybridCallCore::setUIStart() {
  // selected() gives lock_ back before the road is called. Before an answer the notice is dropped.
  if (ICall* road = selected()) road->setUIStart();
}
