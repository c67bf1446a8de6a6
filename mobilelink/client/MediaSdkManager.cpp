/*
 * Drives one audio engine and an optional video engine through a call. A call runs prepareMSSDK,
 * then startMSSDK, then unprepareMSSDK, which puts the call state back so the next start is
 * accepted. Engine events come in through static callbacks, hop to the main queue and reach the
 * newest manager through gCurrent; the event handlers there update the connection states and
 * report to the delegate. Once a media server login succeeds, a repeating timer reads round trip
 * and loss and moves the encoder between its modes. The code that touches an engine first checks
 * that an instance exists, so calls and events arriving outside a call do nothing.
 */
#include "mobilelink/client/MediaSdkManager.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <utility>

#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/device/Application.h"

namespace {
constexpr const char* kTag = "MediaSdkManager";
constexpr int kPeerAliveThreshold = 20;
// At 250 ms or more, a network without WiFi is treated as slow; 249 ms already counts towards
// leaving that mode.
constexpr int kSlowRttMs = 250;
// The two loss limits lie apart so the mode does not flap: 6% enters audio-loss mode, 1% or less
// counts towards leaving it, and 2% to 5% changes neither the mode nor the count.
constexpr int kLossHighPercent = 5;
constexpr int kLossLowPercent = 1;
constexpr int kGoodRttChecks = 2;
constexpr int kLowLossChecks = 10;

// The manager that the engine's callback reaches (the newest), and its background task.
platform::Mutex gCurrentMutex;
MediaSdkManager* gCurrent GUARDED_BY(gCurrentMutex) = nullptr;
// Holds at most one task id. Whoever swaps an id out under the lock owns it and must end it.
platform::BackgroundTaskId gBgTask GUARDED_BY(gCurrentMutex) = platform::kInvalidBackgroundTask;

// Ends a background task taken from gBgTask; the application is never called holding the lock.
void endBgTask(platform::BackgroundTaskId task) {
  if (task == platform::kInvalidBackgroundTask) return;
  Log::i(kTag, "MediaSdkManager backgroundTask stopped");
  platform::Application::sharedApplication().endBackgroundTask(task);
}

// Can be called from the expiry handler, the main queue block and the destructor. The exchange
// hands the id to just one of them, so a task is not ended twice; the others get the invalid id
// and endBgTask returns at once.
void stopBgTask() EXCLUDES(gCurrentMutex) {
  platform::BackgroundTaskId task;
  {
    platform::MutexLock lock(gCurrentMutex);
    task = std::exchange(gBgTask, platform::kInvalidBackgroundTask);
  }
  endBgTask(task);
}
}  // namespace

// The audio engine must not be null, since it is used without a check; a null video engine is
// allowed. The config is a borrowed pointer and has to stay valid while calls are started.
// Environment functions left empty are filled in one by one, so a caller can replace just one of
// them.
MediaSdkManager::MediaSdkManager(std::unique_ptr<AudioEngine> audio, KivoConfig* config, Environment env,
                                 std::unique_ptr<VideoEngine> video)
    : audio_(std::move(audio)), config_(config), env_(std::move(env)), video_(std::move(video)) {
  if (!env_.localIPv4) env_.localIPv4 = [] { return deviceLocalIPv4(); };
  if (!env_.isWiFi) env_.isWiFi = [] { return NetUtil::isWiFiAvaiable(); };
  if (!env_.netType) {
    env_.netType = [] {
      if (!NetUtil::isNetworkAvaiable()) return NetUtil::kNetNone;
      return NetUtil::isWiFiAvaiable() ? NetUtil::kNetWifi : NetUtil::kNetMobile;
    };
  }
  // The last manager constructed takes over the engine events from any earlier one.
  platform::MutexLock lock(gCurrentMutex);
  gCurrent = this;
}

MediaSdkManager::~MediaSdkManager() {
  stopAudioStatusCheck();
  {
    platform::MutexLock lock(gCurrentMutex);
    // A newer manager may have registered since; clearing without this test would cut off its
    // events. Once cleared, event blocks still waiting in the main queue find no manager and skip
    // the handler.
    if (gCurrent == this) gCurrent = nullptr;
  }
  stopBgTask();
  if (audio_->hasInstance()) {
    audio_->stopCapture();
    audio_->disconnect();
    audio_->releaseInstance();
  }
  if (hasVideoEngine()) video_->releaseInstance();
}

