#pragma once
// The hybrid call road: calls a peer on the channel protocol (as a session call) and on the mobile link at
// once and keeps the road on which the peer answers first. The two roads report to the call front, which
// asks this road about every report while it carries the call: whether an alerting is passed on, which
// road an answer selects, and whether an end report counts. Outgoing calls only. Main thread.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/core/ThreadAnnotations.h"
#include "service/im/call/ICall.h"

class KivoCallCore;

class HybridCallCore : public ICall {
 public:
  // The one instance of the process, over the two roads' instances (made first by the call front).
  static void create();
  static void createOver(ICall& sdkRoad, KivoCallCore& kivoRoad);
  static HybridCallCore* sharedInstance();
  static void destroy();

  HybridCallCore(ICall& sdkRoad, KivoCallCore& kivoRoad);
  HybridCallCore(const HybridCallCore&) = delete;
  HybridCallCore& operator=(const HybridCallCore&) = delete;

  bool hasAlerting() const { return hasAlerting_.load(); }

  // Questions and notices of the front. An alerting passes once per call.
  bool onSDKAlerting();
  bool onKivoCallAlerting();
  void onSDKAccepted(uint32_t uid) EXCLUDES(lock_);
  void onKivoCallAccepted(uint32_t uid) EXCLUDES(lock_);
  void onSDKRejected(uint32_t uid) EXCLUDES(lock_);
  void onKivoCallRejected(uint32_t uid) EXCLUDES(lock_);
  // Whether an end report of that road counts for the call.
  bool onSDKTerminated() EXCLUDES(lock_);
  bool onKivoCallTerminated() EXCLUDES(lock_);

  // ICall
  bool call(uint32_t peerUid, int32_t protoType) override EXCLUDES(lock_);
  void accept(uint32_t, int32_t) override {}
  bool hungUp(uint32_t peerUid) override EXCLUDES(lock_);
  void terminateCall(uint32_t peerUid) override EXCLUDES(lock_);
  bool isVideoSupported() override EXCLUDES(lock_);
  std::shared_ptr<Call> getKivoCall() override EXCLUDES(lock_);
  VideoController* getVideoController() override EXCLUDES(lock_);
  AudioController* getAudioController() override EXCLUDES(lock_);
  void reqVideoStart() override EXCLUDES(lock_);
  void reqVideoStop() override EXCLUDES(lock_);
  bool handsFree(bool on) override EXCLUDES(lock_);
  void mute(bool on) override EXCLUDES(lock_);
  int32_t getSignalStrength() override EXCLUDES(lock_);
  int64_t getNetworkDataTraffic() override EXCLUDES(lock_);
  int32_t getCallType() override EXCLUDES(lock_);
  int32_t getCallStat() override EXCLUDES(lock_);
  int32_t getCallDirection() override { return 1; }
  int32_t getPeerClientType() override EXCLUDES(lock_);
  void setUIStart() override EXCLUDES(lock_);

 private:
  ICall* selected() EXCLUDES(lock_);

  ICall& sdk_;
  KivoCallCore& kivo_;
  // Re-entrant: a decision taken under it hangs up the losing road, whose end report comes back through the
  // front into onSDKTerminated on the same thread while it is held.
  platform::RecursiveMutex lock_;
  ICall* selected_ GUARDED_BY(lock_) = nullptr;
  // Which roads took the current call: a road that placed nothing cannot answer, so the other road's end
  // is the call's end.
  bool sdkPlaced_ GUARDED_BY(lock_) = false;
  bool kivoPlaced_ GUARDED_BY(lock_) = false;
  bool placing_ GUARDED_BY(lock_) = false;
  std::atomic<bool> hasAlerting_{false};
};
