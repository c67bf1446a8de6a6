#pragma once
// Every piece of media work is a job: the channel media session, the one-to-one call, the audio file
// player, the audio recorder and the audio-video recorder of broadcasts. This is what they share: the base
// with its type, state and observer anchor, the five job interfaces, the creation records, and the factory
// that makes and destroys jobs. A job reports to its owner only through its anchor.
#include <atomic>
#include <cstdint>
#include <functional>

#include "media/link/MediaLinkTypes.h"
#include "media/session/SessionResult.h"

namespace MediaLibrary {
class ObserverAnchor;
}
class MediaJobMgr;

// Job types.
inline constexpr int32_t kMediaJobTypeSession = 0;
inline constexpr int32_t kMediaJobTypeCall = 1;
inline constexpr int32_t kMediaJobTypeAudioPlayer = 2;
inline constexpr int32_t kMediaJobTypeAudioRecorder = 3;
inline constexpr int32_t kMediaJobTypeAVRecorder = 4;

// Job states.
inline constexpr int32_t kMediaJobStateNotActived = 0;
inline constexpr int32_t kMediaJobStateActived = 1;
inline constexpr int32_t kMediaJobStateOwnsAudioDevice = 2;

// Messages from jobs to their owners.
inline constexpr int32_t kMJSessionMsgConnected = 1000;
inline constexpr int32_t kMJSessionMsgDisconnected = 1001;
inline constexpr int32_t kMJSessionMsgLoginFailed = 1002;
inline constexpr int32_t kMJSessionMsgText = 1003;
inline constexpr int32_t kMJSessionMsgAudioStreamStarted = 1004;
inline constexpr int32_t kMJSessionMsgAudioStreamStopped = 1005;
inline constexpr int32_t kMJSessionMsgVideoStreamNotify = 1006;
inline constexpr int32_t kMJSessionMsgVideoStreamStopped = 1008;
inline constexpr int32_t kMJSessionMsgVideoRender = 1010;
inline constexpr int32_t kMJSessionMsgRefetchVideoProxy = 1013;
inline constexpr int32_t kMJCallMsgLogined = 2000;
inline constexpr int32_t kMJCallMsgLost = 2001;
inline constexpr int32_t kMJCallMsgPeerInSession = 2002;
inline constexpr int32_t kMJCallMsgPeerAccepted = 2003;
inline constexpr int32_t kMJCallMsgPeerLost = 2004;
inline constexpr int32_t kMJCallMsgAudioDeviceLost = 2005;
inline constexpr int32_t kMJPlayerMsgStateChanged = 3000;
inline constexpr int32_t kMJRecorderMsgStopped = 4000;
inline constexpr int32_t kMJRecorderMsgProgress = 4001;
inline constexpr int32_t kMJAVRecorderMsgStopped = 5000;

// The jobs' log module.
inline constexpr int32_t kMediaJobLogModule = 1005;

namespace MediaLibrary {

static_assert(sizeof(MediaSrvAddr) == 19 * 4, "nineteen 32-bit fields");

class MediaJobBase {
 public:
  MediaJobBase(int32_t type, ObserverAnchor* anchor);
  virtual ~MediaJobBase();
  MediaJobBase(const MediaJobBase&) = delete;
  MediaJobBase& operator=(const MediaJobBase&) = delete;

  // toLost: this job lost the device to other; otherwise it owns it again because other released it (other
  // is null when the previous owner was destroyed without releasing).
  virtual int32_t OnAudioDeviceOwnershipChanged(bool toLost, MediaJobBase* other) = 0;
  virtual int32_t OnAudioDeviceAvailableChanged(int32_t changeType) = 0;
  // Event 1: the application entered the background; 2: it will enter the foreground.
  virtual int32_t OnApplicationEvent(int32_t event, void* param) = 0;

  int32_t GetType() const { return type_; }
  int32_t GetState() const { return state_; }
  void SetState(int32_t state);
  bool IsInOwnershipQueue() const { return inOwnershipQueue_; }
  void NotifyObserver(int32_t message, void* param);
  ObserverAnchor* GetAnchor() const { return anchor_; }

