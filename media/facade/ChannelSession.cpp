/*
 * Ties one session job, one recorder job and one video container into a single object that the
 * application drives and hears back from through a delegate. Calls go down to the two jobs; their
 * messages come back through two observer anchors, whose context is this object, and are turned
 * into delegate calls. The container is shared with the decoding thread, so it is reached under
 * containerMutex_ or through a copied pointer. The session job exists between connect and
 * disconnect, whereas the recorder job is made in the constructor, released in the destructor and
 * serves both the microphone and the own broadcast.
 */
#include "media/facade/ChannelSession.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/ObserverAnchor.h"
#include "media/device/AudioFormat.h"
#include "media/device/VideoInputDevice.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/MediaJob.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/session/SessionResult.h"
#include "platform/core/Dispatch.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/Utf16.h"

namespace {

constexpr int32_t kInfo = kMediaLogInfo;
constexpr int32_t kFailure = kMediaLogPlatformError;
constexpr uint32_t kTextArgA = 0;
constexpr uint32_t kTextArgB = 0xFFFFFFF0;  // -16

#define FACADE_LOG(level, ...) MediaLog(level, kChannelSessionLogModule, __VA_ARGS__)

// Low byte first, whatever the byte order of the machine: "A" becomes 41 00, and U+1F600, a
// surrogate pair, becomes 3D D8 00 DE. No terminator is added, so the length sent is exactly twice
// the number of units.
std::vector<uint8_t> utf16le(const std::string& utf8) {
  const std::u16string units = utf16FromUtf8(utf8);
  std::vector<uint8_t> out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t(u >> 8));
  }
  return out;
}

// The length counts bytes, not units. Bytes are read in pairs and an odd last byte is dropped, so
// 5 bytes give two units; null bytes give an empty string.
std::string utf8FromUtf16le(const uint8_t* bytes, uint32_t length) {
  std::u16string units;
  if (bytes)
    for (uint32_t i = 0; i + 1 < length; i += 2) units.push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
  return utf8FromUtf16(units);
}

