#pragma once
// The channel media session job (type 0): joins the voice of one sub-channel through the audio link to a
// media proxy (app id 0) and the channel's video through one link per video app id to video proxies, caches
// and plays the voice and video of up to eight speakers, sends and delivers the channel's texts and reports
// to its owner through the owner's anchor with the session messages 1000 to 1013.
//
// Threads: the owner calls on its thread; link events, received messages and the 100 ms timer come on the
// library's socket thread; play-out pulls come on the audio render thread (without the job lock); posted
// owner messages and the job anchor's own records run on the main queue. One recursive job lock guards the
// job; the owner is never called while it is held.
//
// The job owns parts with one task each, all used under the job lock (the cache slots' pulls excepted):
// SessionLinkSet (the server address entries and the media links made from them), SessionMessageDispatch
// (the table of the received messages' handlers, which the job implements), SessionCacheSlots (the speakers'
// cache slots and the pulls through them), SessionUploads (the attached recorder, its uploads and their
// app ids), SessionTimers (the tick count and the clocks of the periodic step and the reports), SessionTexts
// (the received texts waiting for delivery) and SessionP2PManagers (the peer-to-peer manager of each video
// app id). The output-device check is SessionOutputCheck's.
//
// The broadcast upload (attaching an audio-video recorder and uploading its voice and video, the recorder's
// messages and the uploads' send requests) is SessionUploader's, which takes the job lock itself in the
// steps the upload needs; what it needs of the job is in MediaJobSessionUpload.cpp. The periodic step
// (network sampling, forced proxy reconnects, receiver quality reports) is in MediaJobSessionTimer.cpp and
// the peer-to-peer distribution of the video (one P2PManager per video app id) in MediaJobSessionP2P.cpp.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "media/base/AsyncSocket.h"
#include "media/base/MediaMutex.h"
#include "media/device/PictureData.h"
#include "media/link/MediaLinkTypes.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/MediaJob.h"
#include "media/session/MediaJobSessionP2PHost.h"
#include "media/session/SessionCacheSlots.h"
#include "media/session/SessionLinkSet.h"
#include "media/session/SessionMessageDispatch.h"
#include "media/session/SessionOutput.h"
#include "media/session/SessionP2PManagers.h"
#include "media/session/SessionResult.h"
#include "media/session/SessionTexts.h"
#include "media/session/SessionTimers.h"
#include "media/session/SessionUploader.h"
#include "media/session/SessionUploads.h"

namespace MediaLibrary {
class ObserverAnchor;
}
class AudioUpload;
class MediaLink;
class MediaLinkP2PPort;
class P2PLink;
class P2PManager;
class ProtocolVideo;
class ProtocolBase;
struct UploadSendRequest;
class VideoUpload;
struct VideoEncodedFrame;
class ProtocolNotifyCurrentStream;
class ProtocolNotifySubChannelChanged;
class SessionAttributes;
class SessionNetPacketParse;
class SessionStreamCache;
struct SessionResendRequest;
class SessionStreamProcessor;
class SynTimeTable;

inline constexpr int32_t kMJSessionMsgVideoStreamStarted = 1007;
inline constexpr int32_t kMJSessionMsgUploadStarted = SessionUploader::kMsgUploadStarted;
inline constexpr int32_t kMJSessionMsgUploadStopped = SessionUploader::kMsgUploadStopped;

inline constexpr uint32_t kSessionTextNoticeMs = SessionTexts::kNoticeMs;
inline constexpr uint32_t kSessionStopEventFreeMs = 10000;
inline constexpr uint32_t kSessionCountReportMs = SessionTimers::kCountReportMs;
inline constexpr uint32_t kSessionTimerMs = 100;
// While a broadcast's video is uploaded, its registration at the video proxy is repeated this often.
inline constexpr uint32_t kSessionVideoPingMs = SessionUploader::kVideoPingMs;
// While the voice is uploaded the audio link pings this often.
inline constexpr uint32_t kSessionUploadingMs = 5000;

inline constexpr size_t kSessionMaxReportedIds = 32;

