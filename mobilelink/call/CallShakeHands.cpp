/*
 * Builds and sends the handshake messages of a call and handles their answers, for both the
 * calling and the called side. A message takes one of three roads: straight to the link, forwarded
 * by uid, or forwarded by user name. Each road packs it, sends it and hands the same packet to the
 * quality watch, which may resend it until an answer settles it. The calling side goes from
 * channel request to invitation and confirmation; the called side alerts, joins the channel once
 * confirmed, and sends the user's answer.
 */
#include "mobilelink/call/CallShakeHands.h"

#include "mobilelink/call/CallManager.h"
#include "mobilelink/call/CallQualityAssurance.h"
#include "mobilelink/util/SdkUtil.h"

namespace {
constexpr const char* kTag = "shakeHands";

// A message's fields alone (no header), as the forwarding messages carry it; empty for a message of size 0.
std::optional<platform::Bytes> bodyOf(const Marshallable& message) {
  const int32_t size = message.size();
  // nullopt means the message cannot be written, which stops the send; an empty body is still
  // sent.
  if (size < 0) return std::nullopt;
  if (size == 0) return platform::Bytes();
  ByteBuffer buf(size);
  buf.setOrder(ByteBuffer::kLittleEndian);
  try {
    if (!message.marshall(buf)) return std::nullopt;
  } catch (const ByteBufferError&) {
    return std::nullopt;
  }
  buf.rewind();
  return buf.data();
}
}  // namespace

CallShakeHands::CallShakeHands(SdkCallSession& session, CallManager& manager)
    : mCallSession(session), mgr_(manager) {}

int32_t CallShakeHands::now() { return static_cast<int32_t>(ClockUtil::shareInstance().elapseRealTime()); }

// The group bit is set only for a join. A video call (type 2) with a group id and sid 7 gets all
// four bits when joining, but no kGroup in a channel request.
int16_t CallShakeHands::optionBits(int32_t sid, bool join) {
  int16_t flag = callflag::kBase;
  if (info().mCallType == 2) flag |= callflag::kVideo;
  if (sid != 0) flag |= callflag::kExistingChannel;
  if (join && info().mGid != 0) flag |= callflag::kGroup;
  return flag;
}

// Without a watch, a message is sent once and never times out. The same holds for uris with no row
// in the time-out table, such as kLeaveChannel, kCheckConnection and the acks, which the watch
// refuses.
void CallShakeHands::watch(int32_t uri, const ByteBuffer& packet) {
  if (auto* qa = mCallSession.qualityAssurance()) qa->addToQAList(uri, packet);
}

// With reqUri 0 the watch finds the request by its answer. Settling a request that is no longer
// kept changes nothing in the list, so repeated answers need no check here.
void CallShakeHands::settle(int32_t resUri, int32_t reqUri) {
  if (auto* qa = mCallSession.qualityAssurance()) qa->removeDataFromQAList(resUri, reqUri);
}

// --- roads ---

void CallShakeHands::dispatchToLinkd(int32_t uri, const Marshallable& message) {
  Log::v(kTag, "enter dispatchByPCSWrapRequest");
  auto packet = ProtoUtil::packProto(uri, message);
  if (!packet) return;
  mgr_.dispatchToLinkd(*packet);
  watch(uri, *packet);
}

