#pragma once
// One one-to-one call of the mobile link as the rest of the client sees it: identity, state, listeners,
// media controls and how it ended. Every action on it goes to one InternalCallListener (the call
// controller), which owns the call flow. Main thread only.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "mobilelink/client/CallDetails.h"
#include "platform/core/ThreadAnnotations.h"

class Call;

// Audio control of a call (the media manager).
class AudioController {
 public:
  virtual ~AudioController() = default;
  virtual void disableAudioSpeaker() = 0;
  virtual void enableAudioSpeaker() = 0;
  virtual void muteAudio() = 0;
  virtual void unmuteAudio() = 0;
  // "" without an engine.
  virtual std::string getAudioStatusInfo() = 0;
  virtual int32_t getNetworkAudioTraffic() = 0;
  virtual int32_t getAudioRtt() = 0;
};

// Video control of a call (the media manager). Views are opaque handles of the screen.
class VideoController {
 public:
  virtual ~VideoController() = default;
  virtual int32_t peerScreenWidth() const = 0;
  virtual int32_t peerScreenHeight() const = 0;
  virtual void setLocalView(void* localView, void* remoteView) = 0;
  virtual void pauseCapture() = 0;
  virtual void resumeCapture() = 0;
  virtual bool isCapturePaused() const = 0;
  virtual void muteVideo() = 0;
  virtual void unmuteVideo() = 0;
  virtual bool switchCamera() = 0;
  virtual void switchViews() = 0;
  virtual bool IsPreviewInFront() = 0;
  virtual bool IsFirstFrameArrived() const = 0;
  virtual std::string getVideoStatusInfo() = 0;
  virtual int32_t getNetworkVideoTraffic() = 0;
  virtual int32_t getVideoRTT() = 0;
  virtual void clearFirstIFrameFlag() = 0;
};

// What the call controller tells the call's listeners, on the main thread.
class CallListener {
 public:
  virtual ~CallListener() = default;
  virtual void onMediaSDKInit(Call& call) = 0;
  virtual void onCallAlerting(Call& call) = 0;
  virtual void onCallReject(Call& call) = 0;
  virtual void onCallAccept(Call& call) = 0;
  virtual void onCallEstablished(Call& call) = 0;
  virtual void onCallReconnecting(Call& call) = 0;
  virtual void onCallEnd(Call& call) = 0;
  virtual void onCallRemoteEnd(Call& call) = 0;
  virtual void onVideoFirstFrameArrived(Call& call) = 0;
  virtual void onVideoRemoteReqOpen(Call& call) = 0;
  virtual void onVideoRemoteReqClose(Call& call) = 0;
};

class InternalCall;

// Receives every action on a call (the call controller).
class InternalCallListener {
 public:
  virtual ~InternalCallListener() = default;
  virtual void uiReady(InternalCall& call) = 0;
  virtual void answer(InternalCall& call, bool video) = 0;
  virtual void hangup(InternalCall& call, int reason) = 0;
  virtual void reqRemoteOpenVideo(InternalCall& call) = 0;
  virtual void reqRemoteCloseVideo(InternalCall& call) = 0;
};

// Receives incoming and missed calls (the public client).
class IncomingCallDelegate {
 public:
  virtual ~IncomingCallDelegate() = default;
  virtual void onIncomingCall(const std::shared_ptr<InternalCall>& call) = 0;
  virtual void onMissedIncomingCall(const std::string& callerName) = 0;
};

namespace callstate {
inline constexpr int kIdle = 0;
inline constexpr int kOutgoing = 1;
inline constexpr int kAlerting = 2;
inline constexpr int kAccepted = 3;
inline constexpr int kEstablished = 4;
inline constexpr int kReconnecting = 5;
inline constexpr int kRinging = 6;
inline constexpr int kTerminated = 7;
}  // namespace callstate

// Hang-up reasons.
namespace hangupreason {
inline constexpr int kNormal = 0;
inline constexpr int kHandledElsewhere = 1;
inline constexpr int kBusy = 2;
}  // namespace hangupreason

