#pragma once
// The single entry of one-to-one call signalling on the mobile link. The call controller starts, answers,
// hangs up and exchanges information through it; it owns the current call session, the message handler
// that turns received link messages into session events, the own peer description of call messages, the
// identifier counters, and a queue of results handed to the controller one at a time until acknowledged.
// Everything runs on the link loop (LinkQueue), with the link managers; the controller's operations called
// from another thread are run there and waited for.
#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mobilelink/call/SdkCallSession.h"
#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/sdk/UserData.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform {
class Timer;
}

class CallMsgHandler;

// Results delivered to the call controller (first argument always 0).
namespace callres {
inline constexpr int kIncoming = 1;
inline constexpr int kAlerting = 2;
inline constexpr int kAccept = 3;
inline constexpr int kReject = 4;
inline constexpr int kStartAV = 5;
inline constexpr int kEnd = 6;
inline constexpr int kIdle = 7;
inline constexpr int kExchange = 8;
inline constexpr int kReget = 9;
inline constexpr int kMissed = 10;
}  // namespace callres

class KivoResListener {
 public:
  virtual ~KivoResListener() = default;
  virtual void onRes(int zero, int resultCode, const std::any& data, const std::any& info) = 0;
};

// Result records; times are whole seconds since 1970 when the record was built.
struct CallAlertingInfo {
  int64_t mTimeStamp = 0;
  int32_t mSsrcId = 0;
  int32_t mVersion = 0;
  int32_t mFromUid = 0;
};
struct CallAcceptInfo {
  int32_t mFromUid = 0;
  int32_t mRemoteH = 0;
  int32_t mSsrcId = 0;
  int32_t mNetworkType = 0;
  int32_t mCallAcceptType = 0;
  int64_t mTimeStamp = 0;
  int32_t mRemoteW = 0;
};
struct CallRejectInfo {
  int64_t mTimeStamp = 0;
  int32_t mSsrcId = 0;
  int32_t mFromUid = 0;
  int32_t mReason = 0;
};
struct CallEndInfo {
  int32_t mSsrcId = 0;
  int64_t mTimeStamp = 0;
  int32_t mFromUid = 0;
  int32_t mReason = 0;
};
struct CallExChangeInfo {
  int32_t mSsrcId = 0;
  SeparatedMap::Map mInfo;
  int32_t mFromUid = 0;
};

class CallManager : public CallSessionHost, public UriDataHandler {
 public:
  static constexpr int kResNotConnected = -2;
  static constexpr int kResCallExists = -3;
  static constexpr double kUiStartSeconds = 8;  // from a call start or arrival to the screen's start
  static constexpr double kUiAliveSeconds = 5;  // from the screen's start and each ping

  static CallManager& sharedInstance();
  static void resetSharedObject();
  // Over the shared link-server manager and record; tests give a second user its own.
  CallManager();
  CallManager(DataSource* dataSource, KivoConfig* config);
  ~CallManager() override;
  CallManager(const CallManager&) = delete;
  CallManager& operator=(const CallManager&) = delete;

  // Told on the link loop.
  void setResListener(KivoResListener* listener) { resListener_ = listener; }

  // The controller's operations.
  // The new call id, kResNotConnected or kResCallExists.
  int32_t startCall(bool group, const std::string& userName, int32_t callType);
  int32_t onStartGroupCall();
  bool stopCall(int32_t reason, int32_t ssrc);
  // 0 done, kResNotConnected, or kResCallExists when no such call rings.
  int32_t answerCall(bool accept, int32_t ssrc, int32_t answerType);
  bool joinChannel(int32_t sid, int32_t callType, int32_t ssrc);
  bool regetMSList(int32_t sid, int32_t ssrc);
  bool leaveChannel(int32_t sid, int32_t ssrc);
  bool exChangeInfo(int32_t peerUid, const std::string& action, const std::string& value, int32_t ssrc);
  bool ackCallMsg(int32_t code);
  bool onUIStarted(int32_t ssrc);
  bool onUIPing(int32_t ssrc);
  // getSid for a caller on another thread.
  int32_t currentSid();

  // State of the current call (1 without a session).
  int32_t getCallState() const;
  bool isExistCall() const { return getCallState() != SdkCallSession::STATE_IDLE; }
  int32_t existCallSid() const;
  int32_t getSid() const;
  std::shared_ptr<SdkCallSession> getCurCallSession() const { return mCallSession; }
  void setCurCallSession(std::shared_ptr<SdkCallSession> session);
  bool isUiStarted() const { return mUiStarted; }
  // Dropped sessions still resending (a stop not yet acknowledged).
  size_t retiredSessions() const { return retired_.size(); }
  bool uiAliveTimerRunning() const;

  // Identifier counters: each call takes the next value.
  int32_t mReqId();
  int32_t mForwardSeq();
  int32_t getSsrcId();

