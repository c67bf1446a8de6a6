/*
 * Runs call signalling by turning controller requests into operations on one current call session,
 * and session reports into results for a listener. Public operations hop onto the request queue
 * through onRequestQueue and do their work in the matching do... method, so session state is
 * touched on one thread. Outgoing packets pass through dispatchToLinkd, and incoming ones go from
 * onUri to the message handler. Results wait in mQueueMessages and go out one at a time, the next
 * only after the front one is acknowledged and only while the call screen counts as started. A
 * timer ends the call if the screen fails to start or stops pinging, and replaced sessions linger
 * in retired_ until they can be released.
 */
#include "mobilelink/call/CallManager.h"

#include <cstdlib>
#include <optional>

#include "mobilelink/call/CallMsgHandler.h"
#include "mobilelink/call/CallQualityAssurance.h"
#include "mobilelink/call/CallShakeHands.h"
#include "mobilelink/link/LinkdManager.h"
#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"

namespace {
constexpr const char* kTag = "callmgr";
using QueueLock = platform::MutexLock;
// The constructor registers and the destructor unregisters from this one list, so a URI added here
// is covered on both sides.
const int32_t kRegisteredUris[] = {calluri::kRequestChannel2Res, calluri::kJoinChannelRes,
                                   calluri::kLeaveChannelRes,    calluri::kReGetMediaServerRes,
                                   linkuri::kForwardToPeer,      linkuri::kForwardToUser,
                                   linkuri::kForwardToUserAck};
}  // namespace

CallManager& CallManager::sharedInstance() { return platform::SharedObject<CallManager>::get("CallManager"); }
void CallManager::resetSharedObject() { platform::SharedObject<CallManager>::reset(); }

CallManager::CallManager() : CallManager(&LinkdManager::sharedInstance(), &KivoConfig::sharedInstance()) {
  // The sessions' checks hold background tasks of the application: it must outlive this singleton.
  platform::Application::sharedApplication();
}

CallManager::CallManager(DataSource* dataSource, KivoConfig* config)
    : mDataSource(dataSource), config_(config), mCallMsgHandler(std::make_unique<CallMsgHandler>(*this)) {
  mPeerInfo.platform = 1;
  // The returned values are discarded: these two calls only seed the counters from the clock. The
  // ssrc counter is seeded later, by the first getSsrcId.
  mReqId();
  mForwardSeq();
  if (mDataSource) {
    Log::v(kTag, "regUri");
    for (int32_t uri : kRegisteredUris) mDataSource->regUri(uri, this);
  }
}

CallManager::~CallManager() {
  *alive_ = false;
  if (mDataSource)
    for (int32_t uri : kRegisteredUris) mDataSource->unregUri(uri, this);
  stopUIAliveTimer();
  // Sessions hold a reference to this manager and callbacks into it, so they are let go while all
  // members still exist. Left to member destruction, the results queue, timer and listener pointer
  // would be gone before them.
  mCallSession.reset();
  retired_.clear();
}

int64_t CallManager::nowSeconds() { return platform::Clock::current().nowSeconds(); }

// Hands out the current value and steps the counter, seeding it from the clock when it is zero or
// negative. With the clock at 1700000000, a fresh counter returns 1700000000 and then 1700000001.
// Ids after a restart therefore normally lie above those of the previous run instead of starting
// again at 1.
int32_t CallManager::takeNext(int32_t& counter) {
  if (counter <= 0) counter = static_cast<int32_t>(std::llabs(nowSeconds()));
  return counter++;
}

int32_t CallManager::mReqId() {
  const int32_t id = takeNext(mReqId_);
  Log::i(kTag, "reqId is %d", id);
  return id;
}
int32_t CallManager::mForwardSeq() { return takeNext(mForwardSeq_); }
int32_t CallManager::getSsrcId() { return takeNext(mSsrcSeq_); }

void CallManager::setResolution(int32_t width, int32_t height) {
  // The peer description keeps the size in 16 bits, so each dimension has to stay within 32767.
  mPeerInfo.width = static_cast<int16_t>(width);
  mPeerInfo.height = static_cast<int16_t>(height);
}

void CallManager::updateNetworkType() { mPeerInfo.net = static_cast<int8_t>(NetUtil::getCurrntNetType()); }

