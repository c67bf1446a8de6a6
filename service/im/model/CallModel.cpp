#include "service/im/model/CallModel.h"

#include <cstdio>
#include <cstdlib>

#include "media/facade/RingUtil.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImMessage.h"

namespace {

constexpr const char* kTag = "CallModel";

// Call-log types the model itself chooses or sounds by.
constexpr int32_t kLogMissed = 1;
constexpr int32_t kLogNotConnected = 4;
constexpr int32_t kLogBusy = 6;
constexpr int32_t kLogEndedIncoming = 9;
constexpr int32_t kLogPeerHungUp = 10;

// The peer's client kind for a mobile-link call, which watches its own peer.
constexpr int32_t kPeerClientMobileLink = 1;
// Presence state of an offline user.
constexpr int32_t kStateOffline = 2;

void writeDefault(const char* key, bool value) {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(key, value);
  defaults.synchronize();
}

std::string describeStatus(const std::shared_ptr<UserStatus>& status) {
  if (!status) return "(null)";
  return "<UserStatus state=" + std::to_string(status->state()) +
         " platform=" + std::to_string(status->platform()) + " network=" + std::to_string(status->network()) +
         ">";
}

}  // namespace

CallModel& CallModel::sharedObject() { return platform::SharedObject<CallModel>::get("CallModel"); }

std::shared_ptr<CallModel> CallModel::shared() {
  return platform::SharedObject<CallModel>::shared("CallModel");
}

void CallModel::resetSharedObject() { platform::SharedObject<CallModel>::reset(); }

CallModel::CallModel() : CallModel(std::make_unique<CallCore>()) {}

CallModel::CallModel(std::unique_ptr<CallCore> core) : callCore_(std::move(core)) {
  callCore_->setDelegate(this);
  callStatistic_.set(std::make_shared<KivoCallStat>());
  observe();
}

CallModel::~CallModel() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (callCore_->delegate() == this) callCore_->setDelegate(nullptr);
}

void CallModel::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const char* name :
       {kUserInfoChangeNotification, kUserStatusChangedNotification, kUserPortraitQueriedNotification})
    center.addObserver(this, name, [this](const platform::Notification& n) { onUserInfoChanged(n); });
  center.addObserver(this, kLoggedInUserChangeNotification,
                     [this](const platform::Notification& n) { onLoginUserChanged(n); });
  center.addObserver(this, kLoginSucceededNotification,
                     [this](const platform::Notification&) { onLoginSucceeded(); });
}

// ---- Notifications ----

void CallModel::postLater(const char* name, platform::Value info, std::string line) {
  std::weak_ptr<platform::Object> self = weak_from_this();
  platform::DispatchQueue::main()->async([self, name, info = std::move(info), line = std::move(line)] {
    auto sender = self.lock();
    if (!sender) return;  // the model went before its turn came
    if (!line.empty()) logInfo(kTag, "%s", line.c_str());
    platform::NotificationCenter::defaultCenter().post(name, sender, info);
  });
}

void CallModel::pauseChannel() {
  platform::assertMainThread();
  uint32_t category = 0;
  platform::audio::AudioSessionService::sharedObject().getProperty(platform::audio::kSessionPropertyCategory,
                                                                   &category);
  savedCategory_ = category;
  channelPaused_ = true;
  logInfo(kTag, "CallModel pauseChannel category=0x%X", savedCategory_);
  platform::NotificationCenter::defaultCenter().post(kPauseChannelNotification, nullptr);
}

void CallModel::resumeChannel() {
  platform::assertMainThread();
  logInfo(kTag, "CallModel resumeChannel category=0x%X", savedCategory_);
  channelPaused_ = false;
  platform::NotificationCenter::defaultCenter().post(kResumeChannelNotification, nullptr);
  if (savedCategory_ != 0) {
    platform::audio::AudioSessionService::sharedObject().setProperty(
        platform::audio::kSessionPropertyCategory, savedCategory_);
    savedCategory_ = 0;
  }
}

// ---- The call record ----

void CallModel::loadSelfStatisticData() {
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  auto status = me ? me->status() : nullptr;
  const bool multiPoint = im && im->otherOnlineClients().size() > 1;
  editStat([&](KivoCallStat& stat) {
    stat.mFromUid = me ? me->uid().value_or(0) : 0;
    stat.mLocalNetType = status ? status->network() : 0;
    stat.mMutiPoint = multiPoint;
  });
}