// Returns the per-call fields to their starting values. Peer network type 5 matches none of the
// values tested in configAudioParams and configVideoParams, so until setPeerNetType is called the
// fallback branches apply. The encoder mode flags are not touched here: configAudioParams and
// resetAudioStatusCheck set them again during the next call.
void MediaSdkManager::resetState() {
  vsConnState_ = 10;
  isVideoFirstFrameArrived_ = false;
  sdkStarted_ = false;
  isIncoming_ = false;
  peerNetType_ = 5;
  peerScreenWidth_ = 240;
  peerScreenHeight_ = 320;
  msConnState_ = 0;
  msConnected_ = false;
  peerConnected_ = false;
  hasAccepted_ = false;
}

std::vector<MediaIpInfo> MediaSdkManager::listOf(const std::vector<IpInfo>& infos) {
  std::vector<MediaIpInfo> out;
  for (const auto& info : infos) {
    MediaIpInfo entry;
    entry.ip = info.mIp;
    // Ports arrive as 64-bit integers and are narrowed to 16 bits, so values from 0 to 65535 come
    // through unchanged.
    for (int64_t p : info.mUdpPorts) entry.udpPorts.push_back(static_cast<uint16_t>(p));
    for (int64_t p : info.mTcpPorts) entry.tcpPorts.push_back(static_cast<uint16_t>(p));
    out.push_back(std::move(entry));
  }
  return out;
}

// Runs on an engine thread: only the background task and the main queue are touched here.
void MediaSdkManager::forwardEngineEvent(int event, void (MediaSdkManager::*handler)(int)) {
  {
    // The new task begins before the previous one is ended, so there is no gap without a
    // background task when events follow each other closely. The expiry handler ends whatever task
    // is held at that time.
    const auto task = platform::Application::sharedApplication().beginBackgroundTask([] { stopBgTask(); });
    platform::BackgroundTaskId previous;
    {
      platform::MutexLock lock(gCurrentMutex);
      previous = std::exchange(gBgTask, task);
    }
    endBgTask(previous);
  }
  // The manager is looked up when the block runs, not when the event is raised, because it may be
  // destroyed or replaced in between. The lock is released before the handler is called, so the
  // handler does not run under it.
  platform::DispatchQueue::main()->async([event, handler] {
    MediaSdkManager* manager;
    {
      platform::MutexLock lock(gCurrentMutex);
      manager = gCurrent;
    }
    if (manager) (manager->*handler)(event);
    stopBgTask();
  });
}

void MediaSdkManager::engineCallback(int event) { forwardEngineEvent(event, &MediaSdkManager::onAudioEvent); }

// Sets up the engines for a call without connecting them. A negative callType means audio only. An
// engine that already has an instance keeps it and its settings.
void MediaSdkManager::prepareMSSDK(bool incoming, bool group, int callType) {
  audio_->initAudioSession();
  // These are the base values for the frame rates in getVideoStatusInfo; a new call's frame
  // counters must not be compared with the last call's.
  mLastPlayedCount = mLastCameraCapCount = mLastEncodeCount = 0;
  Log::v(kTag, "prepareSDK isIncoming=%d isGroup=%d callType=%d", incoming ? 1 : 0, group ? 1 : 0, callType);
  // Has to be set before prepareVideo below, which derives the caller role from it.
  isIncoming_ = incoming;
  isGroup_ = group;
  if (!audio_->hasInstance()) {
    audio_->createInstance();
    audio_->setMsgCallback(&MediaSdkManager::engineCallback);
    audio_->setJitterConfig(80, 120, 1000, 3000);
  }
  if (callType >= 0 && video_ && !video_->hasInstance()) prepareVideo();
}