void CallManager::dispatchToLinkd(const ByteBuffer& packet) {
  // Without a data source the packet is dropped and the caller gets no sign of it.
  if (!mDataSource) return;
  Log::v(kTag, "mDataSource send data");
  // The rewind is done on a copy because the caller's packet is const and must keep its own
  // position.
  ByteBuffer copy = packet;
  copy.rewind();
  mDataSource->send(copy);
}

std::shared_ptr<SdkCallSession> CallManager::createSession(std::shared_ptr<CallUserInfo> info, int32_t reqId) {
  // The handshake is passed as a factory because it needs the session, which does not exist yet at
  // this point. Both callbacks capture this manager by raw pointer, so the manager has to outlive
  // any use the session makes of them.
  return std::make_shared<SdkCallSession>(
      *this, std::move(info), reqId,
      [this](SdkCallSession& s) { return std::make_unique<CallShakeHands>(s, *this); },
      std::make_unique<CallQualityAssurance>([this](const ByteBuffer& packet) { dispatchToLinkd(packet); }));
}

std::shared_ptr<SdkCallSession> CallManager::sessionAwaitingStopAck(int32_t dsrcId, int32_t sid,
                                                                    int32_t fromUid) const {
  // A nonzero dsrcId decides alone; sid and sender are compared only when it is 0. With dsrcId 7,
  // a session whose ssrc is 8 is refused even if its sid and peer match. The session's state is
  // not examined here.
  auto fits = [&](const std::shared_ptr<SdkCallSession>& s) {
    if (!s) return false;
    if (dsrcId != 0) return s->ssrcId() == dsrcId;
    return s->mUserInfo->mSid == sid && s->mUserInfo->mTargetUid == fromUid;
  };
  if (fits(mCallSession)) return mCallSession;
  // Searches from the most recently dropped session back, so when several fit the sid and peer,
  // the latest call wins.
  for (auto it = retired_.rbegin(); it != retired_.rend(); ++it)
    if (fits(*it)) return *it;
  return nullptr;
}

// --- the request queue ---

template <class F>
auto CallManager::onRequestQueue(const char* name, F&& op) -> decltype(op()) {
  // The result is written through a reference from the queue's thread, which works only because
  // runAndWait returns after the operation has finished. The return type must be default
  // constructible and convertible to int for the log line.
  decltype(op()) result{};
  LinkQueue::runAndWait([&] { result = op(); });
  Log::v(kTag, "%s get return %d", name, static_cast<int>(result));
  return result;
}

// Like the wrappers below, captures its arguments by reference; they stay valid because the caller
// is blocked until the operation is done.
int32_t CallManager::startCall(bool group, const std::string& userName, int32_t callType) {
  return onRequestQueue("startCall", [&] { return doStartCall(group, userName, callType); });
}
int32_t CallManager::onStartGroupCall() {
  return onRequestQueue("onStartGroupCall", [&] { return doStartGroupCall(); });
}
bool CallManager::stopCall(int32_t reason, int32_t ssrc) {
  return onRequestQueue("stopCall", [&] { return doStopCall(reason, ssrc); });
}
int32_t CallManager::answerCall(bool accept, int32_t ssrc, int32_t answerType) {
  return onRequestQueue("answerCall", [&] { return doAnswerCall(accept, ssrc, answerType); });
}
bool CallManager::joinChannel(int32_t sid, int32_t callType, int32_t ssrc) {
  return onRequestQueue("joinChannel", [&] { return doJoinChannel(sid, callType, ssrc); });
}
bool CallManager::regetMSList(int32_t sid, int32_t ssrc) {
  return onRequestQueue("regetMSList", [&] { return doRegetMSList(sid, ssrc); });
}
bool CallManager::leaveChannel(int32_t sid, int32_t ssrc) {
  return onRequestQueue("leaveChannel", [&] { return doLeaveChannel(sid, ssrc); });
}
bool CallManager::exChangeInfo(int32_t peerUid, const std::string& action, const std::string& value, int32_t) {
  return onRequestQueue("exChangeInfo", [&] { return doExChangeInfo(peerUid, action, value); });
}
bool CallManager::ackCallMsg(int32_t code) {
  return onRequestQueue("ackCallMsg", [&] { return doAckCallMsg(code); });
}
bool CallManager::onUIStarted(int32_t ssrc) {
  return onRequestQueue("onUIStarted", [&] { return doOnUIStarted(ssrc); });
}

// --- operations ---

