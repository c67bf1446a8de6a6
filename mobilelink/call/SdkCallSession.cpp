#include "mobilelink/call/SdkCallSession.h"

#include "mobilelink/util/SdkUtil.h"
#include "platform/core/RunLoop.h"

namespace {
constexpr const char* kTag = "callsession";
}  // namespace

SdkCallSession::SdkCallSession(CallSessionHost& host, std::shared_ptr<CallUserInfo> userInfo, int32_t reqId,
                               const HandshakesFactory& makeHandshakes, std::unique_ptr<CallQualityWatch> quality)
    : mReqId(reqId),
      mSid(userInfo ? userInfo->mSid : 0),
      mUserInfo(userInfo ? std::move(userInfo) : std::make_shared<CallUserInfo>()),
      mCallStats(mUserInfo->mUid, mUserInfo->mTargetUid),
      mVCMgr(host),
      mQualityAssurance(std::move(quality)) {
  if (mQualityAssurance) mQualityAssurance->start(*this);
  mShakeHands = makeHandshakes(*this);
}

SdkCallSession::~SdkCallSession() {
  if (checkTimer) checkTimer->invalidate();
  close();
}

int64_t SdkCallSession::now() { return static_cast<int64_t>(ClockUtil::shareInstance().elapseRealTime()); }

void SdkCallSession::setIsGroupCall(bool group) {
  thread_.check();
  mIsGroupCall = group;
  if (group) mState = STATE_GROUP;
}

bool SdkCallSession::checkTimerRunning() const { return checkTimer && checkTimer->isValid(); }

// --- outgoing call ---

void SdkCallSession::startCall() {
  thread_.check();
  Log::v(kTag, "enter startCall");
  mState = STATE_CALLING_REQ_CHANNEL;
  mShakeHands->sendRequestChannel(*mUserInfo);
  mCallStats.mBeginTime = now();
  mCallStats.mChannelReqTs = mCallStats.mBeginTime;
  mCallStats.mErrReason = callend::kNormal;
  mDirection = kOutgoing;
}

void SdkCallSession::onRequestChannelRes(const PRequestChannel2Res& res) {
  thread_.check();
  Log::v(kTag, "enter onRequestChannelRes");
  mCallStats.mChannelResTs = now();
  const bool granted = mShakeHands->onRequestChannelRes(res);
  if (granted) mState = STATE_CALLING_DAIL;
  if (!granted) {
    Log::v(kTag, "---cur state is not STATE_CALLING_DAIL---");
    notifyUIEnd(callend::kChannelRequestFailed);
  }
}

void SdkCallSession::onPAlertingNeedConfirm(int32_t calleeUid) {
  thread_.check();
  Log::v(kTag, "enter onPAlertingNeedConfirm");
  stopCheckConnection();
  markHeard();
  if (mUserInfo->mPlatform == 1 || mUserInfo->mPlatform == 2) timerCheckConnection();
  mState = STATE_CALLING_ALERTED;
  mShakeHands->onPAlertingNeedConfirm(calleeUid);
  mVCMgr.notifyCallAlerting(calleeUid, mUserInfo);
}

void SdkCallSession::onStartCallConfirmAck(int32_t calleeUid) {
  thread_.check();
  Log::v(kTag, "enter onStartCallConfirm ack");
  markHeard();
  mShakeHands->onPStartCallConfirmAck(calleeUid);
}

void SdkCallSession::onStartCallRes(int32_t calleeUid, bool accept, int32_t reason) {
  thread_.check();
  Log::v(kTag, "enter onStartCallRes");
  stopCheckConnection();
  mShakeHands->onPStartCallRes(calleeUid, accept, reason);
  mCallStats.mAccept = accept ? 1 : 0;
  if (accept) {
    mState = STATE_TALKING;
    mVCMgr.notifyCallAccpet(mUserInfo, calleeUid);
  } else {
    mCallStats.mEndTime = now();
    mCallStats.mErrReason = reason;
    mCallStats.mAccept = 0;
    mState = STATE_END;
    mVCMgr.notifyCallReject(reason, calleeUid, ssrc());
  }
}

void SdkCallSession::onPCSForwardToUserAck(int16_t resCode) {
  thread_.check();
  Log::v(kTag, "enter onPCSForwardToUserAck");
  // The forwarding service delivered the invitation: the call goes on and waits for the alerting.
  if (resCode == kForwardDelivered) return;
  close();
  notifyUIEnd(resCode == 1   ? callend::kCalleeNotOnline
              : resCode == 3 ? callend::kCalleeQueryTimeout
                             : callend::kCalleeNotRegistered);
}

