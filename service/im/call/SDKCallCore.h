#pragma once
// The channel-protocol call road: one-to-one calls signalled on the front-end link with the VoIP or the older
// session-call messages and carried by the media toolbox's call session, stepped by its call states.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/session/CallSession.h"
#include "media/session/MediaProxyInfo.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Value.h"
#include "service/types/account/CoreStorage.h"
#include "service/im/call/CallTypes.h"
#include "service/im/call/CallWrapper.h"
#include "service/im/call/ICall.h"
#include "service/im/call/SDKCallCoreDelegate.h"
#include "service/im/call/VoIPWrapper.h"

namespace platform {
class Timer;
}
class CallStateBase;

// The channel-protocol call road: one-to-one calls signalled over the session front end, either with the
// VoIP messages (peer version 3) or with the older session-call messages, and carried by a media call
// session of the media toolbox. It holds the one call in progress and hands every user operation, wrapper
// answer, call-session report, login change and time-out to its current call state, which decides the
// step. One instance, made by the call front. Main thread only: the call session's reports are moved to
// the main queue before they reach a state.
class SDKCallCore : public ICall,
                    private CallWrapperDelegate,
                    private VoIPWrapperDelegate,
                    private CallSessionDelegate {
 public:
  // From placing an outgoing call to the peer's answer.
  static constexpr double kConnectingTimeoutSeconds = 70.0;
  static constexpr uint32_t kPeerLostTimeoutMs = 15000;

  // Makes the instance with its two wrappers on `link` unless one exists.
  static void createWithLink(std::shared_ptr<ProtoLink> link, std::shared_ptr<CoreStorage> storage);
  // nullptr when none was made.
  static SDKCallCore* sharedInstance();
  static void destroy();

  SDKCallCore(std::unique_ptr<CallWrapper> callWrapper, std::unique_ptr<VoIPWrapper> voipWrapper,
              std::shared_ptr<CoreStorage> storage);
  ~SDKCallCore() override;
  SDKCallCore(const SDKCallCore&) = delete;
  SDKCallCore& operator=(const SDKCallCore&) = delete;

  SDKCallCoreDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(SDKCallCoreDelegate* delegate) { delegate_.store(delegate); }

  // ICall.
  bool call(uint32_t peerUid, int32_t protoType) override;
  void accept(uint32_t peerUid, int32_t mediaType) override;
  bool hungUp(uint32_t peerUid) override;
  void terminateCall(uint32_t peerUid) override;
  bool isVideoSupported() override { return false; }
  std::shared_ptr<Call> getKivoCall() override { return nullptr; }
  VideoController* getVideoController() override { return nullptr; }
  AudioController* getAudioController() override { return nullptr; }
  void reqVideoStart() override {}
  void reqVideoStop() override {}
  bool handsFree(bool on) override;
  void mute(bool on) override;
  int32_t getSignalStrength() override;
  int64_t getNetworkDataTraffic() override { return static_cast<int64_t>(dataTraffic_); }
  int32_t getCallType() override { return 1; }
  int32_t getCallStat() override;
  int32_t getCallDirection() override { return direction_; }
  int32_t getPeerClientType() override;
  void setUIStart() override {}

  // Places a call with the given signalling (peer version 3: VoIP, else the session call); while logged
  // out the end is reported at once (CTRSelfNetworkBroken).
  void callPeerVersion(uint32_t peerUid, int32_t peerVersion);

  // Road operations the call states use.
  void clearCallInfo();
  void connectCallSession(uint32_t topSid, uint32_t timestamp, bool outgoing);
  // type 0 replaces the list, -1 removes the given entries, 1 adds them.
  void updateServerList(const std::vector<MediaProxyInfo>& list, int32_t type);
  // The timer fired.
  void onTimeout();
  void setDirection(int32_t direction) { direction_ = direction; }

  // The state machine.
  void changeStateTo(int32_t type);
  std::unique_ptr<CallStateBase> createState(int32_t type);
  void startTimer(double seconds);
  void stopTimer();
  bool changeToNewCall(uint32_t peerUid, int32_t peerVersion);
  bool changeToNewIncomingCall(uint32_t peerUid, int32_t peerVersion, const std::optional<std::string>& uuid);

  VoIPCapability getVoIPCapability() const;
  VoIPHeader getVoIPHeader() const;

  CallWrapper& callWrapper() const { return *callWrapper_; }
  VoIPWrapper& voipWrapper() const { return *voipWrapper_; }
  const std::shared_ptr<CallSession>& callSession() const { return callSession_; }
  CallStateBase* currentState() const { return currentState_.get(); }
  // -1 without a state.
  int32_t currentStateType() const;
  uint32_t peerUid() const { return peerUid_.load(); }
  void setPeerUid(uint32_t uid) { peerUid_.store(uid); }
  int32_t peerVersion() const { return peerVersion_.load(); }
  void setPeerVersion(int32_t version) { peerVersion_.store(version); }
  bool isLogined() const { return isLogined_.load(); }
  std::optional<std::string> uuid() const EXCLUDES(uuidMutex_);
  void setUuid(std::optional<std::string> uuid) EXCLUDES(uuidMutex_);
  bool isMediaStarted() const { return mediaStarted_; }
  const std::vector<MediaProxyInfo>& serverList() const { return serverList_; }
  bool hasTimer() const { return timer_ != nullptr; }
  uint32_t selfUid() const;
  // Lives as long as the road; blocks queued for later hold it to find out whether the road is still there.
  std::weak_ptr<SDKCallCore*> weakSelf() const { return life_; }

 private:
  // CallWrapperDelegate.
  void onCallRequestSuccess(uint32_t peerUid, uint32_t topSid) override;
  void onCallRequestFailed() override;
  void onCallResponse(int32_t response, uint32_t calleeUid) override;
  void onCallCanceled() override;
  void onIncomingCallRequest(uint32_t callerUid, uint32_t topSid, int32_t version) override;
  void onJoinLineSuccessWithPeerUid(uint32_t peerUid, const std::vector<MediaProxyInfo>& mediaProxyList,
                                    uint32_t topSid, uint32_t timestamp) override;
  void onJoinLineFailed() override;
  void onCallEvent(int32_t event, uint32_t peerUid) override;
  void onMediaInfoChanged(int32_t changeType, const std::vector<MediaProxyInfo>& mediaProxyList,
                          uint32_t timestamp) override;
  void onPeerCapability(uint32_t peerUid, bool speexMode, bool signalFrame) override;

  // VoIPWrapperDelegate.
  void onVoIPInitReqAck(const std::string& uuid, int32_t peerVersion) override;
  void onVoIPInitResult(const std::string& uuid, const VoIPCapability& peerCapability, uint32_t topSid,
                        uint32_t timestamp, const std::vector<MediaProxyInfo>& mediaProxyList,
                        const MediaFrameInfo& frameInfo) override;
  void onVoIPInviteRequest(const std::string& uuid, uint32_t inviterUid,
                           const VoIPCapability& inviterCapability, uint32_t topSid, uint32_t timestamp,
                           const std::vector<MediaProxyInfo>& mediaProxyList,
                           const MediaFrameInfo& frameInfo) override;
  void onVoIPInviteRequestAck(const std::string& uuid, int32_t state) override;
  void onVoIPInviteAnswer(const std::string& uuid, int32_t response) override;
  void onVoIPCheck(const VoIPHeader& header) override;
  void onVoIPInviteAnswerAck(const std::string& uuid) override;
  void onVoIPBye(const std::string& uuid) override;
  void onVoIPByeAck(const std::string& uuid) override;

  // CallSessionDelegate: may come from the media library's thread.
  void onCallSessionConnected() override;
  void onCallSessionDisconnected() override;
  void onCallSessionPeerInSession() override;
  void onCallSessionPeerAcceptted() override;
  void onCallSessionPeerOffline() override;
  void onCallSessionAudioDeviceLost() override;
  // Runs `report` on the main queue if the call session that sent it is still the road's.
  void postSessionReport(const char* what, std::function<void()> report);

  // "LoginStateNotification": losing the login ends a call in progress.
  void onLoginStatusChanged(const platform::Value& userInfo);
  void sendBye();
  CallStateBase& state();

  std::unique_ptr<CallWrapper> callWrapper_;
  std::unique_ptr<VoIPWrapper> voipWrapper_;
  std::shared_ptr<CoreStorage> storage_;
  std::unique_ptr<CallStateBase> currentState_;
  // The state left last: a handler that changed the state is still returning through it.
  std::unique_ptr<CallStateBase> retiredState_;
  std::shared_ptr<CallSession> callSession_;
  std::vector<MediaProxyInfo> serverList_;
  std::shared_ptr<platform::Timer> timer_;
  bool mediaStarted_ = false;
  uint64_t dataTraffic_ = 0;
  int32_t direction_ = kCallDirectionNone;
  std::atomic<uint32_t> peerUid_{0};
  std::atomic<int32_t> peerVersion_{0};
  std::atomic<bool> isLogined_{false};
  std::atomic<SDKCallCoreDelegate*> delegate_{nullptr};
  mutable platform::Mutex uuidMutex_;
  std::optional<std::string> uuid_ GUARDED_BY(uuidMutex_);
  // Counts call sessions: a report queued by one that has since been released is dropped.
  std::atomic<uint64_t> sessionGeneration_{0};
  // Alive while this object is; blocks queued from other threads check it before touching the road.
  std::shared_ptr<SDKCallCore*> life_;
};