// For log lines: ids 7 and 9 give "(7, 9)", an empty list gives "()".
std::string describeIds(const std::vector<uint64_t>& ids) {
  std::string out = "(";
  for (size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
  return out + ")";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Construction and teardown.

ChannelSession::ChannelSession() {
  // The event handlers are static functions, so each anchor carries this object as its context and
  // the handlers get it back from there. The context is set before a job is given the anchor.
  channelAnchor_ = NewObserverAnchor(&ChannelSession::handleChannelSessionEvent);
  channelAnchor_->SetContext(this);
  avRecorderAnchor_ = NewObserverAnchor(&ChannelSession::handleAVRecorderEvent);
  avRecorderAnchor_->SetContext(this);
  MediaLibrary::MediaJobBase* recorder = nullptr;
  // A failed creation leaves the object usable without a recorder: avRecorder_ stays null, which
  // is why the microphone, camera and broadcast methods test it before they use it.
  const int32_t result = CreateMediaJob(kMediaJobTypeAVRecorder, avRecorderAnchor_, nullptr, &recorder);
  if (result == 0 && recorder)
    avRecorder_ = static_cast<MediaLibrary::MediaJobAVRecorder*>(recorder);
  else
    FACADE_LOG(kFailure, "[ChannelSession] Create recorder failed, error code: %d.", result);
  auto& center = platform::NotificationCenter::defaultCenter();
  // Both callbacks capture a bare this, so the destructor has to remove the observer.
  center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification,
                     [this](const platform::Notification&) { handleApplicationDidEnterBackground(); });
  center.addObserver(this, platform::kApplicationDidBecomeActiveNotification,
                     [this](const platform::Notification&) { handleApplicationBecomeForeground(); });
}

ChannelSession::~ChannelSession() {
  // The anchors go first, since their teardown waits for pins: no handler is then still at work on
  // this object while the rest is taken apart. The recorder is released last because
  // videoRecordStop and the closeMic inside disconnect still use it.
  DeleteObserverAnchor(&channelAnchor_);
  DeleteObserverAnchor(&avRecorderAnchor_);
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  videoRecordStop();
  releaseVideoView();
  disconnect();
  ReleaseMediaJob(avRecorder_);
  avRecorder_ = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Session.

int32_t ChannelSession::uploadRecorder(bool upload, int32_t audioAppId, uint32_t videoAppId, uint32_t roomType,
                                       const char* programId) {
  // Expects a live channelSession_ and does not test it; the callers do. The video app id goes
  // down as a signed number, so kNoVideoRecordAppId takes the same path as a real id.
  return channelSession_->UploadAVRecorderStreams(avRecorder_, upload, audioAppId, int32_t(videoAppId), roomType,
                                                 programId);
}

void ChannelSession::connect(const std::vector<MediaProxyInfo>& proxies, uint32_t uid, uint32_t topSid,
                             uint32_t subSid, const platform::Bytes& cookie, uint32_t timestamp,
                             const MediaFrameInfo*) {
  // A facade holds one session at a time, so an earlier job is closed and released before the new
  // one is created.
  disconnect();
  MediaJobSessionRecord record;
  record.uid = uid;
  record.topSid = topSid;
  record.subSid = subSid;
  record.cookieLength = uint32_t(cookie.size());
  // The record borrows the cookie's bytes and does not own them; an empty cookie is passed as null
  // with length 0.
  record.cookie = cookie.empty() ? nullptr : cookie.data();
  MediaLibrary::MediaJobBase* job = nullptr;
  const int32_t created = CreateMediaJob(kMediaJobTypeSession, channelAnchor_, &record, &job);
  if (created != 0 || job == nullptr) {
    // Without a job there is no session to log in: the owner hears a failed login.
    FACADE_LOG(kFailure, "[ChannelSession] Create channel session failed, error code: %d.", created);
    if (delegate_) delegate_->onChannelSessionLoginFailed();
    return;
  }
  channelSession_ = static_cast<MediaLibrary::MediaJobSession*>(job);
  // A new job knows nothing of earlier network changes, so the last remembered type is told to it
  // before it is activated.
  networkStateChange(networkType_);
  // The timestamp is stored before the proxy list is passed on, because changeMediaProxyList reads
  // it from the member. The addresses in turn reach the job before ActiveSession is called.
  channelOpenTimestamp_ = int32_t(timestamp);
  changeMediaProxyList(proxies);
  if (channelSession_->ActiveSession() == 0) {
    if (delegate_) delegate_->onChannelSessionLogined();
    // The delegate may have disconnected.
    if (!channelSession_) return;
    // The recorder is attached with the remembered broadcast app id. disconnect leaves that id
    // alone, so a broadcast that was being uploaded is attached to the new session as well.
    const int32_t result = uploadRecorder(true, 0, videoRecordAppId_, 0, nullptr);
    if (result != 0)
      FACADE_LOG(kFailure, "[ChannelSession] Connect recorder to job session failed, error code: %d.", result);
  } else if (delegate_) {
    delegate_->onChannelSessionLoginFailed();
  }
}

void ChannelSession::disconnect() {
  if (!channelSession_) return;
  // The microphone is closed while channelSession_ is still set, because isMicOpened and closeMic
  // both answer false without a session.
  if (isMicOpened()) closeMic();
  channelSession_->DeActiveSession();
  MediaLibrary::MediaJobSession* job = channelSession_;
  // The member is cleared before the job is released, so a method of this object that is reached
  // during the release finds no session instead of a dying one.
  channelSession_ = nullptr;
  ReleaseMediaJob(job);
}

void ChannelSession::pause() {
  // The job is kept and merely deactivated, so resume can start the same one again. The state test
  // makes a second pause do nothing.
  if (channelSession_ && channelSession_->GetState() != kMediaJobStateNotActived) channelSession_->DeActiveSession();
}

void ChannelSession::resume() {
  // Acts on a deactivated job alone, so a resume without a pause before it does not activate the
  // session twice.
  if (!channelSession_ || channelSession_->GetState() != kMediaJobStateNotActived) return;
  channelSession_->ActiveSession();
  // After the activation the recorder is attached again with the app id in use, as connect does
  // after its own activation.
  const int32_t result = uploadRecorder(true, 0, videoRecordAppId_, 0, nullptr);
  if (result != 0)
    FACADE_LOG(kFailure, "[ChannelSession] Open input device failed when resume, error code: %d.", result);
}

void ChannelSession::changeSubChannel(uint32_t subSid) {
  if (!channelSession_) {
    FACADE_LOG(kFailure, "[ChannelSession] Change subchannel(%d) failed, channel session is null.", int32_t(subSid));
    return;
  }
  channelSession_->SwitchSubSid(subSid);
  // The upload is set up again after the switch, with the same app id, so the recorder's streams
  // follow to the new subchannel.
  const int32_t result = uploadRecorder(true, 0, videoRecordAppId_, 0, nullptr);
  if (result != 0)
    FACADE_LOG(kFailure, "[ChannelSession] Open input device failed when change subchannel, error code: %d.",
               result);
}

void ChannelSession::changeMediaProxyList(const std::vector<MediaProxyInfo>& proxies) {
  // App id 0 stands for the audio link here, as it does in onLinkConnected. It also means that
  // updateMediaServerAddresses does not go on to look for waiting video.
  updateMediaServerAddresses(proxies, uint32_t(channelOpenTimestamp_), 0, 0, 0);
}

void ChannelSession::updateMediaServerAddresses(const std::vector<MediaProxyInfo>& proxies, uint32_t timestamp,
                                                uint32_t appId, uint32_t videoVersion, uint32_t videoGroupId) {
  if (!channelSession_) {
    FACADE_LOG(kFailure, "[ChannelSession] Update media server address failed for timestamp:%d, channel session is null",
               int32_t(timestamp));
    return;
  }
  const std::vector<MediaLibrary::MediaSrvAddr> addrs = ConvertMediaProxyInfos(proxies);
  channelSession_->UpdateServerAddrs(appId, addrs.empty() ? nullptr : addrs.data(), uint32_t(addrs.size()), timestamp,
                                     videoVersion, videoGroupId);
  // New addresses for a video app may be what a shown stream was waiting for. An empty list names
  // no server, so nothing is tried again then.
  if (appId != 0 && !addrs.empty()) openShownVideoOfAppId(appId);
}

// A surface keeps the stream it was given also when the job could not open it for want of the app's video
// servers (a new job after a rejoin can be asked before the front end names them): it opens once they are here.
void ChannelSession::openShownVideoOfAppId(uint32_t appId) {
  // Works on a copied pointer, which keeps the container alive through the loop even if another
  // one is installed meanwhile.
  std::shared_ptr<VideoView> view = videoContainerView();
  if (!view || !channelSession_) return;
  for (const auto& shown : {view->primaryVideoInfo(), view->auxiliaryVideoInfo()}) {
    // Either surface may be unused or belong to another app. With app id 5 now known, a primary
    // stream of app 5 is opened and an auxiliary stream of app 6 is left waiting for its own
    // servers.
    if (!shown || shown->isEmpty() || shown->getAppId() != appId) continue;
    // Address updates can come repeatedly for one app, so a stream that is already open is not
    // opened a second time.
    if (channelSession_->IsVideoStreamOpened(shown->streamId(), shown->userGroupId())) continue;
    FACADE_LOG(kInfo, "[ChannelSession] Open video(user group id: %lld, stream id: %lld) with its servers now known!",
               (long long)shown->userGroupId(), (long long)shown->streamId());
    channelSession_->OpenVideoStream(shown->streamId(), shown->userGroupId());
  }
}

void ChannelSession::prepareVideoWithServerList(const std::vector<MediaProxyInfo>& proxies, uint32_t timestamp,
                                                uint32_t appId, uint32_t videoGroupId, bool newProtocol) {
  if (!channelSession_ || proxies.empty()) return;
  // The addresses go in before the link is forced alive, so the job already has servers for this
  // app when it is told to keep the link up.
  changeVideoProxyList(proxies, timestamp, appId, newProtocol, videoGroupId);
  if (channelSession_) channelSession_->ForceMediaLinkAlive(appId, true);
}

void ChannelSession::changeVideoProxyList(const std::vector<MediaProxyInfo>& proxies, uint32_t timestamp,
                                          uint32_t appId, bool newProtocol, uint32_t videoGroupId) {
  // The protocol choice reaches the job as the video version: 2 for the new protocol, 1 for the
  // old one. The audio path passes 0.
  updateMediaServerAddresses(proxies, timestamp, appId, newProtocol ? 2 : 1, videoGroupId);
}

bool ChannelSession::sendText(const TextChatInfo* info, int32_t version) {
  if (!channelSession_) {
    FACADE_LOG(kFailure, "[ChannelSession] Send media text failed, channel session is null.");
    return false;
  }
  // The string is a pointer in the record and may be absent, which counts as a failed send; an
  // empty string is still sent, with length 0.
  if (!info || !info->text) return false;
  const std::vector<uint8_t> text = utf16le(*info->text);
  const uint32_t length = uint32_t(text.size());
  switch (version) {
    case 0:
      return channelSession_->SendSessionText(text.data(), length, kTextArgA, kTextArgB) == 0;
    case 1: {
      // This version needs a nickname and fails without one. The text goes out as UTF-16 but the
      // nickname as its plain bytes, so its length is the byte count of the string.
      if (!info->nickname) return false;
      const std::string& nick = *info->nickname;
      return channelSession_->SendSessionText(text.data(), length, nick.data(), uint32_t(nick.size()), kTextArgA,
                                              kTextArgB) == 0;
    }
    case 2:
      return channelSession_->SendSessionText3(text.data(), length, kTextArgA, kTextArgB) == 0;
    default:
      return true;  // versions this client does not speak send nothing
  }
}

void ChannelSession::switchMediaText(bool on) {
  if (!channelSession_) {
    FACADE_LOG(kFailure, "[ChannelSession] Switch media text failed, channel session is null.");
    return;
  }
  // The job keeps a reject flag, the opposite of what callers pass: on = true becomes
  // RejectText(false). isMediaTextEnabled turns it round again, and the voice pair works the same
  // way.
  channelSession_->RejectText(!on);
}

void ChannelSession::switchMediaVoice(bool on) {
  if (!channelSession_) {
    FACADE_LOG(kFailure, "[ChannelSession] Switch media voice failed, channel session is null.");
    return;
  }
  channelSession_->RejectAudio(!on);
}

// Without a session this answers false, so false can mean either rejected or not connected. The
// same holds for isMediaVoiceEnabled.
bool ChannelSession::isMediaTextEnabled() { return channelSession_ && !channelSession_->IsTextRejected(); }

bool ChannelSession::isMediaVoiceEnabled() { return channelSession_ && !channelSession_->IsAudioRejected(); }

int32_t ChannelSession::getSignalStrengthOfAppId(uint32_t appId) {
  // Turns the average round trip into 0 to 3, where more is better: 499 gives 3, 500 gives 2, 999
  // still gives 2 and 1000 gives 1. A value of 0 from the job, or no session at all, gives 0 and
  // so is not taken for a very fast link.
  const uint32_t rtt = channelSession_ ? channelSession_->GetLinkAverageRTT(appId) : 0;
  if (rtt == 0) return 0;
  if (rtt < 500) return 3;
  if (rtt < 1000) return 2;
  return 1;
}

void ChannelSession::networkStateChange(int32_t networkType) {
  // Remembered even without a session, because connect replays it to the next job.
  networkType_ = networkType;
  if (channelSession_) channelSession_->NotifyNetworkStateChange(networkType);
}

// ---------------------------------------------------------------------------------------------------------
// Microphone.

bool ChannelSession::openMic() {
  if (!channelSession_) {
    FACADE_LOG(kFailure, "[ChannelSession] Open mic failed, channel session is null.");
    return false;
  }
  // The first argument selects the device: false is the microphone, true the camera. The recorder
  // itself does not depend on the session, but the channel microphone is refused when there is
  // none.
  return avRecorder_ && avRecorder_->StartCapture(false, 1, 0) == 0;
}

bool ChannelSession::closeMic() {
  if (!channelSession_) {
    FACADE_LOG(kFailure, "[ChannelSession] Close mic failed, channel session is null.");
    return false;
  }
  return avRecorder_ && avRecorder_->StopCapture(false) == 0;
}

// disconnect relies on this test to leave an unopened microphone alone, and so avoids a needless
// stop on the recorder.
bool ChannelSession::isMicOpened() { return channelSession_ && avRecorder_ && avRecorder_->IsCaptureStarted(false); }

// ---------------------------------------------------------------------------------------------------------
// Received video.

std::shared_ptr<VideoView> ChannelSession::videoContainerView() const {
  // The pointer is copied under the lock and used after it. The copy keeps the container alive,
  // but it does not stop another thread from installing a different one.
  platform::MutexLock hold(containerMutex_);
  return videoContainerView_;
}

void ChannelSession::setVideoContainerView(std::shared_ptr<VideoView> view) {
  std::shared_ptr<VideoView> old;
  platform::MutexLock hold(containerMutex_);
  // The old container is moved out and dropped while the lock is held, and the decoding thread
  // draws under that same lock. Calling this with containerMutex_ already held by the same thread
  // is not allowed for: videoContainerView and the picture handler take it too.
  old = std::move(videoContainerView_);
  videoContainerView_ = std::move(view);
  old.reset();  // a container that goes is destroyed while no picture is drawn into it
}

std::shared_ptr<VideoView> ChannelSession::createVideoViewWithSize(platform::Size size, int32_t rotationAngle) {
  auto view = std::make_shared<VideoView>(platform::Rect(0, 0, size.width, size.height), rotationAngle);
  setVideoContainerView(view);
  view->createPrimaryVideoView();
  view->createAuxiliaryVideoView();
  return view;
}

void ChannelSession::releaseVideoView() {
  std::shared_ptr<VideoView> view = videoContainerView();
  if (!view) return;
  FACADE_LOG(kInfo, "[ChannelSession] Release video view with info(%s)!", platform::describe(view->frame()).c_str());
  // The local copy is dropped first, so that it is not the one that keeps the container alive when
  // setVideoContainerView lets go of the member's reference under the lock.
  view.reset();
  setVideoContainerView(nullptr);
}

void ChannelSession::openVideo(const VideoInfo* info, bool inPrimaryView) {
  std::shared_ptr<VideoView> view = videoContainerView();
  if (!channelSession_ || !view || !info) return;
  // A copy, not a reference into the view: closeVideo below disconnects the view from this very
  // info and still needs the ids afterwards for the job.
  const std::optional<VideoInfo> shown = inPrimaryView ? view->primaryVideoInfo() : view->auxiliaryVideoInfo();
  const bool busy = inPrimaryView ? view->hasPrimaryVideoViewConnectedVideoStream()
                                  : view->hasAuxiliaryVideoViewConnectedVideoStream();
  // A surface shows one stream at a time, so the one it is connected to is closed before the new
  // one takes its place.
  if (busy && shown) closeVideo(&*shown);
  FACADE_LOG(kInfo, "[ChannelSession] Open video(user group id: %lld, stream id: %lld) in primary view: %d!",
             (long long)info->userGroupId(), (long long)info->streamId(), inPrimaryView ? 1 : 0);
  // The surface is connected before the stream is opened, so the first picture, which may arrive
  // on the decoding thread at once, has a surface to go to.
  view->connectVideo(*info, inPrimaryView);
  const int32_t opened = channelSession_->OpenVideoStream(info->streamId(), info->userGroupId());
  // Not treated as a failure: the surface keeps its info, and openShownVideoOfAppId opens the
  // stream when addresses for its app id come in.
  if (opened == kSessionNoServerAddress)
    FACADE_LOG(kInfo, "[ChannelSession] Video servers of app id %u not known yet: the stream opens when they are.",
               info->getAppId());
  channelSession_->ActiveSession();
}

void ChannelSession::closeVideo(const VideoInfo* info) {
  std::shared_ptr<VideoView> view = videoContainerView();
  // An id of 0 marks an info that names no stream, so there is nothing to close. Without a
  // container the job is not asked either.
  if (!info || info->userGroupId() == 0 || info->streamId() == 0 || !channelSession_ || !view) return;
  // The reverse of the order in openVideo: the surface lets go first, then the job closes the
  // stream.
  view->disconnectVideoViewFromVideoInfo(*info);
  FACADE_LOG(kInfo, "[ChannelSession] Close video(user group id: %lld, stream id: %lld)",
             (long long)info->userGroupId(), (long long)info->streamId());
  channelSession_->CloseVideoStream(info->streamId(), info->userGroupId());
}

void ChannelSession::pauseVideo() {
  std::shared_ptr<VideoView> view = videoContainerView();
  if (!view) return;
  FACADE_LOG(kInfo, "[ChannelSession] Pause video!");
  view->pauseVideo();
}

void ChannelSession::resumeVideo() {
  std::shared_ptr<VideoView> view = videoContainerView();
  if (!view) return;
  FACADE_LOG(kInfo, "[ChannelSession] Resume video!");
  view->resumeVideo();
}

bool ChannelSession::isVideoOpenedOfStreamId(uint64_t streamId, uint64_t userGroupId) {
  return channelSession_ && channelSession_->IsVideoStreamOpened(streamId, userGroupId);
}

std::optional<VideoInfo> ChannelSession::primaryVideoInfo() {
  std::shared_ptr<VideoView> view = videoContainerView();
  return view ? view->primaryVideoInfo() : std::nullopt;
}

std::optional<VideoInfo> ChannelSession::auxiliaryVideoInfo() {
  std::shared_ptr<VideoView> view = videoContainerView();
  return view ? view->auxiliaryVideoInfo() : std::nullopt;
}

// Going to the background pauses the drawing and nothing else: the session stays active and its
// streams stay open, so returning needs no reconnect.
void ChannelSession::handleApplicationDidEnterBackground() { pauseVideo(); }

void ChannelSession::handleApplicationBecomeForeground() { resumeVideo(); }

int32_t ChannelSession::convertToVideoOutputRotationFromVideoViewRotationAngle(int32_t angle) {
  return VirtualVideoDevice::convertToVideoOutputRotationFromVideoViewRotationAngle(angle);
}

float ChannelSession::getAngleValueFromVideoViewRotationAngle(int32_t angle) {
  return VirtualVideoDevice::getAngleValueFromVideoViewRotationAngle(angle);
}

// ---------------------------------------------------------------------------------------------------------
// Job messages.

bool ChannelSession::handleChannelSessionEvent(MediaLibrary::ObserverAnchor* anchor, void*, int32_t event,
                                               void* param) {
  // The context is the object the constructor stored in the anchor.
  auto* self = anchor ? static_cast<ChannelSession*>(anchor->GetContext()) : nullptr;
  return self && self->onSessionMessage(anchor, event, param);
}

// The result and the pin belong together: where this returns true the pin has been given up
// through Unpin, and where it returns false the pin has been left as it was. A new path has to
// keep the two in step.
bool ChannelSession::onSessionMessage(MediaLibrary::ObserverAnchor* anchor, int32_t event, void* param) {
  if (anchor != channelAnchor_) return false;
  // Pictures take their own path because they must keep the pin while they are drawn; the other
  // messages give it up before they are delivered.
  if (event == kMJSessionMsgVideoRender) return handleChannelSessionMsgVideoReander(anchor, param);
  // This list has to match the cases of deliverSessionMessage. A message added there but not here
  // is turned away before it is delivered.
  switch (event) {
    case kMJSessionMsgConnected:
    case kMJSessionMsgDisconnected:
    case kMJSessionMsgLoginFailed:
    case kMJSessionMsgText:
    case kMJSessionMsgAudioStreamStarted:
    case kMJSessionMsgAudioStreamStopped:
    case kMJSessionMsgVideoStreamNotify:
    case kMJSessionMsgVideoStreamStopped:
    case kMJSessionMsgRefetchVideoProxy:
      break;
    default:
      return false;
  }
  // The pin goes before the delegate is called: a delegate may release this facade, whose teardown waits
  // for the anchor's pins.
  Unpin(anchor, 0);
  // A known message without data is still consumed: the pin is gone and true is returned, but the
  // delegate hears nothing.
  if (param) deliverSessionMessage(event, param);
  return true;
}

void ChannelSession::deliverSessionMessage(int32_t event, const void* param) {
  // The delegate may release this object, so each case calls it as its last act and touches no
  // member afterwards. Keep that order when adding a case; work on the view belongs before the
  // call.
  ChannelSessionDelegate* d = delegate_;
  switch (event) {
    case kMJSessionMsgConnected:
      onLinkConnected(*static_cast<const MJSessionConnectedMsg*>(param), d);
      break;
    case kMJSessionMsgDisconnected:
      // App id 0 is the audio link, and its loss is not reported here. For a video link the view's
      // start state is reset first, so it is already up to date when the delegate is called.
      if (static_cast<const MJSessionConnectedMsg*>(param)->appId != 0) {
        if (std::shared_ptr<VideoView> view = videoContainerView()) view->resetStartState();
        if (d) d->onChannelSessionVideoLinkDisconnected();
      }
      break;
    case kMJSessionMsgLoginFailed:
      if (d) d->onChannelSessionLoginFailed();
      break;
    case kMJSessionMsgText:
      if (d) deliverText(*static_cast<const MJSessionTextMsg*>(param), *d);
      break;
    case kMJSessionMsgAudioStreamStarted:
      if (d) d->onChannelSessionAudioStreamStarted(static_cast<const MJSessionUidMsg*>(param)->uid);
      break;
    case kMJSessionMsgAudioStreamStopped:
      if (d) d->onChannelSessionAudioStreamStopped(static_cast<const MJSessionUidMsg*>(param)->uid);
      break;
    case kMJSessionMsgVideoStreamNotify: {
      const auto* m = static_cast<const MJSessionVideoStreamMsg*>(param);
      std::vector<uint64_t> ids;
      // A message without an id array still reaches the delegate, with an empty list. The ids are
      // copied, so the delegate does not depend on the message's memory.
      if (m->streamIds) ids.assign(m->streamIds, m->streamIds + m->count);
      if (d) d->onChannelSessionVideoStreamNotifyOfUserGroupId(m->userGroupId, ids);
      break;
    }
    case kMJSessionMsgVideoStreamStopped: {
      const auto* m = static_cast<const MJSessionVideoStreamMsg*>(param);
      FACADE_LOG(kInfo, "[ChannelSession] Handle video stream stopped notification.");
      std::vector<int64_t> ids;
      // This callback takes signed ids, unlike the notify case above, so they are converted one by
      // one instead of copied as a block.
      if (m->streamIds)
        for (uint32_t i = 0; i < m->count; ++i) ids.push_back(int64_t(m->streamIds[i]));
      if (d) d->onChannelSessionVideoStreamStoppedOfUserGroupId(m->userGroupId, ids);
      break;
    }
    case kMJSessionMsgRefetchVideoProxy:
      if (d) d->onRefetchVideoProxyInfo(static_cast<const MJSessionAppIdMsg*>(param)->appId);
      break;
    default:
      break;
  }
}

// The audio link's TCP point tells the recorder's upload port, its UDP point the media address; a video
// link's connection goes to the delegate.
void ChannelSession::onLinkConnected(const MJSessionConnectedMsg& m, ChannelSessionDelegate* d) {
  if (m.appId == 0) {
    if (m.tcp)
      uploadPort_ = m.recorderPort;
    else
      mediaIP_ = m.ip;
  } else if (d) {
    d->onChannelSessionVideoLinkConnected();
  }
}

void ChannelSession::deliverText(const MJSessionTextMsg& m, ChannelSessionDelegate& d) {
  std::optional<std::string> nickname;
  if (m.nick && m.nickLength) {
    const char* nick = reinterpret_cast<const char*>(m.nick);
    // The buffer may be padded with zeros or lack a terminator, so strnlen stops at the first zero
    // or at the given length: "Bob" followed by two zeros, with length 5, gives "Bob". A missing
    // nickname stays nullopt, while one that starts with a zero becomes an empty string.
    nickname = std::string(nick, strnlen(nick, m.nickLength));
  }
  d.onChannelSessionText(utf8FromUtf16le(m.text, m.textLength), m.color, m.uid, nickname, m.sid);
}

// On the decoding thread: the picture is drawn here; a stream's first drawn picture is announced on the main
// queue.
bool ChannelSession::handleChannelSessionMsgVideoReander(MediaLibrary::ObserverAnchor* anchor, void* param) {
  auto* record = static_cast<MJSessionVideoRenderMsg*>(param);
  if (!record) return false;
  const MediaLibrary::PictureData& picture = record->picture;
  // Other formats and empty pictures are turned away before the lock is taken, with the pin left
  // in place.
  if (picture.format != MediaLibrary::kPictureFormatI420 && picture.format != MediaLibrary::kPictureFormatNV12)
    return false;
  if (picture.size == 0 || picture.data == nullptr) return false;
  const VideoInfo info(record->streamId, record->userGroupId);
  {
    // The lock is held over the drawing, so the container cannot be replaced or destroyed in the
    // middle of it. It is released before the announcement below.
    platform::MutexLock hold(containerMutex_);
    if (!videoContainerView_) return false;
    // The flags are read before render, because drawing a stream's first picture may itself mark
    // the surface as started. For that first picture the earlier value is false and the code goes
    // on to announce it; for the second it is true, the info matches, and the method returns here.
    const bool primaryStarted = videoContainerView_->primaryVideoStarted();
    const bool auxiliaryStarted = videoContainerView_->auxiliaryVideoStarted();
    videoContainerView_->render(record);
    if ((primaryStarted && videoContainerView_->primaryVideoInfo() == info) ||
        (auxiliaryStarted && videoContainerView_->auxiliaryVideoInfo() == info))
      return false;
  }
  const std::vector<uint64_t> ids{record->streamId};
  FACADE_LOG(kInfo, "[ChannelSession] Handle video stream started(user group id: %lld, stream ids: %s).",
             (long long)record->userGroupId, describeIds(ids).c_str());
  // The weak reference is taken, and the ids are copied, while the pin still guarantees this
  // object. Afterwards the block on the main queue locks the reference and does nothing if the
  // object has gone.
  std::weak_ptr<platform::Object> weak = weak_from_this();
  const uint64_t group = record->userGroupId;
  Unpin(anchor, 0);  // from here on this facade may go: only the weak reference is used
  platform::dispatchAsyncMain([weak, group, ids] {
    auto self = std::static_pointer_cast<ChannelSession>(weak.lock());
    if (!self) return;
    self->handleChannelSessionVideoStreamStartedWithUserGroupId(group, ids);
  });
  return true;
}

void ChannelSession::handleChannelSessionVideoStreamStartedWithUserGroupId(uint64_t userGroupId,
                                                                          const std::vector<uint64_t>& streamIds) {
  // The background turns black once there is a picture to show; the container is fetched afresh
  // because it may have changed since the block was queued.
  if (std::shared_ptr<VideoView> view = videoContainerView()) view->setBackgroundColor(platform::Color::black());
  if (delegate_) delegate_->onChannelSessionVideoStreamStartedOfUserGroupId(userGroupId, streamIds);
}

bool ChannelSession::handleAVRecorderEvent(MediaLibrary::ObserverAnchor* anchor, void*, int32_t event, void* param) {
  auto* self = anchor ? static_cast<ChannelSession*>(anchor->GetContext()) : nullptr;
  // Stop messages with data are the ones handled; any other returns false with the pin untouched.
  if (!self || event != kMJAVRecorderMsgStopped || !param) return false;
  const auto* m = static_cast<const MJAVRecorderStoppedMsg*>(param);
  FACADE_LOG(kFailure, "AVRecorder is stopped, video: %d, error code: %d", int32_t(m->video), m->code);
  // Read before Unpin, so the message is not looked at after the pin is given up. A stopped video
  // capture is logged but not reported; a stopped audio capture is what the delegate hears as a
  // closed microphone.
  const bool micClosed = m->video == 0;
  Unpin(anchor, 0);
  if (micClosed && self->delegate_) self->delegate_->onChannelSessionMicIsClosed();
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Own broadcast.

std::shared_ptr<VideoView> ChannelSession::videoRecordStartWithSize(platform::Size size, int32_t rotateAngle,
                                                                    int32_t mediaQuality) {
  // Ends an earlier broadcast before anything is tested, so its preview and container are gone
  // even if the new start fails. It also stops the audio capture, which is started again below.
  videoRecordStop();
  if (!avRecorder_) return nullptr;
  // Video capture comes first, then audio, then the preview, and a failure at any step returns
  // null.
  int32_t result = avRecorder_->StartCapture(true, mediaQuality, 0);
  if (result != 0) {
    FACADE_LOG(kFailure, "[ChannelSession] Start record video failed: %d", result);
    avRecorder_->StopCapture(true);
    return nullptr;
  }
  result = avRecorder_->StartCapture(false, mediaQuality, 0);
  if (result != 0) {
    FACADE_LOG(kFailure, "[ChannelSession] Start record audio failed: %d", result);
    avRecorder_->StopCapture(false);
    return nullptr;
  }
  // The preview is a square with the longer side of the requested size, so it still covers the
  // container after a quarter turn: 160 by 120 gives a preview of 160 by 160.
  const int32_t side = int32_t(std::max(size.width, size.height));
  std::shared_ptr<platform::View> preview;
  result = openRecorderPreview(side, &preview);
  if (result != 0 || !preview) {
    FACADE_LOG(kFailure, "[ChannelSession] Open preview failed: %d", result);
    return nullptr;
  }
  // Remembered so that videoRecordStop can take it out of its container again.
  videoPreview_ = preview;
  FACADE_LOG(kInfo, "[ChannelSession] Create video preview(0x:%x)", LogHex(preview.get()));
  return createContainerViewWithSize(size, rotateAngle, preview);
}

std::shared_ptr<VideoView> ChannelSession::createContainerViewWithSize(
    platform::Size size, int32_t rotationAngle, const std::shared_ptr<platform::View>& videoView) {
  if (!videoView) return nullptr;
  auto container = std::make_shared<VideoView>(platform::Rect(0, 0, size.width, size.height));
  setVideoContainerView(container);
  const platform::Rect screen = platform::Screen::mainScreen().bounds();
  const platform::Rect preview = videoView->frame();
  // Top edge of the preview within the container. A container as wide as the screen is aligned by
  // the screen's height: 416 high on a screen of 568 gives -152. Any other one centres the
  // preview: 120 high with a preview of 160 gives -20, so 20 are cut off above and below.
  const float y = size.width == screen.width() ? size.height - screen.height() : (size.height - preview.height()) / 2;
  videoView->setTransform(platform::AffineTransform::rotation(getAngleValueFromVideoViewRotationAngle(rotationAngle)));
  // The frame is read again after the rotation, since turning a view can change the size of its
  // frame.
  const platform::Size turned = videoView->frame().size;
  // The centre is set rather than the origin: half the turned width puts the left edge at 0, and y
  // plus half the height puts the top edge at y. A turned size of 160 by 160 with y = -20 gives
  // the centre (80, 60).
  videoView->setCenter(platform::Point{turned.width / 2, y + turned.height / 2});
  videoView->setBackgroundColor(platform::Color::clear());
  container->addSubview(videoView);
  return container;
}

void ChannelSession::videoRecordStop() {
  // Can be called with nothing running, as the destructor and each new start do. The preview is
  // taken off screen first, then the container goes, the upload ends, and the preview and captures
  // close last.
  if (videoPreview_ && videoPreview_->superview()) videoPreview_->removeFromSuperview();
  // There is one container for received video and for the own broadcast, so whichever is installed
  // is taken down here.
  if (std::shared_ptr<VideoView> view = videoContainerView()) {
    view->setBackgroundColor(platform::Color::clear());
    setVideoContainerView(nullptr);
  }
  videoRecordUploadStop();
  FACADE_LOG(kInfo, "[ChannelSession] Release video preview(0x:%x)", LogHex(videoPreview_.get()));
  if (avRecorder_) {
    closeRecorderPreview();
    avRecorder_->StopCapture(true);
    avRecorder_->StopCapture(false);  // the channel microphone closes with it
  }
  videoPreview_.reset();
}

bool ChannelSession::videoRecordUploadStartWithAppId(uint32_t appId, const std::string& programId, uint32_t roomType) {
  if (!channelSession_) return false;
  // This resets videoRecordAppId_, so the comparison below finds a difference for every real app
  // id and the upload is set up anew even for the same app. It is skipped just when the id passed
  // in is kNoVideoRecordAppId itself.
  videoRecordUploadStop();
  if (appId != videoRecordAppId_) {
    // Stored before the upload is tried, so later calls of connect, resume and changeSubChannel
    // use this app id.
    videoRecordAppId_ = appId;
    const int32_t result = uploadRecorder(true, 0, appId, roomType, programId.c_str());
    if (result != 0) {
      FACADE_LOG(kFailure, "[ChannelSession] Start video upload failed: %d", result);
      return false;
    }
  }
  FACADE_LOG(kInfo, "[ChannelSession] video upload start for appId: %d", int32_t(appId));
  return true;
}

void ChannelSession::videoRecordUploadStop() {
  if (!channelSession_) return;
  // From here on connect, resume and changeSubChannel attach the recorder without a broadcast app.
  // Without a session the method returns above, and the remembered id stays for the next connect.
  videoRecordAppId_ = kNoVideoRecordAppId;
  uploadRecorder(false, -1, kNoVideoRecordAppId, 0, nullptr);
  FACADE_LOG(kInfo, "[ChannelSession] video upload stopped!");
}

bool ChannelSession::switchCamera(bool front) {
  // The camera parameter counts 0 as the front camera and 1 as the other one. Without a recorder
  // the call fails with kSessionCameraUnavailable.
  const int32_t value = front ? 0 : 1;
  const int32_t result = avRecorder_ ? avRecorder_->SetCameraParameter(kVideoInputParamCamera, &value) : kSessionCameraUnavailable;
  if (result != 0) FACADE_LOG(kFailure, "[ChannelSession] switch camera failed: %d", result);
  return result == 0;
}

bool ChannelSession::setCameraFlashlightMode(int32_t mode) {
  // Modes 1 and 2 pass through and everything else becomes 0, so mode 7 sets 0. The log below
  // still shows the mode as it was asked for.
  const int32_t value = mode == 1 ? 1 : mode == 2 ? 2 : 0;
  const int32_t result = avRecorder_ ? avRecorder_->SetCameraParameter(kVideoInputParamTorch, &value) : kSessionCameraUnavailable;
  if (result != 0)
    FACADE_LOG(kFailure, "[ChannelSession] set flashlight mode:%d failed, error code: %d", mode, result);
  return result == 0;
}

bool ChannelSession::setVideoWatermark(const WatermarkInfo* info) {
  if (!info || !info->watermark) return false;
  const platform::Image& image = *info->watermark;
  const int32_t width = image.pixelWidth(), height = image.pixelHeight();
  // The camera blends four-byte RGBA pixels: every stored layout is converted to that, so a grey image
  // cannot make it read past the copy.
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // The pixel comes packed with alpha in the top byte and is stored as red, green, blue,
      // alpha: 0x80102030 becomes 10 20 30 80.
      const uint32_t argb = image.pixelAt(x, y);
      // Rows follow each other without padding: in an image 4 wide, the pixel at x = 2, y = 1
      // starts at byte (4 + 2) * 4 = 24.
      uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
      p[0] = uint8_t(argb >> 16), p[1] = uint8_t(argb >> 8), p[2] = uint8_t(argb), p[3] = uint8_t(argb >> 24);
    }
  // The camera numbers the positions differently from marginType: 0 stays 0, 1 becomes 2, 2
  // becomes 1, and any other value becomes 3.
  int32_t position = 3;
  if (info->marginType == 0)
    position = 0;
  else if (info->marginType == 1)
    position = 2;
  else if (info->marginType == 2)
    position = 1;
  VideoWatermark record{pixels.data(), width, height, int32_t(pixels.size()), position, int32_t(info->margin.x),
                        int32_t(info->margin.y)};
  const int32_t result = avRecorder_ ? avRecorder_->SetCameraParameter(kVideoInputParamWatermark, &record) : kSessionCameraUnavailable;
  if (result != 0) {
    FACADE_LOG(kFailure, "[ChannelSession] set watermark failed, error: %d", result);
    return false;
  }
  // Moving the vector keeps its buffer where it is, so the address handed over in the record stays
  // valid. The previous watermark's pixels are freed here, after the new ones were accepted; on a
  // failure they are kept.
  watermarkPixels_ = std::move(pixels);  // kept for as long as the camera may read them
  return true;
}

int32_t ChannelSession::openRecorderPreview(int32_t side, std::shared_ptr<platform::View>* view) {
  view->reset();
  auto* recorder = dynamic_cast<MJAVRecorderImp*>(avRecorder_);
  // The cast also gives null when there is no recorder, so both cases end as unsupported with an
  // empty view.
  if (!recorder) return kSessionUnsupported;
  GL2View* surface = nullptr;
  const int32_t result = recorder->OpenPreview(true, side, side, 0, &surface);
  // A result of 0 without a surface leaves the view empty, which is why the caller tests the view
  // as well as the result.
  if (result == 0 && surface) *view = std::make_shared<VideoSurfaceView>(surface);
  return result;
}

void ChannelSession::closeRecorderPreview() {
  // Unlike opening, closing is part of the general recorder interface and needs no cast.
  if (avRecorder_) avRecorder_->ClosePreview();
}