bool MediaSdkManager::startMSSDK(int32_t sid, const PKivoMediaServerInfo& info, int callType) {
  // A repeated start is reported as success and leaves the running call alone; resetState clears
  // the flag for the next call.
  if (sdkStarted_) {
    Log::e("call", "startSDK but _sdkStarted");
    return true;
  }
  sdkStarted_ = true;
  if (!audio_->hasInstance()) {
    Log::e(kTag, "startMSSDK but _mediaHandle == NULL");
    return false;
  }
  // A named empty list, so that both references below can bind to it when the message carries no
  // servers; it has to live as long as they do.
  const std::vector<IpInfo> noServers;
  const auto& media = info.mMediaProxyInfo ? *info.mMediaProxyInfo : noServers;
  const auto& video = info.mVideoProxyInfo ? *info.mVideoProxyInfo : noServers;
  // The cookie is a secret: only its length is logged.
  Log::i(kTag, "startMSSDK sid=%u cookieLen=%d msCount=%d, vsCount=%d", static_cast<unsigned>(sid),
         static_cast<int>(info.mCookie ? info.mCookie->size() : 0), static_cast<int>(media.size()), static_cast<int>(video.size()));
  audioAddrs_ = listOf(media);
  audio_->prepare(static_cast<uint32_t>(config_->identity().uid), static_cast<uint32_t>(sid),
                  info.mCookie.value_or(platform::Bytes()),
                  static_cast<uint32_t>(info.mTimestamp), audioAddrs_);
  audio_->fixCompactHeader(true);
  configAudioParams();
  // Group calls are heard at once. A one-to-one call stays muted and paused until onAnswerCall,
  // unless the answer already came between prepareMSSDK and this start, which hasAccepted_
  // remembers.
  if (isGroup_ || hasAccepted_) {
    audio_->muteMe(false);
    audio_->resumeMedia();
  } else {
    audio_->muteMe(true);
    audio_->pauseMedia();
  }
  audio_->enableCompactVoiceHeader(true);
  // The statistics take the role at connect: the caller's pings when the peer answers, the callee's sniffer.
  audio_->setCallRole(!isIncoming_, isGroup_);
  // Addresses, encoder, mute state and role are all set before this point, so the connection
  // begins with them in place.
  audio_->connect();
  if (callType >= 0 && hasVideoEngine()) startVideo(sid, info);
  return true;
}

// Takes a fresh server list during a call. A missing or empty list is skipped, so the engine keeps
// the addresses it has; audio and video are handled independently.
void MediaSdkManager::applyRegetRes(const PKivoMediaServerInfo& info) {
  Log::i(kTag, "applyRegetRes");
  if (audio_->hasInstance() && info.mMediaProxyInfo && !info.mMediaProxyInfo->empty()) {
    audioAddrs_ = listOf(*info.mMediaProxyInfo);
    audio_->updateMs(audioAddrs_);
  }
  if (hasVideoEngine() && info.mVideoProxyInfo && !info.mVideoProxyInfo->empty()) {
    videoAddrs_ = listOf(*info.mVideoProxyInfo);
    video_->handleRegetRes(videoAddrs_);
  }
}

// The status check is stopped first so that it does not fire during teardown, and the state is
// reset last. Events still queued after this find no engine instance and are dropped.
void MediaSdkManager::unprepareMSSDK() {
  Log::i(kTag, "unprepareSDK");
  stopAudioStatusCheck();
  if (audio_->hasInstance()) {
    audio_->stopCapture();
    audio_->disconnect();
    audio_->releaseInstance();
  }
  if (hasVideoEngine()) video_->releaseInstance();
  resetState();
}

void MediaSdkManager::stopStat() {
  Log::v(kTag, "stopStat");
  if (audio_->hasInstance()) audio_->stopStatistics();
  if (hasVideoEngine()) video_->stopStat();
}

// Picks the encoder from both networks. With WiFi here and peer type 1 or 3 it is (2, 2); with
// WiFi and another type, such as the initial 5, it is (3, 2); both send double voice. Without WiFi
// it starts in the slow mode with (3, 2) and single voice, and audioStatusCheck leaves that mode
// once the round trips prove good.
void MediaSdkManager::configAudioParams() {
  if (!audio_->hasInstance()) return;
  if (env_.isWiFi()) {
    if (peerNetType_ == 1 || peerNetType_ == 3) {
      Log::v(kTag, "configAudioParams wifi & peer (wifi/3G)");
      audio_->setEncoderType(2, 2);
    } else {
      Log::v(kTag, "configAudioParams wifi & peer no wifi");
      audio_->setEncoderType(3, 2);
    }
    isGPRSMode_ = false;
    audio_->enableSendDoubleVoice(true);
  } else {
    Log::v(kTag, "configAudioParams 2G/3G");
    audio_->setEncoderType(3, 2);
    isGPRSMode_ = true;
    audio_->enableSendDoubleVoice(false);
  }
  audio_->updatePeersNetworkType(env_.netType(), peerNetType_);
}

