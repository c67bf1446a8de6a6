#pragma once
// The call front: the one object through which the call model places, answers, hangs up and queries
// one-to-one calls. It picks a road per outgoing call (the mobile link when the callee is online there,
// both roads for a session-call peer online there, else the channel protocol), admits or refuses the
// incoming calls of the channel protocol and the mobile link, and turns every road's end report into one
// call-log type for its delegate. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mobilelink/client/KivoMobileClient.h"
#include "service/im/call/CallTypes.h"
#include "service/im/call/ICall.h"
#include "service/im/call/KivoCallCore.h"
#include "service/im/call/SDKCallCoreDelegate.h"

class HybridCallCore;

// The call front's reports to the call model.
class CallCoreDelegate {
 public:
  virtual ~CallCoreDelegate() = default;
  // The peer is being alerted; once per call.
  virtual void onCallAlerting() = 0;
  virtual void onCallAccepted(uint32_t peerUid) = 0;
  virtual void onCallEstablished() = 0;
  virtual void onCallReconnecting() = 0;
  // The call ended; a call-log type 1 to 13.
  virtual void onCallEndReason(int32_t callLogType) = 0;
  virtual void onCallFirstVideoIFrame() = 0;
  virtual void onCallVideoReqOpen() = 0;
  virtual void onCallVideoReqClose() = 0;
  // An incoming call admitted on the channel protocol, respectively the mobile link.
  virtual void onSDKIncomingCall(uint32_t callerUid) = 0;
  virtual void onKivoCallIncoming(uint32_t callerUid) = 0;
  // An incoming call refused because a call is in progress, or a call the mobile link missed.
  virtual void onMissedIncomingCall(const std::string& caller) = 0;
  virtual void onKivoCallMediaSdkInited() = 0;
};

class CallCore : public ICall,
                 public SDKCallCoreDelegate,
                 public KivoCallCoreDelegate,
                 public ClientListener {
 public:
  static constexpr double kPresenceWaitSeconds = 5.0;

  // The roads a front runs over and the client it asks for presence.
  struct Roads {
    ICall* sdk = nullptr;
    KivoCallCore* kivo = nullptr;
    HybridCallCore* hybrid = nullptr;
    KivoMobileClientImpl* client = nullptr;
  };

  // Makes the three roads of the process (over the shared link, storage and mobile link client) and becomes
  // the delegate of the channel-protocol and mobile-link roads; destroys them when it goes.
  CallCore();
  // Over given roads (owned by the caller); the front becomes the mobile-link road's delegate, and the
  // channel-protocol road reports to it through SDKCallCoreDelegate.
  explicit CallCore(Roads roads);
  ~CallCore() override;
  CallCore(const CallCore&) = delete;
  CallCore& operator=(const CallCore&) = delete;

  CallCoreDelegate* delegate() const { return delegate_; }
  void setDelegate(CallCoreDelegate* delegate) { delegate_ = delegate; }
  // The call-log type of the last ended call; 0 from the start of the next call until it ends.
  int32_t callLogType() const { return callLogType_; }
  bool isTalking() const { return talking_; }
  // What the caller asked for until the road is chosen, then the road (CallProtoType); 0 between calls.
  int32_t protoType() const { return protoType_; }
  ICall* currentRoad() const { return road_; }

  // ICall
  bool call(uint32_t peerUid, int32_t protoType) override;
  void accept(uint32_t peerUid, int32_t mediaType) override;
  bool hungUp(uint32_t peerUid) override;
  void terminateCall(uint32_t peerUid) override;
  bool isVideoSupported() override;
  std::shared_ptr<Call> getKivoCall() override;
  VideoController* getVideoController() override;
  AudioController* getAudioController() override;
  void reqVideoStart() override;
  void reqVideoStop() override;
  bool handsFree(bool on) override;
  void mute(bool on) override;
  int32_t getSignalStrength() override;
  int64_t getNetworkDataTraffic() override;
  int32_t getCallType() override;
  int32_t getCallStat() override;
  int32_t getCallDirection() override;
  int32_t getPeerClientType() override;
  void setUIStart() override;

  // SDKCallCoreDelegate
  void onCallPrepared() override;
  void onCallAccepted(uint32_t peerUid) override;
  void onCallEstablished(uint32_t peerUid) override;
  void onCallRejected(uint32_t peerUid) override;
  void onCallRequest(uint32_t callerUid) override;
  void onCallTerminatedReason(int32_t reason) override;

  // KivoCallCoreDelegate
  void onKivoCallPrepared() override;
  void onKivoCallAccepted(uint32_t uid) override;
  void onKivoCallEstablished(uint32_t uid) override;
  void onKivoCallReconnecting(uint32_t uid) override;
  void onKivoCallRejected(uint32_t uid) override;
  void onKivoCallIncoming(uint32_t uid) override;
  // Also the mobile-link road's missed call; the client's own missed-call report is not asked for.
  void onMissedIncomingCall(const std::string& caller) override;
  void onKivoCallTerminatedReason(int reason) override;
  void onKivoCallReqVideoOpen() override;
  void onKivoCallReqVideoClose() override;
  void onKivoCallMediaSdkInited() override;
  void onKivoCallFirstIFrame() override;

  // ClientListener: only the presence answer matters here.
  void onClientStarted() override {}
  void onClientConnecting() override {}
  void onClientFailed(int) override {}
  void onClientDisconnected() override {}
  void onClientKicked() override {}
  void onClientTransmitMsg(int32_t, int) override {}
  void onClientRecv(const std::string&, const std::string&) override {}
  void onSdkIncomingCall(const std::shared_ptr<Call>&) override {}
  void onIncomingGroupCall(const std::shared_ptr<Call>&) override {}
  void onUserQueryResult(const std::string& user, int state) override;

  // The call-log type of an end, by the current call's established and alerted flags.
  int32_t convertCallTerminatedReason(int32_t reason, bool incoming) const;
  int32_t convertKivoCallEndReason(int32_t stopReason, bool incoming) const;
  // The same tables with the flags given.
  static int32_t callLogTypeOfReason(int32_t reason, bool incoming, bool established, bool alerted);
  static int32_t callLogTypeOfStopReason(int32_t stopReason, bool incoming, bool established, bool alerted);
  // "CTRUnknown" .. "CTRPeerAlreadyHandled"; none outside 0 to 18.
  static std::optional<std::string> CTR2Readable(int32_t reason);

 private:
  void startChoosingRoad();
  void chooseRoad();
  void dropRoadChoice();
  bool isHybrid() const;
  void endCall(int32_t callLogType);
  void reset();
  // Admission of an incoming call: no call in progress and the current road (if any) not busy.
  bool canAdmit();
  void startIncoming(ICall* road);

  Roads roads_;
  // Set when the front made the process's roads: clears their delegate and destroys them.
  std::function<void()> releaseRoads_;
  CallCoreDelegate* delegate_ = nullptr;
  ICall* road_ = nullptr;
  int32_t protoType_ = 0;
  uint32_t peerUid_ = 0;
  bool isKivoCallOnline_ = false;
  bool alerted_ = false;
  bool established_ = false;
  bool reconnecting_ = false;
  bool talking_ = false;
  int32_t callLogType_ = 0;
  // The road choice of the current call is still to come (presence wait or its two hops).
  bool choosing_ = false;
  // Counts calls, so a hop queued for one call never acts on another.
  uint64_t callSeq_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