int32_t CallModel::remoteNetType(uint32_t uid) {
  auto im = ImModel::sharedObject();
  auto user = im ? im->locateUser(uid) : nullptr;
  auto base = user ? user->baseInfo() : nullptr;
  auto status = base ? base->status() : nullptr;
  return status ? status->network() : 0;
}

// ---- Placing and answering ----

int32_t CallModel::convertProtoType(int32_t platform) {
  return platform == 1 ? kCallProtoSession : kCallProtoVoIP;
}

bool CallModel::call(uint32_t peerUid) {
  platform::assertMainThread();
  loadSelfStatisticData();
  const int32_t remoteNet = remoteNetType(peerUid);
  editStat([&](KivoCallStat& stat) {
    stat.mToUid = peerUid;
    stat.mRemoteNetType = remoteNet;
    stat.mOutgoing = true;
  });
  auto users = UserInfoModel::sharedObject();
  auto peer = users ? users->retrieveUserInfo(peerUid) : nullptr;
  setPeerInfo(peer);
  if (!peer) {
    logError(kTag, "CallModel call: Callee info is not found!");
    return false;
  }
  auto status = peer->status();
  if (!status || !status->isOnline()) {
    onCallEndReason(kLogNotConnected);
    logError(kTag, "CallModel call: _peerInfo.status=%s _peerInfo.status.state=%d",
             describeStatus(status).c_str(), status ? status->state() : 0);
    return false;
  }
  isHandsFree_ = false;
  isIncoming_ = false;
  hasTalked_ = false;
  if (!callCore_->call(peerUid, convertProtoType(status->platform()))) return false;
  // A road that fails at once ends the call inside the front's call: that call is over, so it is not
  // reported as placed and leaves the channel as it was.
  if (!callCore_->isTalking()) {
    logError(kTag, "CallModel call: the call to %u ended while it was placed", peerUid);
    return false;
  }
  pauseChannel();
  return true;
}

void CallModel::acceptCall(int32_t mediaType) {
  platform::assertMainThread();
  logInfo(kTag, "CallModel acceptCall: type = %d", mediaType);
  RingUtil::stopRing();
  auto peer = peerInfo();
  callCore_->accept(peer ? peer->uid().value_or(0) : 0, mediaType);
  hasTalked_ = true;
}

bool CallModel::hungUpCall() {
  platform::assertMainThread();
  logInfo(kTag, "CallModel hungUpCall");
  isIncoming_ = false;
  hasTalked_ = false;
  RingUtil::stopRing();
  auto peer = peerInfo();
  return callCore_->hungUp(peer ? peer->uid().value_or(0) : 0);
}

void CallModel::mute(bool on) {
  platform::assertMainThread();
  logInfo(kTag, "CallModel mute: %d", on ? 1 : 0);
  callCore_->mute(on);
  isMute_ = on;
}

bool CallModel::handsFree(bool on) {
  platform::assertMainThread();
  logInfo(kTag, "CallModel handsFree: %d", on ? 1 : 0);
  const bool done = callCore_->handsFree(on);
  if (done) isHandsFree_ = on;
  return done;
}

void CallModel::reqVideoStart() {
  platform::assertMainThread();
  logInfo(kTag, "CallModel reqVideoStart");
  callCore_->reqVideoStart();
}

void CallModel::reqVideoStop() {
  platform::assertMainThread();
  logInfo(kTag, "CallModel reqVideoStop");
  callCore_->reqVideoStop();
}

void CallModel::pauseCallVideo() {
  platform::assertMainThread();
  if (VideoController* video = callCore_->getVideoController()) {
    video->muteVideo();
    video->pauseCapture();
  }
}

void CallModel::resumeCallVideo() {
  platform::assertMainThread();
  if (VideoController* video = callCore_->getVideoController()) {
    video->unmuteVideo();
    video->resumeCapture();
  }
}

void CallModel::setUIStart() {
  platform::assertMainThread();
  logInfo(kTag, "CallModel setUIStart");
  callCore_->setUIStart();
}

