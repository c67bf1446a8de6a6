/*
 * Receives call packets, unwraps the forwarded ones, filters out stale and repeated messages, and
 * passes each remaining message to the handler registered for its uri. The built-in handlers
 * decode the message, check the manager's current session for a suitable state and a matching
 * request, call or channel id, and then call the session to act. The answer to a forward by name
 * is matched by sequence number instead. Invitations create sessions: one that is accepted becomes
 * the manager's current session, while one refused because this side is busy gets a session that
 * never does. A packet that fails a check is dropped, and the sender is not told.
 */
#include "mobilelink/call/CallMsgHandler.h"

#include <algorithm>

#include "mobilelink/call/CallManager.h"
#include "mobilelink/util/SdkUtil.h"

namespace {
constexpr const char* kTag = "msg_handler";
using S = SdkCallSession;

// Reads a message of class T from the buffer; false when it is short or malformed.
template <class T>
bool decode(ByteBuffer& data, T& message) {
  // Failure can come back as a false result or as a ByteBufferError thrown when the bytes run out.
  // Both end as false here, so a truncated packet cannot throw through the dispatcher. After
  // false, the message's fields must not be used.
  try {
    return message.unmarshall(data);
  } catch (const ByteBufferError&) {
    return false;
  }
}

// Treats a missing session as idle. Handlers that demand a particular active state, or that turn
// idle away, therefore need no separate null check, but they must test the state before they
// dereference the session.
int32_t stateOf(const std::shared_ptr<SdkCallSession>& s) {
  return s ? s->getCallSessionState() : SdkCallSession::STATE_IDLE;
}

// A message names its session by the receiver's call id when it carries one, else by the channel id.
bool matches(const SdkCallSession& s, int32_t dsrcId, int32_t sid) {
  // Zero means that the sender gave no call id. A non-zero id decides alone: if it differs from
  // the session's id, an equal channel id does not rescue the message.
  return dsrcId != 0 ? s.ssrcId() == dsrcId : s.mUserInfo->mSid == sid;
}
}  // namespace

// Keeps a reference to the manager, which must therefore outlive this object. The built-in
// handlers are registered during construction, so a later reg() for the same uri takes the place
// of the built-in one.
CallMsgHandler::CallMsgHandler(CallManager& manager) : mVCMgr(manager) {
  mDupcleaner.addDuplicateCheck(linkuri::kForwardToPeer, kDuplicateWindow);
  mDupcleaner.addDuplicateCheck(linkuri::kForwardToUser, kDuplicateWindow);
  mDupcleaner.addDuplicateCheck(linkuri::kForwardToUserAck, kDuplicateWindow);
  registerHandlers();
}

// Assigning through the map replaces an earlier handler for the uri, built-in ones included. An
// empty handler is ignored, which leaves the earlier one in force and keeps uncallable entries out
// of the map.
void CallMsgHandler::reg(int32_t uri, Handler handler) {
  if (!handler) return;
  mDelegateMap[uri] = std::move(handler);
}

// Removes whatever is registered, and does not bring back a built-in handler that reg() had
// replaced. Messages under this uri are then logged and dropped until reg() is called again.
void CallMsgHandler::unReg(int32_t uri) { mDelegateMap.erase(uri); }

// Judges by uri and number alone, without a sender. It serves the answers to forwards by name,
// while forwarded messages use the overload that also takes the sender's uid.
bool CallMsgHandler::isDuplicate(int32_t uri, int32_t seq) { return mDupcleaner.isDuplicateMsg(uri, seq); }

// Keeps a first-in, first-out window of recent numbers for each pair of route and sender, so that
// users who number their messages independently do not suppress each other. If uid 200 sends
// number 9000 twice on one route, the second is a duplicate; 9000 from uid 201 is new. A call that
// returns false has also recorded the number, so it must be made once per message.
bool CallMsgHandler::isDuplicate(int32_t uri, int32_t seq, int32_t senderUid) {
  const auto key = std::make_pair(uri, senderUid);
  auto it = senderWindows_.find(key);
  if (it == senderWindows_.end()) {
    // Clearing before the insertion keeps the map at no more than kMaxSenders entries. It forgets
    // the recent numbers of every sender, and the iterator is set again from emplace because
    // clear() invalidates the old one.
    if (senderWindows_.size() >= kMaxSenders) senderWindows_.clear();
    it = senderWindows_.emplace(key, std::deque<int32_t>()).first;
  }
  auto& window = it->second;
  if (std::find(window.begin(), window.end(), seq) != window.end()) return true;
  // The oldest number leaves before the new one enters, so a window never exceeds
  // kDuplicateWindow. A repeat returns earlier and does not renew its number's place.
  if (window.size() >= static_cast<size_t>(kDuplicateWindow)) window.pop_front();
  window.push_back(seq);
  return false;
}

