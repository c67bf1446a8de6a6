#pragma once
// The state of one call on the mobile link, from the first request to the end. The call manager creates one
// per outgoing, group or accepted incoming call; the message handler creates a short-lived one to refuse an
// invitation. The session moves its state on the manager's actions, the messages the link server and the
// peer sent and the expiries of watched requests; it has its handshake object send what each step needs and
// reports to its host (the call manager).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "mobilelink/wire/CallMessages.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform {
class Timer;
}

class SdkCallSession;

// What the session reports to the call manager. Reports are made on the thread of the event.
class CallSessionHost {
 public:
  virtual ~CallSessionHost() = default;
  virtual void notifyCallEnd(int32_t code, int32_t from, int32_t ssrc) = 0;
  virtual void notifyCallIdle(int32_t ssrc) = 0;
  virtual void notifyCallArrive(int32_t from, int32_t local, const std::shared_ptr<CallUserInfo>& info) = 0;
  virtual void notifyCallAlerting(int32_t from, const std::shared_ptr<CallUserInfo>& info) = 0;
  virtual void notifyCallAccpet(const std::shared_ptr<CallUserInfo>& info, int32_t from) = 0;
  virtual void notifyCallReject(int32_t code, int32_t from, int32_t ssrc) = 0;
  virtual void notifyCallExchange(int32_t from, const SeparatedMap::Map& info, int32_t ssrc) = 0;
  virtual void startAVServer(const std::shared_ptr<CallUserInfo>& info, SdkCallSession& session) = 0;
  virtual void updateNetworkType() = 0;
};

// The object that builds and sends the call messages of one session, on the session's thread; it may call
// back into the session.
class CallHandshakes {
 public:
  virtual ~CallHandshakes() = default;
  virtual void sendRequestChannel(const CallUserInfo& info) = 0;
  // true when the channel was granted and the invitation sent.
  virtual bool onRequestChannelRes(const PRequestChannel2Res& res) = 0;
  virtual void onPAlertingNeedConfirm(int32_t calleeUid) = 0;
  virtual void onPStartCallConfirmAck(int32_t calleeUid) = 0;
  virtual void onPStartCallRes(int32_t calleeUid, bool accept, int32_t endReason) = 0;
  virtual void sendPAlerting() = 0;
  virtual void onPStartCallConfirm(int32_t callerUid) = 0;
  virtual void answerCall(bool accept, int32_t answerType) = 0;
  virtual void onPContractAck(const PContractAck& ack) = 0;
  virtual void onInvalidStartCall(int32_t code) = 0;
  virtual void sendJoinChannel(const CallUserInfo& info) = 0;
  // true when joined and the start of media requested.
  virtual bool onJoinChannelRes(const PJoinChannelRes& res) = 0;
  virtual void sendStopCall(int32_t code, int32_t kind) = 0;
  virtual void sendStopCall(int32_t code, int32_t kind, int32_t who) = 0;
  virtual void sendPLeaveChannel() = 0;
  virtual void sendRegetMSList() = 0;
  virtual void onRegetMSListRes(const PReGetMediaServerRes& res) = 0;
  virtual void exChangeInfo(int32_t peerUid, const SeparatedMap::Map& info) = 0;
  virtual void exChangeInfoAck(int32_t senderUid) = 0;
  virtual void onExChangeInfoAck(int32_t senderUid) = 0;
  virtual void sendStopCallAck(int32_t sid, int32_t from, int32_t to) = 0;
  virtual void sendCheckConnection(int32_t peerUid) = 0;
  virtual void sendCheckConnectionAck(int32_t peerUid) = 0;
  // The peer acknowledged an own stop: it is resent no more.
  virtual void onStopCallAck() = 0;
};

// The object that resends the session's requests until answered and reports their expiry.
class CallQualityWatch {
 public:
  virtual ~CallQualityWatch() = default;
  virtual void start(SdkCallSession& session) = 0;
  // Keeps a packet just sent under its request uri until its answer comes (uris without a schedule are not
  // kept).
  virtual void addToQAList(int32_t reqUri, const ByteBuffer& packet) = 0;
  // An answer arrived; with reqUri 0 the request is found from the answer uri.
  virtual void removeDataFromQAList(int32_t resUri, int32_t reqUri) = 0;
  // Stops the checking thread and drops every pending request.
  virtual void stopQaThread() = 0;
  // The end code of an expired request: the own view (local) or the code sent to the peer.
  virtual int32_t getCallEndReasonByTimer(int32_t uri, bool isLocal) = 0;
  // Nothing is left to resend or report.
  virtual bool canRelease() const = 0;
};