int32_t CallManager::getCallState() const {
  // Having no session reads as idle, so isExistCall being true also guarantees that mCallSession
  // is not null. A session in STATE_END still counts as an existing call until it is dropped.
  const int32_t state = mCallSession ? mCallSession->getCallSessionState() : SdkCallSession::STATE_IDLE;
  Log::v(kTag, "getCallState: %d", state);
  return state;
}

// Unlike getSid, gives 0 for a session that is present but idle.
int32_t CallManager::existCallSid() const { return isExistCall() ? mCallSession->mSid : 0; }
int32_t CallManager::getSid() const { return mCallSession ? mCallSession->mSid : 0; }

void CallManager::setCurCallSession(std::shared_ptr<SdkCallSession> session) {
  // A replaced session is retired instead of destroyed, since it may still have a stop to resend.
  // Setting the same session again retires nothing.
  if (mCallSession && mCallSession != session) {
    retired_.push_back(std::move(mCallSession));
    schedulePrune();
  }
  mCallSession = std::move(session);
}

void CallManager::dropSession() {
  if (!mCallSession) return;
  retired_.push_back(std::move(mCallSession));
  mCallSession.reset();
  schedulePrune();
}

// Dropped sessions are released on a later turn of the queue (never inside one of their own calls), once
// nothing of them is left to resend.
void CallManager::schedulePrune() {
  // Several requests before the posted task runs are folded into one task.
  if (pruneScheduled_) return;
  pruneScheduled_ = true;
  // The task may run after the manager is gone. It then finds the flag expired or false and
  // returns before touching any member.
  std::weak_ptr<bool> alive = alive_;
  LinkQueue::post([this, alive] {
    auto a = alive.lock();
    if (!a || !*a) return;
    // Cleared before pruning, so that a request raised while sessions are being released posts a
    // new task.
    pruneScheduled_ = false;
    prune();
  });
}

void CallManager::prune() {
  // Sessions that cannot be released yet stay in the list, and no retry is set up here. The next
  // prune comes from another dropped session or from the next link message.
  std::erase_if(retired_, [](const std::shared_ptr<SdkCallSession>& s) { return s->canRelease(); });
}

int32_t CallManager::doStartCall(bool group, const std::string& userName, int32_t callType) {
  thread_.check();
  Log::v(kTag, "enter _startCall");
  if (!mDataSource || !mDataSource->isConnected()) {
    Log::v(kTag, "mDatasource is not connect.");
    return kResNotConnected;
  }
  // This has to come before the isExistCall test: dropping the session makes the state idle,
  // whereas the waiting call would otherwise cause kResCallExists.
  if (mCallSession && mCallSession->getCallSessionState() == SdkCallSession::STATE_CALLED_WAIT_REMOTE_CONFIRM) {
    // An incoming call not yet confirmed by its caller gives way to the new outgoing call.
    notifyMissedIncomingCall(mCallSession->mUserInfo->mTargetUserName, getUid());
    mCallSession->stopCall(callend::kOwnCallInTheWay, callend::kNormal);
    dropSession();
  }
  if (isExistCall()) return kResCallExists;
  // Taken only after the checks have passed, so a refused start uses up no call id.
  const int32_t ssrc = getSsrcId();
  stopUIAliveTimer();
  auto info = std::make_shared<CallUserInfo>(getUid());
  info->mCallType = callType;
  info->mSsrcId = ssrc;
  if (group) {
    // A group session is only created and made current here. Nothing is sent until joinChannel is
    // called with the returned ssrc.
    auto session = createSession(info, mReqId());
    session->setIsGroupCall(true);
    setCurCallSession(session);
  } else {
    updateNetworkType();
    info->mTargetUid = -1;
    info->mTargetUserName = userName;
    Log::v(kTag, "callmgr is %p and userInfo is %s", static_cast<void*>(this), info->toString().c_str());
    auto session = createSession(info, mReqId());
    // Made current before it starts, so anything that startCall triggers already finds it through
    // getCurCallSession.
    setCurCallSession(session);
    session->startCall();
  }
  // From here results pile up in the queue until onUIStarted. If the screen does not report within
  // kUiStartSeconds (8 seconds), onUIAliveTimeout ends the call.
  mUiStarted = false;
  startUIAliveTimer(kUiStartSeconds);
  return ssrc;
}