  int32_t getUid() const { return config_->userData().uid; }
  std::string getName() const { return config_->userData().name; }
  int32_t getAppId() const { return config_->userData().appId; }
  int32_t getWanIp() const { return config_->userData().clientIp; }
  int32_t getPlatform() const { return mPeerInfo.platform; }
  int32_t getVersion() const { return mPeerInfo.version; }
  void setVersion(int32_t version) { mPeerInfo.version = version; }
  void setResolution(int32_t width, int32_t height);
  void setSrcId(int32_t seqid) { mPeerInfo.callSeqid = seqid; }
  void setCallEndReason(int32_t reason) { mPeerInfo.callReason = reason; }
  void updateNetworkType() override;
  PeerInfo& peerInfo() { return mPeerInfo; }
  KivoConfig& config() { return *config_; }

  // Every call packet leaves through here.
  void dispatchToLinkd(const ByteBuffer& packet);

  // A session for a call of this manager (its handshakes and quality assurance wired to this manager).
  std::shared_ptr<SdkCallSession> createSession(std::shared_ptr<CallUserInfo> info, int32_t reqId);
  // A session that sent a stop and waits for its acknowledgement: the current one or one already dropped.
  std::shared_ptr<SdkCallSession> sessionAwaitingStopAck(int32_t dsrcId, int32_t sid, int32_t fromUid) const;

  // Reports of the sessions.
  void notifyCallEnd(int32_t code, int32_t from, int32_t ssrc) override;
  void notifyCallIdle(int32_t ssrc) override EXCLUDES(queueMutex_);
  void notifyCallArrive(int32_t from, int32_t local, const std::shared_ptr<CallUserInfo>& info) override;
  void notifyCallAlerting(int32_t from, const std::shared_ptr<CallUserInfo>& info) override;
  void notifyCallAccpet(const std::shared_ptr<CallUserInfo>& info, int32_t from) override;
  void notifyCallReject(int32_t code, int32_t from, int32_t ssrc) override;
  void notifyCallExchange(int32_t from, const SeparatedMap::Map& info, int32_t ssrc) override;
  void startAVServer(const std::shared_ptr<CallUserInfo>& info, SdkCallSession& session) override;
  void notifyCallReget(const std::shared_ptr<CallUserInfo>& info);
  void notifyMissedIncomingCall(const std::string& callerName, int32_t local);

  void addMessageAndSendIfNeed(int32_t code, int32_t ssrc, std::any obj, std::any objInfo)
      EXCLUDES(queueMutex_);
  size_t queuedResults() const EXCLUDES(queueMutex_);

  // Link input.
  void onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) override;
  void onLinkdMsgRecv(int32_t uri, ByteBuffer& data, bool hasHead);
  void onUserMsgRecv(int32_t uri, ByteBuffer& data);
  bool isDuplicatedMsg(int32_t uri, int32_t forwardSeq);
  CallMsgHandler& msgHandler() { return *mCallMsgHandler; }

 private:
  template <class F>
  auto onRequestQueue(const char* name, F&& op) -> decltype(op());

  int32_t doStartCall(bool group, const std::string& userName, int32_t callType);
  int32_t doStartGroupCall();
  bool doStopCall(int32_t reason, int32_t ssrc);
  int32_t doAnswerCall(bool accept, int32_t ssrc, int32_t answerType);
  bool doJoinChannel(int32_t sid, int32_t callType, int32_t ssrc);
  bool doRegetMSList(int32_t sid, int32_t ssrc);
  bool doLeaveChannel(int32_t sid, int32_t ssrc);
  bool doExChangeInfo(int32_t peerUid, const std::string& action, const std::string& value);
  bool doAckCallMsg(int32_t code) EXCLUDES(queueMutex_);
  bool doOnUIStarted(int32_t ssrc) EXCLUDES(queueMutex_);
  bool doOnUIPing(int32_t ssrc);

  void notifyUI(const QueueMessage& message) EXCLUDES(queueMutex_);
  void clearQueue() EXCLUDES(queueMutex_);
  void startUIAliveTimer(double seconds);
  void stopUIAliveTimer();
  void onUIAliveTimeout();
  // Stops following the current session; it is released once nothing of it is left to resend.
  void dropSession();
  void schedulePrune();
  void prune();
  static int32_t takeNext(int32_t& counter);
  static int64_t nowSeconds();

  DataSource* mDataSource;
  KivoConfig* config_;
  std::unique_ptr<CallMsgHandler> mCallMsgHandler;
  PeerInfo mPeerInfo;
  std::shared_ptr<SdkCallSession> mCallSession;
  std::vector<std::shared_ptr<SdkCallSession>> retired_;
  // The manager lives on the link loop; the results queue alone is also read from other threads
  // (queuedResults). The listener is never called holding the queue's lock.
  platform::ThreadChecker thread_;
  mutable platform::Mutex queueMutex_;
  std::vector<QueueMessage> mQueueMessages GUARDED_BY(queueMutex_);
  int32_t mReqId_ = 0;
  int32_t mForwardSeq_ = 0;
  int32_t mSsrcSeq_ = 0;
  bool mUiStarted = false;
  std::shared_ptr<platform::Timer> mUIAliveTimer;
  std::atomic<KivoResListener*> resListener_{nullptr};
  bool pruneScheduled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