void CallShakeHands::dispatchByPCSForwardToPeer(int32_t uri, const Marshallable& message, int32_t peerUid) {
  Log::v(kTag, "enter dispatchByPCSForwardToPeer uri:%d", uri);
  auto body = bodyOf(message);
  if (!body) return;
  PCS_ForwardToPeer fwd;
  fwd.packData = std::move(*body);
  fwd.oUri = uri;
  fwd.forwardInfo.setUpType(1);
  fwd.forwardInfo.setForwardDir(1);
  fwd.forwardInfo.suffixId = 36;
  fwd.forwardInfo.toUid = peerUid;
  fwd.forwardInfo.senderUid = mgr_.getUid();
  // Taken once per call of this method: a resend repeats the kept packet, sequence number
  // included, so the receiver can recognise a copy.
  fwd.forwardInfo.seqId = mgr_.mForwardSeq();
  auto packet = ProtoUtil::packProto(linkuri::kForwardToPeer, fwd);
  if (!packet) return;
  mgr_.dispatchToLinkd(*packet);
  // Kept under the inner uri, since answers are matched to that and not to the forwarding uri.
  watch(uri, *packet);
  // An invitation runs two waits at once: a short one for kAlerting and a long one for the user's
  // answer, which goes on after the first is settled.
  if (uri == calluri::kStartCall) watch(CallQualityAssurance::kAnswerWaitUri, *packet);
}

// Addresses the receiver by name instead of uid. The invitation goes this way, and so does a stop
// whose target uid is -1.
void CallShakeHands::dispatchByPCSForwardToUser(int32_t uri, const Marshallable& message,
                                                const std::string& userName) {
  Log::v(kTag, "enter dispatchByPCSForwardToUser uri:%d", uri);
  auto body = bodyOf(message);
  if (!body) return;
  PCS_ForwardToUser fwd;
  if (!body->empty()) fwd.packetData = std::move(*body);
  fwd.forwardInfo.setUpType(1);
  fwd.forwardInfo.setForwardType(1);
  fwd.forwardInfo.senderUid = mgr_.getUid();
  fwd.forwardInfo.senderName = mgr_.getName();
  fwd.forwardInfo.toName = userName;
  fwd.forwardInfo.appId = mgr_.getAppId();
  fwd.forwardInfo.seqId = mgr_.mForwardSeq();
  fwd.uOUri = uri;
  auto packet = ProtoUtil::packProto(linkuri::kForwardToUser, fwd);
  if (!packet) return;
  mgr_.dispatchToLinkd(*packet);
  watch(uri, *packet);
  if (uri == calluri::kStartCall) {
    mCallSession.mForwardToUserSeqId = fwd.forwardInfo.seqId;
    watch(CallQualityAssurance::kAnswerWaitUri, *packet);
  }
}

// --- outgoing call ---

void CallShakeHands::sendRequestChannel(const CallUserInfo& user) {
  PRequestChannel2 req;
  req.mReqId = mgr_.mReqId();
  mCallSession.mReqId = req.mReqId;
  req.mSrcId = user.mUid;
  req.mSid = user.mSid;
  req.mFlag = optionBits(user.mSid, false);
  req.mAppId = mgr_.config().userData().appId;
  PKivoUserInfo self;
  self.mSrcId = user.mUid;
  self.mIp = mgr_.getWanIp();
  self.mClientType = 1;
  req.mUinfos.push_back(self);
  Log::v(kTag, "enter sendRequestChannel from:%u appid:%u", static_cast<uint32_t>(user.mUid),
         static_cast<uint32_t>(req.mAppId));
  dispatchToLinkd(calluri::kRequestChannel2, req);
}

// Returns false, and sends no invitation, unless the answer has a non-zero sid and a media server
// entry under this user's own uid.
bool CallShakeHands::onRequestChannelRes(const PRequestChannel2Res& res) {
  Log::v(kTag, "onRequestChannel2Res sid:%d mMsInfos.len:%d", res.mSid,
         res.mMsInfos ? static_cast<int>(res.mMsInfos->size()) : 0);
  // Settled before the checks: a failed answer is still an answer, so the request must not be
  // resent.
  settle(calluri::kRequestChannel2Res, 0);
  if (res.mSid == 0) {
    Log::v(kTag, "onRequestChannelRes sid == 0");
    return false;
  }
  info().mSid = res.mSid;
  info().msInfos = res.mMsInfos.value_or(std::vector<PKivoMediaServerInfo>());
  Log::v(kTag, "media server info size = %d", static_cast<int>(info().msInfos.size()));
  mCallSession.mSid = res.mSid;
  bool own = false;
  for (const auto& ms : info().msInfos) own = own || ms.mSrcId == mgr_.getUid();
  if (!own) {
    Log::v(kTag, "onRequestChannelRes and msinfo is null");
    return false;
  }
  // The invitation reads its sid from info(), so it has to come after the assignments above.
  sendPStartCall();
  mCallSession.startAVServer();
  return true;
}

