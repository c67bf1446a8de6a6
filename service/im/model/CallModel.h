#pragma once
// The application-facing model of one-to-one calls. The call screen and the application delegate place,
// answer and end calls through it and learn every change of the call from its notifications. It owns the
// call front and is its delegate; around each call it plays the rings and end sounds, fills the call
// record, keeps the crash marker in the user defaults, writes missed calls into the caller's conversation
// and pauses the channel the user is in. One instance for the process, not rebuilt when the user changes.
// Main thread only, except sharedObject and the atomic properties.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"
#include "service/types/account/UserInfo.h"
#include "service/im/call/CallCore.h"
#include "service/types/im/KivoCallStat.h"

// Posted one main-queue turn after what caused them, the model as sender.
inline constexpr const char* kIncomingCallNotification = "IncomingCall";
inline constexpr const char* kOutgoingCallAlertingNotification = "OutgoingCallAlerting";
inline constexpr const char* kOutgoingCallAcceptedNotification = "OutgoingCallAccepted";
inline constexpr const char* kCallEstablishedNotification = "CallEstablished";
inline constexpr const char* kCallReconnectingNotification = "CallReconnecting";
// "CallEndReason": the call-log type; "CallDirection": 1 outgoing, 2 incoming.
inline constexpr const char* kCallEndNotification = "CallEnd";
inline constexpr const char* kCallEndReasonKey = "CallEndReason";
inline constexpr const char* kCallDirectionKey = "CallDirection";
inline constexpr const char* kFirstVideoIFrameNotification = "FirstVideoIFrame";
inline constexpr const char* kVideoReqOpenNotification = "VideoReqOpen";
inline constexpr const char* kVideoReqCloseNotification = "VideoReqClose";
inline constexpr const char* kKivoCallMediaSdkInitedNotification = "KivoCallMediaSdkInited";

// The user's permission to call over the cellular network; cleared when the logged-in user changes.
inline constexpr const char* kCallViaWwanAllowedKey = "UD_KEY_CALL_VIA_WWAN_ALLOWED";

class CallModel : public platform::Object, public CallCoreDelegate {
 public:
  // The text of a missed call written into the caller's conversation, and its message sub type.
  static constexpr const char* kMissedCallLog = "[zqphone]1:0[/zqphone]";
  static constexpr int32_t kMissedCallSubType = 300;

  static CallModel& sharedObject();
  static std::shared_ptr<CallModel> shared();
  static void resetSharedObject();

  // Over the call front of the process's own roads.
  CallModel();
  // Over a front of the caller's (tests).
  explicit CallModel(std::unique_ptr<CallCore> core);
  ~CallModel() override;
  CallModel(const CallModel&) = delete;
  CallModel& operator=(const CallModel&) = delete;
  std::string className() const override { return "CallModel"; }

  // ---- Properties
  std::shared_ptr<UserInfo> peerInfo() const { return peerInfo_.get(); }
  void setPeerInfo(std::shared_ptr<UserInfo> v) { peerInfo_.set(std::move(v)); }
  std::shared_ptr<KivoCallStat> callStatistic() const { return callStatistic_.get(); }
  void setCallStatistic(std::shared_ptr<KivoCallStat> v) { callStatistic_.set(std::move(v)); }
  int32_t mRTTSum() const { return mRTTSum_; }
  void setMRTTSum(int32_t v) { mRTTSum_ = v; }
  int32_t mRTTNum() const { return mRTTNum_; }
  void setMRTTNum(int32_t v) { mRTTNum_ = v; }
  bool isMute() const { return isMute_; }
  bool isHandsFree() const { return isHandsFree_; }
  bool hasTalked() const { return hasTalked_; }
  bool isIncoming() const { return isIncoming_; }
  CallCore& callCore() { return *callCore_; }

  // ---- For the screens and the application delegate
  // Places an outgoing call to a peer whose cached information says it is online.
  bool call(uint32_t peerUid);
  // Answers the incoming call; 1 voice, 2 voice and video.
  void acceptCall(int32_t mediaType);
  bool hungUpCall();
  void mute(bool on);
  // Whether the front switched; `isHandsFree` changes only then.
  bool handsFree(bool on);
  void reqVideoStart();
  void reqVideoStop();
  void pauseCallVideo();
  void resumeCallVideo();
  void setUIStart();
  // 0 to 3; samples the round-trip time into the call record first.
  int32_t getSignalStrength();
  void resetRtt();
  bool isVideoSupported();
  std::shared_ptr<Call> getKivoCall();
  VideoController* getVideoController();
  AudioController* getAudioController();
  int32_t getCallType();
  int32_t getCallStat();
  int32_t getPeerClientType();
  // The front's byte count cut to its low 32 bits.
  int32_t getNetworkDataTraffic();
  // 0 no call, 1 outgoing, 2 incoming.
  int32_t getDirection();
  // 3 (session call) for a peer on platform 1, else 2 (VoIP).
  static int32_t convertProtoType(int32_t platform);

  // ---- CallCoreDelegate
  void onCallAlerting() override;
  void onCallAccepted(uint32_t peerUid) override;
  void onCallEstablished() override;
  void onCallReconnecting() override;
  void onCallEndReason(int32_t callLogType) override;
  void onCallFirstVideoIFrame() override;
  void onCallVideoReqOpen() override;
  void onCallVideoReqClose() override;
  void onSDKIncomingCall(uint32_t callerUid) override;
  void onKivoCallIncoming(uint32_t callerUid) override;
  void onMissedIncomingCall(const std::string& caller) override;
  void onKivoCallMediaSdkInited() override;

  // ---- Observed notifications
  // The peer's cached status went offline: the call ends by direction and status.
  void onUserInfoChanged(const platform::Notification& notification);
  void onLoginUserChanged(const platform::Notification& notification);
  void onLoginSucceeded();

  // Saves the audio session's category and posts "PauseChannelNotification" at once.
  void pauseChannel();
  // Posts "ResumeChannelNotification" at once, then puts the saved category back.
  void resumeChannel();

 private:
  void observe();
  void notifyIncomingCall(uint32_t callerUid);
  void loadSelfStatisticData();
  // The network of the peer's status as the IM model knows the peer; 0 when unknown.
  static int32_t remoteNetType(uint32_t uid);
  // Queues the post of a call notification for the next main-queue turn, logging `line` first.
  void postLater(const char* name, platform::Value info = platform::Value(), std::string line = "");
  template <class F>
  void editStat(F&& edit) {
    if (auto stat = callStatistic()) edit(*stat);
  }

  std::unique_ptr<CallCore> callCore_;
  uint32_t savedCategory_ = 0;
  // The channel was paused for the current call and not resumed yet.
  bool channelPaused_ = false;
  std::atomic<bool> isIncoming_{false};
  std::atomic<bool> isMute_{false};
  std::atomic<bool> isHandsFree_{false};
  std::atomic<bool> hasTalked_{false};
  std::atomic<int32_t> mRTTSum_{0};
  std::atomic<int32_t> mRTTNum_{0};
  AtomicValue<std::shared_ptr<KivoCallStat>> callStatistic_;
  AtomicValue<std::shared_ptr<UserInfo>> peerInfo_;
};
