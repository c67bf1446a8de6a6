#pragma once
// How a call of the mobile link ended: the stop-reason code with its text, and the end cause shown to the
// user. Stop reasons are ints whose high byte is the reason number (0x100 .. 0x2b00).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/ThreadAnnotations.h"

class CallFail {
 public:
  std::string failDesc() const;
  void setFailDesc(std::string desc);
  int32_t failCode() const EXCLUDES(mutex_) {
    platform::MutexLock lock(mutex_);
    return failCode_;
  }
  void setFailCode(int32_t code) EXCLUDES(mutex_) {
    platform::MutexLock lock(mutex_);
    failCode_ = code;
  }
  // "failcode is <reason number> and description is <text>"
  std::string description() const;

 private:
  mutable platform::Mutex mutex_;
  std::string failDesc_ GUARDED_BY(mutex_);
  int32_t failCode_ GUARDED_BY(mutex_) = 0;
};

// End causes.
namespace endcause {
inline constexpr int kUnknown = 0;
inline constexpr int kCancelled = 1;
inline constexpr int kDeclined = 2;
inline constexpr int kFailed = 3;
inline constexpr int kHungUp = 4;
inline constexpr int kNoAnswer = 5;
inline constexpr int kBusy = 6;
}  // namespace endcause

class CallDetails {
 public:
  CallDetails() : callFail_(std::make_shared<CallFail>()) {}
  std::shared_ptr<CallFail> callFail() const { return callFail_; }
  void setCallFail(std::shared_ptr<CallFail> fail) { callFail_ = std::move(fail); }
  int64_t beginTime() const { return beginTime_; }
  void setBeginTime(int64_t t) { beginTime_ = t; }
  int64_t endTime() const { return endTime_; }
  void setEndTime(int64_t t) { endTime_ = t; }
  int callEndCause() const { return callEndCause_; }
  void setCallEndCause(int cause) { callEndCause_ = cause; }
  // The end cause's text followed by the fail's description.
  std::string description() const;

 private:
  std::shared_ptr<CallFail> callFail_;
  int64_t beginTime_ = 0;
  int callEndCause_ = endcause::kUnknown;
  int64_t endTime_ = 0;
};

namespace stopreason {
inline constexpr int32_t kLocalNoDesc = 0x100;
inline constexpr int32_t kNetworkUnavailable = 0x200;
inline constexpr int32_t kLocalSystemCall = 0x300;
inline constexpr int32_t kLocalChannelReq = 0x800;
inline constexpr int32_t kLocalChannelJoin = 0x900;
inline constexpr int32_t kLocalStartCallTimeout = 0xa00;
inline constexpr int32_t kLocalAlertingTimeout = 0xb00;
inline constexpr int32_t kLocalAnswerTimeout = 0xc00;
inline constexpr int32_t kLocalBusy = 0xe00;
inline constexpr int32_t kPeerVoiceStopped = 0xf00;
inline constexpr int32_t kAudioEngineFailed = 0x1000;
inline constexpr int32_t kRecorderUnavailable = 0x1100;
inline constexpr int32_t kInitial = 0x1200;
inline constexpr int32_t kLocalCheckTimeout = 0x1300;
inline constexpr int32_t kLocalHandledElsewhere = 0x1400;
inline constexpr int32_t kRemoteNetworkLost = 0x1500;
inline constexpr int32_t kRemoteHangup = 0x1600;
inline constexpr int32_t kRemoteSystemCall = 0x1800;
inline constexpr int32_t kRemoteBusy = 0x1b00;
inline constexpr int32_t kRemoteVoiceStopped = 0x2300;
inline constexpr int32_t kRemoteAudioEngineFailed = 0x2400;
inline constexpr int32_t kRemoteRecorderUnavailable = 0x2500;
inline constexpr int32_t kDropped = 0x2700;
inline constexpr int32_t kPeerNotRegistered = 0x2800;
inline constexpr int32_t kPeerOffline = 0x2900;
inline constexpr int32_t kPeerQueryTimeout = 0x2a00;
inline constexpr int32_t kRemoteHandledElsewhere = 0x2b00;
// The first reason a peer sends or reports; lower ones describe this side.
inline constexpr int32_t kFirstRemote = 0x1500;

// The reason's text; "No Desc" for a value outside the table.
std::string description(int32_t reason);
// The reason's end cause; 0 for a value outside the table. For 0x100 and 0x1600 the cause depends on the
// call: hung up when it is established or incoming, otherwise cancelled.
int endCause(int32_t reason, bool establishedOrIncoming);
}  // namespace stopreason
