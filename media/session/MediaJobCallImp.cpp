/*
 * Runs a one-to-one call: it logs in over a media link, exchanges handshake words with the peer
 * inside voice packets, sends the captured microphone through an upload and plays the peer's voice
 * from a stream cache. UpdateServerAddrs has to supply addresses before ActiveCall, which builds
 * the link, recorder, main anchor, timer, cache and parser; DeActiveCall takes them down again.
 * Link events enter through MediaLinkHandler, while timer ticks, pulls, captures and upload
 * packets enter through observer anchors, and deleting an anchor is what ends its deliveries. The
 * job lock guards the shared members, so anchors whose handlers take that lock are deleted outside
 * it. Reports that arise during link or timer work go to the owner deferred.
 */
#include "media/session/MediaJobCallImp.h"

#include <cstring>
#include <mutex>

#include "media/base/AnchorRegistry.h"
#include "media/base/AsyncSocket.h"
#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/TaskQueue.h"
#include "media/cache/SessionStreamCache.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/cache/StreamData.h"
#include "media/codec/AudioProcessor.h"
#include "media/device/AudioFormat.h"
#include "media/device/AudioSession.h"
#include "media/link/AudioUpload.h"
#include "media/link/MediaLink.h"
#include "media/link/UploadSendRequest.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/VoiceText.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/session/SessionNetPacketParse.h"
#include "media/session/SessionStreamProcessor.h"

using MediaLibrary::ObserverAnchor;

