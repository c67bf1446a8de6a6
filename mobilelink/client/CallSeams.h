#pragma once
// What the call controller uses of its neighbours: the call signalling (the call manager), the media
// manager, and the statistics engine. The real objects implement these; tests give fakes.
#include <cstdint>
#include <string>

#include "mobilelink/call/CallManager.h"
#include "mobilelink/client/CallStat.h"
#include "mobilelink/client/InternalCall.h"

class CallSignalling {
 public:
  virtual ~CallSignalling() = default;
  // The new call id, 0 or less when refused.
  virtual int32_t startCall(bool group, const std::string& userName, int32_t wireType) = 0;
  virtual void answerCall(bool accept, int32_t ssrc, int32_t wireType) = 0;
  virtual void stopCall(int32_t reason, int32_t ssrc) = 0;
  virtual bool onUIStarted(int32_t ssrc) = 0;
  virtual bool onUIPing(int32_t ssrc) = 0;
  virtual bool exChangeInfo(int32_t peerUid, const std::string& action, const std::string& value, int32_t ssrc) = 0;
  virtual bool regetMSList(int32_t sid, int32_t ssrc) = 0;
  virtual bool ackCallMsg(int32_t kind) = 0;
  virtual int32_t getSid() = 0;
  virtual void setResListener(KivoResListener* listener) = 0;
};

// The call manager of the link as the controller's signalling.
class CallManagerSignalling : public CallSignalling {
 public:
  explicit CallManagerSignalling(CallManager& manager) : manager_(manager) {}
  int32_t startCall(bool group, const std::string& userName, int32_t wireType) override {
    return manager_.startCall(group, userName, wireType);
  }
  void answerCall(bool accept, int32_t ssrc, int32_t wireType) override { manager_.answerCall(accept, ssrc, wireType); }
  void stopCall(int32_t reason, int32_t ssrc) override { manager_.stopCall(reason, ssrc); }
  bool onUIStarted(int32_t ssrc) override { return manager_.onUIStarted(ssrc); }
  bool onUIPing(int32_t ssrc) override { return manager_.onUIPing(ssrc); }
  bool exChangeInfo(int32_t peerUid, const std::string& action, const std::string& value, int32_t ssrc) override {
    return manager_.exChangeInfo(peerUid, action, value, ssrc);
  }
  bool regetMSList(int32_t sid, int32_t ssrc) override { return manager_.regetMSList(sid, ssrc); }
  bool ackCallMsg(int32_t kind) override { return manager_.ackCallMsg(kind); }
  int32_t getSid() override { return manager_.currentSid(); }
  void setResListener(KivoResListener* listener) override { manager_.setResListener(listener); }

 private:
  CallManager& manager_;
};

// Status reports of the media manager: audio flag, connection state, event.
class MediaSDKStatusDelegate {
 public:
  virtual ~MediaSDKStatusDelegate() = default;
  virtual void onMSSDKAudio(bool audio, int connectStatus, int event) = 0;
};

// Media status events.
namespace mediaevent {
inline constexpr int kNone = 0;
inline constexpr int kReget = 1;
inline constexpr int kAudioDeviceFailed = 2;
inline constexpr int kMediaServerLogin = 3;
inline constexpr int kFirstVideoFrame = 10;
}  // namespace mediaevent

// Audio connection states.
namespace msstate {
inline constexpr int kIdle = 0;
inline constexpr int kFailed = 1;
inline constexpr int kServerLoggedIn = 2;
inline constexpr int kPeerReached = 3;
inline constexpr int kReconnecting = 4;
inline constexpr int kPeerNotAlive = 5;
}  // namespace msstate

// The media manager's operations that the call controller drives.
class CallMedia {
 public:
  virtual ~CallMedia() = default;
  virtual void setMediaEventDelegate(MediaSDKStatusDelegate* delegate) = 0;
  virtual AudioController* audioController() = 0;
  virtual VideoController* videoController() = 0;
  virtual void prepareMSSDK(bool incoming, bool group, int callType) = 0;
  virtual bool startMSSDK(int32_t sid, const PKivoMediaServerInfo& info, int callType) = 0;
  virtual void applyRegetRes(const PKivoMediaServerInfo& info) = 0;
  virtual void unprepareMSSDK() = 0;
  virtual void onAnswerCall() = 0;
  virtual void enablePeerAliveCheck() = 0;
  virtual void checkVideoConnect() = 0;
  virtual void stopStat() = 0;
  virtual void updateMyNet(int myNet, int peerNet) = 0;
  virtual void configAudioParams() = 0;
  virtual void setPeerNetType(int type) = 0;
  virtual int peerNetType() const = 0;
  virtual void setPeerScreenWidth(int width, int height) = 0;
  virtual int msConnState() const = 0;
  virtual bool hasAudioEngine() const = 0;
  virtual bool hasVideoEngine() const = 0;
  virtual int voiceBrokenCount() = 0;
  virtual int voiceBrokenTime() = 0;
  virtual int videoDuration() = 0;
};

// Where finished records go: saved at call start, sent at call end.
class StatSink {
 public:
  virtual ~StatSink() = default;
  virtual void logCallStart(const CallStat& stat) = 0;
  virtual void sendData(const CallStat& stat) = 0;
  virtual void closeLink() {}
};