int32_t CallManager::doStartGroupCall() {
  thread_.check();
  Log::v(kTag, "enter _startCall");
  if (!mDataSource || !mDataSource->isConnected()) {
    Log::v(kTag, "mDatasource is not connect.");
    return kResNotConnected;
  }
  // Unlike doStartCall, an incoming call still awaiting its caller's confirmation is not pushed
  // aside here; it makes this return kResCallExists.
  if (isExistCall()) return kResCallExists;
  const int32_t ssrc = getSsrcId();
  stopUIAliveTimer();
  // The call type is left at its default, as doJoinChannel fills it in together with the sid.
  auto info = std::make_shared<CallUserInfo>(getUid());
  info->mSsrcId = ssrc;
  auto session = createSession(info, mReqId());
  session->setIsGroupCall(true);
  setCurCallSession(session);
  startUIAliveTimer(kUiStartSeconds);
  mUiStarted = false;
  return ssrc;
}

int32_t CallManager::doAnswerCall(bool accept, int32_t ssrc, int32_t answerType) {
  thread_.check();
  Log::v(kTag, "enter _answerCall accept:%d", accept ? 1 : 0);
  // Tested before the connection, so a stale ssrc yields kResCallExists even while the link is
  // down.
  if (!mCallSession || mCallSession->getCallSessionState() != SdkCallSession::STATE_CALLED_RINGING ||
      mCallSession->ssrcId() != ssrc)
    return kResCallExists;
  if (!mDataSource || !mDataSource->isConnected()) {
    Log::v(kTag, "mDatasource is not connect.");
    return kResNotConnected;
  }
  mCallSession->answerCall(accept, answerType);
  return 0;
}

bool CallManager::doStopCall(int32_t reason, int32_t ssrc) {
  thread_.check();
  Log::v(kTag, "enter _stopCall");
  // A stop carrying the ssrc of an earlier call leaves the current one alone, and the method still
  // returns true.
  if (mCallSession && mCallSession->ssrcId() == ssrc) {
    // Discards results of this call that were not yet acknowledged. Clearing before the stop keeps
    // anything the stop itself reports.
    clearQueue();
    if (mCallSession->isGroupCall())
      mCallSession->sendLeaveChannel();
    else
      mCallSession->stopCall(reason, reason == callend::kNormal ? callend::kStatHangup : callend::kStatFailure);
    stopUIAliveTimer();
    dropSession();
    mUiStarted = false;
  }
  return true;
}

bool CallManager::doJoinChannel(int32_t sid, int32_t callType, int32_t ssrc) {
  thread_.check();
  Log::v(kTag, "enter _joinChannel sid=%u", static_cast<uint32_t>(sid));
  // True here does not mean a channel was joined: a foreign ssrc or a call that is not a group
  // call also ends up here, with nothing sent.
  if (!mCallSession || mCallSession->ssrcId() != ssrc || !mCallSession->isGroupCall()) return true;
  // With media servers already known, the start result is queued again from stored data instead of
  // joining a second time. This comes before the connection test, so it also works offline.
  if (!mCallSession->mUserInfo->msInfos.empty()) {
    startAVServer(mCallSession->mUserInfo, *mCallSession);
    return true;
  }
  if (!mDataSource || !mDataSource->isConnected()) {
    Log::v(kTag, "mDatasource is not connect.");
    return false;
  }
  // The sid is kept in several places with different readers: getSid and the reget and leave
  // checks use the session's own, while startAVServer and sessionAwaitingStopAck read the one in
  // the user info. They must be set together, before the join is sent.
  mCallSession->mSid = sid;
  mCallSession->mUserInfo->mSid = sid;
  mCallSession->mUserInfo->mGid = sid;
  mCallSession->mUserInfo->mCallType = callType;
  mCallSession->sendJoinChannel();
  return true;
}

// The call is matched by sid alone; the ssrc argument is ignored, and a call of either kind is
// accepted.
bool CallManager::doRegetMSList(int32_t sid, int32_t) {
  thread_.check();
  Log::v(kTag, "enter _regetMSList");
  if (!mCallSession || mCallSession->mSid != sid) return false;
  mCallSession->sendRegetMSList();
  return true;
}

bool CallManager::doLeaveChannel(int32_t sid, int32_t) {
  thread_.check();
  Log::v(kTag, "enter _leaveChannel");
  if (!mCallSession || mCallSession->mSid != sid || !mCallSession->isGroupCall()) return false;
  // Only sends the leave. The session stays current until doStopCall or the screen timeout drops
  // it.
  mCallSession->sendLeaveChannel();
  return true;
}