// --- incoming call ---

void SdkCallSession::onStartCall() {
  thread_.check();
  Log::v(kTag, "enter onStartCall");
  stopCheckConnection();
  mVCMgr.updateNetworkType();
  mState = STATE_CALLED_WAIT_REMOTE_CONFIRM;
  mDirection = kIncoming;
  mShakeHands->sendPAlerting();
  mCallStats.mBeginTime = now();
  markHeard();
  if (mUserInfo->mPlatform == 2 || mUserInfo->mPlatform == 1) timerCheckConnection();
}

void SdkCallSession::onStartCallConfirm(int32_t callerUid) {
  thread_.check();
  Log::v(kTag, "enter onStartCallConfirm");
  markHeard();
  mState = STATE_CALLED_CONFIRMED;
  mShakeHands->onPStartCallConfirm(callerUid);
  mVCMgr.notifyCallArrive(mUserInfo->mTargetUid, mUserInfo->mUid, mUserInfo);
}

void SdkCallSession::onUIStarted() {
  thread_.check();
  if (mState != STATE_CALLED_CONFIRMED) return;
  mState = STATE_CALLED_RINGING;
  mCallStats.mBeginTime = now();
  mCallStats.mErrReason = callend::kNormal;
}

void SdkCallSession::answerCall(bool accept, int32_t answerType) {
  thread_.check();
  Log::v(kTag, "enter answerCall");
  stopCheckConnection();
  mShakeHands->answerCall(accept, answerType);
  mState = accept ? STATE_TALKING : STATE_END;
}

void SdkCallSession::onPContractAck(const PContractAck& ack) {
  thread_.check();
  Log::v(kTag, "enter onPContractAck");
  mShakeHands->onPContractAck(ack);
}

void SdkCallSession::onInvalidStartCall(int32_t code) {
  thread_.check();
  mShakeHands->onInvalidStartCall(code);
  if (mQualityAssurance) mQualityAssurance->stopQaThread();
  mState = STATE_IDLE;
}

// --- group call and channel operations ---

void SdkCallSession::sendJoinChannel() {
  thread_.check();
  Log::v(kTag, "enter sendJoinChannel");
  mShakeHands->sendJoinChannel(*mUserInfo);
}

void SdkCallSession::onJoinChannelRes(const PJoinChannelRes& res) {
  thread_.check();
  Log::v(kTag, "enter onJoinChannelRes");
  mCallStats.mChannelResTs = now();
  if (mShakeHands->onJoinChannelRes(res)) {
    mReqId = -1;  // a repeated join answer no longer matches this session
    return;
  }
  mShakeHands->sendStopCall(callend::kPeerChannelJoinFailed, callend::kStatFailure, targetUid());
  notifyUIEnd(callend::kChannelJoinFailed);
}

void SdkCallSession::sendLeaveChannel() {
  thread_.check();
  Log::v(kTag, "enter sendLeaveChannel");
  mShakeHands->sendPLeaveChannel();
  mCallStats.mEndTime = now();
}

void SdkCallSession::sendRegetMSList() {
  thread_.check();
  Log::v(kTag, "enter sendRegetMSList");
  mShakeHands->sendRegetMSList();
}

void SdkCallSession::onRegetMSListRes(const PReGetMediaServerRes& res) {
  thread_.check();
  Log::v(kTag, "enter onRegetMSListRes");
  mShakeHands->onRegetMSListRes(res);
}

void SdkCallSession::startAVServer() {
  thread_.check();
  Log::v(kTag, "enter startAVServer");
  mVCMgr.startAVServer(mUserInfo, *this);
}

// --- information exchange ---

void SdkCallSession::exChangeInfo(int32_t peerUid, const SeparatedMap::Map& info) {
  thread_.check();
  Log::v(kTag, "enter exChangeInfo");
  mShakeHands->exChangeInfo(peerUid, info);
}

void SdkCallSession::onExChangeInfo(int32_t senderUid, const SeparatedMap::Map& info) {
  thread_.check();
  Log::v(kTag, "enter onExChangeInfo");
  mVCMgr.notifyCallExchange(senderUid, info, ssrc());
  mShakeHands->exChangeInfoAck(senderUid);
}

void SdkCallSession::onExChangeInfoAck(int32_t senderUid) {
  thread_.check();
  Log::v(kTag, "enter onExChangeInfoAck");
  mShakeHands->onExChangeInfoAck(senderUid);
}

// --- ending ---