class SdkCallSession {
 public:
  enum State : int32_t {
    STATE_NEW = 0,
    STATE_IDLE = 1,
    STATE_CALLING_REQ_CHANNEL = 2,
    STATE_CALLING_DAIL = 3,
    STATE_CALLING_ALERTED = 4,
    STATE_TALKING = 5,
    STATE_CALLED_WAIT_REMOTE_CONFIRM = 6,
    STATE_CALLED_CONFIRMED = 7,
    STATE_CALLED_RINGING = 8,
    STATE_END = 9,
    STATE_GROUP = 10,
  };
  enum Direction : int32_t { kIncoming = 1, kOutgoing = 2 };
  static constexpr double kCheckInterval = 3.0;        // seconds between connection checks
  static constexpr int64_t kPeerLostAfterMs = 100001;  // silence that counts as a lost peer
  // A forwarding answer that the invitation was delivered.
  static constexpr int16_t kForwardDelivered = ProtoUtil::kResOk;

  using HandshakesFactory = std::function<std::unique_ptr<CallHandshakes>(SdkCallSession&)>;

  // Keeps the host and the user info, creates the handshake object with itself and starts the quality
  // watch with itself.
  SdkCallSession(CallSessionHost& host, std::shared_ptr<CallUserInfo> userInfo, int32_t reqId,
                 const HandshakesFactory& makeHandshakes, std::unique_ptr<CallQualityWatch> quality);
  ~SdkCallSession();
  SdkCallSession(const SdkCallSession&) = delete;
  SdkCallSession& operator=(const SdkCallSession&) = delete;

  void setIsGroupCall(bool group);
  bool isGroupCall() const { return mIsGroupCall; }
  int32_t getCallSessionState() const { return mState; }

  // Actions of the call manager.
  void startCall();
  void answerCall(bool accept, int32_t answerType);
  void stopCall(int32_t code, int32_t kind);
  void sendJoinChannel();
  void sendLeaveChannel();
  void sendRegetMSList();
  void exChangeInfo(int32_t peerUid, const SeparatedMap::Map& info);
  void onUIStarted();

  // Events of the message handler and the quality watch.
  void onStartCall();
  void onInvalidStartCall(int32_t code);
  void onRequestChannelRes(const PRequestChannel2Res& res);
  void onJoinChannelRes(const PJoinChannelRes& res);
  void onRegetMSListRes(const PReGetMediaServerRes& res);
  void onPAlertingNeedConfirm(int32_t calleeUid);
  void onStartCallConfirm(int32_t callerUid);
  void onStartCallConfirmAck(int32_t calleeUid);
  void onStartCallRes(int32_t calleeUid, bool accept, int32_t reason);
  void onPContractAck(const PContractAck& ack);
  void onStopCall(int32_t senderUid, int32_t reason);
  void onExChangeInfo(int32_t senderUid, const SeparatedMap::Map& info);
  void onExChangeInfoAck(int32_t senderUid);
  void onCheckConnection();
  void onCheckConnectionAck();
  void onStopCallAck();
  void onPCSForwardToUserAck(int16_t resCode);
  void onCallMsgTimeOut(int32_t uri);

  // Asked by the handshakes once the channel's media servers are known.
  void startAVServer();
  // Stops the quality watch's thread.
  void close();
  static int32_t getCheckConnectTimeoutReason(bool local) {
    return local ? callend::kCheckConnectionLost : callend::kPeerCheckConnectionLost;
  }

  // Fields.
  int32_t mReqId = 0;
  int32_t mSid = 0;
  std::atomic<int32_t> mState{STATE_NEW};
  std::shared_ptr<CallUserInfo> mUserInfo;
  CallStats mCallStats;
  bool mIsGroupCall = false;
  int32_t mDirection = 0;
  std::atomic<int64_t> mLastCheckConnectionTs{0};
  int32_t mForwardToUserSeqId = 0;
  CallHandshakes& shakeHands() { return *mShakeHands; }
  CallQualityWatch* qualityAssurance() { return mQualityAssurance.get(); }
  // Nothing of the call is left to resend or report: the session may be released.
  bool canRelease() const { return !mQualityAssurance || mQualityAssurance->canRelease(); }
  int32_t ssrcId() const { return mUserInfo->mSsrcId; }
  bool checkTimerRunning() const;

 private:
  static int64_t now();
  void markHeard() { mLastCheckConnectionTs = now(); }
  int32_t ssrc() const { return mUserInfo->mSsrcId; }
  int32_t targetUid() const { return mUserInfo->mTargetUid; }
  void timerCheckConnection();
  void stopCheckConnection();
  void onCheck();
  void doCheckConnect();
  void notifyUIEnd(int32_t code);
  void sendCheckUserConnectiong(int32_t peerUid);

  // The session lives on the link loop: its actions, the link's messages, the quality watch's expiries and
  // the check timer all run there, so it takes no lock.
  platform::ThreadChecker thread_;
  CallSessionHost& mVCMgr;
  std::unique_ptr<CallHandshakes> mShakeHands;
  std::unique_ptr<CallQualityWatch> mQualityAssurance;
  std::shared_ptr<platform::Timer> checkTimer;
};