int32_t CallModel::getSignalStrength() {
  platform::assertMainThread();
  if (AudioController* audio = callCore_->getAudioController()) {
    mRTTSum_ += audio->getAudioRtt();
    mRTTNum_ += 1;
    const int32_t average = mRTTSum_ / mRTTNum_;
    editStat([&](KivoCallStat& stat) { stat.mRTT = average; });
  }
  return callCore_->getSignalStrength();
}

void CallModel::resetRtt() {
  platform::assertMainThread();
  mRTTSum_ = 0;
  mRTTNum_ = 0;
}

bool CallModel::isVideoSupported() { return callCore_->isVideoSupported(); }
std::shared_ptr<Call> CallModel::getKivoCall() { return callCore_->getKivoCall(); }
VideoController* CallModel::getVideoController() { return callCore_->getVideoController(); }
AudioController* CallModel::getAudioController() { return callCore_->getAudioController(); }
int32_t CallModel::getCallType() { return callCore_->getCallType(); }
int32_t CallModel::getCallStat() { return callCore_->getCallStat(); }
int32_t CallModel::getPeerClientType() { return callCore_->getPeerClientType(); }
int32_t CallModel::getNetworkDataTraffic() {
  platform::assertMainThread();
  return static_cast<int32_t>(static_cast<uint32_t>(callCore_->getNetworkDataTraffic() & 0xffffffffu));
}
int32_t CallModel::getDirection() { return callCore_->getCallDirection(); }

// ---- Incoming calls ----

void CallModel::onSDKIncomingCall(uint32_t callerUid) {
  platform::assertMainThread();
  logInfo(kTag, "CallModel onSDKIncomingCall: callerUid = %d", static_cast<int>(callerUid));
  editStat([](KivoCallStat& stat) { stat.mIsNewKivoCall = false; });
  notifyIncomingCall(callerUid);
}

void CallModel::onKivoCallIncoming(uint32_t callerUid) {
  platform::assertMainThread();
  logInfo(kTag, "CallModel onSDKIncomingCall: callerUid = %d", static_cast<int>(callerUid));
  editStat([](KivoCallStat& stat) { stat.mIsNewKivoCall = true; });
  notifyIncomingCall(callerUid);
}

void CallModel::notifyIncomingCall(uint32_t callerUid) {
  pauseChannel();
  writeDefault(kCallCrashKey, true);
  loadSelfStatisticData();
  const int32_t remoteNet = remoteNetType(callerUid);
  editStat([&](KivoCallStat& stat) {
    stat.mToUid = callerUid;
    stat.mRemoteNetType = remoteNet;
    stat.mOutgoing = false;
  });
  RingUtil::playRing();
  isHandsFree_ = false;
  isIncoming_ = true;
  hasTalked_ = false;
  auto users = UserInfoModel::sharedObject();
  auto peer = users ? users->retrieveUserInfo(callerUid) : nullptr;
  setPeerInfo(peer);
  if (!peer) logInfo(kTag, "Can't find info of user: %u", callerUid);
  postLater(kIncomingCallNotification, platform::Value(), "CallModel notification: IncomingCall");
}

void CallModel::onMissedIncomingCall(const std::string& caller) {
  platform::assertMainThread();
  logInfo(kTag, "CallModel onMissedIncomingCall: callerUid = %s", caller.c_str());
  const uint32_t uid = static_cast<uint32_t>(std::strtoul(caller.c_str(), nullptr, 10));
  if (auto im = ImModel::sharedObject())
    im->write(ImMessageDirectionIncoming, kMissedCallLog, kMissedCallSubType, uid);
}

// ---- Progress of a call ----

void CallModel::onCallAlerting() {
  platform::assertMainThread();
  editStat([](KivoCallStat& stat) { stat.mRecvAlerting = true; });
  RingUtil::stopRing();
  RingUtil::playRingBack();
  postLater(kOutgoingCallAlertingNotification, platform::Value(),
            "CallModel notification: OutgoingCallAlerting");
}

void CallModel::onCallAccepted(uint32_t /*peerUid*/) {
  platform::assertMainThread();
  RingUtil::stopRing();
  postLater(kOutgoingCallAcceptedNotification, platform::Value(),
            "CallModel notification: OutgoingCallAccepted");
  hasTalked_ = true;
}