void SdkCallSession::stopCall(int32_t code, int32_t kind) {
  thread_.check();
  Log::v(kTag, "enter stopCall");
  stopCheckConnection();
  close();
  if (mState == STATE_IDLE) {
    Log::v(kTag, "enter stopCall but state is STATE_IDLE so return");
    return;
  }
  if (mState != STATE_CALLING_REQ_CHANNEL && mState != STATE_END) mShakeHands->sendStopCall(code, kind);
  mShakeHands->sendPLeaveChannel();
  mState = STATE_IDLE;
  mCallStats.mEndTime = now();
  mCallStats.mErrReason = code;
}

void SdkCallSession::onStopCall(int32_t senderUid, int32_t reason) {
  thread_.check();
  Log::v(kTag, "enter onStopCall");
  stopCheckConnection();
  close();
  mShakeHands->sendStopCallAck(mSid, mUserInfo->mUid, senderUid);
  mCallStats.mEndTime = now();
  mCallStats.mErrReason = reason;
  if (mState == STATE_CALLED_WAIT_REMOTE_CONFIRM) {
    mState = STATE_IDLE;  // the controller was never told of this call
  } else {
    notifyUIEnd(reason);
  }
}

void SdkCallSession::onCallMsgTimeOut(int32_t uri) {
  thread_.check();
  Log::v(kTag, "OnCallMsgTimeOut reqUri:%d", uri);
  const int32_t remote = mQualityAssurance ? mQualityAssurance->getCallEndReasonByTimer(uri, false) : 0;
  const int32_t local = mQualityAssurance ? mQualityAssurance->getCallEndReasonByTimer(uri, true) : 0;
  if (uri == calluri::kStopCall) {  // an own stop never acknowledged
    close();
    return;
  }
  if (mState != STATE_IDLE && mState != STATE_CALLING_REQ_CHANNEL && mState != STATE_END)
    mShakeHands->sendStopCall(remote, callend::kStatFailure, targetUid());
  if (mState == STATE_CALLED_WAIT_REMOTE_CONFIRM) {
    mState = STATE_IDLE;
  } else {
    notifyUIEnd(local);
  }
}

void SdkCallSession::notifyUIEnd(int32_t code) {
  if (mState == STATE_IDLE || mState == STATE_END) return;
  mVCMgr.notifyCallEnd(code, targetUid(), ssrc());
  mState = STATE_END;
}

void SdkCallSession::close() {
  if (mQualityAssurance) mQualityAssurance->stopQaThread();
}

// --- connection check ---

void SdkCallSession::timerCheckConnection() {
  checkTimer = platform::Timer::scheduled(kCheckInterval, true, [this] { onCheck(); });
}

void SdkCallSession::stopCheckConnection() {
  if (!checkTimer) return;
  auto timer = std::move(checkTimer);
  if (timer->isValid()) {
    timer->fire();  // one last check at once
    timer->invalidate();
  }
}

void SdkCallSession::onCheck() {
  if (mState == STATE_IDLE || mState == STATE_TALKING || mState == STATE_END) return;
  doCheckConnect();
  if (mDirection == kOutgoing) sendCheckUserConnectiong(targetUid());
}

void SdkCallSession::doCheckConnect() {
  Log::i(kTag, "do check connect");
  if (now() - mLastCheckConnectionTs < kPeerLostAfterMs) return;
  mShakeHands->sendStopCall(callend::kPeerCheckConnectionLost, callend::kStatFailure, targetUid());
  if (mState == STATE_CALLED_WAIT_REMOTE_CONFIRM) {
    mVCMgr.notifyCallIdle(ssrc());
    mState = STATE_IDLE;
  } else {
    notifyUIEnd(getCheckConnectTimeoutReason(true));
  }
}

void SdkCallSession::sendCheckUserConnectiong(int32_t peerUid) {
  Log::v(kTag, "enter sendCheckUserConnectiong");
  if (!mShakeHands) return;
  mShakeHands->sendCheckConnection(peerUid);
}

void SdkCallSession::onCheckConnection() {
  thread_.check();
  Log::v(kTag, "enter check connection");
  markHeard();
  mShakeHands->sendCheckConnectionAck(targetUid());
}

void SdkCallSession::onStopCallAck() {
  thread_.check();
  Log::v(kTag, "enter onStopCallAck");
  mShakeHands->onStopCallAck();
}

void SdkCallSession::onCheckConnectionAck() {
  thread_.check();
  Log::v(kTag, "enter check connection ack");
  markHeard();
}