void CallShakeHands::sendPStartCall() {
  Log::v(kTag, "enter sendPStartCall with srcid:%d", info().mSsrcId);
  // The source id is set on the manager only while the invitation is built and sent; the reset to
  // 0 keeps it from lasting into later messages.
  mgr_.setSrcId(info().mSsrcId);
  sendPStartCall(info().mTargetUserName);
  mgr_.setSrcId(0);
}

void CallShakeHands::sendPStartCall(const std::string& userName) {
  Log::v(kTag, "enter sendPStartCall(%s)", userName.c_str());
  PStartCall call;
  call.mSrcUid = info().mUid;
  call.mVersion = 0;
  call.mSid = info().mSid;
  call.mTimestamp = now();
  call.mFlag = static_cast<int16_t>(callflag::kBase | (info().mCallType == 2 ? callflag::kVideo : 0));
  // Written before the copy below, so that the invitation carries this call's type.
  mgr_.peerInfo().mCallType = static_cast<int8_t>(info().mCallType);
  call.mPeerInfo = mgr_.peerInfo();
  dispatchByPCSForwardToUser(calluri::kStartCall, call, userName);
}

// kAlerting answers kStartCall, so the invitation is no longer resent, but the wait for the user's
// answer goes on.
void CallShakeHands::onPAlerting(int32_t uid) {
  Log::v(kTag, "onPAlerting from:%d sid:%d", uid, info().mSid);
  settle(calluri::kAlerting, 0);
}

void CallShakeHands::onPAlertingNeedConfirm(int32_t calleeUid) {
  onPAlerting(calleeUid);
  sendPStartCallConfirm();
}

// Kept until kStartCallConfirmAck comes; if it never does, the watch drops the confirmation after
// two resends without telling the session.
void CallShakeHands::sendPStartCallConfirm() {
  Log::v(kTag, "sendPStartCallConfirm from:%d sid:%d", mgr_.getUid(), info().mSid);
  PStartCallConfirm confirm;
  confirm.mSid = info().mSid;
  confirm.mSrcUid = mgr_.getUid();
  confirm.mDsrcId = info().mDsrcId;
  dispatchByPCSForwardToPeer(calluri::kStartCallConfirm, confirm, info().mTargetUid);
}

void CallShakeHands::onPStartCallConfirmAck(int32_t calleeUid) {
  Log::v(kTag, "OnPStartCallConfirmAck from:%d sid:%d", calleeUid, info().mSid);
  settle(calluri::kStartCallConfirmAck, 0);
}

// Settles the invitation and the confirmation along with the answer wait, since the user's answer
// may overtake the earlier replies. The ack goes out for a refusal as well as for an acceptance.
void CallShakeHands::onPStartCallRes(int32_t calleeUid, bool accept, int32_t endReason) {
  Log::v(kTag, "onPStartCallRes srcId:%d  accept:%s endreason:%d", calleeUid, accept ? "YES" : "NO", endReason);
  settle(calluri::kAlerting, 0);
  settle(calluri::kStartCallConfirmAck, calluri::kStartCallConfirm);
  settle(CallQualityAssurance::kAnswerWaitResUri, CallQualityAssurance::kAnswerWaitUri);
  PContractAck ack;
  // Names the message being acknowledged, which onPContractAck on the other side uses to find the
  // request to settle.
  ack.mAckUri = calluri::kStartCallRes;
  ack.mSid = mCallSession.mSid;
  ack.mSrcUid = info().mUid;
  ack.mDsrcId = info().mDsrcId;
  dispatchByPCSForwardToPeer(calluri::kContractAck, ack, calleeUid);
}

// --- incoming call ---