// Tells whether a forwarded message may go on, judged by the sender's latest number. Only
// invitations can be refused here; other messages pass even when their number is old.
bool CallMsgHandler::isValidSeq(int32_t seq, int32_t senderUid, int32_t userUri) {
  if (seq <= 0) {
    Log::e(kTag, "is valid seq but seq <=0");
    // A number of zero or below carries no order, so the sender's stored maximum is reset and the
    // message passes, even if it is an invitation.
    mDupcleaner.resetMaxSeqByUid(senderUid);
    return true;
  }
  // addSeqByUid stands first so that it runs for every message; with the operands swapped,
  // short-circuiting would keep other messages from updating the sender's number. For example,
  // after an invitation numbered 500, one numbered 495 is dropped as stale, while 490 is far
  // enough below to be accepted and becomes the latest.
  if (mDupcleaner.addSeqByUid(senderUid, seq) || userUri != calluri::kStartCall) return true;
  Log::e(kTag, "recv linkd msg but inValid");
  return false;
}

// Dispatches a message that is already unwrapped. It passes through neither the sequence check nor
// the duplicate windows, and the handler receives an empty sender name.
void CallMsgHandler::onRecvUserMsg(int32_t uri, ByteBuffer& data) {
  auto it = mDelegateMap.find(uri);
  if (it == mDelegateMap.end()) {
    Log::e(kTag, "enter onRecvUserMsg user uri err:%d", uri);
    return;
  }
  it->second(uri, data, std::string());
}

// Takes a packet from the link, with or without its header, and finds the message to dispatch. For
// the two forward routes this is the payload, under the uri named inside the forward; for a direct
// answer it is the packet itself. The sequence check comes before the duplicate check, so a stale
// invitation is dropped without entering its sender's window.
void CallMsgHandler::onRecvLindkMsg(int32_t uri, ByteBuffer& data, bool hasHead) {
  Log::v(kTag, "enter onRecvLinkdMsg");
  try {
    // A packet without a header is read from position 0, wherever the buffer stood before. Moving
    // the position may throw on a packet too short for a header, and such a packet is dropped.
    if (hasHead) ProtoUtil::skipHead(data);
    else data.setPosition(0);
  } catch (const ByteBufferError&) {
    return;
  }
  int32_t userUri = uri;
  int32_t seq = 0;
  int32_t dupKey = uri;
  int32_t senderUid = 0;
  std::string sender;
  // Declared outside the branches because body may point to it until the handler has run.
  ByteBuffer inner;
  ByteBuffer* body = &data;
  if (uri == linkuri::kForwardToUserAck) {
    PCS_ForwardToUserAck ack;
    if (!decode(data, ack)) {
      Log::e(kTag, "forward ack unmarshal unsuccess");
      return;
    }
    data.rewind();
    // The answer's number is recorded before its result is looked at. If a second answer repeats
    // the number with a different result code, it is dropped and the first one stands.
    if (isDuplicate(linkuri::kForwardToUserAck, ack.seqId)) Log::e(kTag, "forward user ack duplicate");
    else handleForwardToUserAck(ack);
    return;
  }
  if (uri == linkuri::kForwardToUser) {
    PCS_ForwardToUser fwd;
    if (!decode(data, fwd)) {
      Log::e(kTag, "forward user unmarshal unsuccess");
      return;
    }
    userUri = fwd.uOUri;
    // A missing payload becomes an empty body and still goes on to the handler, whereas the
    // forward-to-peer branch drops an empty payload.
    inner = ByteBuffer::wrap(fwd.packetData.value_or(platform::Bytes()));
    inner.setOrder(ByteBuffer::kLittleEndian);
    sender = fwd.forwardInfo.senderName;
    senderUid = fwd.forwardInfo.senderUid;
    seq = fwd.forwardInfo.seqId;
    if (!isValidSeq(seq, fwd.forwardInfo.senderUid, userUri)) {
      Log::e(kTag, "forward user not valid seq");
      return;
    }
    dupKey = linkuri::kForwardToUser;
    body = &inner;
  } else if (uri == linkuri::kForwardToPeer) {
    PCS_ForwardToPeer fwd;
    if (!decode(data, fwd)) {
      Log::e(kTag, "forward unmarshal unsuccess");
      return;
    }
    userUri = fwd.oUri;
    // Returns before the sequence check, so an empty forward changes neither the sender's latest
    // number nor its duplicate window.
    if (fwd.packData.empty()) return;
    inner = ByteBuffer::wrap(fwd.packData);
    inner.setOrder(ByteBuffer::kLittleEndian);
    senderUid = fwd.forwardInfo.senderUid;
    seq = fwd.forwardInfo.seqId;
    if (!isValidSeq(seq, fwd.forwardInfo.senderUid, userUri)) {
      Log::e(kTag, "forward peer not valid seq");
      return;
    }
    dupKey = linkuri::kForwardToPeer;
    body = &inner;
  }
  Log::v(kTag, "enter onRecvLinkd userUri:%d seq:%d", userUri, seq);
  // Direct answers have no window; forwarded messages are judged per route and sender.
  const bool forwarded = dupKey == linkuri::kForwardToUser || dupKey == linkuri::kForwardToPeer;
  if (forwarded && isDuplicate(dupKey, seq, senderUid)) {
    Log::v(kTag, "duplicate with uri %d and seq %d", dupKey, seq);
    return;
  }
  // The number is already in the sender's window at this point, even if no handler is found. A
  // repeat under the same number is then dropped as a duplicate while the window still holds it.
  auto it = mDelegateMap.find(userUri);
  if (it == mDelegateMap.end()) {
    Log::e(kTag, "enter onRecvLinkd user uri err:%d", userUri);
    return;
  }
  it->second(userUri, *body, sender);
}