void MediaSdkManager::onAnswerCall() {
  if (!audio_->hasInstance()) {
    Log::w(kTag, "onAnswerCall but NULL _mediaHandle");
    return;
  }
  Log::v(kTag, "onAnswerCall");
  // Kept for startMSSDK, which would otherwise mute the call again if it runs after the answer.
  hasAccepted_ = true;
  // An incoming call starts its capture here; handleMSConnected does so only for outgoing calls.
  audio_->startCapture();
  audio_->muteMe(false);
  audio_->resumeMedia();
}

void MediaSdkManager::enablePeerAliveCheck() {
  if (!audio_->hasInstance()) {
    Log::w(kTag, "enablePeerAliveCheck but NULL _mediaHandle");
    return;
  }
  Log::v(kTag, "enablePeerAliveCheck _isGroup=%d", isGroup_ ? 1 : 0);
  audio_->enableGroupChat(isGroup_);
  audio_->enablePeerAliveCheck(true, kPeerAliveThreshold);
}

void MediaSdkManager::updateMyNet(int myNet, int peerNet) {
  if (!audio_->hasInstance()) {
    Log::w(kTag, "updateMyNet but NULL _mediaHandle");
    return;
  }
  Log::v(kTag, "updateMyNet:%d peerNet:%d", myNet, peerNet);
  audio_->updatePeersNetworkType(myNet, peerNet);
}

void MediaSdkManager::setPeerNetType(int type) {
  Log::v(kTag, "setPeerNetType %d", type);
  peerNetType_ = type;
}

void MediaSdkManager::setPeerScreenWidth(int width, int height) {
  Log::v(kTag, "setPeerScreenWidth width=%d height=%d", width, height);
  // A zero side means no usable size, and the previous one stays. A valid size is stored even
  // without a video engine, because prepareVideo reads it later.
  if (width == 0 || height == 0) return;
  peerScreenWidth_ = width;
  peerScreenHeight_ = height;
  if (hasVideoEngine()) video_->setCaptureMaxResolution(width, height);
}

// ---- engine events ----

void MediaSdkManager::onAudioEvent(int event) {
  Log::i(kTag, "mediaMsgCallBack %d", event);
  if (!audio_->hasInstance()) {
    Log::w(kTag, "mediaMsgCallBack but mediaHandle = NULL");
    return;
  }
  switch (event) {
    case 0:
    case 1: handleMSConnected(); break;
    case 2:
      Log::i(kTag, "handleMSConnecting peerConnected=%d", peerConnected_ ? 1 : 0);
      // Before the peer was ever reached this is still the first connection attempt, so the state
      // is idle and not reconnecting.
      msConnState_ = peerConnected_ ? msstate::kReconnecting : msstate::kIdle;
      report(mediaevent::kNone);
      break;
    case 3:
      Log::i(kTag, "handleMSConnectFail");
      msConnState_ = msstate::kFailed;
      report(mediaevent::kNone);
      break;
    case 4:
      Log::i(kTag, "handlePeerConntected");
      msConnState_ = msstate::kPeerReached;
      // From now until resetState, a further server login counts as a recovery in
      // handleMSConnected, not as a first login.
      peerConnected_ = true;
      report(mediaevent::kNone);
      break;
    case 5:
      Log::i(kTag, "handlePeerNotAlive msConnectState=%d", msConnState_);
      // Repeated events of this kind are reported once; the next report needs the state to have
      // changed in between, for example through event 6.
      if (msConnState_ != msstate::kPeerNotAlive) {
        msConnState_ = msstate::kPeerNotAlive;
        report(mediaevent::kNone);
      }
      break;
    case 6:
      Log::i(kTag, "handlePeerAlive");
      msConnState_ = msstate::kPeerReached;
      report(mediaevent::kNone);
      break;
    case 7:
      Log::i(kTag, "handleRegetMS");
      report(mediaevent::kReget);
      break;
    case 8:
      Log::i(kTag, "handleAudioInterrupt");
      report(mediaevent::kAudioDeviceFailed);
      break;
    case 9:
      Log::i(kTag, "handleAudioInitFail");
      report(mediaevent::kAudioDeviceFailed);
      break;
    default: break;
  }
}