// Job flags.
inline constexpr uint32_t kSessionFlagVoiceRejected = 0x10;
inline constexpr uint32_t kSessionFlagTextRejected = 0x20;
inline constexpr uint32_t kSessionFlagAudioOutputOff = 0x40;
inline constexpr uint32_t kSessionFlagUploadOwnsDevice = 0x80;

// What the owner receives with each session message (built when the message is delivered).
struct MJSessionConnectedMsg {  // 1000, 1001
  uint32_t appId = 0;
  uint8_t tcp = 0;
  uint32_t ip = 0;
  uint16_t port = 0;
  uint16_t recorderPort = 0;
};
struct MJSessionAppIdMsg {  // 1002, 1013
  uint32_t appId = 0;
};
struct MJSessionTextMsg {  // 1003
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t color = 0;
  uint32_t textLength = 0;
  const uint8_t* text = nullptr;  // UTF-16LE, null when the length is 0
  uint32_t nickLength = 0;
  const uint8_t* nick = nullptr;  // null when the length is 0
};
struct MJSessionUidMsg {  // 1004, 1005
  uint32_t uid = 0;
};
struct MJSessionVideoStreamMsg {  // 1006, 1007, 1008
  uint64_t userGroupId = 0;       // sub-channel id << 32 | app id
  uint32_t count = 0;
  const uint64_t* streamIds = nullptr;
  const uint32_t* metaValues = nullptr;  // 1006 only: each stream's meta value of key 100
  int32_t code = 0;
};
struct MJSessionVideoRenderMsg {  // 1010
  uint64_t streamId = 0;
  uint64_t userGroupId = 0;
  uint32_t timestamp = 0;
  // The decoded picture. An owner that keeps the picture's buffer clears picture.data; otherwise the job
  // frees it after the call.
  MediaLibrary::PictureData picture{};
};
struct MJSessionUploadMsg {  // 1011, 1012
  uint32_t appId = 0;
  int32_t code = 0;
};