// Applies the server's answer about a forwarded invitation, and returns true only if it reached
// the session. The session must still be dialling and the number must be that of its own
// invitation, so a late answer cannot affect a call that has moved on. A result code of 200 leaves
// the call dialling, while 1 ends it with the callee reported as not online.
bool CallMsgHandler::handleForwardToUserAck(const PCS_ForwardToUserAck& ack) {
  auto session = mVCMgr.getCurCallSession();
  if (!session || session->getCallSessionState() != SdkCallSession::STATE_CALLING_DAIL) {
    Log::e(kTag, "handle forward to user ack not session");
    return false;
  }
  if (session->mForwardToUserSeqId != ack.seqId) {
    Log::e(kTag, "handle forward to user ack err");
    return false;
  }
  session->onPCSForwardToUserAck(ack.resCode);
  return true;
}

// Pairs each built-in message uri with the member function that handles it. A new call message
// needs an entry here, or it ends in the dispatcher's unknown-uri branch.
const CallMsgHandler::Route CallMsgHandler::kRoutes[] = {
    {calluri::kJoinChannelRes, &CallMsgHandler::onJoinChannelRes},
    {calluri::kAlerting, &CallMsgHandler::onAlerting},
    {calluri::kContractAck, &CallMsgHandler::onContractAck},
    {calluri::kLeaveChannelRes, &CallMsgHandler::onLeaveChannelRes},
    {calluri::kStartCall, &CallMsgHandler::onStartCall},
    {calluri::kRequestChannel2Res, &CallMsgHandler::onRequestChannel2Res},
    {calluri::kStartCallRes, &CallMsgHandler::onStartCallRes},
    {calluri::kStopCall, &CallMsgHandler::onStopCall},
    {calluri::kStartCallConfirm, &CallMsgHandler::onStartCallConfirm},
    {calluri::kStartCallConfirmAck, &CallMsgHandler::onStartCallConfirmAck},
    {calluri::kExChangeInfo, &CallMsgHandler::onExChangeInfo},
    {calluri::kExChangeInfoAck, &CallMsgHandler::onExChangeInfoAck},
    {calluri::kReGetMediaServerRes, &CallMsgHandler::onReGetMediaServerRes},
    {calluri::kStopCallAck, &CallMsgHandler::onStopCallAck},
    {calluri::kCheckConnection, &CallMsgHandler::onCheckConnection},
    {calluri::kCheckConnectionAck, &CallMsgHandler::onCheckConnectionAck},
};