// Handles a first login and a login after a drop. Until the peer has been reached, each login is
// reported as a media server login and an outgoing call starts capturing. Afterwards the state
// goes straight back to peer reached and no special event is sent.
void MediaSdkManager::handleMSConnected() {
  Log::v(kTag, "handleMSConnected peerConnected=%d", peerConnected_ ? 1 : 0);
  int event;
  if (peerConnected_) {
    msConnState_ = msstate::kPeerReached;
    event = mediaevent::kNone;
  } else {
    msConnected_ = true;
    msConnState_ = msstate::kServerLoggedIn;
    if (!isIncoming_) audio_->startCapture();
    event = mediaevent::kMediaServerLogin;
  }
  if (isIncoming_) enablePeerAliveCheck();
  // Loss mode is cleared before configAudioParams chooses the encoder again, so the flag and the
  // encoder agree after a reconnect.
  resetAudioStatusCheck();
  startAudioStatusCheck();
  configAudioParams();
  report(event);
}

// ---- audio status check ----

void MediaSdkManager::startAudioStatusCheck() {
  // The timer fires once per call to performAfter, and the flag keeps a single one pending: a
  // reconnect during the wait does not add a second chain of checks.
  if (audioStatusChecking_) return;
  audioStatusChecking_ = true;
  platform::RunLoop::main().performAfter(this, platform::Selector("audioStatusCheck", [this] { audioStatusCheck(); }),
                                        kAudioStatusCheckSeconds);
}

void MediaSdkManager::stopAudioStatusCheck() {
  audioStatusChecking_ = false;
  // The pending selector captures this manager, so it has to be cancelled before the manager goes
  // away; the destructor relies on it.
  platform::RunLoop::main().cancelPerforms(this, "audioStatusCheck");
}

void MediaSdkManager::resetAudioStatusCheck() {
  isAudioLossMode_ = false;
  countinousGood_ = 0;
}

// Two decisions in sequence: whether a network without WiFi is slow, then, if it is not in slow
// mode, whether loss calls for the other encoder. While slow mode lasts, the loss mode and its
// count stay as they are.
void MediaSdkManager::audioStatusCheck() {
  if (!audioStatusChecking_ || !audio_->hasInstance()) return;
  const int rtt = audio_->rttMs();
  const int loss = audio_->playLossRate();
  const bool wifi = env_.isWiFi();
  // A round trip of 0 is taken as no measurement yet and decides nothing.
  if (!wifi && rtt > 0) {
    if (rtt >= kSlowRttMs) {
      continousRttGood_ = 0;
      if (!isGPRSMode_) {
        isGPRSMode_ = true;
        audio_->setEncoderType(3, 2);
        audio_->enableSendDoubleVoice(false);
      }
    } else if (isGPRSMode_ && loss <= 0) {
      // Two good checks are needed. With 180 ms and no loss on both, the first raises the count to
      // 1 and the second to 2, which ends slow mode. A check under 250 ms that shows loss neither
      // counts nor resets; one at 250 ms or more starts over.
      if (++continousRttGood_ >= kGoodRttChecks) {
        isGPRSMode_ = false;
        continousRttGood_ = 0;
        // Slow mode must already be off here, since configVideoParams reads it to choose the
        // faster settings. Passing true leaves the initial rate alone because the call is already
        // running.
        configVideoParams(true);
        Log::v(kTag, "detected this is 3G or better.");
      }
    }
  }
  logInfo("MediaSdkManager", "### audio st check: GPRS(%d), rttMS(%d), playLoss(%d)", isGPRSMode_ ? 1 : 0, rtt, loss);
  if (!isGPRSMode_) {
    if (loss > kLossHighPercent) {
      countinousGood_ = 0;
      if (!isAudioLossMode_) {
        isAudioLossMode_ = true;
        audio_->setEncoderType(3, 2);
        audio_->enableSendDoubleVoice(true);
        Log::i(kTag, "switch to audio-loss mode");
      }
    } else if (loss <= kLossLowPercent && isAudioLossMode_) {
      // Leaving takes ten low-loss checks, about 50 s at one every 5 s. After nine checks at 0%,
      // one at 3% keeps the count at 9, while one at 6% sets it back to 0.
      if (++countinousGood_ >= kLowLossChecks) {
        isAudioLossMode_ = false;
        countinousGood_ = 0;
        audio_->setEncoderType(2, 2);
        // On WiFi double voice is the normal setting and stays on.
        if (!wifi) audio_->enableSendDoubleVoice(false);
        Log::i(kTag, "switch to non-audio-loss mode");
      }
    }
  }
  // The timer that led here has been used up; with the flag still set, startAudioStatusCheck would
  // return early and the checks would end.
  audioStatusChecking_ = false;
  startAudioStatusCheck();
}