 private:
  friend class ::MediaJobMgr;
  ObserverAnchor* anchor_;
  int32_t type_;
  // Set on the media library's threads, read by the jobs' owners on theirs.
  std::atomic<int32_t> state_{kMediaJobStateNotActived};
  bool inOwnershipQueue_ = false;
};

class MediaJobSession : public MediaJobBase {
 public:
  using MediaJobBase::MediaJobBase;
  virtual int32_t ActiveSession() = 0;
  virtual int32_t DeActiveSession() = 0;
  virtual int32_t UpdateServerAddrs(uint32_t appId, const MediaSrvAddr* addrs, uint32_t count, uint32_t timestamp,
                                    uint32_t videoVersion, uint32_t videoGroupId) = 0;
  virtual int32_t Reserved1() { return kSessionUnsupported; }
  virtual int32_t Reserved2() { return kSessionUnsupported; }
  virtual int32_t Reserved3() { return kSessionUnsupported; }
  virtual int32_t Reserved4() { return kSessionUnsupported; }
  virtual int32_t RejectAudio(bool reject) = 0;
  virtual int32_t RejectText(bool reject) = 0;
  virtual bool IsAudioRejected() = 0;
  virtual bool IsTextRejected() = 0;
  virtual int32_t OpenVideoStream(uint64_t streamId, uint64_t userGroupId) = 0;
  virtual int32_t CloseVideoStream(uint64_t streamId, uint64_t userGroupId) = 0;
  virtual bool IsVideoStreamOpened(uint64_t streamId, uint64_t userGroupId) = 0;
  virtual int32_t SendSessionText(const void* text, uint32_t length, uint32_t a, uint32_t b) = 0;
  virtual int32_t SendSessionText(const void* text, uint32_t length, const void* nick, uint32_t nickLength,
                                  uint32_t a, uint32_t b) = 0;
  virtual int32_t SendSessionText3(const void* text, uint32_t length, uint32_t a, uint32_t b) = 0;
  virtual int32_t SwitchSubSid(uint32_t subSid) = 0;
  virtual int32_t UploadAVRecorderStreams(MediaJobBase* recorder, bool upload, int32_t audioAppId,
                                          int32_t videoAppId, uint32_t roomType, const char* programId) = 0;
  virtual int32_t ForceMediaLinkAlive(uint32_t appId, bool alive) = 0;
  virtual uint32_t GetLinkAverageRTT(uint32_t appId) = 0;
  virtual int32_t NotifyNetworkStateChange(int32_t networkType) = 0;
};

struct MediaJobCallState {
  uint32_t signalPercent = 0;
  uint32_t bytesSent = 0;
  uint32_t bytesReceived = 0;
};

class MediaJobCall : public MediaJobBase {
 public:
  using MediaJobBase::MediaJobBase;
  virtual int32_t ActiveCall() = 0;
  virtual int32_t DeActiveCall() = 0;
  virtual int32_t UpdateServerAddrs(const MediaSrvAddr* addrs, uint32_t count, uint32_t timestamp) = 0;
  virtual int32_t AcceptCall() = 0;
  virtual int32_t RouteSpeaker(bool toSpeaker) = 0;
  virtual bool IsSpeakerRouted() = 0;
  virtual int32_t OpenInput(bool open) = 0;
  virtual bool IsInputOpened() = 0;
  virtual MediaJobCallState GetCallState() = 0;
};

// The audio file player's report: state (1 playing, 2 paused, 3 stopped), positions in ms from the start of
// the file, the window's frame indices and why it last paused or stopped.
struct MediaJobPlayerInfo {
  int32_t state = 3;
  uint32_t currentTime = 0;
  uint32_t beginTime = 0;
  uint32_t endTime = 0;
  uint32_t beginFrameIndex = 0;
  uint32_t endFrameIndex = 0;
  int32_t reason = 0;
};

// The audio recorder's report.
struct MediaJobRecorderInfo {
  uint32_t duration = 0;  // ms recorded
  uint32_t encodedBytes = 0;
  uint32_t frameCount = 0;
  float volume = 0.0f;
};

class MediaJobAudioPlayer : public MediaJobBase {
 public:
  using MediaJobBase::MediaJobBase;
  virtual MediaJobPlayerInfo GetPlayerInfo() = 0;
  virtual uint32_t GetTotalDuration() = 0;
  virtual int32_t Play(uint32_t startMs, uint32_t durationMs) = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t Seek(uint32_t* positionMs) = 0;
  virtual int32_t Pause() = 0;
  virtual int32_t Resume() = 0;
  virtual int32_t SetAvailableFileLength(uint32_t bytes) = 0;
  // (name, buffer or null, in: capacity / out: data length, out: data kind or null)
  virtual int32_t ReadUserData(uint32_t name, uint8_t* buffer, uint32_t* length, uint32_t* kind) = 0;
};

class MediaJobAudioRecorder : public MediaJobBase {
 public:
  using MediaJobBase::MediaJobBase;
  virtual int32_t ActiveRecorder() = 0;
  virtual int32_t DeActiveRecorder() = 0;
  virtual MediaJobRecorderInfo GetRecorderInfo() = 0;
  virtual uint8_t GetCodecType() = 0;
  virtual uint16_t GetFrameSize() = 0;
};

class MediaJobAVRecorder : public MediaJobBase {
 public:
  using MediaJobBase::MediaJobBase;
  virtual int32_t StartCapture(bool video, int32_t quality, int32_t reserved) = 0;
  virtual int32_t StopCapture(bool video) = 0;
  virtual bool IsCaptureStarted(bool video) = 0;
  virtual int32_t OpenPreview() = 0;
  virtual int32_t ClosePreview() = 0;
  virtual int32_t SetCameraParameter(int32_t name, const void* value) = 0;
};

}  // namespace MediaLibrary