void CallModel::onCallEstablished() {
  platform::assertMainThread();
  editStat([](KivoCallStat& stat) {
    stat.mHasEstablished = true;
    stat.mRecvFirstVoicePacket = true;
  });
  RingUtil::stopRing();
  postLater(kCallEstablishedNotification, platform::Value(),
            "CallModel notification: OutgoingCallEstablished");
}

void CallModel::onCallReconnecting() {
  platform::assertMainThread();
  postLater(kCallReconnectingNotification, platform::Value(), "CallModel notification: CallReconnecting");
}

void CallModel::onCallFirstVideoIFrame() {
  platform::assertMainThread();
  editStat([](KivoCallStat& stat) { stat.mRecvFirstVideoFrame = true; });
  postLater(kFirstVideoIFrameNotification, platform::Value(), "CallModel notification: FirstVideoIFrame");
}

void CallModel::onCallVideoReqOpen() {
  platform::assertMainThread();
  postLater(kVideoReqOpenNotification, platform::Value(), "CallModel notification: VideoReqOpen");
}

void CallModel::onCallVideoReqClose() {
  platform::assertMainThread();
  postLater(kVideoReqCloseNotification, platform::Value(), "CallModel notification: VideoReqClose");
}

void CallModel::onKivoCallMediaSdkInited() {
  platform::assertMainThread();
  logInfo(kTag, "CallModel onKivoCallMediaSdkInited");
  postLater(kKivoCallMediaSdkInitedNotification);
}

// ---- The end of a call ----

void CallModel::onCallEndReason(int32_t callLogType) {
  platform::assertMainThread();
  writeDefault(kCallCrashKey, false);
  const bool mobileLink = getPeerClientType() == kPeerClientMobileLink;
  editStat([&](KivoCallStat& stat) { stat.mIsNewKivoCall = mobileLink; });
  if (getDirection() == kCallDirectionNone) {
    logError(kTag, "Received call terminated reason: %d when there is no call currently.", callLogType);
    // The front ends a call whose road is not chosen yet (the user hangs up while the peer's presence is
    // awaited) without a direction; the channel paused for it is resumed all the same.
    if (channelPaused_) resumeChannel();
    return;
  }
  RingUtil::stopRing();
  switch (callLogType) {
    case kLogBusy:
      RingUtil::playSysSound("call_ringend");
      break;
    case 1:
    case 2:
    case 4:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
      RingUtil::playSysSound("call_finished");
      break;
    default:
      break;
  }
  isIncoming_ = false;
  hasTalked_ = false;
  const int32_t direction = getDirection();
  platform::Value::Dictionary info;
  info[kCallEndReasonKey] = platform::Value(static_cast<uint32_t>(callLogType));
  info[kCallDirectionKey] = platform::Value(direction);
  char line[96];
  std::snprintf(line, sizeof line, "CallModel notification: CallEnd, reason = %d, direction = %d",
                callLogType, direction);
  postLater(kCallEndNotification, platform::Value(std::move(info)), line);
  resumeChannel();
}

// ---- Observed notifications ----

void CallModel::onUserInfoChanged(const platform::Notification& /*notification*/) {
  platform::assertMainThread();
  auto peer = peerInfo();
  auto status = peer ? peer->status() : nullptr;
  if (!status || status->state() != kStateOffline) return;
  logInfo(kTag, "Im user status changed to offline.");
  if (getPeerClientType() == kPeerClientMobileLink) return;
  const int32_t direction = getDirection();
  const bool talking = getCallStat() >= kCallStatTalking;
  int32_t type = kLogNotConnected;
  if (direction == kCallDirectionIncoming)
    type = talking ? kLogEndedIncoming : kLogMissed;
  else if (direction == kCallDirectionOutgoing)
    type = talking ? kLogPeerHungUp : kLogNotConnected;
  onCallEndReason(type);
  callCore_->terminateCall(peer->uid().value_or(0));
}

void CallModel::onLoginUserChanged(const platform::Notification& /*notification*/) {
  platform::assertMainThread();
  logInfo(kTag, "CallModel onLoginUserChanged");
  writeDefault(kCallViaWwanAllowedKey, false);
}

void CallModel::onLoginSucceeded() {
  platform::assertMainThread();
  logInfo(kTag, "CallModel onLoginSucceeded");
  sharedObject();
}
