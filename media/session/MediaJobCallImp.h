#pragma once
// The one-to-one voice call job (type 1). Both parties log in to a media proxy with the same channel ids over
// one media link, find each other through a small handshake carried as 4-byte frames of codec 98 in voice
// messages (hello, hello answer, accepted), then exchange voice: the phone's captured voice goes out through
// an audio upload fed by an audio-video recorder job, the peer's voice is assembled by a packet parser, cached
// and played by the call's audio output. A 200 ms timer drives the handshake and notices a silent peer; the
// link's round trips give a signal strength. Events 2000 to 2005 go to the owner's anchor. The handshake's
// rules (CallHandshake) are kept apart from the sockets, devices and clock that this job brings to them.
//
// Threads: the owner calls on its thread; link events on the library's socket thread; timer ticks on the
// library's serial queue; play-out pulls on the audio render thread (without the job lock); deferred events
// and the output stop run on the main queue. One recursive job lock guards the job; the owner is told
// nothing while it is held (except the immediate audio-device-lost event).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media/base/MediaMutex.h"
#include "media/base/StreamFormat.h"
#include "media/link/MediaLinkTypes.h"
#include "media/session/CallHandshake.h"
#include "media/session/MediaJob.h"
#include "media/session/SessionOutput.h"
#include "media/session/SessionResult.h"

namespace MediaLibrary {
class ObserverAnchor;
}
class AudioUpload;
class MediaLink;
class ProtocolBase;
class SessionNetPacketParse;
class SessionStreamCache;
struct AVRecorderEventRecord;

inline constexpr int32_t kCallJobLogModule = 1006;
inline constexpr uint32_t kCallTimerMs = 200;

class MediaJobCallImp : public MediaLibrary::MediaJobCall, public SessionAudioOutputObserver {
 public:
  MediaJobCallImp(MediaLibrary::ObserverAnchor* owner, const MediaJobCallRecord& record);
  ~MediaJobCallImp() override;

  // Job base.
  int32_t OnAudioDeviceOwnershipChanged(bool toLost, MediaLibrary::MediaJobBase* other) override;
  // Bits of what is still available: 1 capture, 2 play-out.
  int32_t OnAudioDeviceAvailableChanged(int32_t changeType) override;
  int32_t OnApplicationEvent(int32_t event, void* param) override;

  // Call.
  // 0; -963 when the job became active meanwhile; -996 without addresses; on the calling side -991 without
  // an audio device and -962 when ownership is refused.
  int32_t ActiveCall() override;
  int32_t DeActiveCall() override;
  int32_t UpdateServerAddrs(const MediaLibrary::MediaSrvAddr* addrs, uint32_t count, uint32_t timestamp) override;
  // Called side only: 0; -997 inactive; -979 on the calling side; -991 without the audio device.
  int32_t AcceptCall() override;
  int32_t RouteSpeaker(bool toSpeaker) override;
  bool IsSpeakerRouted() override;
  // 0; -997 inactive; -962 without the device; -979 on the called side before acceptance; -991 when the
  // recorder cannot start.
  int32_t OpenInput(bool open) override;
  bool IsInputOpened() override;
  MediaLibrary::MediaJobCallState GetCallState() override;

  // Play-out of the peer's voice (stream 0 only).
  uint32_t OnAudioOutputPullData(int32_t slot, float seconds, void* buffer, uint32_t capacity) override;

 private:
  // Reaches the job's state and feeds it messages in its tests.
  friend class CallJobTestAccess;

  // The recorder quality for the call's voice: the one whose codec can be opened, logged once when it is
  // not the preferred one. Lock held.
  int32_t VoiceQualityLocked() REQUIRES(lock_);
  struct DeferredEvent {
    MediaJobCallImp* job = nullptr;
    MediaLibrary::ObserverAnchor* anchor = nullptr;
    int32_t message = 0;
    uint32_t param = 0;
  };

  // Events to the owner.
  void SendEvent(int32_t message, uint32_t param, bool deferred);
  static void DeliverDeferredEvent(uint64_t taskId, void* context);

  // Link and handshake (lock held).
  void EnableMediaLink() REQUIRES(lock_);
  void ReleaseLink() REQUIRES(lock_);
  void FoldLinkTraffic(MediaLink* link) REQUIRES(lock_);
  void SendThroughLink(ProtocolBase* message) REQUIRES(lock_);
  void Send1on1Protocol(uint32_t command) REQUIRES(lock_);
  // Carries out what the handshake answered: sends its commands and posts its events, in order.
  void RunHandshake(const CallHandshakeStep& step) REQUIRES(lock_);
  static int32_t MediaLinkHandler(int32_t id, void* owner, void* link, int32_t event, void* record, bool final);
  void HandleLinkEvent(int32_t id, MediaLink* link, int32_t event, MediaLinkMsgParam* param);
  void OnMediaLinkProtocol(ProtocolBase* message) REQUIRES(lock_);
  void OnPeerVoice(ProtocolBase* message) REQUIRES(lock_);
  void OnStopVoice(ProtocolBase* message) REQUIRES(lock_);
  void AddRttSample() REQUIRES(lock_);
  void ResetNetworkState() REQUIRES(lock_);