bool CallManager::doExChangeInfo(int32_t peerUid, const std::string& action, const std::string& value) {
  thread_.check();
  const int32_t state = mCallSession ? mCallSession->getCallSessionState() : SdkCallSession::STATE_IDLE;
  // Information goes only to the peer of the current call, and only between its start and its end.
  if (!mCallSession || mCallSession->mUserInfo->mTargetUid != peerUid || state == SdkCallSession::STATE_IDLE ||
      state == SdkCallSession::STATE_END) {
    Log::e(kTag, "enter _exChangeInfo but session not found & to = %d", peerUid);
    return false;
  }
  // Key 0 carries the action and key 1 its value, both as raw bytes without a terminator. Action
  // "mute" with value "on" becomes {0: "mute", 1: "on"}.
  SeparatedMap::Map map;
  map[0] = platform::Bytes(action.begin(), action.end());
  map[1] = platform::Bytes(value.begin(), value.end());
  mCallSession->exChangeInfo(peerUid, map);
  return true;
}

// --- results ---

void CallManager::startAVServer(const std::shared_ptr<CallUserInfo>& info, SdkCallSession& session) {
  Log::v(kTag, "enter startAVServer");
  // The list can hold entries for several participants; the first whose mSrcId is the own uid is
  // used. If there is none, only an error is logged and no start result is queued. The pointer
  // refers into info->msInfos, which must not change before the entry is copied into the queue.
  const PKivoMediaServerInfo* own = nullptr;
  for (const auto& ms : info->msInfos)
    if (ms.mSrcId == getUid()) {
      own = &ms;
      break;
    }
  if (!own) {
    Log::e(kTag, "enter startAVServer no PKivoMediaServerInfo found!");
    return;
  }
  CallStartAVInfo av;
  av.mSid = info->mSid;
  av.mSSrcId = info->mSsrcId;
  av.mBeginTs = session.mCallStats.mBeginTime;
  av.mReqTs = session.mCallStats.mChannelReqTs;
  av.mResTs = session.mCallStats.mChannelResTs;
  Log::d("call", "avInfo = %s", av.description().c_str());
  addMessageAndSendIfNeed(callres::kStartAV, info->mSsrcId, *own, av);
}

void CallManager::notifyCallAlerting(int32_t from, const std::shared_ptr<CallUserInfo>& info) {
  CallAlertingInfo r;
  r.mTimeStamp = nowSeconds();
  r.mSsrcId = info->mSsrcId;
  r.mVersion = info->mVersion;
  r.mFromUid = from;
  addMessageAndSendIfNeed(callres::kAlerting, info->mSsrcId, r, std::any());
}

void CallManager::notifyCallAccpet(const std::shared_ptr<CallUserInfo>& info, int32_t from) {
  CallAcceptInfo r;
  r.mFromUid = from;
  r.mRemoteH = info->mRemoteH;
  r.mRemoteW = info->mRemoteW;
  r.mSsrcId = info->mSsrcId;
  r.mNetworkType = info->mNet;
  r.mCallAcceptType = info->mCallAcceptType;
  r.mTimeStamp = nowSeconds();
  addMessageAndSendIfNeed(callres::kAccept, info->mSsrcId, r, std::any());
}

void CallManager::notifyCallReject(int32_t code, int32_t from, int32_t ssrc) {
  CallRejectInfo r;
  r.mTimeStamp = nowSeconds();
  r.mSsrcId = ssrc;
  r.mFromUid = from;
  r.mReason = code;
  addMessageAndSendIfNeed(callres::kReject, ssrc, r, std::any());
}

void CallManager::notifyCallEnd(int32_t code, int32_t from, int32_t ssrc) {
  CallEndInfo r;
  r.mSsrcId = ssrc;
  r.mTimeStamp = nowSeconds();
  r.mFromUid = from;
  r.mReason = code;
  addMessageAndSendIfNeed(callres::kEnd, ssrc, r, std::any());
}

void CallManager::notifyCallExchange(int32_t from, const SeparatedMap::Map& info, int32_t ssrc) {
  CallExChangeInfo r;
  r.mSsrcId = ssrc;
  r.mInfo = info;
  r.mFromUid = from;
  addMessageAndSendIfNeed(callres::kExchange, ssrc, r, std::any());
}