// Wraps each member function in a lambda that drops the uri, which the route already implies. The
// lambdas capture this, so they are valid only as long as this object exists at the same address.
void CallMsgHandler::registerHandlers() {
  for (const Route& route : kRoutes)
    reg(route.uri, [this, handler = route.handler](int32_t, ByteBuffer& data, const std::string& sender) {
      (this->*handler)(data, sender);
    });
}

void CallMsgHandler::onJoinChannelRes(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter JoinChannel2ResBlock");
  PJoinChannelRes res;
  if (!decode(data, res)) return;
  auto s = mVCMgr.getCurCallSession();
  if (!s) {
    Log::v(kTag, "joinChannel res return because session is null");
    return;
  }
  const int32_t st = s->getCallSessionState();
  // The answer is useful only to a side that has entered the channel stage of a call: called and
  // confirmed, ringing, talking or in a group.
  if (st != S::STATE_TALKING && st != S::STATE_CALLED_CONFIRMED && st != S::STATE_CALLED_RINGING &&
      st != S::STATE_GROUP) {
    Log::v(kTag, "joinChannel res CallSession return because state no correct");
    return;
  }
  // The request number ties the answer to this session's own request, so a late answer to an
  // earlier call's request is ignored.
  if (res.mReqId != s->mReqId) {
    Log::v(kTag, "===== joinChannelRes reqId is not original one =====");
    return;
  }
  s->onJoinChannelRes(res);
}

void CallMsgHandler::onAlerting(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter Alerting");
  PAlerting msg;
  if (!decode(data, msg)) return;
  auto s = mVCMgr.getCurCallSession();
  if (stateOf(s) != S::STATE_CALLING_DAIL) {
    Log::v(kTag, "enter Alerting but session state is not STATE_CALLING_DAIL");
    return;
  }
  // The call id decides only when both ids are present. With mSsrcId 0 and a non-zero mDsrcId, the
  // comparison falls back to the channel id, unlike in matches().
  if (msg.mSsrcId != 0 && msg.mDsrcId != 0) {
    if (s->ssrcId() != msg.mDsrcId) {
      Log::v(kTag, "enter Alerting but DSrcId is not equial to session SsrcId");
      return;
    }
  } else if (s->mUserInfo->mSid != msg.mSid) {
    Log::v(kTag, "enter Alerting but sid is not equial to session sid");
    return;
  }
  // The callee's id, version, platform and uid are stored before the session is told, so they are
  // in place when it reacts to the alerting and when it later addresses the callee by uid.
  s->mUserInfo->mDsrcId = msg.mSsrcId;
  s->mUserInfo->mVersion = msg.mVersion;
  s->mUserInfo->mPlatform = msg.mPlatform;
  s->mUserInfo->mTargetUid = msg.mSrcUid;
  s->onPAlertingNeedConfirm(msg.mSrcUid);
}

void CallMsgHandler::onContractAck(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter ContractAckBlock");
  PContractAck msg;
  if (!decode(data, msg)) return;
  auto s = mVCMgr.getCurCallSession();
  if (stateOf(s) != S::STATE_TALKING || !matches(*s, msg.mDsrcId, msg.mSid)) return;
  s->onPContractAck(msg);
}

void CallMsgHandler::onLeaveChannelRes(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter LeaveChannelResBlock");
  PLeaveChannelRes res;
  decode(data, res);
}

void CallMsgHandler::onRequestChannel2Res(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter RequestChannel2ResBlock");
  PRequestChannel2Res res;
  if (!decode(data, res)) return;
  auto s = mVCMgr.getCurCallSession();
  // A channel answer counts only while the session is waiting for one. This also covers a missing
  // session, so the request number below is read from a valid pointer.
  if (stateOf(s) != S::STATE_CALLING_REQ_CHANNEL) {
    Log::v(kTag, "RequestChannel2Res block and current callmanager callstate is %d", stateOf(s));
    return;
  }
  if (res.mReqId != s->mReqId) return;
  s->onRequestChannelRes(res);
}