  // Main anchor: timer ticks, stream-cache and parser messages, deferred sends and output stops.
  static bool MainAnchorHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* param);
  static void TimerTask(uint64_t taskId, void* context);
  static void StopOutputTask(uint64_t taskId, void* context);
  void PostTimer() REQUIRES(lock_);
  void OnTimer();
  void OnStreamCacheMessage(void* param);
  void StopAudioOutput();
  bool StartAudioOutput();
  static bool PullAnchorHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* param);
  void CreatePullAnchor();
  // The cache for a pull on the render thread, which never takes the job lock: the cache lives while the
  // pull anchor does (the anchor is deleted, waiting for a pull under way, before the cache goes).
  SessionStreamCache* CacheForPull() const NO_THREAD_SAFETY_ANALYSIS { return streamCache_; }
  void DeletePullAnchor();

  // Input.
  static bool RecorderAnchorHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* param);
  bool OnAVRecorderHandler(int32_t id, AVRecorderEventRecord* record);
  static bool UploadAnchorHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* param);
  void DeleteInputAnchors();
  void StopInputLocked() REQUIRES(lock_);

  bool LockHeld() const { return lock_.LockDepth() > 0; }

  // Recursive: opening the input starts the recorder's capture under it, and the recorder tells its owner
  // through the anchor on this thread at once (OnAVRecorderHandler takes it again).
  mutable MediaMutex lock_;
  std::vector<MediaLibrary::MediaSrvAddr> serverAddrs_ GUARDED_BY(lock_);
  uint32_t callTimestamp_ GUARDED_BY(lock_) = 0;
  MediaLink* link_ GUARDED_BY(lock_) = nullptr;
  std::atomic<int32_t> linkHandlerId_{-1};
  // Registrations of the link handler and their final calls: the job is not destroyed while a link event may
  // still be on its way into the handler.
  std::atomic<int32_t> linkHandlerRegistrations_{0};
  std::atomic<int32_t> linkHandlerFinals_{0};
  const uint32_t uid_;
  const uint32_t topSid_;
  const uint32_t subSid_;
  std::vector<uint8_t> cookie_ GUARDED_BY(lock_);
  const uint32_t networkType_;
  const uint32_t peerUid_;
  const bool initiator_;
  // Peer state, acceptance, the peer's and the handshake's ticks.
  CallHandshake handshake_ GUARDED_BY(lock_);
  MediaLibrary::MediaJobBase* recorder_ GUARDED_BY(lock_) = nullptr;
  MediaLibrary::ObserverAnchor* recorderAnchor_ GUARDED_BY(lock_) = nullptr;
  std::unique_ptr<AudioUpload> upload_ GUARDED_BY(lock_);
  MediaLibrary::ObserverAnchor* uploadAnchor_ GUARDED_BY(lock_) = nullptr;
  std::unique_ptr<SessionAudioOutput> audioOutput_;
  bool inputOpened_ GUARDED_BY(lock_) = false;
  // The recorder quality the voice is captured with, chosen at the first opening of the input (-1 before).
  int32_t voiceQuality_ GUARDED_BY(lock_) = -1;
  SessionStreamCache* streamCache_ GUARDED_BY(lock_) = nullptr;
  SessionNetPacketParse* parser_ GUARDED_BY(lock_) = nullptr;
  std::atomic<MediaLibrary::ObserverAnchor*> pullAnchor_{nullptr};
  MediaLibrary::ObserverAnchor* mainAnchor_ = nullptr;
  uint64_t timerTask_ GUARDED_BY(lock_) = 0;
  bool timerRunning_ GUARDED_BY(lock_) = false;
  // Network state.
  uint32_t signalStrength_ GUARDED_BY(lock_) = 100;
  uint32_t bytesSent_ GUARDED_BY(lock_) = 0;
  uint32_t bytesReceived_ GUARDED_BY(lock_) = 0;
  uint32_t rttSum_ GUARDED_BY(lock_) = 0;
  uint32_t rttCount_ GUARDED_BY(lock_) = 0;
};

// Installs the maker of type 1 jobs (once).
void InstallMediaJobCallMaker();