void CallManager::notifyCallReget(const std::shared_ptr<CallUserInfo>& info) {
  PKivoMediaServerInfo ms;
  ms.mSrcId = info->mUid;
  ms.mMediaProxyInfo = info->mOnRegetMediaProxyInfo;
  ms.mVideoProxyInfo = info->mOnRegetVideoProxyInfo;
  // The sid travels in the second any, separate from the proxy lists, so the listener has to
  // unpack both.
  addMessageAndSendIfNeed(callres::kReget, info->mSsrcId, ms, info->mSid);
}

// Pending results are cleared first, so the idle result becomes the front one and can go out at
// once. mUiStarted is reset last because notifyUI refuses to deliver while it is false; if the
// screen never started, the idle result stays queued.
void CallManager::notifyCallIdle(int32_t ssrc) {
  clearQueue();
  addMessageAndSendIfNeed(callres::kIdle, ssrc, ssrc, std::any());
  mUiStarted = false;
}

// Bypasses the results queue, since the screen that would acknowledge it is not up yet. The timer
// gives that screen 8 seconds to report.
void CallManager::notifyCallArrive(int32_t, int32_t, const std::shared_ptr<CallUserInfo>& info) {
  // The listener gets a copy as it is now: the session goes on filling in its own (the channel answer) on
  // this thread while the listener reads on the main thread.
  if (resListener_)
    resListener_.load()->onRes(0, callres::kIncoming, std::make_shared<CallUserInfo>(*info), std::any());
  startUIAliveTimer(kUiStartSeconds);
}

// Sent directly as well, so it needs neither a started screen nor an acknowledgement. The any
// holds a std::string copy of the name.
void CallManager::notifyMissedIncomingCall(const std::string& callerName, int32_t) {
  if (resListener_) resListener_.load()->onRes(0, callres::kMissed, callerName, std::any());
}

void CallManager::addMessageAndSendIfNeed(int32_t code, int32_t ssrc, std::any obj, std::any objInfo) {
  QueueMessage message;
  message.mMessageId = code;
  message.mSsrcId = ssrc;
  message.mObject = std::move(obj);
  message.mObjectInfo = std::move(objInfo);
  bool first;
  {
    QueueLock lock(queueMutex_);
    mQueueMessages.push_back(message);
    // Only a message that finds the queue empty is sent right away. With an empty queue, kAlerting
    // (2) goes out at size 1 and a following kAccept (3) waits at size 2; acknowledging 2 then
    // removes it and sends 3.
    first = mQueueMessages.size() == 1;
  }
  // Runs after the lock is released, because a listener that acknowledges from inside onRes leads
  // to doAckCallMsg, which takes the same mutex.
  if (first && resListener_) {
    notifyUI(message);
    Log::v(kTag, "addMessageAndSendIfNeed message id is %d", code);
  }
}

// Counts the front message too, which may already have been delivered and be awaiting its
// acknowledgement.
size_t CallManager::queuedResults() const {
  QueueLock lock(queueMutex_);
  return mQueueMessages.size();
}

void CallManager::clearQueue() {
  QueueLock lock(queueMutex_);
  mQueueMessages.clear();
}

void CallManager::notifyUI(const QueueMessage& message) {
  if (!resListener_) {
    Log::e(kTag, "resListener is null so can't notify ui");
    return;
  }
  // Refusing loses nothing: the message remains at the front of the queue, and doOnUIStarted
  // delivers it.
  if (!mUiStarted) {
    Log::e(kTag, "ui still un started so can't notify ui");
    return;
  }
  // Codes 2 to 9 pass. kIncoming (1) and kMissed (10) are handed to the listener directly and do
  // not belong in this queue.
  if (message.mMessageId >= callres::kAlerting && message.mMessageId <= callres::kReget)
    resListener_.load()->onRes(0, message.mMessageId, message.mObject, message.mObjectInfo);
}

bool CallManager::doAckCallMsg(int32_t code) {
  thread_.check();
  Log::v(kTag, "_ackCallMsg id is %d", code);
  std::optional<QueueMessage> next;
  {
    QueueLock lock(queueMutex_);
    // An acknowledgement can arrive after clearQueue has emptied the queue, so this counts as
    // success.
    if (mQueueMessages.empty()) return true;
    // Only the code is compared, not the ssrc. An acknowledgement for anything but the front
    // message changes nothing and returns false.
    if (mQueueMessages.front().mMessageId != code) {
      Log::v(kTag, "_ackCallMsg but msg queue first msg is not requested one");
      return false;
    }
    mQueueMessages.erase(mQueueMessages.begin());
    // The next message is copied out under the lock so that it can be delivered after the lock is
    // released.
    if (!mQueueMessages.empty()) next = mQueueMessages.front();
  }
  if (next) notifyUI(*next);
  return true;
}