// ---- AudioController ----

void MediaSdkManager::disableAudioSpeaker() {
  if (audio_->hasInstance()) audio_->switchToSpeaker(false);
}
void MediaSdkManager::enableAudioSpeaker() {
  if (audio_->hasInstance()) audio_->switchToSpeaker(true);
}
void MediaSdkManager::muteAudio() {
  if (audio_->hasInstance()) audio_->muteMe(true);
}
void MediaSdkManager::unmuteAudio() {
  if (audio_->hasInstance()) audio_->muteMe(false);
}

std::string MediaSdkManager::getAudioStatusInfo() {
  if (!audio_->hasInstance()) return std::string();
  char buf[256];
  // The engine counts bytes per second, hence the factor 8: 3000 bytes are shown as 24000 bps.
  // Text longer than the buffer is cut off.
  std::snprintf(buf, sizeof buf, "Audio statistics:\nuplink:%d bps, downlink:%d bos\nrtt:%d, rttMS:%d, lossRate:%d",
                audio_->bytesWritePerSecond() * 8, audio_->bytesReadPerSecond() * 8, audio_->rtt(), audio_->rttMs(),
                audio_->playLossRate());
  return buf;
}

int32_t MediaSdkManager::getNetworkAudioTraffic() {
  if (!audio_->hasInstance()) return 0;
  // Added as unsigned because signed overflow is undefined; a total above 2147483647 comes back as
  // a negative number.
  return static_cast<int32_t>(static_cast<uint32_t>(audio_->bytesRead()) + static_cast<uint32_t>(audio_->bytesWrite()));
}

int32_t MediaSdkManager::getAudioRtt() { return audio_->hasInstance() ? audio_->rttMs() : 0; }

// ---- video ----

void MediaSdkManager::videoEngineCallback(int event) { forwardEngineEvent(event, &MediaSdkManager::onVideoEvent); }

// Gives a new video engine instance its settings before it connects. The rates, range and
// congestion mode are starting values that configVideoParams can replace.
void MediaSdkManager::prepareVideo() {
  video_->createInstance();
  video_->setInitCodeRate(100000);
  video_->setCodeRateRange(1000, 2000000);
  video_->setInitFrameRate(10);
  video_->setCodecType(0);
  // Width and height are swapped on purpose for a portrait screen: the initial 240 by 320 asks for
  // a 320 by 240 picture, the same as the fallback.
  if (peerScreenWidth_ >= 1 && peerScreenHeight_ >= 1) video_->setPreferEncodeResolution(peerScreenHeight_, peerScreenWidth_);
  else video_->setPreferEncodeResolution(320, 240);
  video_->setPreviewEncodeResolutionSelectionMode(previewEncodeSelectionMode_);
  video_->setMsgCallback(&MediaSdkManager::videoEngineCallback);
  video_->enableVideoInterleave(true);
  video_->fixUVPlanePosition(true);
  video_->setIsCaller(!isIncoming_);
  video_->enableP2pInServer(true);
  video_->setCongestionControlMode(1);
  video_->enableModifiedCongestionControl(true);
}