void CallMsgHandler::onStartCallRes(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter StartCallResBlock");
  PStartCallRes msg;
  if (!decode(data, msg)) return;
  Log::v(kTag, "enter StartCallResBlock mSid = %d", msg.mSid);
  auto s = mVCMgr.getCurCallSession();
  const int32_t st = stateOf(s);
  // An answer is accepted while still dialling as well as after the alerting, so a callee can
  // accept or refuse without its alerting having arrived first.
  if (st != S::STATE_CALLING_ALERTED && st != S::STATE_CALLING_DAIL) return;
  const PeerInfo peer = msg.mPeerInfo.value_or(PeerInfo());
  // The answer echoes the caller's own call id in its peer info. Both this id and the channel id
  // must match; here the channel id is a second condition and not a fallback.
  if (peer.callSeqid != s->ssrcId()) {
    Log::v(kTag, "StartCallResBlock callseqid is not equial to startcallRes.mssrcid so return");
    return;
  }
  if (s->mUserInfo->mSid != msg.mSid) {
    Log::v(kTag, "startCallRes mSid is no correct");
    return;
  }
  s->mUserInfo->mRemoteW = peer.width;
  s->mUserInfo->mRemoteH = peer.height;
  s->mUserInfo->mNet = peer.net;
  s->mUserInfo->mCallAcceptType = peer.mCallType;
  s->onStartCallRes(msg.mSrcUid, msg.mAccept, peer.callReason);
}

void CallMsgHandler::onStopCall(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter StopCallBlock");
  PStopCall msg;
  if (!decode(data, msg)) return;
  auto s = mVCMgr.getCurCallSession();
  const int32_t st = stateOf(s);
  if (st == S::STATE_IDLE || st == S::STATE_END) {
    Log::v(kTag, "StopCallBlock but session not alive so return");
    return;
  }
  if (msg.mDsrcId != 0 && s->ssrcId() != msg.mDsrcId) {
    Log::v(kTag, "=====stopcall mDsrcId is %d and session get mSsrcid is %d =====", msg.mDsrcId, s->ssrcId());
    return;
  }
  if (msg.mDsrcId == 0 && s->mUserInfo->mSid != msg.mSid) {
    Log::v(kTag, "=====stopcall msid is %d and session get sid is %d =====", msg.mSid, s->mUserInfo->mSid);
    return;
  }
  // The reason is narrowed to an unsigned 16-bit value before the session sees it: 5632 stays
  // 5632, while -1 would arrive as 65535.
  s->onStopCall(msg.mSrcUid, static_cast<uint16_t>(msg.mErrorReason));
}

void CallMsgHandler::onStartCallConfirm(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter StartCallFirm");
  // Forwarded payloads already have this byte order. Setting it again makes the decoding
  // independent of the route by which the buffer came.
  data.setOrder(ByteBuffer::kLittleEndian);
  PStartCallConfirm msg;
  if (!decode(data, msg)) return;
  if (msg.mSid == 0) {
    Log::v(kTag, "startcall confirm msid = 0");
    return;
  }
  auto s = mVCMgr.getCurCallSession();
  // Only an incoming call that has sent its alerting and waits for the caller may be confirmed. A
  // confirmation that arrives in another state is ignored.
  if (stateOf(s) != S::STATE_CALLED_WAIT_REMOTE_CONFIRM) {
    Log::v(kTag, "startcall confirm but state is not equial to STATE_CALLED_WAIT_REMOTE_CONFIRM");
    return;
  }
  if (msg.mDsrcId != 0 && s->ssrcId() != msg.mDsrcId) {
    Log::v(kTag, "confirm mDsrcId is %d and session get mSsrcid is %d ", msg.mDsrcId, s->ssrcId());
    return;
  }
  if (msg.mDsrcId == 0 && s->mUserInfo->mSid != msg.mSid) {
    Log::v(kTag, "confirm msid is %d and session get sid is %d ", msg.mSid, s->mUserInfo->mSid);
    return;
  }
  s->onStartCallConfirm(msg.mSrcUid);
}

void CallMsgHandler::onStartCallConfirmAck(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter StartCallFirm Ack");
  data.setOrder(ByteBuffer::kLittleEndian);
  PStartCallConfirmAck msg;
  if (!decode(data, msg)) return;
  if (msg.mSid == 0) {
    Log::v(kTag, "startcall ack msid = 0");
    return;
  }
  auto s = mVCMgr.getCurCallSession();
  // No particular state is required, only a session whose id matches. The acknowledgement settles
  // the confirmation, which is otherwise sent again after 4 and 9 seconds.
  if (!s) return;
  if (msg.mDsrcId != 0 && s->ssrcId() != msg.mDsrcId) {
    Log::v(kTag, "error ===== confirm mDsrcId is %d and session get mSsrcid is %d =====", msg.mDsrcId,
           s->ssrcId());
    return;
  }
  if (msg.mDsrcId == 0 && s->mUserInfo->mSid != msg.mSid) {
    Log::v(kTag, "error ===== confirm msid is %d and session get sid is %d =====", msg.mSid, s->mUserInfo->mSid);
    return;
  }
  s->onStartCallConfirmAck(msg.mSrcUid);
}