class Call {
 public:
  virtual ~Call() = default;
  virtual void uiReady() = 0;
  virtual void answer(bool video) = 0;
  virtual void hangup(int reason) = 0;
  virtual void reqRemoteOpenVideo() = 0;
  virtual void reqRemoteCloseVideo() = 0;
  virtual int32_t callId() const = 0;
  virtual int32_t callType() const = 0;
  virtual int32_t callState() const = 0;
  virtual int32_t callDir() const = 0;
  virtual std::shared_ptr<CallDetails> callDetails() const = 0;
  virtual std::string remoteUserId() const = 0;
  virtual AudioController* audioController() const = 0;
  // nullptr for an audio call.
  virtual VideoController* videoController() const = 0;
  virtual std::set<std::shared_ptr<CallListener>> callListeners() const = 0;
  virtual void addCallListener(std::shared_ptr<CallListener> listener) = 0;
  virtual void removeCallListener(const std::shared_ptr<CallListener>& listener) = 0;
};

class InternalCall : public Call, public std::enable_shared_from_this<InternalCall> {
 public:
  InternalCall();

  void uiReady() override;
  void answer(bool video) override;
  void hangup(int reason) override;
  void reqRemoteOpenVideo() override;
  void reqRemoteCloseVideo() override;

  int32_t callId() const override { return ssrcid_; }
  void setCallId(int32_t id) { ssrcid_ = id; }
  int32_t ssrcid() const { return ssrcid_; }
  void setSsrcid(int32_t id) { ssrcid_ = id; }
  int32_t callType() const override { return callType_; }
  void setCallType(int32_t type) { callType_ = type; }
  int32_t callState() const override { return callState_; }
  void setCallState(int32_t state) { callState_ = state; }
  int32_t callDir() const override { return callDir_; }
  void setCallDir(int32_t dir) { callDir_ = dir; }
  std::shared_ptr<CallDetails> callDetails() const override EXCLUDES(fieldsMutex_);
  void setCallDetails(std::shared_ptr<CallDetails> details) EXCLUDES(fieldsMutex_);
  std::string remoteUserId() const override EXCLUDES(fieldsMutex_);
  void setRemoteUserId(std::string id) EXCLUDES(fieldsMutex_);
  AudioController* audioController() const override { return audioController_; }
  void setAudioController(AudioController* c) { audioController_ = c; }
  VideoController* videoController() const override { return callType_ != 0 ? videoController_ : nullptr; }
  void setVideoController(VideoController* c) { videoController_ = c; }
  InternalCallListener* internalCallListener() const { return internalCallListener_; }
  void setInternalCallListener(InternalCallListener* l) { internalCallListener_ = l; }
  int32_t sid() const { return sid_; }
  void setSid(int32_t sid) { sid_ = sid; }
  int32_t remoteUid() const { return remoteUid_; }
  void setRemoteUid(int32_t uid) { remoteUid_ = uid; }

  // A copy: the controller walks it without holding the lock, so a listener may add or remove listeners.
  std::set<std::shared_ptr<CallListener>> callListeners() const override EXCLUDES(listenersMutex_);
  void addCallListener(std::shared_ptr<CallListener> listener) override EXCLUDES(listenersMutex_);
  void removeCallListener(const std::shared_ptr<CallListener>& listener) override EXCLUDES(listenersMutex_);

  // Identity back to the unknown values; state, listeners, controllers and details stay.
  void reset();
  bool isConnecting() const;
  bool isConnected() const { return callState_ == callstate::kEstablished; }
  bool isInCall() const { return isConnecting() || isConnected(); }

 private:
  mutable platform::Mutex listenersMutex_;
  std::set<std::shared_ptr<CallListener>> callListeners_ GUARDED_BY(listenersMutex_);
  int32_t callType_ = 0;
  // The controllers and the listener outlive every call object (the call controller owns them).
  InternalCallListener* internalCallListener_ = nullptr;
  int32_t sid_ = -1;
  int32_t remoteUid_ = -1;
  AudioController* audioController_ = nullptr;
  VideoController* videoController_ = nullptr;
  int32_t ssrcid_ = -1;
  int32_t callDir_ = 1;
  int32_t callState_ = callstate::kIdle;
  mutable platform::Mutex fieldsMutex_;
  std::string remoteUserId_ GUARDED_BY(fieldsMutex_);
  std::shared_ptr<CallDetails> callDetails_ GUARDED_BY(fieldsMutex_) = std::make_shared<CallDetails>();
};
