#pragma once
// Runs the one-to-one call of the mobile link: places calls, takes incoming ones, moves the current call
// through its states, tells the call's listeners, drives the media manager and fills the call statistics.
// Main thread only; the call manager's results arrive on any thread and are moved to the main queue.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mobilelink/client/CallSeams.h"
#include "mobilelink/client/InternalCall.h"
#include "mobilelink/client/StatSdkManager.h"
#include "mobilelink/link/LinkdLinkManager.h"
#include "platform/device/Application.h"

// Call events told to the listeners.
namespace callevent {
inline constexpr int kMediaSDKInit = 0;
inline constexpr int kAlerting = 1;
inline constexpr int kReject = 2;
inline constexpr int kAccept = 3;
inline constexpr int kEstablished = 4;
inline constexpr int kReconnecting = 5;
inline constexpr int kEnd = 6;
inline constexpr int kRemoteEnd = 7;
inline constexpr int kVideoRemoteReqOpen = 8;
inline constexpr int kVideoRemoteReqClose = 9;
inline constexpr int kVideoFirstFrameArrived = 10;
}  // namespace callevent

class CallController : public InternalCallListener,
                       public MediaSDKStatusDelegate,
                       public KivoResListener,
                       public LinkdStatusDelegate {
 public:
  static constexpr double kUiPingSeconds = 1.0;

  // What the controller reads of the link and the device.
  struct Environment {
    std::function<int()> linkdStatus;         // the link-server link's state; 0 disconnected
    std::function<int()> netType;             // 1 Wi-Fi, 6 mobile, 5 none; the device's own by default
    std::function<bool()> isNetworkAvailable;
    std::function<std::string()> deviceModel;
    std::function<int64_t()> elapseRealTime;  // ms of the SDK clock
  };

  CallController(CallSignalling* signalling, CallMedia* media, StatSink* statSink, KivoConfig* config,
                 Environment env = Environment());
  ~CallController() override;
  CallController(const CallController&) = delete;
  CallController& operator=(const CallController&) = delete;

  // Places a call (type 0 audio, 1 video); nullptr when the call manager refuses.
  std::shared_ptr<InternalCall> call(const std::string& userId, int type);
  IncomingCallDelegate* incomingCallDelegate() const { return incomingCallDelegate_; }
  void setIncomingCallDelegate(IncomingCallDelegate* delegate) { incomingCallDelegate_ = delegate; }

  // InternalCallListener
  void uiReady(InternalCall& call) override;
  void answer(InternalCall& call, bool video) override;
  void hangup(InternalCall& call, int reason) override;
  void reqRemoteOpenVideo(InternalCall& call) override;
  void reqRemoteCloseVideo(InternalCall& call) override;

  // KivoResListener: from any thread; handled on a later turn of the main queue, in order.
  void onRes(int zero, int resultCode, const std::any& data, const std::any& info) override;
  // MediaSDKStatusDelegate
  void onMSSDKAudio(bool audio, int connectStatus, int event) override;
  // LinkdStatusDelegate
  void linkdLoginSuccess() override;

  // A cellular call event (not a hang-up); from any thread.
  void onCellularCall();
  void toggleCellCallHandling(bool on) { cellWatchOn_ = on; }
  bool isCellCallHandling() const { return cellWatchOn_; }
  bool isUIPingOn() const { return isUIPingOn_; }

  bool requestVideoStartForSsrcId(int32_t ssrc);
  bool requestVideoStopForSsrcId(int32_t ssrc);
  bool exchangeNetworkType(int type, int32_t ssrc);
  void refreshNetType();

  std::shared_ptr<InternalCall> currentCall() const { return internalCall_; }
  StatSdkManager& statSdkManager() { return statSdkManager_; }
  void doOnRes(int resultCode, const std::any& data, const std::any& info);

 private:
  void notifyCallListener(int event);
  void toggleUIPing(bool on);
  void uiPingTimeout();
  void stopCall(int32_t ssrc, int32_t reason);
  void stopCallandNotifyOut(int32_t localReason, int32_t remoteReason);
  void setStopReason(int32_t reason);
  void endDetails(int32_t reason);
  bool establishedOrIncoming() const;
  int64_t sinceStart() const;
  int netType() const { return env_.netType(); }
  std::shared_ptr<InternalCall> newCall();
  void stopBgTask() EXCLUDES(bgMutex_);

  void handleIncoming(const std::shared_ptr<CallUserInfo>& info);
  void handleAlerting(const CallAlertingInfo& info);
  void handleAccept(const CallAcceptInfo& info);
  void handleReject(const CallRejectInfo& info);
  void handleStartAV(const PKivoMediaServerInfo& ms, const CallStartAVInfo& av);
  void handleEnd(const CallEndInfo& info);
  void handleIdle(int32_t ssrc);
  void handleExchange(const CallExChangeInfo& info);
  void handleReget(const PKivoMediaServerInfo& ms, int32_t sid);

  CallSignalling* signalling_;
  CallMedia* media_;
  StatSdkManager statSdkManager_;
  Environment env_;
  std::shared_ptr<InternalCall> internalCall_;
  bool isUIPingOn_ = false;
  bool cellWatchOn_ = false;
  IncomingCallDelegate* incomingCallDelegate_ = nullptr;
  // The results arrive on the link loop (onRes) and are handled on the main thread.
  platform::Mutex bgMutex_;
  platform::BackgroundTaskId bgTask_ GUARDED_BY(bgMutex_) = platform::kInvalidBackgroundTask;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