void CallMsgHandler::onExChangeInfo(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter ExchangeInfoBlock");
  PExChangeInfo msg;
  if (!decode(data, msg)) return;
  auto s = mVCMgr.getCurCallSession();
  const int32_t st = stateOf(s);
  if (st == S::STATE_END || st == S::STATE_IDLE) {
    Log::v(kTag, "-------enter ExchangeInfoBlock but session is nil or sessionState is not idle or end-------");
    return;
  }
  // An exchange without a map is passed on as an empty one, so the session always receives a map.
  s->onExChangeInfo(msg.mSrcUid, msg.mExChangeInfo.value_or(SeparatedMap::Map()));
}

void CallMsgHandler::onExChangeInfoAck(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter ExchangeInfo Ack Block");
  PExChangeInfoAck msg;
  if (!decode(data, msg)) return;
  auto s = mVCMgr.getCurCallSession();
  const int32_t st = stateOf(s);
  if (st == S::STATE_END || st == S::STATE_IDLE) {
    Log::v(kTag, "-------enter ExchangeInfo Ack block but session is nil or sessionState is not idle or end-------");
    return;
  }
  s->onExChangeInfoAck(msg.mSrcUid);
}

void CallMsgHandler::onReGetMediaServerRes(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter RegetMSResBlock");
  PReGetMediaServerRes res;
  if (!decode(data, res)) return;
  auto s = mVCMgr.getCurCallSession();
  // The idle test comes first because it also stands for a missing session; the request number is
  // read only once a session is known to exist.
  if (stateOf(s) == S::STATE_IDLE || res.mReqId != s->mReqId) return;
  s->onRegetMSListRes(res);
}

// The peer acknowledged a stop of this side: the session that sent it (the current one, or one the manager
// has already dropped) resends it no more.
void CallMsgHandler::onStopCallAck(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter StopCallAck Block");
  PStopCallAck ack;
  if (!decode(data, ack)) return;
  // The lookup finds nothing when no session is waiting for this acknowledgement, and the message
  // then has no effect.
  if (auto s = mVCMgr.sessionAwaitingStopAck(ack.mDsrcId, ack.mSid, ack.mSrcUid)) s->onStopCallAck();
}

void CallMsgHandler::onCheckConnection(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter CheckConnectionBlock");
  PCheckConnection msg;
  if (!decode(data, msg)) return;
  auto s = mVCMgr.getCurCallSession();
  const int32_t st = stateOf(s);
  // A connection check belongs to the time before the call is talking. The id must match exactly,
  // with no fallback to the channel id, and the state tests before it keep a null session from
  // being dereferenced.
  if (st == S::STATE_END || st == S::STATE_IDLE || st == S::STATE_TALKING || msg.mDSrcId != s->ssrcId()) return;
  s->onCheckConnection();
}

void CallMsgHandler::onCheckConnectionAck(ByteBuffer& data, const std::string&) {
  Log::v(kTag, "enter CheckConnectionAckBlock");
  PCheckConnectionAck msg;
  if (!decode(data, msg)) return;
  auto s = mVCMgr.getCurCallSession();
  const int32_t st = stateOf(s);
  // The same conditions as for the check itself, so an acknowledgement that arrives once the call
  // is talking is ignored.
  if (st == S::STATE_END || st == S::STATE_IDLE || st == S::STATE_TALKING || msg.mDSrcId != s->ssrcId()) return;
  s->onCheckConnectionAck();
}