namespace {

constexpr const char* kPath = "media/session/MediaJobCallImp.cpp";
constexpr int32_t kModule = kCallJobLogModule;

// Records of the main anchor.
constexpr int32_t kMainTimer = -1;
// The parameter is a ProtocolBase that stays the sender's property; the handler only passes it to
// the link, under the job lock.
constexpr int32_t kMainSend = -2;
constexpr int32_t kMainStopOutput = -3;
// The pull request of the pull anchor.
constexpr int32_t kPullRequest = -1;

constexpr uint32_t kUploadingIntervalMs = 5000;
// The call's voice is captured for SILK (network codec 2); where SILK's encoder cannot be opened, for
// Speex (network codec 21).
constexpr int32_t kRecorderQuality = 2;
constexpr int32_t kFallbackRecorderQuality = 0;
constexpr uint32_t kOutputDeviceHint = 2;

// Handshake messages of every call job share one sequence; it runs on odd numbers so that it never meets the
// even sequence of the voice uploads at the proxy.
std::atomic<uint32_t> g_handshakeSequence{1};

// The call's microphone: the library's audio-video recorder job, when that is what the type 4 maker made.
MJAVRecorderImp* LibraryRecorder(MediaLibrary::MediaJobBase* job) { return dynamic_cast<MJAVRecorderImp*>(job); }

// Lives on the stack of OnAudioOutputPullData for the length of one pull, with the handler writing
// its result into pulled. If the anchor is already gone nothing is written, pulled stays 0 and the
// audio output is told that there is no data.
struct PullRequest {
  float seconds = 0;
  void* buffer = nullptr;
  uint32_t capacity = 0;
  uint32_t pulled = 0;
};

// Decides which link messages go to OnPeerVoice. A voice URI left out of this list would fall
// through to the last branch of OnMediaLinkProtocol and be taken as a moment to sample the round
// trip, so its frame would be neither played nor read as a handshake word.
bool IsVoiceUri(ProtocolUri uri) {
  return uri == ProtocolVoice::kQualityResUri || uri == ProtocolVoice::kQualityUri ||
         uri == ProtocolVoice::kReceivedUri || uri == ProtocolVoice::kFramesUri ||
         uri == ProtocolVoice::kFramesResUri || uri == MakeUri(0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Construction and destruction.

MediaJobCallImp::MediaJobCallImp(ObserverAnchor* owner, const MediaJobCallRecord& record)
    : MediaJobCall(kMediaJobTypeCall, owner),
      uid_(record.uid),
      topSid_(record.topSid),
      subSid_(record.subSid),
      networkType_(uint32_t(record.networkType)),
      peerUid_(record.peerUid),
      initiator_(record.outgoing != 0),
      handshake_(record.uid, record.peerUid, record.peerLostTimeout, record.outgoing != 0) {
  LibAssert(record.cookie != nullptr && record.cookieLength != 0, kPath, "MediaJobCallImp", "cookie");
  // The bytes are copied, so the record's cookie pointer has to stay valid only during
  // construction. The copy is used again each time a link is built, which can happen several times
  // in the life of one job.
  if (record.cookie && record.cookieLength) cookie_.assign(record.cookie, record.cookie + record.cookieLength);
  // The microphone of a call is the library's audio-video recorder, whoever made the call job.
  InstallMJAVRecorderMaker();
  // The output lives as long as the job, not as long as one activation. That is why the other
  // methods use audioOutput_ without a null test, and why the destructor resets it only after the
  // call has been deactivated.
  audioOutput_ = std::make_unique<SessionAudioOutput>(this);
  ResetNetworkState();
  MediaLog(kMediaLogDebug, kModule, "mjcall constructed %X uid %d peer %d tsid %d ssid %d initiator %d\n",
           LogHex(this), uid_, peerUid_, topSid_, subSid_, initiator_);
}

MediaJobCallImp::~MediaJobCallImp() {
  // Returns at once when the call is already inactive, but the wait below is still needed then: an
  // earlier DeActiveCall may have removed the link handler while its final notification was
  // outstanding. The wait ends when the finals have caught up with the registrations, or after
  // 5000 sleeps of 1 ms.
  DeActiveCall();
  // A link event that came in before the handler was withdrawn may still wait for the job lock.
  for (int i = 0; i < 5000 && linkHandlerFinals_.load() < linkHandlerRegistrations_.load(); ++i) PlatSleepMs(1);
  audioOutput_.reset();
  MediaLog(kMediaLogDebug, kModule, "mjcall destructed %X\n", LogHex(this));
}

// Strength starts at 100 and stays there until the first round trip sample. The reset happens at
// construction and at activation, not at deactivation, so GetCallState still answers the totals of
// a call that has ended until the next one starts.
void MediaJobCallImp::ResetNetworkState() {
  signalStrength_ = 100;
  bytesSent_ = 0;
  bytesReceived_ = 0;
  rttSum_ = 0;
  rttCount_ = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Events to the owner.

void MediaJobCallImp::SendEvent(int32_t message, uint32_t param, bool deferred) {
  MediaLog(kMediaLogDebug, kModule, "mjcall sendobserver msg %d param %d dispatch %d\n", message, param, deferred);
  // Immediate delivery runs the owner's handler on this thread, so it is used only where the job
  // lock has been released. Code that may hold the lock asks for deferred delivery. In both forms
  // the owner receives a pointer to a local value, which is valid only during the notification.
  if (!deferred) {
    uint32_t value = param;
    NotifyObserver(message, &value);
    return;
  }
  // The event keeps the owner's anchor as well as the job, because the job may be destroyed before
  // the task runs; DeliverDeferredEvent passes the job pointer on as the sender and does not read
  // through it. A task id of 0 means nothing was queued, so the event is freed here; otherwise the
  // task frees it.
  auto* event = new DeferredEvent{this, GetAnchor(), message, param};
  if (TaskQueueDispatchSerial(&MediaJobCallImp::DeliverDeferredEvent, event, 0, MediaLibrary::kTaskPriorityDefault,
                              kTaskHintMain) == 0)
    delete event;
}

void MediaJobCallImp::DeliverDeferredEvent(uint64_t, void* context) {
  auto* event = static_cast<DeferredEvent*>(context);
  uint32_t value = event->param;
  // The owner's anchor may be gone by now: a dead anchor takes no delivery.
  PinAndNotifyObserver(event->anchor, event->job, event->message, &value);
  delete event;
}

// ---------------------------------------------------------------------------------------------------------
// Activation.

int32_t MediaJobCallImp::ActiveCall() {
  // A call that is already active counts as success. The same test is repeated under the lock for
  // two threads activating at once: the one that comes second gets kSessionAlreadyStarted and
  // builds nothing.
  if (GetState() != kMediaJobStateNotActived) return 0;
  int32_t result = 0;
  {
    MediaLibrary::ScopedLock hold(lock_);
    if (GetState() != kMediaJobStateNotActived) {
      result = kSessionAlreadyStarted;
    } else if (serverAddrs_.empty()) {
      result = kSessionNoServerAddress;
    } else {
      SetState(kMediaJobStateActived);
      // Only the calling side takes the audio device at activation; the called side takes it in
      // AcceptCall, so a call that merely rings leaves the device alone. The request is made
      // before anything is built, so a refusal has only the state to put back.
      if (initiator_) {
        if (!MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUseBoth)) {
          result = kSessionDeviceLost;
        } else if (MediaJobMgr::Instance().RequestAudioDeviceOwnership(this) != 0) {
          result = kSessionRefused;
        }
        if (result != 0) {
          SetState(kMediaJobStateNotActived);
        } else {
          SetAudioRoute(kAudioRouteReceiver);
        }
      }
      if (result == 0) {
        // The handler is registered before the link is made because the link is constructed with
        // the handler's id. Each registration is counted, and the destructor waits for the same
        // number of final notifications.
        linkHandlerId_ = AnchorRegistryAdd(&MediaJobCallImp::MediaLinkHandler, this);
        ++linkHandlerRegistrations_;
        EnableMediaLink();
        MediaLibrary::MediaJobBase* recorder = nullptr;
        // The recorder gets no owner anchor; its events reach the call through the session anchor
        // that OpenInput sets. If no job is made the pointer stays null, and OpenInput then
        // answers kSessionDeviceLost.
        CreateMediaJob(kMediaJobTypeAVRecorder, nullptr, nullptr, &recorder);
        recorder_ = recorder;
        LibAssert(recorder_ != nullptr, kPath, "ActiveCall", "recorder");
        if (MJAVRecorderImp* r = LibraryRecorder(recorder_)) r->SetOwnerJob(this, true);
        // The main anchor comes before the timer, the cache and the parser, since each of them is
        // handed this pointer. The cache in turn comes before the parser is attached to it.
        mainAnchor_ = NewObserverAnchor(&MediaJobCallImp::MainAnchorHandler);
        mainAnchor_->SetContext(this);
        timerRunning_ = true;
        PostTimer();
        streamCache_ = new SessionStreamCache(mainAnchor_, new SessionStreamProcessor(audioOutput_->GetFormat()),
                                              kCacheFlagLowLatencyAudio);
        parser_ = new SessionNetPacketParse(mainAnchor_, peerUid_, subSid_, uid_);
        parser_->SetStreamCache(streamCache_);
        ResetNetworkState();
      }
    }
  }
  MediaLog(kMediaLogDebug, kModule, "active call instance = %X ret = %d\n", LogHex(this), result);
  return result;
}

int32_t MediaJobCallImp::DeActiveCall() {
  if (GetState() == kMediaJobStateNotActived) return 0;
  DeletePullAnchor();
  // No tick, cache or parser message runs through the main anchor once it is gone; then the last tick posted
  // is withdrawn.
  ObserverAnchor* main = nullptr;
  {
    MediaLibrary::ScopedLock hold(lock_);
    // The member is cleared under the lock, but the anchor is deleted after the lock is released.
    // MainAnchorHandler takes the same lock, so deleting the anchor while holding it could wait
    // for a delivery that waits for us. A delivery that gets the lock after this point sees that
    // mainAnchor_ has changed and stops.
    main = mainAnchor_;
    mainAnchor_ = nullptr;
  }
  if (main) DeleteObserverAnchor(&main);
  uint64_t timer = 0;
  {
    MediaLibrary::ScopedLock hold(lock_);
    // Read only now because a tick posts its successor: while the main anchor lived, timerTask_
    // could still change. With the anchor deleted no further tick runs, so this id is the last
    // one.
    timer = timerTask_;
    timerTask_ = 0;
    timerRunning_ = false;
  }
  if (timer) TaskQueueCancel(timer, true);
  // Setting the id to -1 also turns away link events already on their way: HandleLinkEvent
  // compares the id it was called with to the current one and drops the event when they differ.
  AnchorRegistryRemove(linkHandlerId_.exchange(-1), this);
  DeleteInputAnchors();
  {
    MediaLibrary::ScopedLock hold(lock_);
    ReleaseLink();
    // The parser holds a pointer to the stream cache, so it is deleted first.
    delete parser_;
    parser_ = nullptr;
    delete streamCache_;  // stops its worker and deletes its processor
    streamCache_ = nullptr;
    audioOutput_->CloseAudioDevice();
    SetAudioRoute(kAudioRouteSpeakerRequest);
    if (recorder_) {
      static_cast<MediaLibrary::MediaJobAVRecorder*>(recorder_)->StopCapture(false);
      ReleaseMediaJob(recorder_);
      recorder_ = nullptr;
    }
    if (upload_) upload_->Stop();
    upload_.reset();
    handshake_.Reset();
    inputOpened_ = false;
  }
  MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
  SetState(kMediaJobStateNotActived);
  MediaLog(kMediaLogDebug, kModule, "DeActive call instance = %X ret %d\n", LogHex(this), 0);
  return 0;
}

int32_t MediaJobCallImp::UpdateServerAddrs(const MediaLibrary::MediaSrvAddr* addrs, uint32_t count,
                                           uint32_t timestamp) {
  std::vector<MediaLibrary::MediaSrvAddr> kept;
  for (uint32_t i = 0; addrs && i < count; ++i) {
    const MediaLibrary::MediaSrvAddr& a = addrs[i];
    // An entry needs an ip and at least one port of each kind, and the first entry of an ip wins.
    // Given A, B and A again with other ports, the list becomes A, B with the ports of the first
    // A. A null array gives an empty list, which ends an active call.
    if (a.ip == 0 || a.tcpPortCount == 0 || a.udpPortCount == 0) continue;
    bool seen = false;
    for (const auto& k : kept) seen = seen || k.ip == a.ip;
    if (seen) continue;
    MediaLibrary::MediaSrvAddr copy = a;
    // A count above the record's eight slots names no more ports than the slots hold.
    if (copy.tcpPortCount > MediaLibrary::kMediaSrvMaxPorts) copy.tcpPortCount = MediaLibrary::kMediaSrvMaxPorts;
    if (copy.udpPortCount > MediaLibrary::kMediaSrvMaxPorts) copy.udpPortCount = MediaLibrary::kMediaSrvMaxPorts;
    kept.push_back(copy);
  }
  MediaLog(kMediaLogInfo, kModule, "mjcall %X udpatesrvaddrs cnt %d state %d\n", LogHex(this), int(kept.size()),
           GetState());
  // The teardown is only noted under the lock and carried out after it. DeActiveCall deletes
  // anchors whose handlers take this lock, so it must not be called while the lock is held.
  bool tearDown = false;
  {
    MediaLibrary::ScopedLock hold(lock_);
    callTimestamp_ = timestamp;
    serverAddrs_ = kept;
    if (GetState() != kMediaJobStateNotActived) {
      if (serverAddrs_.empty()) {
        tearDown = true;
      } else {
        LibAssert(link_ != nullptr, kPath, "UpdateServerAddrs", "link");
        // With an unchanged timestamp the running link is kept and just gets the new addresses.
        // The timestamp is fixed when a link is constructed, so a different one needs a new link.
        // On an inactive call the addresses and timestamp are only stored for the next ActiveCall.
        if (link_ && link_->GetJoinedTime() == timestamp) {
          link_->UpdateSrvAddrs(serverAddrs_);
        } else {
          ReleaseLink();
          EnableMediaLink();
        }
      }
    }
  }
  if (tearDown) DeActiveCall();
  return 0;
}

// Needs the job lock, at least one address and no current link, because link_ is overwritten. The
// addresses go in before login is enabled, so the login has somewhere to connect.
void MediaJobCallImp::EnableMediaLink() {
  LibAssert(!serverAddrs_.empty(), kPath, "EnableMediaLink", "addrs");
  link_ = new MediaLink(uid_, 0, topSid_, subSid_, callTimestamp_, cookie_.data(), uint32_t(cookie_.size()), 0,
                        linkHandlerId_.load(), nullptr);
  link_->UpdateSrvAddrs(serverAddrs_);
  link_->SetUploading(true, kUploadingIntervalMs);
  link_->EnableLogin(true, false);
}

void MediaJobCallImp::FoldLinkTraffic(MediaLink* link) {
  if (!link) return;
  uint32_t sent = 0, received = 0;
  link->GetAccumulatedNetworkTraffic(&sent, &received, true);
  // Adds to the job's totals and does not replace them, so they run on across links when new
  // addresses force a change of link. This runs on each timer tick and once more just before a
  // link is released.
  bytesSent_ += sent;
  bytesReceived_ += received;
}

// The traffic is folded in first, since the link's counts leave with it. Once link_ is null,
// events still arriving from the old link fail the comparison in HandleLinkEvent, and
// SendThroughLink drops what it is given.
void MediaJobCallImp::ReleaseLink() {
  if (!link_) return;
  FoldLinkTraffic(link_);
  link_->EnableLogin(false, false);
  link_->Release();
  link_ = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Accepting, routes.

int32_t MediaJobCallImp::AcceptCall() {
  if (GetState() == kMediaJobStateNotActived) return kSessionNotActive;
  if (initiator_) return kSessionWrongSide;
  int32_t result = 0;
  {
    MediaLibrary::ScopedLock hold(lock_);
    if (handshake_.IsAccepted()) return 0;
  }
  if (!MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUseBoth)) {
    MediaLog(kMediaLogPlatformError, kModule, "mjcall acceptcall audiodevice unavail\n");
    return kSessionDeviceLost;
  }
  {
    MediaLibrary::ScopedLock hold(lock_);
    // The lock was not held during the device check, so the state and the acceptance are tested
    // again. A DeActiveCall in between gives kSessionNotActive, and another AcceptCall that got
    // there first leaves the result at 0.
    if (GetState() == kMediaJobStateNotActived) {
      result = kSessionNotActive;
    } else if (!handshake_.IsAccepted()) {
      // Ownership is secured before the handshake accepts, so the peer is not told of an
      // acceptance that the device then refuses. A failure leaves the handshake as it was and
      // AcceptCall can be tried again.
      if (GetState() != kMediaJobStateOwnsAudioDevice) {
        const int32_t r = MediaJobMgr::Instance().RequestAudioDeviceOwnership(this);
        if (r != 0) {
          MediaLog(kMediaLogPlatformError, kModule, "mjcall acceptcall requestownership failed %d\n", r);
          result = kSessionDeviceLost;
        }
      }
      if (result == 0) {
        RunHandshake(handshake_.Accept());
        SetAudioRoute(kAudioRouteReceiver);
      }
    }
  }
  MediaLog(kMediaLogInfo, kModule, "mjcall %X acceptcall ret %d\n", LogHex(this), result);
  return result;
}

int32_t MediaJobCallImp::RouteSpeaker(bool toSpeaker) {
  int32_t result = kSessionRefused;
  if (GetState() == kMediaJobStateOwnsAudioDevice) {
    SetAudioRoute(toSpeaker ? kAudioRouteSpeakerRequest : kAudioRouteReceiver);
    result = 0;
  }
  MediaLog(kMediaLogInfo, kModule, "mjcall %X routespeaker ret %d tospeaker %d curroute %d\n", LogHex(this), result,
           toSpeaker, GetAudioRoute());
  return result;
}

// Reads the device's current route and not a remembered request, so any route other than the
// receiver answers true.
bool MediaJobCallImp::IsSpeakerRouted() { return GetAudioRoute() != kAudioRouteReceiver; }

MediaLibrary::MediaJobCallState MediaJobCallImp::GetCallState() {
  MediaLibrary::ScopedLock hold(lock_);
  return {signalStrength_, bytesSent_, bytesReceived_};
}

// ---------------------------------------------------------------------------------------------------------
// The handshake and sending.

void MediaJobCallImp::SendThroughLink(ProtocolBase* message) {
  // The caller holds the job lock, because link_ can be replaced or released by another thread.
  // UDP is used when it is ready and TCP otherwise. Without a link the message is dropped
  // silently; either way the caller keeps its own reference and releases it.
  if (!message || !link_) return;
  const int32_t kind =
      link_->IsLinkReady(MediaLibrary::kSocketTypeUdp) ? MediaLibrary::kSocketTypeUdp : MediaLibrary::kSocketTypeTcp;
  link_->SendProtocol(kind, message);
}

void MediaJobCallImp::Send1on1Protocol(uint32_t command) {
  MediaLog(kMediaLogDebug, kModule, "mjcall send1on1protocol %d\n", command);
  const uint32_t word = MakeCallHandshakeWord(networkType_, command);
  // The word travels with its lowest byte first, whatever the processor's byte order. For example
  // 0x00000312 is sent as 12 03 00 00; by the shifts that OnPeerVoice uses for its log, that word
  // has command 3 and parameter 1.
  const uint8_t frame[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
  const uint32_t seq = g_handshakeSequence.fetch_add(2);
  ProtocolVoice* voice = NewProtocolVoice(ProtocolVoice::kQualityUri, uid_, subSid_, PlatTickCountMs(),
                                          kCallHandshakeCodec, seq, frame, sizeof(frame));
  SendThroughLink(voice);
  if (voice) voice->Release();
}

void MediaJobCallImp::RunHandshake(const CallHandshakeStep& step) {
  // The handshake object only decides what to do; this carries out its actions in their order.
  // Sending needs the job lock for link_, and the callers hold it, which is why reports to the
  // owner are deferred here.
  for (const CallHandshakeAction& action : step) {
    if (action.kind == CallHandshakeAction::kSend) {
      Send1on1Protocol(action.value);
    } else {
      SendEvent(int32_t(action.value), action.param, true);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Link messages.

int32_t MediaJobCallImp::MediaLinkHandler(int32_t id, void* owner, void* link, int32_t event, void* record,
                                          bool final) {
  if (!owner) return 0;
  if (final || event == kAnchorFinalValue) {
    // The destructor may be waiting for exactly this count, so the job can be gone as soon as it
    // rises. Nothing may touch the job after this line.
    ++static_cast<MediaJobCallImp*>(owner)->linkHandlerFinals_;
    return 0;
  }
  static_cast<MediaJobCallImp*>(owner)->HandleLinkEvent(id, static_cast<MediaLink*>(link), event,
                                                        static_cast<MediaLinkMsgParam*>(record));
  return 0;
}

void MediaJobCallImp::HandleLinkEvent(int32_t id, MediaLink* link, int32_t event, MediaLinkMsgParam* param) {
  int32_t message = 0;
  uint32_t value = 0;
  {
    MediaLibrary::ScopedLock hold(lock_);
    // UpdateServerAddrs can swap the link while an event of the old one waits for the lock. Such
    // an event no longer matches link_ and must not change the state of the new link's call.
    if (!param || link == nullptr || link != link_ || id != linkHandlerId_.load()) return;
    switch (event) {
      case kMediaLinkMsgLoginChanged:
        // Only TCP decides whether the call counts as logged in; a login change on UDP is not
        // reported to the owner.
        if (param->socketType == MediaLibrary::kSocketTypeTcp) {
          const bool loggedIn = link->IsLinkReady(MediaLibrary::kSocketTypeTcp);
          MediaLog(kMediaLogDebug, kModule, "mjcall %X onlinkloginchanged %d\n", LogHex(this), loggedIn);
          message = loggedIn ? kMJCallMsgLogined : kMJCallMsgLost;
        }
        break;
      case kMediaLinkMsgConnectionLost:
        MediaLog(kMediaLogDebug, kModule, "mjcall %X onlinkconnectionlost reason %d\n", LogHex(this), param->reason);
        // Other reasons for a lost connection are only logged. A refused login is reported as
        // kMJCallMsgLost with parameter 1, while a lost TCP login carries 0, so the owner can tell
        // the two apart.
        if (param->reason == kMediaLinkLostLoginRefused) {
          message = kMJCallMsgLost;
          value = 1;
        }
        break;
      case kMediaLinkMsgProtocol:
        if (param->protocol) OnMediaLinkProtocol(param->protocol);
        break;
      default:
        break;
    }
  }
  if (message) SendEvent(message, value, true);
}

void MediaJobCallImp::AddRttSample() {
  if (!link_) return;
  rttSum_ += link_->GetServerRTT();
  ++rttCount_;
  // The mean covers all samples since activation, so a single one moves it less as the call goes
  // on. Samples of 200 and 300 ms give a sum of 500, a mean of 250 and a strength of 75. From a
  // mean of 1000 on the strength is 0, since the formula would otherwise turn negative before the
  // conversion to unsigned.
  const uint32_t average = rttSum_ / rttCount_;
  signalStrength_ = average < 1000 ? uint32_t((1.0 - average / 1000.0) * 100) : 0;
  MediaLog(kMediaLogDebug, kModule, "mjcall update signalstrength sum %d num %d strength %d\n", rttSum_, rttCount_,
           signalStrength_);
}

void MediaJobCallImp::OnMediaLinkProtocol(ProtocolBase* message) {
  LibAssert(LockHeld(), kPath, "OnMediaLinkProtocol", "lock");
  const ProtocolUri uri = message->GetUri();
  if (uri == ProtocolP2PPing3::kUri) {
    auto* ping = dynamic_cast<ProtocolP2PPing3*>(message);
    if (!ping) return;
    const CallHandshakeStep step = handshake_.OnPing(ping->Uid(), PlatTickCountMs());
    if (step.heard == CallHeard::kPing && step.count == 0)
      MediaLog(kMediaLogDebug, kModule, "mjcall %X onprotocol ping3 peer %d\n", LogHex(this), handshake_.PeerState());
    RunHandshake(step);
  } else if (IsVoiceUri(uri)) {
    OnPeerVoice(message);
  } else if (uri == ProtocolStopVoice::kUri) {
    OnStopVoice(message);
  } else if (uri == ProtocolOpaque::kUri) {
    // Handshake words count only when they come in the peer's own voice: an opaque message is the proxy's and
    // carries none.
    MediaLog(kMediaLogDebug, kModule, "mjcall %X ignore opaque protocol\n", LogHex(this));
  } else {
    // Any other message only marks a moment to read the link's round trip time; its content is not
    // looked at.
    AddRttSample();
  }
}

void MediaJobCallImp::OnPeerVoice(ProtocolBase* message) {
  auto* voice = dynamic_cast<ProtocolVoice*>(message);
  if (!voice) return;
  uint32_t length = 0;
  const auto* frame = reinterpret_cast<const uint8_t*>(voice->GetFrameData(&length));
  // The handshake looks at the sender, the codec and the frame, and tells a handshake word from
  // real voice. Voice from anyone but the expected peer ends the method before any action is run.
  const CallHandshakeStep step = handshake_.OnVoice(voice->Uid(), voice->Codec(), frame, length, PlatTickCountMs());
  switch (step.heard) {
    case CallHeard::kStranger:
      MediaLog(kMediaLogError, kModule, "mjcall %X unknown peer voice %d expected %d\n", LogHex(this), voice->Uid(),
               peerUid_);
      return;
    case CallHeard::kWord:
      MediaLog(kMediaLogInfo, kModule, "mjcall on1on1protocol cmd %d param %d peer %d inputopened %d acceted %d\n",
               (step.word >> 8) & 0xFF, (step.word >> 4) & 0xF, step.peerStateBefore, inputOpened_,
               handshake_.IsAccepted());
      break;
    case CallHeard::kVoiceHeld:
      MediaLog(kMediaLogDebug, kModule, "mjcall ignore peer voice accepted %d\n", handshake_.IsAccepted());
      break;
    case CallHeard::kVoicePlay:
      // Voice that may be played is still dropped when the device is not owned or play-out is
      // unavailable. The handshake step below runs all the same, so losing the device does not
      // stop the call from following its peer.
      if (GetState() == kMediaJobStateOwnsAudioDevice &&
          MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUsePlayout) && parser_)
        parser_->ParsePacket(0, voice);
      break;
    default:
      break;
  }
  RunHandshake(step);
}

void MediaJobCallImp::OnStopVoice(ProtocolBase* message) {
  auto* stop = dynamic_cast<ProtocolStopVoice*>(message);
  if (!stop) return;
  MediaLog(kMediaLogDebug, kModule, "mjcall voice stopped uid %d sid %d\n", stop->Uid(), stop->Sid());
  // A stop for a user other than the one the parser follows is ignored, so it cannot cut off the
  // current peer. Otherwise the pull anchor goes first, and only then are the parser and stream 0
  // reset.
  if (!parser_ || parser_->GetUid() != stop->Uid()) return;
  DeletePullAnchor();
  parser_->ResetAppId(0);
  if (streamCache_) streamCache_->CloseStream(0);
  if (audioOutput_->IsStarted() && mainAnchor_)
    TaskQueueDispatchSerial(&MediaJobCallImp::StopOutputTask, mainAnchor_, 0, MediaLibrary::kTaskPriorityDefault,
                            kTaskHintMain);
}

// ---------------------------------------------------------------------------------------------------------
// The main anchor and the timer.

void MediaJobCallImp::PostTimer() {
  // Each post gives one tick, and OnTimer posts the next one. The id of the latest is kept so that
  // DeActiveCall can cancel it. Needs the job lock, which guards timerTask_ and mainAnchor_.
  timerTask_ = TaskQueueDispatchSerial(&MediaJobCallImp::TimerTask, mainAnchor_, kCallTimerMs,
                                       MediaLibrary::kTaskPriorityDefault, 0);
}

void MediaJobCallImp::TimerTask(uint64_t, void* context) {
  // The task carries the anchor and not the job, so a tick that runs late, after the anchor was
  // deleted, is not delivered and cannot reach a destroyed job.
  PinAndNotifyObserver(static_cast<ObserverAnchor*>(context), nullptr, kMainTimer, nullptr);
}

void MediaJobCallImp::StopOutputTask(uint64_t, void* context) {
  PinAndNotifyObserver(static_cast<ObserverAnchor*>(context), nullptr, kMainStopOutput, nullptr);
}

bool MediaJobCallImp::MainAnchorHandler(ObserverAnchor* anchor, void* sender, int32_t id, void* param) {
  auto* job = static_cast<MediaJobCallImp*>(anchor->GetContext());
  if (!job) return false;
  bool fromCache = false, fromParser = false;
  {
    MediaLibrary::ScopedLock hold(job->lock_);
    if (job->mainAnchor_ != anchor) return false;
    // Senders are told apart by address. The cache is cast to its StreamCache base first because a
    // base can lie at another address than the whole object. The null test keeps timer and stop
    // tasks, which have no sender, from matching a null cache or parser.
    fromCache = sender != nullptr && sender == static_cast<void*>(static_cast<StreamCache*>(job->streamCache_));
    fromParser = sender != nullptr && sender == static_cast<void*>(job->parser_);
  }
  if (fromCache) {
    if (id == kStreamStateChangedMessage) job->OnStreamCacheMessage(param);
    return false;
  }
  if (fromParser) {
    auto* request = static_cast<SessionResendRequest*>(param);
    if (id == kResendRequestMessage && request && request->request && request->appId == 0) {
      MediaLibrary::ScopedLock hold(job->lock_);
      job->SendThroughLink(request->request);
    }
    return false;
  }
  switch (id) {
    case kMainTimer:
      job->OnTimer();
      break;
    case kMainSend: {
      MediaLibrary::ScopedLock hold(job->lock_);
      job->SendThroughLink(static_cast<ProtocolBase*>(param));
      break;
    }
    case kMainStopOutput: {
      MediaLibrary::ScopedLock hold(job->lock_);
      if (job->GetState() == kMediaJobStateOwnsAudioDevice && job->audioOutput_->IsStarted())
        job->audioOutput_->StartAudioDevice(false);
      break;
    }
    default:
      break;
  }
  return false;
}

void MediaJobCallImp::OnTimer() {
  CallHandshakeStep step;
  {
    MediaLibrary::ScopedLock hold(lock_);
    if (!timerRunning_) return;
    const uint32_t now = PlatTickCountMs();
    MediaLog(kMediaLogTrace, kModule,
             "mjcall ontimer now %d, peerstate %d, peertick %d, accepted %d and tick %d, shaketick %d\n", now,
             handshake_.PeerState(), handshake_.PeerTick(), handshake_.IsAccepted(), handshake_.LastAcceptTick(),
             handshake_.LastHelloTick());
    FoldLinkTraffic(link_);
    step = handshake_.OnTimer(now);
    // Only the sends run here, because they use link_ and need the lock.
    for (const CallHandshakeAction& action : step)
      if (action.kind == CallHandshakeAction::kSend) Send1on1Protocol(action.value);
    // The timer keeps running after a silence was reported, so that the peer's return is followed and a
    // later silence is reported again.
    PostTimer();
  }
  // The silence is reported once the lock is released.
  for (const CallHandshakeAction& action : step)
    if (action.kind == CallHandshakeAction::kReport) SendEvent(int32_t(action.value), action.param, true);
}

// ---------------------------------------------------------------------------------------------------------
// Play-out of the peer's voice.

void MediaJobCallImp::OnStreamCacheMessage(void* param) {
  const uint32_t index = param ? *static_cast<const uint32_t*>(param) : 0;
  LibAssert(index == 0, kPath, "OnStreamCacheMessage", "appid");
  MediaLibrary::ScopedLock hold(lock_);
  if (!streamCache_) return;
  // A closed stream ends play-out: the pull anchor goes before the device stops, so no pull is
  // still reading the stream. An open stream starts the output if the call owns the device, and
  // the pull anchor is created only once the output runs; pulls before that get 0 bytes.
  if (!streamCache_->IsStreamOpened(0)) {
    DeletePullAnchor();
    StopAudioOutput();
    return;
  }
  if (!audioOutput_->IsStarted() && GetState() == kMediaJobStateOwnsAudioDevice &&
      MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUsePlayout))
    StartAudioOutput();
  if (!audioOutput_->IsStarted()) {
    MediaLog(kMediaLogError, kModule, "mjcall cachestatechanged openfailed opened %d started %d\n",
             audioOutput_->IsOpened(), audioOutput_->IsStarted());
    // The next voice opens the stream again.
    streamCache_->CloseStream(0);
  } else if (!pullAnchor_.load()) {
    CreatePullAnchor();
  }
}

bool MediaJobCallImp::StartAudioOutput() {
  // Opening and starting are separate steps. StopAudioOutput stops the device but leaves it open,
  // so a later start skips the opening; CloseAudioDevice is what makes it necessary again. A
  // device that failed to open is tried afresh at the next call.
  if (!audioOutput_->IsOpened()) {
    const int32_t r = audioOutput_->OpenAudioDevice(1, kOutputDeviceHint);
    if (r != 0) MediaLog(kMediaLogPlatformError, kModule, "mjcall opendevice for voice failed %d\n", r);
  }
  if (!audioOutput_->IsOpened()) return false;
  const int32_t r = audioOutput_->StartAudioDevice(true);
  if (r == 0) {
    audioOutput_->EnableInputStream(true, 0);
  } else {
    MediaLog(kMediaLogPlatformError, kModule, "mjcall startdevice for voice failed %d\n", r);
  }
  return r == 0;
}

void MediaJobCallImp::StopAudioOutput() {
  if (audioOutput_->IsStarted()) audioOutput_->StartAudioDevice(false);
}

void MediaJobCallImp::CreatePullAnchor() {
  ObserverAnchor* anchor = NewObserverAnchor(&MediaJobCallImp::PullAnchorHandler);
  // The context is set before the anchor is published in pullAnchor_, because the audio output may
  // load it and pull through it at once.
  anchor->SetContext(this);
  pullAnchor_ = anchor;
}

void MediaJobCallImp::DeletePullAnchor() {
  // The exchange lets just one caller obtain the anchor, so two threads cannot delete it twice.
  // Some callers hold the job lock while this waits, so the pull path must not wait for that lock.
  ObserverAnchor* anchor = pullAnchor_.exchange(nullptr);
  // Waits until no pull runs through it.
  if (anchor) DeleteObserverAnchor(&anchor);
}

uint32_t MediaJobCallImp::OnAudioOutputPullData(int32_t slot, float seconds, void* buffer, uint32_t capacity) {
  if (slot != 0) return 0;
  PullRequest request{seconds, buffer, capacity, 0};
  if (ObserverAnchor* anchor = pullAnchor_.load()) PinAndNotifyObserver(anchor, this, kPullRequest, &request);
  return request.pulled;
}

bool MediaJobCallImp::PullAnchorHandler(ObserverAnchor* anchor, void*, int32_t id, void* param) {
  auto* job = static_cast<MediaJobCallImp*>(anchor->GetContext());
  auto* request = static_cast<PullRequest*>(param);
  if (!job || !request || id != kPullRequest || request->capacity == 0) return false;
  // The cache lives while the pull anchor does: it is deleted (waiting for this pull) before the cache goes.
  SessionStreamCache* cache = job->CacheForPull();
  if (!cache) return false;
  StreamData data;
  data.Attach(static_cast<uint8_t*>(request->buffer), request->capacity, false);
  cache->PullStreams(request->seconds, &data);
  request->pulled = data.GetPulledSize();
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// Input: the recorder's captures encoded by the upload.

int32_t MediaJobCallImp::OpenInput(bool open) {
  int32_t result = 0;
  // Asking for the state the input already has is a success, even on an inactive call. To open,
  // the call must own the device, and the called side must have accepted, so its microphone cannot
  // open while the call still rings; it gets kSessionWrongSide instead.
  if (open == IsInputOpened()) {
    result = 0;
  } else if (GetState() == kMediaJobStateNotActived) {
    result = kSessionNotActive;
  } else if (!open) {
    DeleteInputAnchors();
    MediaLibrary::ScopedLock hold(lock_);
    StopInputLocked();
  } else {
    MediaLibrary::ScopedLock hold(lock_);
    if (inputOpened_) {
      result = 0;
    } else if (GetState() != kMediaJobStateOwnsAudioDevice) {
      result = kSessionRefused;
    } else if (!initiator_ && !handshake_.IsAccepted()) {
      result = kSessionWrongSide;
    } else if (!recorder_) {
      result = kSessionDeviceLost;
    } else {
      MJAVRecorderImp* library = LibraryRecorder(recorder_);
      recorderAnchor_ = NewObserverAnchor(&MediaJobCallImp::RecorderAnchorHandler);
      recorderAnchor_->SetContext(this);
      // Set before the capture starts, so that events raised from the start onwards find the
      // handler.
      if (library) library->SetSessionAnchor(recorderAnchor_);
      const int32_t r = static_cast<MediaLibrary::MediaJobAVRecorder*>(recorder_)->StartCapture(
          false, VoiceQualityLocked(), 0);
      if (r != 0) {
        DeleteObserverAnchor(&recorderAnchor_);
        if (library) library->SetSessionAnchor(nullptr);
        MediaLog(kMediaLogError, kModule, "mjcall openinput device failed %d\n", r);
        result = kSessionDeviceLost;
      } else {
        uploadAnchor_ = NewObserverAnchor(&MediaJobCallImp::UploadAnchorHandler);
        uploadAnchor_->SetContext(this);
        upload_ = std::make_unique<AudioUpload>(uploadAnchor_, uid_, subSid_);
        if (library) {
          const int32_t started = upload_->Start(library->GetAudioStream());
          if (started != 0) MediaLog(kMediaLogError, kModule, "mjcall upload start failed %d\n", started);
        }
        inputOpened_ = true;
      }
    }
  }
  MediaLog(kMediaLogInfo, kModule, "mjcall %X openinput topen %d ret %d\n", LogHex(this), open, result);
  return result;
}

int32_t MediaJobCallImp::VoiceQualityLocked() {
  // A negative value means not probed yet; after the first probe the answer is kept for the life
  // of the job. The probe opens an encoder from PCM to the codec's format and releases it at once.
  // Success gives quality 2, which is codec 2; failure, or a codec without a known format, gives
  // quality 0, which is codec 21.
  if (voiceQuality_ >= 0) return voiceQuality_;
  // The upload encodes the capture into the network codec's format: that is what has to open.
  const uint32_t codec = AVRecorderAudioCodec(kRecorderQuality);
  const NetCodecFormat* net = GetNetCodecAudioFormat(codec);
  int32_t result = kSessionDeviceLost;
  if (net != nullptr) {
    MediaLibrary::AudioStreamFormat capture = net->format;
    capture.formatCode = MediaLibrary::kFormatCodePCM;
    MediaLibrary::AudioProcessor* probe = nullptr;
    result = CreateAudioProcessor(capture, net->format, 0, &probe);
    if (probe) ReleaseAudioProcessor(probe);
  }
  voiceQuality_ = result == 0 ? kRecorderQuality : kFallbackRecorderQuality;
  if (result != 0)
    MediaLog(kMediaLogError, kModule, "mjcall %X voice codec %d cannot be opened (%d), using codec %d\n", LogHex(this),
             codec, result, AVRecorderAudioCodec(kFallbackRecorderQuality));
  return voiceQuality_;
}

bool MediaJobCallImp::IsInputOpened() {
  MediaLibrary::ScopedLock hold(lock_);
  return inputOpened_;
}

void MediaJobCallImp::DeleteInputAnchors() {
  ObserverAnchor* recorder = nullptr;
  ObserverAnchor* upload = nullptr;
  {
    MediaLibrary::ScopedLock hold(lock_);
    recorder = recorderAnchor_;
    upload = uploadAnchor_;
    // Clearing both members under the lock makes this caller the only one to delete them. A second
    // call, as when the input is closed and the call is then deactivated, finds null and does
    // nothing.
    recorderAnchor_ = nullptr;
    uploadAnchor_ = nullptr;
  }
  // Outside the lock: a delivery under way may be waiting for it.
  if (recorder) DeleteObserverAnchor(&recorder);
  if (upload) DeleteObserverAnchor(&upload);
}

// Needs the job lock, and DeleteInputAnchors must have run before it without the lock. With those
// anchors gone, no capture or upload delivery can be waiting for the lock while the recorder and
// the upload are being stopped.
void MediaJobCallImp::StopInputLocked() {
  inputOpened_ = false;
  if (recorder_) {
    static_cast<MediaLibrary::MediaJobAVRecorder*>(recorder_)->StopCapture(false);
    if (MJAVRecorderImp* library = LibraryRecorder(recorder_)) library->SetSessionAnchor(nullptr);
  }
  if (upload_) upload_->Stop();
  upload_.reset();
}

bool MediaJobCallImp::RecorderAnchorHandler(ObserverAnchor* anchor, void*, int32_t id, void* param) {
  auto* job = static_cast<MediaJobCallImp*>(anchor->GetContext());
  if (!job) return false;
  return job->OnAVRecorderHandler(id, static_cast<AVRecorderEventRecord*>(param));
}

bool MediaJobCallImp::OnAVRecorderHandler(int32_t id, AVRecorderEventRecord* record) {
  {
    MediaLibrary::ScopedLock hold(lock_);
    LibAssert(recorder_ != nullptr, kPath, "OnAVRecorderHandler", "recorder %X", LogHex(recorder_));
  }
  LibAssert(GetState() != kMediaJobStateNotActived, kPath, "OnAVRecorderHandler", "notactived");
  if (!record) return false;
  switch (id) {
    case kAVRecorderMsgCapturedData:
      if (record->video == 0 && record->data && record->length) {
        MediaLibrary::ScopedLock hold(lock_);
        // Captures can arrive between StartCapture and the start of the upload, or after a stop;
        // without a running upload they are dropped.
        if (upload_ && upload_->IsStarted()) upload_->InputAudio(record->data, record->length);
      }
      break;
    case kAVRecorderMsgMayCapture:
    case kAVRecorderMsgReserved:
      // The call owns the audio device on the recorder's behalf.
      record->result = 0;
      break;
    default:
      break;
  }
  return false;
}

bool MediaJobCallImp::UploadAnchorHandler(ObserverAnchor* anchor, void*, int32_t id, void* param) {
  auto* job = static_cast<MediaJobCallImp*>(anchor->GetContext());
  auto* request = static_cast<UploadSendRequest*>(param);
  if (!job || id != kUploadSendEvent || !request || !request->packet) return false;
  if (request->sendNow) {
    MediaLibrary::ScopedLock hold(job->lock_);
    job->SendThroughLink(request->packet);
    return false;
  }
  ObserverAnchor* main = nullptr;
  {
    MediaLibrary::ScopedLock hold(job->lock_);
    main = job->mainAnchor_;
  }
  // The upload's pin goes first, so that whoever deletes the upload anchor under the job lock is not held up
  // by this delivery waiting for that lock. The packet stays the upload's until this call returns.
  Unpin(anchor, 0);
  // The job is given as the sender. It matches neither the cache nor the parser in
  // MainAnchorHandler, so the packet reaches the kMainSend case.
  PinAndNotifyObserver(main, job, kMainSend, request->packet);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Device and application events.

int32_t MediaJobCallImp::OnAudioDeviceOwnershipChanged(bool toLost, MediaLibrary::MediaJobBase*) {
  // Losing ownership is handled as a device change with neither input nor output left. Getting it
  // back restarts nothing here: the peer's next voice opens the output again, and the input waits
  // for the owner to call OpenInput.
  if (toLost) {
    OnAudioDeviceAvailableChanged(0);
    SetAudioRoute(kAudioRouteSpeakerRequest);
  }
  return 0;
}

int32_t MediaJobCallImp::OnAudioDeviceAvailableChanged(int32_t changeType) {
  LibAssert(GetState() == kMediaJobStateOwnsAudioDevice, kPath, "OnAudioDeviceAvailableChanged", "state");
  bool inputWasOpen = false;
  // Bit 0 says that input is still available and bit 1 that output is. So 3 closes nothing, 2
  // closes the microphone, 1 closes the play-out and 0 closes both. Whether the input was open is
  // read before closing it, because only then is the owner told that the device was lost.
  if ((changeType & 1) == 0) {
    inputWasOpen = IsInputOpened();
    OpenInput(false);
  }
  if ((changeType & 2) == 0) {
    DeletePullAnchor();
    MediaLibrary::ScopedLock hold(lock_);
    audioOutput_->CloseAudioDevice();
    // Parser and stream are reset along with the device, so the next voice after the output
    // returns opens stream 0 anew and triggers the start of play-out.
    if (parser_) parser_->ResetAppId(0);
    if (streamCache_) streamCache_->CloseStream(0);
  }
  if (inputWasOpen) SendEvent(kMJCallMsgAudioDeviceLost, 0, false);
  MediaLog(kMediaLogDebug, kModule, "mjcall %X devicechanged type %d input %d output %d\n", LogHex(this), changeType,
           (changeType & 1) != 0, (changeType & 2) != 0);
  return 0;
}

int32_t MediaJobCallImp::OnApplicationEvent(int32_t event, void*) {
  if (event != 1) return 0;
  if (GetState() != kMediaJobStateOwnsAudioDevice ||
      !MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUsePlayout))
    return 0;
  MediaLibrary::ScopedLock hold(lock_);
  // On entering the background the output is started when neither direction is running, so the
  // device is active even if the peer is silent. Until a stream opens there is no pull anchor and
  // its pulls return 0 bytes.
  if (!inputOpened_ && !audioOutput_->IsStarted()) {
    StartAudioOutput();
    MediaLog(kMediaLogDebug, kModule, "mjcall %X enable backgroundoutput opened %d started %d\n", LogHex(this),
             audioOutput_->IsOpened(), audioOutput_->IsStarted());
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The maker.

void InstallMediaJobCallMaker() {
  static std::once_flag once;
  // Repeated or simultaneous calls install the maker a single time, so a later call does not
  // replace a maker that was set for this type in the meantime. The maker reads the record without
  // a null test; CreateMediaJob refuses a null call record beforehand.
  std::call_once(once, [] {
    SetMediaJobMaker(kMediaJobTypeCall,
                     [](ObserverAnchor* anchor, const void* record, MediaLibrary::MediaJobBase** job) -> int32_t {
                       *job = new MediaJobCallImp(anchor, *static_cast<const MediaJobCallRecord*>(record));
                       return 0;
                     });
  });
}