class MediaJobSessionImp : public MediaLibrary::MediaJobSession,
                           public SessionAudioOutputObserver,
                           public SessionVideoOutputTarget,
                           public MediaLinkOwner,
                           private SessionLinkSet::LinkMaker,
                           private SessionMessageHandlers,
                           private SessionUploadHost,
                           private SessionCacheSlots::RenderTarget {
 public:
  // A posted owner message on its way to the main queue.
  struct JobMessageParam {
    MediaJobSessionImp* sender = nullptr;
    MediaLibrary::ObserverAnchor* anchor = nullptr;
    int32_t id = 0;
    int32_t code = 0;
    uint32_t appId = 0;
    uint32_t uid = 0;
    uint32_t appId2 = 0;  // the recorder listen port for 1000
    uint32_t subSid = 0;
    uint32_t loginIp = 0;
    uint16_t loginPort = 0;
    std::vector<uint64_t> streamIds;
    std::vector<uint32_t> metaValues;
  };
  // One received text waiting for delivery.
  using SessionTextInfo = SessionTexts::Text;
  using MediaSrvAddrWrapper = SessionLinkSet::Entry;
  struct StreamInfoRec {
    uint32_t appId = 0;
    uint32_t metaValue100 = 0;
    uint32_t bitRate = 0;
    uint32_t loggedPackets = 0;
    uint32_t packets = 0;
  };
  // The context of one speaker's cache slot.
  using CacheContext = SessionCacheSlots::Context;
  // Figures the counters and reports work on.
  struct Counters {
    uint32_t totalAudioReceived = 0;
    uint32_t audioReceived = 0;
    uint32_t audioLost = 0;
    uint32_t audioSent = 0;
    uint32_t lastServerSendCount = 0;
    uint32_t framePlay = 0, frameLoss = 0, frameDiscard = 0;
    uint32_t storedPlay = 0, storedLoss = 0, storedDiscard = 0;
    uint32_t audioPackets = 0, audioPacketsLogged = 0;
    uint32_t unknownVideo = 0, unknownVideoLogged = 0;
    bool hasVideo = false;
    bool version3Report = true;
  };

  MediaJobSessionImp(MediaLibrary::ObserverAnchor* owner, const MediaJobSessionRecord& record);
  ~MediaJobSessionImp() override;

  // Job base.
  int32_t OnAudioDeviceOwnershipChanged(bool toLost, MediaLibrary::MediaJobBase* other) override;
  int32_t OnAudioDeviceAvailableChanged(int32_t changeType) override;
  int32_t OnApplicationEvent(int32_t event, void* param) override;

  // Session.
  int32_t ActiveSession() override;
  int32_t DeActiveSession() override;
  int32_t UpdateServerAddrs(uint32_t appId, const MediaLibrary::MediaSrvAddr* addrs, uint32_t count,
                            uint32_t timestamp, uint32_t videoVersion, uint32_t videoGroupId) override;
  int32_t RejectAudio(bool reject) override;
  int32_t RejectText(bool reject) override;
  bool IsAudioRejected() override { return (flags_.load() & kSessionFlagVoiceRejected) != 0; }
  bool IsTextRejected() override { return (flags_.load() & kSessionFlagTextRejected) != 0; }
  int32_t OpenVideoStream(uint64_t streamId, uint64_t userGroupId) override;
  int32_t CloseVideoStream(uint64_t streamId, uint64_t userGroupId) override;
  bool IsVideoStreamOpened(uint64_t streamId, uint64_t userGroupId) override;
  int32_t SendSessionText(const void* text, uint32_t length, uint32_t a, uint32_t b) override;
  int32_t SendSessionText(const void* text, uint32_t length, const void* nick, uint32_t nickLength,
                          uint32_t a, uint32_t b) override;
  int32_t SendSessionText3(const void* text, uint32_t length, uint32_t a, uint32_t b) override;
  int32_t SwitchSubSid(uint32_t subSid) override;
  // Stopping (upload false): -999 for no recorder or one not attached, else 0. Starting and switching are not
  // part of this job yet: -998 (a programme id given is kept).
  int32_t UploadAVRecorderStreams(MediaLibrary::MediaJobBase* recorder, bool upload, int32_t audioAppId,
                                  int32_t videoAppId, uint32_t roomType, const char* programId) override;
  int32_t ForceMediaLinkAlive(uint32_t appId, bool alive) override;
  uint32_t GetLinkAverageRTT(uint32_t appId) override;
  int32_t NotifyNetworkStateChange(int32_t networkType) override;

  // Play-out.
  uint32_t OnAudioOutputPullData(int32_t slot, float seconds, void* buffer, uint32_t capacity) override;
  void OnVideoOutputPullData(float seconds) override;

  // The links' view of the session.
  bool IsP2PFlagOn() override;
  bool IsP2PAllowed() override;
  void ResubscribeStream(uint32_t appId, int32_t flag) override;
  MediaLinkP2PManager* GetAppP2PManager(uint32_t appId) override;
  void FinishTimeSync(uint32_t uid, uint32_t proxyTime, uint32_t echoedSendTime, uint32_t now) override;

  bool IsActivated() const { return active_.load(); }
  static uint32_t MapNetworkStateType(int32_t type);
  // The number of session jobs alive in the process.
  static int32_t LiveSessionCount();

  // Inspection.
  uint32_t Flags() const { return flags_.load(); }
  uint32_t SubSid();
  MediaLink* FindMediaLink(uint32_t appId);
  int32_t FindCacheIdx(uint32_t uid);
  CacheContext* GetCacheContext(int32_t slot);
  SessionAudioOutput* AudioOutput() { return audioOutput_.get(); }
  SessionVideoOutput* VideoOutput() { return videoOutput_.get(); }
  SynTimeTable* SyncTable() { return synTimeTable_.get(); }

 private:
  // What tests read and drive beyond the operations (declared with the tests' support).
  friend class MediaJobSessionTestAccess;

  using DueMessage = SessionDueMessage;

  // Lifecycle and delivery.
  // Posts the message to the owner's thread (never calls the owner here).
  void InformObserver(int32_t id, JobMessageParam* param);
  // Delivers the due message, if any; true when there was one.
  bool DeliverDue(DueMessage& due) EXCLUDES(lock_);
  static void DeliverJobMessage(uint64_t taskId, void* context);
  static void NotifyJobAnchor(uint64_t taskId, void* context);
  void PostJobAnchorRecord(int32_t id, uint32_t appId, uint32_t uid, bool opened, uint32_t delayMs);
  // Takes the job anchor away under the job lock, which the socket threads hold when they read it, and deletes
  // it after the lock is let go: the deletion waits for a report under way, which may need the lock.
  void DeleteJobAnchor() EXCLUDES(lock_);
  static bool OnJobAnchorEvent(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* param);
  // The job anchor's records, each its own step: a voice or video resend request to send, a speaker cache's
  // stream opened or closed (then told to the owner from a record of its own, -1), the texts waiting for
  // delivery (-7). The ones that unpin the anchor before calling the owner answer true.
  struct JobAnchorRecord;
  bool OnResendRequestRecord(SessionResendRequest* request) EXCLUDES(lock_);
  bool OnCacheStateChanged(void* cache, uint32_t appId) EXCLUDES(lock_);
  bool OnStreamStateRecord(MediaLibrary::ObserverAnchor* anchor, const JobAnchorRecord* record) EXCLUDES(lock_);
  bool OnTextsRecord(MediaLibrary::ObserverAnchor* anchor, const JobAnchorRecord* record) EXCLUDES(lock_);
  static bool TimeoutHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* param);
  void OnTimer(uint32_t now) REQUIRES(lock_);
  void DestroyP2PManagers();
  bool LockHeld() const { return lock_.LockDepth() > 0; }
  int32_t SendTextInternal(uint32_t uri, const void* text, uint32_t length, const void* nick,
                           uint32_t nickLength, uint32_t a, uint32_t b);

  // Links and addresses.
  // What UpdateServerAddrs leaves to do once the job lock is released.
  struct AddrsOutcome {
    enum After { kNothing, kDeactivate, kStreamsStopped, kRelinked };
    After after = kNothing;
    bool uploading = false;   // the video upload of a cleared app id runs
    bool wasReady = false;    // the replaced link was ready on TCP
    std::vector<uint64_t> stopped;  // the streams of a cleared app id stopped in their caches
    uint32_t subSid = 0;
  };
  // The steps of UpdateServerAddrs: the entry stored (or erased), then the link of an app id whose list was
  // emptied or changed dealt with under the lock, then the owner told and the job deactivated or the upload
  // stopped after it.
  void StoreServerAddrs(uint32_t appId, std::vector<MediaLibrary::MediaSrvAddr> kept, uint32_t videoVersion,
                        uint32_t timestamp) REQUIRES(lock_);
  void ApplyClearedAddrs(uint32_t appId, AddrsOutcome& outcome) REQUIRES(lock_);
  void ApplyChangedAddrs(uint32_t appId, const MediaSrvAddrWrapper& entry, AddrsOutcome& outcome)
      REQUIRES(lock_);
  void FinishAddrsUpdate(uint32_t appId, AddrsOutcome& outcome) EXCLUDES(lock_);
  // The link set's maker: the audio link for app id 0, else a video link.
  MediaLink* MakeLink(uint32_t appId, const MediaSrvAddrWrapper& entry) override;
  MediaLink* EnableMediaLink(uint32_t timestamp, const MediaSrvAddrWrapper& entry) REQUIRES(lock_);
  MediaLink* EnableVideoMediaLink(uint32_t appId, uint32_t timestamp, uint32_t videoVersion,
                                  const MediaSrvAddrWrapper& entry) REQUIRES(lock_);
  int32_t CheckMediaLinkUsefulness(uint32_t appId) REQUIRES(lock_);
  static int32_t MediaLinkHandler(int32_t id, void* owner, void* link, int32_t event, void* record,
                                  bool final);
  bool HandleLinkEvent(int32_t id, MediaLink* link, int32_t event, MediaLinkMsgParam* param) EXCLUDES(lock_);
  // The event of one of the job's links; stopUpload: the uploads of the link's kind stop once the lock is
  // released.
  void HandleLinkEventLocked(MediaLink* link, uint32_t appId, int32_t event, MediaLinkMsgParam* param,
                             DueMessage& due, bool& stopUpload) REQUIRES(lock_);
  // The steps of a login change: the audio link's TCP login (switch state, pending sub-channel notice), a
  // video link's TCP login (own and proxy addresses), a video link's UDP login (the opened streams asked for
  // again); the owner hears of every change through due.
  void OnLinkLoginChanged(MediaLink* link, uint32_t appId, int32_t socketType, bool login, DueMessage& due,
                          bool& stopUpload) REQUIRES(lock_);
  void OnAudioLinkTcpLogin() REQUIRES(lock_);
  void NoteOwnAddresses(MediaLink* link, uint32_t appId) REQUIRES(lock_);
  void ResumeOpenedVideo(MediaLink* link, uint32_t appId) REQUIRES(lock_);
  void OnLinkConnectionLost(uint32_t appId, int32_t reason, DueMessage& due) REQUIRES(lock_);
  // A link's round-trip time folds into the server delay every stream-cache slot's parser keeps for it.
  void OnLinkRtt(uint32_t appId, uint32_t rtt) REQUIRES(lock_);
  int32_t SendProtocolToLink(uint32_t appId, int32_t preference, ProtocolBase* message) REQUIRES(lock_);
  bool IsLinkOfSession(MediaLink* link) REQUIRES(lock_);
  void ReleaseLink(MediaLink* link) override;

  // Output and rejection.
  void DestoryStreamCache(int32_t slot) REQUIRES(lock_);
  void CloseAudioStreamInternal() REQUIRES(lock_);
  // Sends the switch; with onlyOnChange, only when it differs from the last one sent.
  void SendVoiceTextSwitch(bool audioOff, bool textRejected, bool onlyOnChange = false) REQUIRES(lock_);

  // Video streams.
  bool StopVideoStreamInternal(uint64_t streamId, uint32_t appId, bool unsubscribe) REQUIRES(lock_);
  void SubscribeVideo(MediaLink* link, uint64_t streamId, bool subscribe) REQUIRES(lock_);
  void SetVideoEnabled(bool enabled) { videoEnabled_ = enabled; }
  void ScheduleOutputDeviceCheck() REQUIRES(lock_);

  // Received messages.
  // fromIp and fromPort: the source of a datagram from a peer, 0 for what came from the proxy.
  // A message that asks for an owner message leaves it in due.
  void OnProtocolArrived(uint32_t appId, int32_t socketType, uint32_t serverDelay, ProtocolBase* message,
                         DueMessage& due, uint32_t fromIp = 0, uint16_t fromPort = 0) REQUIRES(lock_);
  // The handlers of the dispatch table (SessionMessageDispatch), one per kind of message; true when an owner
  // message was left in the arrival's due.
  bool OnVoice(const SessionArrival& a) override REQUIRES(lock_);
  bool OnText(const SessionArrival& a) override REQUIRES(lock_);
  bool OnStopVoice(const SessionArrival& a) override REQUIRES(lock_);
  bool OnPingAnswer(const SessionArrival& a) override REQUIRES(lock_);
  bool OnVoiceCountAnswer(const SessionArrival& a) override REQUIRES(lock_);
  bool OnDetectPing(const SessionArrival& a) override REQUIRES(lock_);
  bool OnVideoConfig(const SessionArrival& a) override REQUIRES(lock_);
  bool OnStopStream(const SessionArrival& a) override REQUIRES(lock_);
  bool OnVideo(const SessionArrival& a) override REQUIRES(lock_);
  bool OnSubscribeAnswer(const SessionArrival& a) override REQUIRES(lock_);
  bool OnDownlinkStatics(const SessionArrival& a) override REQUIRES(lock_);
  bool OnUplinkStatics(const SessionArrival& a) override REQUIRES(lock_);
  bool OnSpeakerSyncTime(const SessionArrival& a) override REQUIRES(lock_);
  bool OnCurrentStreams(const SessionArrival& a) override REQUIRES(lock_);
  bool OnForceConnect(const SessionArrival& a) override REQUIRES(lock_);
  bool OnMediaParam(const SessionArrival& a) override REQUIRES(lock_);
  bool OnSwitchAnswer(const SessionArrival& a) override REQUIRES(lock_);
  bool OnUploadFeedback(const SessionArrival& a) override REQUIRES(lock_);
  // The steps of the current streams notice: the streams that count (each publisher's greatest, not this
  // client's own), and the owner's message of all streams with their meta values, noted in the records.
  std::set<uint64_t> PublishedStreams(const std::set<uint64_t>& streams) REQUIRES(lock_);
  JobMessageParam* CurrentStreamsMessage(const ProtocolNotifyCurrentStream& notice, uint32_t appId)
      REQUIRES(lock_);
  void CheckNotifyVoicePkgNum() REQUIRES(lock_);
  void OnRecvServerLinkData(uint32_t serverSendCount) REQUIRES(lock_);
  void OnRecvDownlinkStatics(ProtocolBase* message) REQUIRES(lock_);
  void OnRecvUplinkStatics(ProtocolBase* message) REQUIRES(lock_);
  void LogReception(uint32_t now) REQUIRES(lock_);
  // The proxy's video configuration and forced reconnect orders (MediaJobSessionTimer.cpp).
  void UpdateVideoConfig(ProtocolBase* message) REQUIRES(lock_);
  void OnForceConnectProxy(ProtocolBase* message) REQUIRES(lock_);

  // Cache slots and devices.
  int32_t CreateStreamCache(uint32_t uid, uint64_t streamId) REQUIRES(lock_);
  void FreeStoppedCaches() REQUIRES(lock_);
  // The cache slots' render target: the owner's anchor, the job as the sender, the current sub-channel.
  MediaLibrary::ObserverAnchor* RenderOwner() override;
  void* RenderSender() override;
  uint32_t RenderSubSid() override;
  void ConfigAudioMixerInputs() REQUIRES(lock_);
  void GetLivingStreamCount(uint32_t* video, uint32_t* audio) REQUIRES(lock_);
  void CheckOutputDevice(bool canPlay, bool force) REQUIRES(lock_);
  void OnAudioDeviceAvailableChangedInternal(int32_t change, bool byOwnRecorder);

  // Recursive: its public lookups (FindMediaLink, GetP2PManagerOfApp, P2PNetworkType, IsVideoStreamOpened) and
  // stops take it and are called again under it, from a link event's handling (OnProtocolArrived), from the
  // timer's tick into the peer-to-peer managers, whose host asks for the app's link, and from the uploader's
  // anchor events, which send through SendProtocolToLink.
  mutable MediaMutex lock_;
  std::atomic<uint32_t> flags_{0};
  uint32_t uid_;
  uint32_t topSid_;
  uint32_t subSid_;
  std::vector<uint8_t> cookie_;
  // The server address entries and the media links made from them.
  SessionLinkSet links_ GUARDED_BY(lock_){this};
  std::unique_ptr<SessionAudioOutput> audioOutput_;
  std::unique_ptr<SessionVideoOutput> videoOutput_;
  std::set<uint32_t> videoAppIds_ GUARDED_BY(lock_);
  std::list<std::pair<uint64_t, uint32_t>> iOpenedVideoStreams GUARDED_BY(lock_);
  std::set<uint64_t> acceptedVideoPublishers_ GUARDED_BY(lock_);
  std::map<int32_t, uint32_t> stopEvents_ GUARDED_BY(lock_);
  std::atomic<int32_t> mediaLinkHandlerId_{-1};
  std::atomic<int32_t> linkHandlerRegistrations_{0};
  std::atomic<int32_t> linkHandlerFinals_{0};
  MediaLibrary::ObserverAnchor* jobAnchor_ = nullptr;
  MediaLibrary::ObserverAnchor* timerAnchor_ = nullptr;
  // The speakers' cache slots (made and emptied under the lock, pulled from the render thread without it).
  SessionCacheSlots slots_{this};
  ProtocolNotifySubChannelChanged* pendingSubChannelNotice_ GUARDED_BY(lock_) = nullptr;
  // The received texts waiting for delivery and their notices.
  SessionTexts texts_ GUARDED_BY(lock_);
  std::unique_ptr<MediaLibrary::ITimerHandler> timer_;
  std::unique_ptr<SessionAttributes> attributes_;
  std::atomic<bool> videoEnabled_{false};  // read by the link threads and the caller
  std::atomic<int32_t> networkType_{0};  // written by the timer, read by the links without the lock
  std::unique_ptr<SynTimeTable> synTimeTable_;
  Counters counters_ GUARDED_BY(lock_);
  std::atomic<bool> active_{false};
  std::map<uint64_t, StreamInfoRec> streamRecords_ GUARDED_BY(lock_);
  // The last voice/text switch sent: -1 none yet, else voice enabled in bit 0 and text enabled in bit 1.
  int32_t lastSwitchSent_ GUARDED_BY(lock_) = -1;

  // ---------------------------------------------------------------------------------------------------------
  // The upload side: the broadcast upload's state and its life (SessionUploader), and what the uploader
  // needs of the job (MediaJobSessionUpload.cpp).
 public:
  // Sends a send request's packet on its app id's link through the asked point (0 either, 1 TCP, 2 UDP).
  void SendAVProtocol(const UploadSendRequest* request) REQUIRES(lock_);
  // The job's reactions to the recorder whose streams it uploads (messages 400 to 405). True when the pin
  // of the recorder anchor was released here.
  bool OnAVRecorderHandler(int32_t id, AVRecorderEventRecord* record) {
    return uploader_.OnAVRecorderHandler(id, record);
  }
  // Stop senders of an upload: the voice stop on the audio link, the stream stop on the app id's link.
  // Both take the job lock (recursively where the job already holds it).
  void SendStopVoice() override;
  void SendStopStream(uint32_t appId, uint64_t streamId, bool oldUri);

 private:
  // The uploader's view of the job.
  MediaLibrary::MediaJobBase* UploadJob() override { return this; }
  bool IsUploadJobActive() override { return IsActivated(); }
  uint32_t UploadUid() override { return uid_; }
  uint32_t UploadSubSid() override { return subSid_; }
  bool HasUploadLink(uint32_t appId) override;
  bool IsUploadLinkReady(uint32_t appId) override;
  void CheckUploadLink(uint32_t appId) override;
  bool HasVideoV2Addrs(uint32_t appId) override;
  void SetVoiceUploading(bool uploading) override;
  void SetUploadOwnsDevice(bool owns) override;
  void SendUploadPacket(const UploadSendRequest* request) override;
  void SendRecordRegistration(bool start) override;
  void SendStopStream(uint32_t appId, uint64_t streamId) override { SendStopStream(appId, streamId, false); }
  bool HasUploadOwner() override { return GetAnchor() != nullptr; }
  void TellUploadChange(int32_t id, uint32_t appId) override;
  void HandToJobAnchor(int32_t id, void* record) override;

  // The attached recorder, its uploads and their anchors, app ids and registration trigger.
  SessionUploads uploads_ GUARDED_BY(lock_);
  // The start, switch and stop of the upload, the recorder's messages and the uploads' send requests.
  SessionUploader uploader_{lock_, uploads_, *this};

  // ------------------------------------------------------------------------------------------------------
  // The periodic step, the video configuration, forced proxy reconnects, receiver quality reports
  // (MediaJobSessionTimer.cpp) and the peer-to-peer distribution of the video (MediaJobSessionP2P.cpp).
 public:
  // One video proxy of a forced reconnect order.
  struct ProxyAddrInfo {
    uint32_t ip = 0;
    std::vector<uint16_t> tcpPorts;
    std::vector<uint16_t> udpPorts;
  };
  bool IsP2PMode();
  bool IsCycleDetectAllowed();
  bool IsCycleDetectOn();
  bool IsVideoEnabled();
  // The network type the peer-to-peer side and the reports use (2 3G, 3 Wi-Fi, 0 none or unknown) and the
  // signal level.
  int32_t P2PNetworkType();  // takes the job lock (recursively under the timer)
  int32_t P2PSignalLevel() REQUIRES(lock_);
  static int32_t MapNetworkType(int32_t linkType);
  P2PManager* GetP2PManagerOfApp(uint32_t appId);
  void DeleteP2PManager(uint32_t appId);
  void EnableP2PVideo(uint32_t appId, bool enable) REQUIRES(lock_);
  SessionAttributes* GetSessionAttributes() { return attributes_.get(); }

 private:
  friend class MediaJobSessionP2PHost;
  friend class MediaJobSessionLinkP2P;
  // The steps of the tick (OnTimer): the network type sampled each second, the peer-to-peer managers'
  // ticks, the forced reconnect's countdown and the quality report every 200 ticks.
  void SampleNetworkType() REQUIRES(lock_);
  void TickP2PManagers(uint32_t now) REQUIRES(lock_);
  void CountDownForceConnect() REQUIRES(lock_);
  void forceConnectVideo() REQUIRES(lock_);
  void ReportQualityStatistics() REQUIRES(lock_);
  void AfterQualityStatistics() {}
  void SendReceiverQualityStatistics(uint32_t appId) REQUIRES(lock_);
  bool IsKnownVideoAppId(uint32_t appId, const char* caller) REQUIRES(lock_);
  void ApplyVideoConfig(uint32_t appId, const std::map<uint8_t, uint32_t>& config) REQUIRES(lock_);
  void CheckP2PMode(uint32_t appId) REQUIRES(lock_);
  void SwitchToP2PMode(uint32_t appId) REQUIRES(lock_);
  void SwitchToServerMode(uint32_t appId) REQUIRES(lock_);
  void DisableVideoLinkLogins() REQUIRES(lock_);
  void NotifyRefetchVideoProxy(uint32_t appId) REQUIRES(lock_);
  // The peer-to-peer manager's view of one app id's link (remade when the app id's link changes).
  P2PLink* P2PLinkOf(uint32_t appId) REQUIRES(lock_);
  // Peer video handed to the speaker's packet assembly, or only its sequence noted.
  void TrackPeerVideoSequence(uint32_t ownerUid, ProtocolVideo* video) REQUIRES(lock_);
  void ParsePeerVideo(uint32_t ownerUid, ProtocolVideo* video) REQUIRES(lock_);

  // The tick count, the network samples, the forced reconnect countdown and the report clocks.
  SessionTimers timers_ GUARDED_BY(lock_);
  std::vector<ProxyAddrInfo> forcedProxies_ GUARDED_BY(lock_);
  std::function<uint32_t()> randomSource_;
  std::atomic<bool> p2pMode_{false};  // set by the video configuration on a link thread, read anywhere
  std::atomic<bool> cycleDetect_{false};
  uint32_t p2pVideoFed_ GUARDED_BY(lock_) = 0;
  // What the peer-to-peer managers reach the job through.
  MediaJobSessionP2PHost p2pHost_{this};
  // The managers per video app id, their link ports and what the links reach them through.
  SessionP2PManagers p2p_ GUARDED_BY(lock_){
      &p2pHost_, [this](uint32_t appId) {
        return std::unique_ptr<MediaLinkP2PManager>(new MediaJobSessionLinkP2P(this, appId));
      }};
};

// An owner message decided under the job lock and delivered once it is released.
struct SessionDueMessage {
  int32_t id = 0;
  MediaJobSessionImp::JobMessageParam* param = nullptr;
};

// Installs the maker of session jobs for CreateMediaJob (once).
void InstallMediaJobSessionMaker();
// What every session job needs of the process, installed by the first one unless present: the job
// manager's library hooks, the stream caches' answers from the session data, and the session data as the
// media links use it.
void InstallSessionJobServices();
MediaLinkSessionStore& SessionLinkStore();