void CallShakeHands::sendPAlerting() {
  Log::v(kTag, "sendPAlerting from:%d to:%d, sid:%d, version:%d", mgr_.getUid(), info().mTargetUid, info().mSid,
         mgr_.getVersion());
  info().mSsrcId = mgr_.getSsrcId();
  PAlerting alerting;
  alerting.mSid = info().mSid;
  alerting.mSrcUid = mgr_.getUid();
  if (info().mDsrcId != 0) {
    alerting.mSsrcId = info().mSsrcId;
    alerting.mDsrcId = info().mDsrcId;
    alerting.mVersion = mgr_.getVersion();
    alerting.mPlatform = mgr_.getPlatform();
  }
  dispatchByPCSForwardToPeer(calluri::kAlerting, alerting, info().mTargetUid);
}

// The confirmation answers our kAlerting. The called side joins the channel only now, after
// acknowledging, so an invitation that is never confirmed causes no join from here.
void CallShakeHands::onPStartCallConfirm(int32_t callerUid) {
  Log::v(kTag, "OnPStartCallConfirm uid:%d", callerUid);
  settle(calluri::kStartCallConfirm, 0);
  sendPStartCallConfirmAck();
  sendJoinChannel(info());
}

void CallShakeHands::sendPStartCallConfirmAck() {
  Log::v(kTag, "SendPStartCallConfirmAck");
  PStartCallConfirmAck ack;
  ack.mSid = info().mSid;
  ack.mSrcUid = mgr_.getUid();
  ack.mDsrcId = info().mDsrcId;
  dispatchByPCSForwardToPeer(calluri::kStartCallConfirmAck, ack, info().mTargetUid);
}

// Sets the call type, and for a refusal the end reason, on the manager before copying its peer
// info; source id and end reason are reset after the send. The answer is kept until the caller's
// kContractAck.
void CallShakeHands::answerCall(bool accept, int32_t answerType) {
  Log::v(kTag, "answerCall accept:%d sid:%d from:%d", accept ? 1 : 0, mCallSession.mSid, info().mUid);
  PStartCallRes res;
  res.mAccept = accept;
  res.mSid = mCallSession.mSid;
  res.mSrcUid = info().mUid;
  if (!accept) mgr_.setCallEndReason(callend::kUserRejected);
  if (info().mDsrcId != 0) mgr_.setSrcId(info().mDsrcId);
  mgr_.peerInfo().mCallType = static_cast<int8_t>(answerType);
  res.mPeerInfo = mgr_.peerInfo();
  dispatchByPCSForwardToPeer(calluri::kStartCallRes, res, info().mTargetUid);
  mgr_.setSrcId(0);
  mgr_.setCallEndReason(callend::kNormal);
}

// The ack itself says which request it answers; an mAckUri of 0 falls back to the table, which
// gives kStartCallRes.
void CallShakeHands::onPContractAck(const PContractAck& ack) { settle(calluri::kContractAck, ack.mAckUri); }

// Refuses with the same message as answerCall, so it too is kept until acknowledged, but sends the
// manager's peer info as it stands.
void CallShakeHands::onInvalidStartCall(int32_t code) {
  Log::v(kTag, "onInvalidStartCall reason=%d sid=%d", code, mCallSession.mSid);
  PStartCallRes res;
  res.mAccept = false;
  res.mSid = mCallSession.mSid;
  res.mSrcUid = info().mUid;
  res.mPeerInfo = mgr_.peerInfo();
  dispatchByPCSForwardToPeer(calluri::kStartCallRes, res, info().mTargetUid);
}

// --- channel and media servers ---