// An invitation: refused through a short-lived session while this side is busy, else taken.
void CallMsgHandler::onStartCall(ByteBuffer& data, const std::string& sender) {
  Log::v(kTag, "enter OnStartCallBlock");
  // The invitation is decoded from the start of the buffer, whatever position the caller left it
  // in.
  data.rewind();
  PStartCall call;
  if (!decode(data, call)) return;
  Log::d(kTag, "genOnStartCallBlock receive %s", call.description().c_str());
  // Without a channel id the invitation is dropped before the busy checks, so it produces neither
  // a refusal nor a missed-call notice.
  if (call.mSid == 0) {
    Log::e(kTag, "startcall.msid = 0");
    return;
  }
  // The order of the tests picks the reason the caller is given. A phone call outside this program
  // wins over everything, and a group call is reported as such even while talking. An outgoing
  // call still being set up falls through to the last branch and gives kOwnCallInTheWay.
  if (DeviceUtil::isOnPhoneCall()) {
    Log::v(kTag, "OnStartCallBlock but reason is CALLEND_REASON_REMOTE_SYSCALL_BUSY");
    handleInvalidStartCall(call, callend::kRemoteSyscallBusy, sender);
    return;
  }
  if (mVCMgr.isExistCall()) {
    auto s = mVCMgr.getCurCallSession();
    if (s->isGroupCall()) {
      Log::v(kTag, "OnStartCallBlock but reason is CALLEND_REASON_REMOTE_GROUP_BUSY");
      handleInvalidStartCall(call, callend::kRemoteGroupBusy, sender);
    } else if (s->getCallSessionState() == SdkCallSession::STATE_TALKING) {
      Log::v(kTag, "OnStartCallBlock but reason is CALLEND_REASON_REMOTE_CALLCONNECTED_BUSY");
      handleInvalidStartCall(call, callend::kRemoteCallConnectedBusy, sender);
    } else if (s->mDirection == SdkCallSession::kIncoming) {
      Log::v(kTag, "OnStartCallBlock but reason is CALLEND_REASON_REMOTE_CALLED_BUSY");
      handleInvalidStartCall(call, callend::kRemoteCalledBusy, sender);
    } else {
      handleInvalidStartCall(call, callend::kOwnCallInTheWay, sender);
    }
    return;
  }
  handleValidPStartCall(call, sender);
}

// Refuses an invitation without disturbing the call in progress: the session made here is not set
// as the manager's current one. The uids swap roles, since the invitation's target is this side
// and its source is the one to answer.
void CallMsgHandler::handleInvalidStartCall(const PStartCall& call, int32_t reason, const std::string& remote) {
  auto info = std::make_shared<CallUserInfo>(call.mTarUid);
  info->mTargetUid = call.mSrcUid;
  info->mSid = call.mSid;
  info->mDsrcId = call.mPeerInfo ? call.mPeerInfo->callSeqid : 0;
  auto session = mVCMgr.createSession(info, mVCMgr.mReqId());
  session->mSid = call.mSid;
  // The reason and the caller's id go into peer info that belongs to the manager, and the refusal
  // carries them. They must be set before onInvalidStartCall and put back afterwards, or later
  // messages of the running call would carry this refusal's values.
  mVCMgr.setCallEndReason(reason);
  mVCMgr.setSrcId(info->mDsrcId);
  session->onInvalidStartCall(reason);
  mVCMgr.setCallEndReason(callend::kNormal);
  mVCMgr.setSrcId(0);
  mVCMgr.notifyMissedIncomingCall(remote, call.mTarUid);
}

// Builds the session for an accepted invitation from the caller's details. Peer info is optional;
// without it the caller's call id is not filled in, and later messages rely on the channel id.
void CallMsgHandler::handleValidPStartCall(const PStartCall& call, const std::string& remote) {
  auto info = std::make_shared<CallUserInfo>(call.mTarUid);
  info->mTargetUid = call.mSrcUid;
  info->mTargetUserName = remote;
  info->mSid = call.mSid;
  info->mGid = call.mGid;
  if (call.mPeerInfo) {
    info->mRemoteW = call.mPeerInfo->width;
    info->mRemoteH = call.mPeerInfo->height;
    info->mNet = call.mPeerInfo->net;
    info->mVersion = call.mPeerInfo->version;
    info->mPlatform = call.mPeerInfo->platform;
    info->mDsrcId = call.mPeerInfo->callSeqid;
  }
  // Keeps only the video part of the flag. For example, 0x13, which is base 0x11 plus video, gives
  // 2, the call type of a video call.
  info->mCallType = call.mFlag & callflag::kVideo;
  auto session = mVCMgr.createSession(info, mVCMgr.mReqId());
  session->mSid = call.mSid;
  session->setIsGroupCall(false);
  // The session becomes current before it starts, because the handlers for the caller's next
  // messages, such as the confirmation, look it up through the manager.
  mVCMgr.setCurCallSession(session);
  session->onStartCall();
}