// Creation records.
struct MediaJobSessionRecord {
  uint32_t uid = 0;
  uint32_t topSid = 0;
  uint32_t subSid = 0;
  uint32_t cookieLength = 0;
  const uint8_t* cookie = nullptr;
};

struct MediaJobPlayerRecord {
  uint32_t flags = 0;  // bit 0: fileSize is valid; bit 1: read the file as MP4 whatever its extension
  const char* path = nullptr;
  uint32_t fileSize = 0;
};

struct MediaJobRecorderRecord {
  uint32_t codecHint = 0;  // must be 1
  uint32_t second = 0;
  uint32_t dataOffset = 0;  // where the frames begin in the file
  const char* path = nullptr;
  uint32_t maxDurationMs = 0;
};

struct MediaJobCallRecord {
  uint32_t reserved[9] = {};
  uint32_t uid = 0;
  uint32_t topSid = 0;
  uint32_t subSid = 0;
  uint32_t cookieLength = 0;
  const uint8_t* cookie = nullptr;
  int32_t networkType = 0;
  uint32_t peerUid = 0;
  uint32_t peerLostTimeout = 0;
  uint32_t reserved2 = 0;
  uint8_t outgoing = 0;
};

// The job kinds are built by the modules that implement them; each installs its maker for its type before
// jobs of that type are asked for. A maker answers the creation result and sets *job on success.
using MediaJobMaker = std::function<int32_t(MediaLibrary::ObserverAnchor* anchor, const void* record,
                                            MediaLibrary::MediaJobBase** job)>;
// Answers the maker it replaces.
MediaJobMaker SetMediaJobMaker(int32_t type, MediaJobMaker maker);

// 0 and a new job in *job; -994 before the library is started; -999 for a null session or call record or an
// unknown type (then *job is untouched); -959 for an empty session or call cookie; -998 for a type whose
// maker is not installed; otherwise the maker's result.
int32_t CreateMediaJob(int32_t type, MediaLibrary::ObserverAnchor* anchor, const void* record,
                       MediaLibrary::MediaJobBase** job);
// Deactivates (session, call, recorder) or stops (player) an active job, then destroys it.
void ReleaseMediaJob(MediaLibrary::MediaJobBase* job);