void CallShakeHands::sendJoinChannel(const CallUserInfo& user) {
  Log::v(kTag, "enter sendJoinChannel");
  PJoinChannel2 join;
  join.mReqId = mgr_.mReqId();
  mCallSession.mReqId = join.mReqId;
  mCallSession.mCallStats.mChannelReqTs = now();
  join.mSid = user.mSid;
  join.flag = optionBits(user.mSid, true);
  join.mSrcId = mgr_.getUid();
  join.mIp = mgr_.getWanIp();
  join.mClientType = 1;
  join.mAppId = mgr_.config().userData().appId;
  Log::v(kTag, "JoinChannel from:%d sid:%u appid:%u", user.mUid, static_cast<uint32_t>(join.mSid),
         static_cast<uint32_t>(join.mAppId));
  dispatchToLinkd(calluri::kJoinChannel2, join);
}

// Needs a sid, a cookie and at least one media proxy; a missing video proxy list is accepted. On
// failure the request is settled but the user info stays as it was.
bool CallShakeHands::onJoinChannelRes(const PJoinChannelRes& res) {
  Log::v(kTag, "onJoinChannelRes sid=%u ms.len=%d, vs.len=%d", static_cast<uint32_t>(res.mSid),
         res.mMediaProxyInfo ? static_cast<int>(res.mMediaProxyInfo->size()) : 0,
         res.mVideoProxyInfo ? static_cast<int>(res.mVideoProxyInfo->size()) : 0);
  settle(calluri::kJoinChannelRes, 0);
  if (res.mSid == 0 || !res.mCookie || res.mCookie->empty() || !res.mMediaProxyInfo ||
      res.mMediaProxyInfo->empty()) {
    Log::v(kTag, "onJoinChannelRes mSid == 0 or mMediaProxyInfo empty");
    return false;
  }
  info().mSid = res.mSid;
  PKivoMediaServerInfo ms;
  ms.mSrcId = res.mSrcId;
  ms.mTimestamp = res.mTimestamp;
  ms.mCookie = res.mCookie;
  ms.mMediaProxyInfo = res.mMediaProxyInfo;
  ms.mVideoProxyInfo = res.mVideoProxyInfo;
  // Appended, so entries from an earlier answer stay in the list ahead of it.
  info().msInfos.push_back(std::move(ms));
  mCallSession.startAVServer();
  return true;
}

void CallShakeHands::sendPLeaveChannel() {
  Log::v(kTag, "sendPLeaveChannel sid=%d", mCallSession.mSid);
  PLeaveChannel leave;
  leave.mReqid = mgr_.mReqId();
  mCallSession.mReqId = leave.mReqid;
  leave.mSrcId = mgr_.getUid();
  leave.mUid = mgr_.getUid();
  leave.mSid = mCallSession.mSid;
  dispatchToLinkd(calluri::kLeaveChannel, leave);
}

void CallShakeHands::sendRegetMSList() {
  Log::v(kTag, "enter sendRegetMSList sid=%d", mCallSession.mSid);
  PReGetMediaServer req;
  req.mReqId = mgr_.mReqId();
  mCallSession.mReqId = req.mReqId;
  req.mSrcId = mgr_.getUid();
  req.mUid = mgr_.getUid();
  req.mIp = mgr_.getWanIp();
  req.mSid = mCallSession.mSid;
  req.mFlag = optionBits(mCallSession.mSid, false);
  dispatchToLinkd(calluri::kReGetMediaServer, req);
}

// The new addresses go into fields of their own and msInfos keeps the old ones; a list absent from
// the answer becomes empty. The manager is told last, when both are filled.
void CallShakeHands::onRegetMSListRes(const PReGetMediaServerRes& res) {
  Log::v(kTag, "onRegetMSListRes sid=%d", res.mSid);
  settle(calluri::kReGetMediaServerRes, 0);
  info().mOnRegetMediaProxyInfo = res.mMediaProxyInfo.value_or(std::vector<IpInfo>());
  info().mOnRegetVideoProxyInfo = res.mVideoProxyInfo.value_or(std::vector<IpInfo>());
  mgr_.notifyCallReget(mCallSession.mUserInfo);
}

// --- ending ---

void CallShakeHands::sendStopCall(int32_t code, int32_t kind) {
  Log::v(kTag, "enter sendStopCall reason:%d  error:%d", code, kind);
  sendStopCall(code, kind, info().mTargetUid);
}