// Needs an existing video instance, which startMSSDK checks. Punching is set up with the local
// address, 0 if there is none, before the engine is prepared and connected.
void MediaSdkManager::startVideo(int32_t sid, const PKivoMediaServerInfo& info) {
  videoAddrs_ = info.mVideoProxyInfo ? listOf(*info.mVideoProxyInfo) : std::vector<MediaIpInfo>();
  video_->enableP2pPunch(true, env_.localIPv4());
  const auto uid = static_cast<uint32_t>(config_->identity().uid);
  video_->prepare(uid, static_cast<uint32_t>(sid), static_cast<uint32_t>(info.mSrcId),
                  static_cast<uint32_t>(info.mTimestamp), info.mCookie.value_or(platform::Bytes()), videoAddrs_);
  video_->connectVS();
}

// Walks the interface list and returns the IPv4 address of en0, or else that of pdp_ip0, in
// network byte order. Other interfaces are logged but not used, and 0 is returned when neither has
// an address or the list can't be read.
uint32_t MediaSdkManager::deviceLocalIPv4() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return 0;
  uint32_t wifi = 0, cell = 0;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before its family is read.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    const uint32_t addr = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr, text, sizeof text);
    Log::v("call", "NAME: \"%s\" addr: %s", it->ifa_name, text);
    if (std::strcmp(it->ifa_name, "en0") == 0) wifi = addr;
    else if (std::strcmp(it->ifa_name, "pdp_ip0") == 0) cell = addr;
  }
  ::freeifaddrs(list);
  const uint32_t chosen = wifi ? wifi : cell;
  char text[INET_ADDRSTRLEN] = "0.0.0.0";
  ::inet_ntop(AF_INET, &chosen, text, sizeof text);
  Log::v("call", "Local IP addr = %s", text);
  return chosen;
}

void MediaSdkManager::configVideoParams(bool keepRate) {
  if (!hasVideoEngine()) return;
  // These defaults hold for WiFi with a peer type other than 1 or 3, and for no WiFi with peer
  // type 2. The branches below override only what differs.
  int minRate = 1000, maxRate = 1000000, mode = 1, monitor = 1000, initRate = 1000;
  const char* text = "[video-config]1k, 1k~1000k, mode1 for wifi <-> 2G";
  if (env_.isWiFi()) {
    if (peerNetType_ == 1) {
      maxRate = 2000000, mode = 2, monitor = 10000, initRate = 100000;
      text = "[video-config]100k, 1k~2000k, mode2 for both WiFi";
    } else if (peerNetType_ == 3) {
      mode = 2, monitor = 10000, initRate = 100000;
      text = "[video-config]100k, 1k~1000k, mode2 for wifi <-> 3G";
    }
  } else if (peerNetType_ != 2) {
    // Without WiFi the choice follows what the audio check has found: slow mode gives mode 1 and
    // an initial rate of 50000, otherwise mode 2 and 100000. This is why audioStatusCheck calls
    // here when it leaves slow mode.
    if (isGPRSMode_) {
      initRate = 50000;
      text = "[video-config]50k, 1k~1000k, mode1 for 2G(suspected)";
    } else {
      mode = 2, monitor = 10000, initRate = 100000;
      text = "[video-config]100k, 1k~1000k, mode2 for 3G(detected)";
    }
  }
  video_->setCodeRateRange(minRate, maxRate);
  video_->setCongestionControlMode(mode);
  video_->setLowQualityMonitor(monitor, 80, 8);
  Log::i(kTag, "%s", text);
  if (!keepRate) video_->setInitCodeRate(initRate);
}

void MediaSdkManager::checkVideoConnect() {
  if (!hasVideoEngine()) {
    Log::w(kTag, "checkVideoConnect but NULL _videoHandle");
    return;
  }
  Log::v(kTag, "checkVideoConnect");
  video_->checkConnect();
}