// --- the call screen's liveness ---

bool CallManager::doOnUIStarted(int32_t ssrc) {
  thread_.check();
  Log::v(kTag, "_onUIStarted ssrcId is %d", ssrc);
  // Must be set before the front message is sent below, as notifyUI checks it.
  mUiStarted = true;
  // Replaces the 8 second start allowance with the 5 second ping allowance.
  startUIAliveTimer(kUiAliveSeconds);
  if (mCallSession) mCallSession->onUIStarted();
  std::optional<QueueMessage> next;
  {
    QueueLock lock(queueMutex_);
    // The front message is sent but stays queued. One that was delivered earlier without being
    // acknowledged is therefore delivered again when the screen restarts.
    if (!mQueueMessages.empty()) next = mQueueMessages.front();
  }
  if (next) notifyUI(*next);
  return true;
}

bool CallManager::onUIPing(int32_t ssrc) {
  return onRequestQueue("onUIPing", [&] { return doOnUIPing(ssrc); });
}

int32_t CallManager::currentSid() {
  return onRequestQueue("getSid", [&] { return getSid(); });
}

bool CallManager::doOnUIPing(int32_t ssrc) {
  thread_.check();
  const int32_t current = mCallSession ? mCallSession->ssrcId() : -1;
  Log::v(kTag, "onUIPing ssrcid = %d, curSSrcid = %d", ssrc, current);
  // A screen left over from another call gets false and does not extend the life of the current
  // one.
  if (ssrc != current) return false;
  // Each accepted ping restarts the full 5 seconds, so the call ends only after a gap of that
  // length.
  startUIAliveTimer(kUiAliveSeconds);
  return isExistCall();
}

bool CallManager::uiAliveTimerRunning() const { return mUIAliveTimer && mUIAliveTimer->isValid(); }

void CallManager::startUIAliveTimer(double seconds) {
  // Keeps at most one timer, so an earlier deadline cannot fire after a new one is set.
  stopUIAliveTimer();
  // Uses the same guard as schedulePrune: a timer firing after the manager is destroyed does
  // nothing.
  std::weak_ptr<bool> alive = alive_;
  mUIAliveTimer = platform::Timer::scheduled(seconds, false, [this, alive] {
    auto a = alive.lock();
    if (a && *a) onUIAliveTimeout();
  });
}

void CallManager::stopUIAliveTimer() {
  if (mUIAliveTimer && mUIAliveTimer->isValid()) mUIAliveTimer->invalidate();
  mUIAliveTimer.reset();
}

void CallManager::onUIAliveTimeout() {
  Log::v(kTag, "onUIAliveTimeout");
  if (!isExistCall()) return;
  // Read up front because dropSession empties mCallSession.
  const int32_t ssrc = mCallSession->ssrcId();
  if (mCallSession->isGroupCall())
    mCallSession->sendLeaveChannel();
  else
    mCallSession->stopCall(callend::kUiPingTimeout, callend::kStatFailure);
  // Follows the stop on purpose: it clears whatever the stop queued, leaving idle as the only
  // pending result for the controller.
  notifyCallIdle(ssrc);
  dropSession();
}

// --- link input ---

void CallManager::onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool) {
  thread_.check();
  onLinkdMsgRecv(uri, data, hasHead);
}

void CallManager::onLinkdMsgRecv(int32_t uri, ByteBuffer& data, bool hasHead) {
  Log::v(kTag, "enter onLinkdMsgRecv");
  mCallMsgHandler->onRecvLindkMsg(uri, data, hasHead);
  // The message just handled may have been the acknowledgement a dropped session was waiting for,
  // so the retired list is looked at again on a later turn.
  if (!retired_.empty()) schedulePrune();
}

void CallManager::onUserMsgRecv(int32_t uri, ByteBuffer& data) { mCallMsgHandler->onRecvUserMsg(uri, data); }

bool CallManager::isDuplicatedMsg(int32_t uri, int32_t forwardSeq) {
  return mCallMsgHandler->isDuplicate(uri, forwardSeq);
}