// who is the receiver's uid, or -1 to send by name. Code and kind are cut to 16 bits.
void CallShakeHands::sendStopCall(int32_t code, int32_t kind, int32_t who) {
  Log::v(kTag, "SendStopCall reason:%d error:%d to:%d", code, kind, who);
  PStopCall stop;
  stop.mSid = info().mSid;
  stop.mSrcUid = info().mUid;
  stop.mErrorReason = static_cast<int16_t>(code);
  stop.mErrStat = static_cast<int16_t>(kind);
  stop.mDsrcId = info().mDsrcId;
  // No other request of the call is resent or reported after a stop.
  if (auto* qa = mCallSession.qualityAssurance()) qa->stopQaThread();
  // The watch has to be stopped before this send, because the send puts the stop itself on the
  // list and restarts the timer. The other way round, the stop would be dropped from the list and
  // never resent.
  if (who == -1) dispatchByPCSForwardToUser(calluri::kStopCall, stop, info().mTargetUserName);
  else dispatchByPCSForwardToPeer(calluri::kStopCall, stop, who);
}

// Takes the sid and both uids from the caller rather than the session, so a stop for another sid
// can be acknowledged too; mDsrcId still comes from the session.
void CallShakeHands::sendStopCallAck(int32_t sid, int32_t from, int32_t to) {
  Log::v(kTag, "sendStopCallAck sid=%d to=%d", sid, to);
  PStopCallAck ack;
  ack.mSid = sid;
  ack.mSrcUid = from;
  ack.mDsrcId = info().mDsrcId;
  dispatchByPCSForwardToPeer(calluri::kStopCallAck, ack, to);
}

void CallShakeHands::onStopCallAck() {
  Log::v(kTag, "onStopCallAck sid=%d", mCallSession.mSid);
  settle(calluri::kStopCallAck, calluri::kStopCall);
}

// --- checks and information ---

void CallShakeHands::sendCheckConnection(int32_t peerUid) {
  Log::v(kTag, "enter sendCheckUserConnection");
  PCheckConnection check;
  check.mSrcUid = mgr_.getUid();
  check.mSid = info().mSid;
  check.mDSrcId = info().mDsrcId;
  dispatchByPCSForwardToPeer(calluri::kCheckConnection, check, peerUid);
}

void CallShakeHands::sendCheckConnectionAck(int32_t peerUid) {
  Log::v(kTag, "enter sendCheckUserConnection ack");
  PCheckConnectionAck check;
  check.mSrcUid = mgr_.getUid();
  check.mSid = info().mSid;
  check.mDSrcId = info().mDsrcId;
  dispatchByPCSForwardToPeer(calluri::kCheckConnectionAck, check, peerUid);
}

// Kept until an ack comes. The watch holds one exchange at a time, so a second map sent before
// that goes out once and is not resent.
void CallShakeHands::exChangeInfo(int32_t peerUid, const SeparatedMap::Map& map) {
  Log::v(kTag, "enter exChangeInfo");
  PExChangeInfo msg;
  msg.mSrcUid = info().mUid;
  msg.mTarUid = peerUid;
  msg.mTimestamp = now();
  msg.mExChangeInfo = map;
  dispatchByPCSForwardToPeer(calluri::kExChangeInfo, msg, peerUid);
}

void CallShakeHands::exChangeInfoAck(int32_t senderUid) {
  Log::v(kTag, "enter exChangeInfoAck");
  PExChangeInfoAck ack;
  ack.mSrcUid = info().mUid;
  ack.mTimestamp = now();
  dispatchByPCSForwardToPeer(calluri::kExChangeInfoAck, ack, senderUid);
}

// The sender's uid is ignored: the pending exchange is settled whoever acknowledges it.
void CallShakeHands::onExChangeInfoAck(int32_t) {
  Log::v(kTag, "enter onExChangeInfoAck");
  settle(calluri::kExChangeInfoAck, calluri::kExChangeInfo);
}