// Connection events change vsConnState_ and report event 0; the others report their own event with
// the state unchanged. In reportVideo(13) and reportVideo(14) the numbers are events, not the
// connection states 13 and 14 set in the same switch.
void MediaSdkManager::onVideoEvent(int event) {
  Log::i(kTag, "videoMsgCallBack %d", event);
  if (!hasVideoEngine()) {
    Log::w(kTag, "mediaMsgCallBack but videoHandle = NULL");
    return;
  }
  switch (event) {
    case 0: Log::i(kTag, "handleVideoConnected"); vsConnState_ = 11; reportVideo(0); break;
    case 1: Log::i(kTag, "handleVideoDisconnected"); vsConnState_ = 13; reportVideo(0); break;
    case 2:
      Log::i(kTag, "handleVideoFirstIFrame");
      isVideoFirstFrameArrived_ = true;
      reportVideo(mediaevent::kFirstVideoFrame);
      break;
    case 3: Log::i(kTag, "handleVideoP2pConnected"); vsConnState_ = 14; reportVideo(0); break;
    case 4: Log::i(kTag, "handleVideoP2pDisconnected"); vsConnState_ = 15; reportVideo(0); break;
    case 5: Log::i(kTag, "handleVideoLowQuality"); reportVideo(13); break;
    case 6: Log::i(kTag, "handleVideoNormalQuality"); reportVideo(14); break;
    case 7: Log::i(kTag, "handleVideoReconnecting"); vsConnState_ = 12; reportVideo(0); break;
    case 8: Log::i(kTag, "handleVideoServerReget"); reportVideo(mediaevent::kReget); break;
    default: break;
  }
}

void MediaSdkManager::setLocalView(void* localView, void* remoteView) {
  if (!hasVideoEngine()) return;
  video_->setFrontBorderWidth(240);
  video_->setView(localView, remoteView);
}
void MediaSdkManager::pauseCapture() {
  if (!hasVideoEngine()) return;
  video_->pauseCapture();
  // Recorded only when an engine was actually told to pause, so a call without video does not
  // appear paused.
  isCapturePause_ = true;
}
void MediaSdkManager::resumeCapture() {
  if (!hasVideoEngine()) return;
  video_->resumeCapture();
  isCapturePause_ = false;
}
void MediaSdkManager::muteVideo() {
  // Pauses drawing only; capture is controlled separately by pauseCapture and resumeCapture.
  if (hasVideoEngine()) video_->pauseDraw();
}
void MediaSdkManager::unmuteVideo() {
  if (hasVideoEngine()) video_->resumeDraw();
}
bool MediaSdkManager::switchCamera() {
  if (!hasVideoEngine()) return false;
  video_->switchCamera();
  return true;
}
void MediaSdkManager::switchViews() {
  if (hasVideoEngine()) video_->switchViews();
}
bool MediaSdkManager::IsPreviewInFront() { return hasVideoEngine() && video_->isPreviewInFront(); }

std::string MediaSdkManager::getVideoStatusInfo() {
  if (!hasVideoEngine()) return std::string();
  const int captured = video_->cameraFrameCount();
  const int encoded = video_->encodeFrameCount();
  const int played = video_->playedFrameCount();
  const int bandwidth = video_->bandwidth();
  // Differences since the previous call, not measured per second: if the capture count goes from
  // 105 to 120, 15 is shown. They are frames per second only when this is called once a second,
  // and each call moves the base for the next.
  const int capRate = captured - mLastCameraCapCount, encRate = encoded - mLastEncodeCount,
            playRate = played - mLastPlayedCount;
  mLastCameraCapCount = captured;
  mLastEncodeCount = encoded;
  mLastPlayedCount = played;
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "\n\nVideo statistics:\nCamere width:%d, height:%d \nRemote width:%d, height:%d \n"
                "CodeRate:%d, FrameRate:%d Bandwidth:%d \nLossRate:%d, LossRateCount:%d rtt:%d \n"
                "DataFlow: read %d bps, write %d bps\nCapFrameRate:%d EncodeFrameRate:%d\nPlayFrameRate:%d\n",
                video_->cameraOpenWidth(), video_->cameraOpenHeight(), video_->remoteWidth(), video_->remoteHeight(),
                video_->codeRate(), video_->frameRate(), bandwidth, video_->lossRate(), video_->lossPackageCount(),
                video_->rtt(), video_->readCodeRate(), video_->writeCodeRate(), capRate, encRate, playRate);
  return buf;
}

int32_t MediaSdkManager::getNetworkVideoTraffic() {
  if (!hasVideoEngine()) return 0;
  // Wraps in the same way as the audio total.
  return static_cast<int32_t>(static_cast<uint32_t>(video_->bytesSend()) + static_cast<uint32_t>(video_->bytesRecv()));
}
int32_t MediaSdkManager::getVideoRTT() { return hasVideoEngine() ? video_->rtt() : 0; }
void MediaSdkManager::clearFirstIFrameFlag() {
  if (hasVideoEngine()) video_->clearIFrameFlag();
}
