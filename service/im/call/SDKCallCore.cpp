#include "service/im/call/SDKCallCore.h"

#include <algorithm>

#include "media/facade/IntelligentMediaToolbox.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/types/account/AuthNotifications.h"
#include "service/im/call/CallState.h"
#include "service/link/NetworkInfo.h"

namespace {

constexpr int32_t kVoIPVersion = 3;
constexpr int32_t kSessionCallVersion = 1;
// A session-call peer whose client does not take VoIP invitations.
constexpr int32_t kSessionCallVersionNoVoIP = 2;
constexpr int32_t kNetworkTypeWifi = 1;
constexpr int32_t kNetworkTypeMobile3G = 3;

std::unique_ptr<SDKCallCore>& instanceSlot() {
  static std::unique_ptr<SDKCallCore> instance;
  return instance;
}

bool sameProxy(const MediaProxyInfo& a, const MediaProxyInfo& b) {
  return a.ipv4 == b.ipv4 && a.ispType == b.ispType && a.tcpPorts == b.tcpPorts && a.udpPorts == b.udpPorts;
}

const char* text(const std::optional<std::string>& s) { return s ? s->c_str() : "(null)"; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Creation.

void SDKCallCore::createWithLink(std::shared_ptr<ProtoLink> link, std::shared_ptr<CoreStorage> storage) {
  auto& slot = instanceSlot();
  if (slot) return;
  auto callWrapper = std::make_unique<CallWrapper>(link);
  auto voipWrapper = std::make_unique<VoIPWrapper>(link);
  slot = std::make_unique<SDKCallCore>(std::move(callWrapper), std::move(voipWrapper), std::move(storage));
  platform::Singletons::add("SDKCallCore", [] { destroy(); });
}

SDKCallCore* SDKCallCore::sharedInstance() { return instanceSlot().get(); }

void SDKCallCore::destroy() { std::unique_ptr<SDKCallCore> old = std::move(instanceSlot()); }

SDKCallCore::SDKCallCore(std::unique_ptr<CallWrapper> callWrapper, std::unique_ptr<VoIPWrapper> voipWrapper,
                         std::shared_ptr<CoreStorage> storage)
    : callWrapper_(std::move(callWrapper)),
      voipWrapper_(std::move(voipWrapper)),
      storage_(std::move(storage)),
      life_(std::make_shared<SDKCallCore*>(this)) {
  callWrapper_->setDelegate(static_cast<CallWrapperDelegate*>(this));
  voipWrapper_->setDelegate(static_cast<VoIPWrapperDelegate*>(this));
  isLogined_ = storage_->loggedIn();
  changeStateTo(kCallStateIdle);
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kLoginStateNotification,
      [this](const platform::Notification& n) { onLoginStatusChanged(n.userInfo); });
}

SDKCallCore::~SDKCallCore() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  life_.reset();
  stopTimer();
  clearCallInfo();
  callWrapper_->setDelegate(nullptr);
  voipWrapper_->setDelegate(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// ICall.

bool SDKCallCore::call(uint32_t peerUid, int32_t protoType) {
  platform::assertMainThread();
  logInfo("SDKCallCore::call", "SDK call uid %u", peerUid);
  callPeerVersion(peerUid, protoType == kCallProtoSession ? kSessionCallVersion : kVoIPVersion);
  return true;
}

void SDKCallCore::callPeerVersion(uint32_t peerUid, int32_t peerVersion) {
  platform::assertMainThread();
  if (!isLogined()) {
    if (SDKCallCoreDelegate* d = delegate()) d->onCallTerminatedReason(CTRSelfNetworkBroken);
    return;
  }
  const int32_t before = currentStateType();
  if (state().call(peerUid, peerVersion)) {
    setPeerVersion(peerVersion);
    direction_ = kCallDirectionOutgoing;
    return;
  }
  // A state that keeps another call (an incoming one about to ring) places nothing: the caller hears of one
  // end instead of waiting for a call that never comes. A refusal that left the state has reported already.
  if (currentStateType() == before && before != kCallStateIdle) {
    if (SDKCallCoreDelegate* d = delegate()) d->onCallTerminatedReason(CTROutgoingCallInitFailed);
  }
}

void SDKCallCore::accept(uint32_t peerUid, int32_t /*mediaType*/) {
  platform::assertMainThread();
  logInfo("SDKCallCore::accept", "SDKCallCore: accept call uid = %u", peerUid);
  state().acceptCall(peerUid);
  if (SDKCallCoreDelegate* d = delegate()) d->onCallEstablished(peerUid);
}

bool SDKCallCore::hungUp(uint32_t peerUid) {
  platform::assertMainThread();
  const int32_t stat = getCallStat();
  if (direction_ == kCallDirectionIncoming && stat <= kCallStatOutgoing)
    state().rejectCall(peerUid);
  else
    state().hungUpCall(peerUid);
  return stat != kCallStatNone;
}

void SDKCallCore::terminateCall(uint32_t peerUid) {
  platform::assertMainThread();
  logInfo("SDKCallCore::terminateCall", "SDKCallCore: terminateCall uid = %u _currentState=%d", peerUid,
          currentStateType());
  if (peerUid != 0 && peerUid == this->peerUid()) state().terminateCall(peerUid);
}

bool SDKCallCore::handsFree(bool on) {
  platform::assertMainThread();
  return callSession_ ? callSession_->handsfree(on) : false;
}

void SDKCallCore::mute(bool on) {
  platform::assertMainThread();
  if (!callSession_) {
    logError("SDKCallCore::mute", "Call mute failed, call session hasn't established.");
    return;
  }
  if (!callSession_->switchMic(!on)) logError("SDKCallCore::mute", "Call mute(%d) failed.", on ? 1 : 0);
}

int32_t SDKCallCore::getSignalStrength() {
  platform::assertMainThread();
  return callSession_ ? callSession_->getNetworkStrength() : 0;
}

int32_t SDKCallCore::getCallStat() {
  platform::assertMainThread();
  switch (currentStateType()) {
    case kCallStateInitializing:
    case kCallStateReady:
      return kCallStatSettingUp;
    case kCallStateConnecting:
    case kCallStateWaiting:
      return kCallStatOutgoing;
    case kCallStateConnected:
      return kCallStatTalking;
    default:
      return kCallStatNone;
  }
}

int32_t SDKCallCore::getPeerClientType() {
  platform::assertMainThread();
  const int32_t version = peerVersion();
  switch (version) {
    case 0:
      return 0;
    case kSessionCallVersion:
      return 3;
    case kSessionCallVersionNoVoIP:
    case kVoIPVersion:
      return 2;
    default:
      return version;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Road operations.

void SDKCallCore::clearCallInfo() {
  platform::assertMainThread();
  setPeerUid(0);
  setPeerVersion(0);
  setUuid(std::nullopt);
  mediaStarted_ = false;
  direction_ = kCallDirectionNone;
  if (!callSession_) return;
  std::shared_ptr<CallSession> session = std::move(callSession_);
  ++sessionGeneration_;
  session->setDelegate(nullptr);
  session->switchMic(false);
  dataTraffic_ = session->disconnect();
  // The toolbox may already be gone when the road goes down last.
  if (IntelligentMediaToolbox* toolbox = IntelligentMediaToolbox::publishedObject())
    toolbox->releaseCallSession();
}

void SDKCallCore::connectCallSession(uint32_t topSid, uint32_t timestamp, bool outgoing) {
  platform::assertMainThread();
  if (!callSession_) {
    callSession_ = IntelligentMediaToolbox::sharedObject().createCallSession();
    ++sessionGeneration_;
    if (callSession_) callSession_->setDelegate(static_cast<CallSessionDelegate*>(this));
  }
  const int32_t networkType = NetworkInfo::sharedObject().networkState() == kNetworkStateWifi
                                  ? kNetworkTypeWifi
                                  : kNetworkTypeMobile3G;
  const auto auth = storage_->authStorage();
  const std::vector<uint8_t> cookie = auth->cookie().value_or(platform::Bytes{});
  mediaStarted_ =
      callSession_ && callSession_->connect(serverList_, topSid, topSid, auth->uid(), peerUid(), cookie,
                                            timestamp, networkType, kPeerLostTimeoutMs, outgoing);
  if (!mediaStarted_) {
    logError("SDKCallCore::connectCallSession", "Call session connect failed!");
    state().onCallEvent(kCallEventSessionConnectFailed);
    return;
  }
  logInfo("SDKCallCore::connectCallSession", "Call session connect succeeded!");
  // A VoIP caller waits for the peer to show up in the session instead.
  if (!(peerVersion() == kVoIPVersion && currentStateType() == kCallStateConnecting))
    state().onMediaInitialzed();
}

void SDKCallCore::updateServerList(const std::vector<MediaProxyInfo>& list, int32_t type) {
  platform::assertMainThread();
  switch (type) {
    case 0:
      serverList_ = list;
      break;
    case -1:
      serverList_.erase(std::remove_if(serverList_.begin(), serverList_.end(),
                                       [&](const MediaProxyInfo& have) {
                                         return std::any_of(list.begin(), list.end(),
                                                            [&](const MediaProxyInfo& gone) {
                                                              return sameProxy(have, gone);
                                                            });
                                       }),
                        serverList_.end());
      break;
    case 1:
      serverList_.insert(serverList_.end(), list.begin(), list.end());
      break;
    default:
      logInfo("SDKCallCore::updateServerList", "Unknonw media info change type: %d", type);
      break;
  }
  if (callSession_) callSession_->updateServerList(serverList_);
}

void SDKCallCore::onLoginStatusChanged(const platform::Value& userInfo) {
  isLogined_ = userInfo[kLoginStateLoggedinKey].asBool();
  if (!isLogined_) state().onCallEvent(kCallEventLoginLost);
}

void SDKCallCore::onTimeout() {
  platform::assertMainThread();
  stopTimer();
  state().onTimeout();
}

// ---------------------------------------------------------------------------------------------------------
// The state machine.

void SDKCallCore::changeStateTo(int32_t type) {
  platform::assertMainThread();
  if (type == kCallStateNone) {
    logError("SDKCallCore::changeStateTo", "Change to invalid state.");
    return;
  }
  if (currentStateType() == type) return;
  std::unique_ptr<CallStateBase> next = createState(type);
  if (!next) return;
  logInfo("SDKCallCore::changeStateTo", "Call change state to: %d", type);
  if (currentState_) currentState_->leaveState();
  // The old state stays alive until the next change: its handler is still returning.
  retiredState_ = std::move(currentState_);
  currentState_ = std::move(next);
  state().enterState();
}

std::unique_ptr<CallStateBase> SDKCallCore::createState(int32_t type) {
  platform::assertMainThread();
  switch (type) {
    case kCallStateIdle:
      return std::make_unique<CallStateIdle>(*this);
    case kCallStateInitializing:
      return std::make_unique<CallStateInitializing>(*this);
    case kCallStateReady:
      return std::make_unique<CallStateReady>(*this);
    case kCallStateConnecting:
      return std::make_unique<CallStateConnecting>(*this);
    case kCallStateWaiting:
      return std::make_unique<CallStateWaiting>(*this);
    case kCallStateConnected:
      return std::make_unique<CallStateConnected>(*this);
    default:
      logError("SDKCallCore::createState", "Unknown call state type: %d", type);
      return nullptr;
  }
}

int32_t SDKCallCore::currentStateType() const {
  platform::assertMainThread();
  return currentState_ ? currentState_->type() : kCallStateNone;
}

CallStateBase& SDKCallCore::state() {
  // The machine lives on the main thread: every report from elsewhere is queued there first.
  platform::assertMainThread();
  return *currentState_;
}

void SDKCallCore::startTimer(double seconds) {
  platform::assertMainThread();
  stopTimer();
  timer_ = platform::Timer::scheduled(seconds, false, [weak = weakSelf()] {
    if (auto life = weak.lock()) (*life)->onTimeout();
  });
}

void SDKCallCore::stopTimer() {
  platform::assertMainThread();
  if (!timer_) return;
  timer_->invalidate();
  timer_.reset();
}

bool SDKCallCore::changeToNewCall(uint32_t peerUid, int32_t peerVersion) {
  platform::assertMainThread();
  if (const uint32_t old = this->peerUid(); old != 0) {
    if (old == peerUid) {
      logError("SDKCallCore::changeToNewCall", "Call state machine messed, change to the same call.");
      return false;
    }
    state().hungUpCall(old);
  }
  setPeerUid(peerUid);
  return state().call(peerUid, peerVersion);
}

bool SDKCallCore::changeToNewIncomingCall(uint32_t peerUid, int32_t peerVersion,
                                          const std::optional<std::string>& uuid) {
  platform::assertMainThread();
  const uint32_t old = this->peerUid();
  if (old == 0 || old == peerUid) {
    logError("SDKCallCore::changeToNewIncomingCall",
             "Invalid new incoming call change request, caller uid: %d, current peer uid: %d", int(peerUid),
             int(old));
    return false;
  }
  state().hungUpCall(old);
  setPeerUid(peerUid);
  return state().onIncomingCall(peerUid, peerVersion, uuid);
}

VoIPCapability SDKCallCore::getVoIPCapability() const { return VoIPCapability{}; }

VoIPHeader SDKCallCore::getVoIPHeader() const {
  platform::assertMainThread();
  VoIPHeader header;
  header.uuid = uuid();
  header.fromUid = selfUid();
  header.toUid = peerUid();
  return header;
}

uint32_t SDKCallCore::selfUid() const { return storage_->authStorage()->uid(); }

std::optional<std::string> SDKCallCore::uuid() const {
  platform::MutexLock hold(uuidMutex_);
  return uuid_;
}

void SDKCallCore::setUuid(std::optional<std::string> uuid) {
  platform::MutexLock hold(uuidMutex_);
  uuid_ = std::move(uuid);
}

void SDKCallCore::sendBye() { voipWrapper_->voipBye(getVoIPHeader()); }

// ---------------------------------------------------------------------------------------------------------
// The session-call answers. Apart from an incoming call request and a media change, they belong to no VoIP
// call.

void SDKCallCore::onCallRequestSuccess(uint32_t peerUid, uint32_t topSid) {
  platform::assertMainThread();
  if (peerVersion() == kVoIPVersion) return;
  if (peerVersion() == 0) setPeerVersion(kSessionCallVersion);
  setPeerUid(peerUid);
  callWrapper_->notifyCallIsReady(peerUid, topSid);
}

void SDKCallCore::onCallRequestFailed() {
  platform::assertMainThread();
  if (peerVersion() == kVoIPVersion) return;
  if (peerUid() != 0)
    state().onCallEvent(kCallEventCallRequestFailed);
  else
    logError("SDKCallCore::onCallRequestFailed",
             "No call currently, dropped the call request failed result!");
}

void SDKCallCore::onJoinLineSuccessWithPeerUid(uint32_t peerUid,
                                               const std::vector<MediaProxyInfo>& mediaProxyList,
                                               uint32_t topSid, uint32_t timestamp) {
  platform::assertMainThread();
  if (peerVersion() == kVoIPVersion) return;
  if (peerVersion() == 0) {
    logError("SDKCallCore::onJoinLineSuccessWithPeerUid",
             "Invalid join line success info, peer version is unknown.");
    return;
  }
  if (peerUid != this->peerUid() || mediaStarted_) return;
  serverList_ = mediaProxyList;
  const int32_t state = currentStateType();
  connectCallSession(topSid, timestamp, state == kCallStateConnecting || state == kCallStateWaiting);
}

void SDKCallCore::onJoinLineFailed() {
  platform::assertMainThread();
  if (peerVersion() == kVoIPVersion) return;
  if (peerUid() != 0)
    state().onCallEvent(kCallEventJoinLineFailed);
  else
    logInfo("SDKCallCore::onJoinLineFailed", "No call currently, dropped the line join failed result!");
}

void SDKCallCore::onCallResponse(int32_t response, uint32_t calleeUid) {
  platform::assertMainThread();
  if (peerVersion() == kVoIPVersion) return;
  if (peerUid() == 0) {
    logError("SDKCallCore::onCallResponse", "No call currently, dropped the call response result!");
  } else if (calleeUid != peerUid()) {
    logError("SDKCallCore::onCallResponse", "Not the same callee, dropped the call response result!");
  } else if (response == 1) {
    state().onCallAccepted(calleeUid);
  } else {
    state().onCallRejected(calleeUid);
  }
}

void SDKCallCore::onCallCanceled() {
  platform::assertMainThread();
}

void SDKCallCore::onCallEvent(int32_t event, uint32_t peerUid) {
  platform::assertMainThread();
  if (peerVersion() == kVoIPVersion) return;
  if (this->peerUid() == 0)
    logError("SDKCallCore::onCallEvent", "No call currently, dropped the call event!");
  else if (peerUid != this->peerUid())
    logError("SDKCallCore::onCallEvent", "Not the same callee, dropped the call event!");
  else
    state().onCallEvent(event);
}

void SDKCallCore::onMediaInfoChanged(int32_t changeType, const std::vector<MediaProxyInfo>& mediaProxyList,
                                     uint32_t /*timestamp*/) {
  platform::assertMainThread();
  if (callSession_)
    updateServerList(mediaProxyList, changeType);
  else
    logError("SDKCallCore::onMediaInfoChanged", "Call session is not found when media info changed.");
}

void SDKCallCore::onPeerCapability(uint32_t peerUid, bool /*speexMode*/, bool /*signalFrame*/) {
  platform::assertMainThread();
  if (peerVersion() == kVoIPVersion) return;
  if (this->peerUid() == 0)
    logError("SDKCallCore::onPeerCapability", "No call currently, dropped the peer capability!");
  else if (peerUid != this->peerUid())
    logError("SDKCallCore::onPeerCapability", "Not the same callee, dropped the peer capability!");
}

void SDKCallCore::onIncomingCallRequest(uint32_t callerUid, uint32_t topSid, int32_t version) {
  platform::assertMainThread();
  if (callerUid == 0 || topSid == 0) {
    logError("SDKCallCore::onIncomingCallRequest", "Invalid caller info.");
    return;
  }
  // A call that came as a session call stays one, whatever version the caller's client announces: with
  // version 3 the road would take the call for a VoIP one and drop its line join and events.
  const int32_t sessionVersion = version == kVoIPVersion ? kSessionCallVersionNoVoIP : version;
  if (state().onIncomingCall(callerUid, sessionVersion, std::nullopt)) {
    setPeerVersion(sessionVersion);
    setPeerUid(callerUid);
  } else {
    logError("SDKCallCore::onIncomingCallRequest", "Incoming call request failed!");
  }
}

// ---------------------------------------------------------------------------------------------------------
// The VoIP answers, matched to the call by its uuid.

void SDKCallCore::onVoIPInitReqAck(const std::string& uuid, int32_t peerVersion) {
  platform::assertMainThread();
  logInfo("SDKCallCore::onVoIPInitReqAck", "VoIP - InitReqAck, uuid: %s", uuid.c_str());
  setPeerVersion(peerVersion);
  if (peerVersion != kVoIPVersion) {
    // The callee's client does not take VoIP invitations: the call goes on as a session call.
    callWrapper_->call(peerUid());
    return;
  }
  setUuid(uuid);
  if (currentStateType() != kCallStateConnecting) {
    logError("SDKCallCore::onVoIPInitReqAck", "Unexpected call state: %d when received InitReqAck",
             currentStateType());
    sendBye();
    setUuid(std::nullopt);
  }
}

void SDKCallCore::onVoIPCheck(const VoIPHeader& header) {
  platform::assertMainThread();
  logInfo("SDKCallCore::onVoIPCheck", "VoIP - Check, uuid: %s", text(header.uuid));
  VoIPHeader reply;
  reply.uuid = header.uuid;
  reply.fromUid = header.toUid != 0 ? header.toUid : selfUid();
  reply.toUid = header.fromUid;
  voipWrapper_->replyVoipCheck(reply, getVoIPCapability());
}

void SDKCallCore::onVoIPInitResult(const std::string& uuid, const VoIPCapability& /*peerCapability*/,
                                   uint32_t topSid, uint32_t timestamp,
                                   const std::vector<MediaProxyInfo>& mediaProxyList,
                                   const MediaFrameInfo& /*frameInfo*/) {
  platform::assertMainThread();
  const auto current = this->uuid();
  if (current != uuid) {
    logError("SDKCallCore::onVoIPInitResult", "Invalid voip init result, uuid: %s, _current uuid: %s",
             uuid.c_str(), text(current));
    return;
  }
  logInfo("SDKCallCore::onVoIPInitResult", "VoIP - InitResult, uuid: %s", uuid.c_str());
  if (mediaStarted_) {
    logInfo("SDKCallCore::onVoIPInitResult", "Unexpected media started state detected.");
    return;
  }
  serverList_ = mediaProxyList;
  connectCallSession(topSid, timestamp, true);
  voipWrapper_->replyVoipInitResult(uuid);
}

void SDKCallCore::onVoIPInviteRequest(const std::string& uuid, uint32_t inviterUid,
                                      const VoIPCapability& /*inviterCapability*/, uint32_t topSid,
                                      uint32_t timestamp, const std::vector<MediaProxyInfo>& mediaProxyList,
                                      const MediaFrameInfo& /*frameInfo*/) {
  platform::assertMainThread();
  if (!state().onIncomingCall(inviterUid, kVoIPVersion, uuid)) {
    logInfo("SDKCallCore::onVoIPInviteRequest",
            "Call is busying now, reject the invite request(uuid: %s), current uuid: %s", uuid.c_str(),
            text(this->uuid()));
    return;
  }
  logInfo("SDKCallCore::onVoIPInviteRequest", "VoIP - InviteRequest, uuid: %s", uuid.c_str());
  if (mediaStarted_) {
    logInfo("SDKCallCore::onVoIPInviteRequest", "Media has been already started.");
    return;
  }
  setPeerVersion(kVoIPVersion);
  setUuid(uuid);
  setPeerUid(inviterUid);
  serverList_ = mediaProxyList;
  connectCallSession(topSid, timestamp, false);
}

void SDKCallCore::onVoIPInviteRequestAck(const std::string& uuid, int32_t state) {
  platform::assertMainThread();
  const auto current = this->uuid();
  if (current != uuid) {
    logError("SDKCallCore::onVoIPInviteRequestAck",
             "Invalid invite request ack, dropped the ack with uuid: %s, current uuid: %s!", uuid.c_str(),
             text(current));
    return;
  }
  logInfo("SDKCallCore::onVoIPInviteRequestAck", "VoIP - InviteRequestAck, uuid: %s, state: %d", uuid.c_str(),
          state);
  if (state == 2) this->state().onCallEvent(kCallEventPeerBusy);
}

void SDKCallCore::onVoIPInviteAnswer(const std::string& uuid, int32_t response) {
  platform::assertMainThread();
  const auto current = this->uuid();
  if (current != uuid) {
    logError("SDKCallCore::onVoIPInviteAnswer",
             "Invalid invite answer, dropped the answer with uuid: %s, current uuid: %s!", uuid.c_str(),
             text(current));
    return;
  }
  logInfo("SDKCallCore::onVoIPInviteAnswer", "VoIP - InviteAnswer, uuid: %s", uuid.c_str());
  voipWrapper_->replyVoipInviteAnswer(getVoIPHeader());
  if (response == 1) {
    state().onCallAccepted(peerUid());
  } else {
    sendBye();
    state().onCallRejected(peerUid());
  }
}

void SDKCallCore::onVoIPInviteAnswerAck(const std::string& uuid) {
  platform::assertMainThread();
  logInfo("SDKCallCore::onVoIPInviteAnswerAck", "VoIP - InviteAnswerAck, uuid: %s", uuid.c_str());
}

void SDKCallCore::onVoIPBye(const std::string& uuid) {
  platform::assertMainThread();
  const auto current = this->uuid();
  if (current != uuid) {
    logError("SDKCallCore::onVoIPBye", "Invalid voip bye, dropped the bye with uuid: %s, current uuid: %s!",
             uuid.c_str(), text(current));
    return;
  }
  logInfo("SDKCallCore::onVoIPBye", "VoIP - Bye, uuid: %s", uuid.c_str());
  voipWrapper_->voipByeAck(getVoIPHeader());
  state().onCallEvent(kCallEventPeerHungUp);
}

void SDKCallCore::onVoIPByeAck(const std::string& uuid) {
  platform::assertMainThread();
  logInfo("SDKCallCore::onVoIPByeAck", "VoIP - ByeAck, uuid: %s", uuid.c_str());
}

// ---------------------------------------------------------------------------------------------------------
// The call session's reports: they may come from the media library's thread and reach the state on the
// main queue, in order with everything else.

void SDKCallCore::postSessionReport(const char* what, std::function<void()> report) {
  platform::DispatchQueue::main()->async(
      [weak = weakSelf(), generation = sessionGeneration_.load(), what, report = std::move(report)] {
        auto life = weak.lock();
        if (!life) return;
        if ((*life)->sessionGeneration_.load() != generation) {
          logInfo("SDKCallCore::postSessionReport", "Dropped a report of a released call session: %s", what);
          return;
        }
        report();
      });
}

void SDKCallCore::onCallSessionConnected() {
  logInfo("SDKCallCore::onCallSessionConnected", "Call session connected.");
}

void SDKCallCore::onCallSessionDisconnected() {
  logInfo("SDKCallCore::onCallSessionDisconnected", "Call session disconnected!");
}

void SDKCallCore::onCallSessionPeerInSession() {
  postSessionReport("peer in session", [this] {
    logInfo("SDKCallCore::onCallSessionPeerInSession", "Call session peer joined channel!");
    state().onMediaInitialzed();
  });
}

void SDKCallCore::onCallSessionPeerAcceptted() {
  postSessionReport("peer accepted", [this] {
    logInfo("SDKCallCore::onCallSessionPeerAcceptted", "Call session peer accepted!");
    state().onCallAccepted(peerUid());
  });
}

void SDKCallCore::onCallSessionPeerOffline() {
  postSessionReport("peer offline", [this] { state().onCallEvent(kCallEventPeerOffline); });
}

void SDKCallCore::onCallSessionAudioDeviceLost() {
  postSessionReport("audio device lost", [this] { state().onCallEvent(kCallEventAudioDeviceLost); });
}
