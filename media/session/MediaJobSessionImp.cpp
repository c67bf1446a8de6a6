// The channel session job: construction, activation, the sub-channel switch, owner messages, the job anchor,
// the timer, media links and server addresses, and texts.
#include "media/session/MediaJobSessionImp.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "media/base/AnchorRegistry.h"
#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/TaskQueue.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/SessionStreamCache.h"
#include "media/device/AudioFormat.h"
#include "media/link/AudioUpload.h"
#include "media/link/MediaLink.h"
#include "media/link/VideoUpload.h"
#include "media/p2p/MediaLinkP2PPort.h"
#include "media/p2p/P2PManager.h"
#include "media/p2p/P2PStaticsCollector.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "media/session/InfoTracker.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/MediaJobSessionP2PHost.h"
#include "media/session/SessionAttributes.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionNetPacketParse.h"
#include "media/session/SynTimeTable.h"

using MediaLibrary::MediaSrvAddr;
using MediaLibrary::ObserverAnchor;

namespace {

constexpr const char* kPath = "media/session/MediaJobSessionImp.cpp";
constexpr int32_t kJobModule = 1004;
constexpr int32_t kLinkModule = 100;
constexpr int32_t kNetworkModule = 107;
constexpr int32_t kTimerMessage = 100001;

// Counts jobs constructed and not yet destroyed. fetch_add and fetch_sub return the value before
// the change, so the constructor tests before + 1 and the destructor before - 1.
std::atomic<int32_t> g_sessionCount{0};
// The uplink figure the video proxy is given as a peer.
constexpr uint32_t kProxyPeerUplink = 0x100000;

// The job's 100 ms timer on the library's socket thread: notifies its anchor with message 100001.
class TimerHandler : public MediaLibrary::ITimerHandler {
 public:
  // The anchor is borrowed, not owned: the job drops this handler before it deletes the anchor, so
  // the raw pointer stays valid for as long as ticks can come.
  explicit TimerHandler(ObserverAnchor* anchor) : anchor_(anchor) {}
  ~TimerHandler() override { UnregisterTimerHandler(this); }
  void Timer(uint32_t) override {
    if (anchor_) PinAndNotifyObserver(anchor_, this, kTimerMessage, nullptr);
  }

 private:
  ObserverAnchor* anchor_;
};

}  // namespace

// A record for the job's own anchor, run on the main queue.
struct MediaJobSessionImp::JobAnchorRecord {
  // The job anchor as it was when the record was posted. A switch or deactivation replaces or
  // deletes jobAnchor_, but the record keeps naming the old one.
  ObserverAnchor* anchor = nullptr;
  int32_t id = 0;
  uint32_t appId = 0;
  uint32_t uid = 0;
  // Used by stream state records (id -1): true reports a stream started, false a stream stopped.
  bool opened = false;
  // The owner's anchor is taken at posting time, so that OnTextsRecord can still reach the owner
  // after it has given up its pin on the job anchor.
  ObserverAnchor* ownerAnchor = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Construction and destruction.

MediaJobSessionImp::MediaJobSessionImp(ObserverAnchor* owner, const MediaJobSessionRecord& record)
    : MediaJobSession(kMediaJobTypeSession, owner),
      uid_(record.uid),
      topSid_(record.topSid),
      subSid_(record.subSid) {
  // This has to come before any link exists, because it makes sure that the session store the
  // links read and write is in place.
  InstallSessionJobServices();
  const int32_t before = g_sessionCount.fetch_add(1);
  InfoTracker tracker("Session Job Constr", before);
  if (before + 1 >= 2) MediaLog(kMediaLogInfo, kJobModule, "!!!!MULTIPLE SESSION!!!!");
  // Beyond the assertion a missing cookie is tolerated: cookie_ just stays empty, and links are
  // then made with a cookie length of 0.
  LibAssert(record.cookie != nullptr && record.cookieLength != 0, kPath, "MediaJobSessionImp", "cookie");
  if (record.cookie && record.cookieLength)
    cookie_.assign(record.cookie, record.cookie + record.cookieLength);
  attributes_ = std::make_unique<SessionAttributes>();
  networkType_ = 0;  // no app id is kept alive yet
  synTimeTable_ = std::make_unique<SynTimeTable>();
  audioOutput_ = std::make_unique<SessionAudioOutput>(this);
  videoOutput_ = std::make_unique<SessionVideoOutput>(this);
  MediaLog(kMediaLogInfo, kJobModule, "mjsession constructed %X uid %d subsid %d topsid %d cookielen %d\n",
           LogHex(this), uid_, subSid_, topSid_, int(cookie_.size()));
  // The order matters: the anchor must exist and carry its context before InitTimer starts the
  // ticks, since TimeoutHandler finds the job only through that context.
  timerAnchor_ = NewObserverAnchor(&MediaJobSessionImp::TimeoutHandler);
  timerAnchor_->SetContext(this);
  auto timer = std::make_unique<TimerHandler>(timerAnchor_);
  timer->InitTimer(kSessionTimerMs, PlatTickCountMs());
  timer_ = std::move(timer);
  timers_.SetReceptionLogTick(PlatTickCountMs());
  uploader_.MakeVideoPingAnchor();
}

// The teardown runs from the outside in. First the timer and the link handler are stopped so that
// no new calls come in, then calls under way are waited for, and only then are the objects those
// calls use destroyed.
MediaJobSessionImp::~MediaJobSessionImp() {
  const int32_t before = g_sessionCount.fetch_sub(1);
  InfoTracker tracker("Session Job Decons", before);
  if (before - 1 > 0) MediaLog(kMediaLogInfo, kJobModule, "!!!!MULTIPLE SESSION!!!!");
  uploader_.DeleteVideoPingAnchor();
  // The handler goes first because it holds a raw pointer to timerAnchor_. Deleting the anchor
  // before it would leave a tick with a dangling pointer.
  timer_.reset();
  DeleteObserverAnchor(&timerAnchor_);
  // Returns at once for a job that is not active. For an active one it removes the link handler,
  // which the wait further down depends on.
  DeActiveSession();
  uploader_.DestroyUploads();
  // A link event under way on the socket thread still runs on this job: wait for the handler's last call.
  for (int i = 0; i < 5000 && linkHandlerFinals_.load() != linkHandlerRegistrations_.load(); ++i)
    PlatSleepMs(1);
  // DeActiveSession has done this already for a job that was active; the call here also covers a
  // job that was not, where DeActiveSession returned early.
  DestroyP2PManagers();
  QualityStatisticsMgr::Release();
  synTimeTable_->Reset();
  audioOutput_.reset();
  videoOutput_.reset();
  attributes_.reset();
  synTimeTable_.reset();
  SessionDataStore::Release();
  MediaLog(kMediaLogInfo, kJobModule, "mjsession destr %X\n", LogHex(this));
}

int32_t MediaJobSessionImp::LiveSessionCount() { return g_sessionCount.load(); }

// ---------------------------------------------------------------------------------------------------------
// Activation, deactivation and the sub-channel switch.

int32_t MediaJobSessionImp::ActiveSession() {
  InfoTracker tracker("Session Job Active", 0);
  // A cheap test without the lock; the one that counts is repeated once lock_ is held.
  if (GetState() != kMediaJobStateNotActived) return 0;
  MediaLog(kMediaLogInfo, kJobModule, "active session instance = %X uid %d topsid %d subsid %d", LogHex(this),
           uid_, topSid_, subSid_);
  active_ = true;
  // A copy rather than a pointer into links_, since the entry may be replaced or removed while the
  // lock is released for the device request.
  MediaSrvAddrWrapper audioAddrs;
  {
    MediaLibrary::ScopedLock hold(lock_);
    if (GetState() != kMediaJobStateNotActived) {
      MediaLog(kMediaLogInfo, kJobModule, "session already active");
      return 0;
    }
    const MediaSrvAddrWrapper* audio = links_.FindEntry(0);
    if (!audio) {
      MediaLog(kMediaLogInfo, kJobModule, "no audio srv addr");
      return kSessionNoServerAddress;
    }
    audioAddrs = *audio;
    LibAssert(jobAnchor_ == nullptr && mediaLinkHandlerId_ == -1, kPath, "ActiveSession", "anchors");
    jobAnchor_ = NewObserverAnchor(&MediaJobSessionImp::OnJobAnchorEvent);
    jobAnchor_->SetContext(this);
    mediaLinkHandlerId_ = AnchorRegistryAdd(&MediaJobSessionImp::MediaLinkHandler, this);
    // Pairs with linkHandlerFinals_: each registration is to be answered by one final call of
    // MediaLinkHandler, and the destructor compares the two counts to know when no link event can
    // still be running on this job.
    ++linkHandlerRegistrations_;
    // Output counts as off until the device has really been opened. The flag is cleared further
    // down only when OpenAudioDevice returns 0, and its state is what the proxy is told at the TCP
    // login.
    flags_ |= kSessionFlagAudioOutputOff;
    // Set before the lock is released, so that a second caller arriving during the device request
    // finds the job active and returns.
    SetState(kMediaJobStateActived);
  }
  // The manager tells the job that owned the device before, which takes that job's lock: never under ours.
  const int32_t result = MediaJobMgr::Instance().RequestAudioDeviceOwnership(this);
  LibAssert(result == 0, kPath, "ActiveSession", "ownership");
  const bool available = MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUsePlayout);
  MediaLibrary::ScopedLock hold(lock_);
  if (GetState() == kMediaJobStateNotActived) return result;  // deactivated meanwhile
  // Addresses that came meanwhile are the ones to log in to.
  if (const MediaSrvAddrWrapper* audio = links_.FindEntry(0)) audioAddrs = *audio;
  if (!(flags_ & kSessionFlagVoiceRejected) && available) {
    if (audioOutput_->OpenAudioDevice(kSessionCacheSlots, 2) == 0) flags_ &= ~kSessionFlagAudioOutputOff;
  } else {
    MediaLog(kMediaLogInfo, kJobModule, "session job failed to get device %d\n", available);
  }
  LibAssert(links_.Empty(), kPath, "ActiveSession", "links");
  // The audio link takes app id 0. The login starts inside EnableMediaLink, but its events wait
  // for lock_ in HandleLinkEvent, so they are handled only after the link has been put in the set.
  links_.Put(0, EnableMediaLink(audioAddrs.timestamp, audioAddrs));
  timers_.SetCountReportTick(PlatTickCountMs() + kSessionCountReportMs);
  texts_.Activated();
  // Ids that ForceMediaLinkAlive listed while the job was inactive had no link made for them;
  // their links are made here, for at most kSessionMaxReportedIds of them.
  std::vector<uint32_t> apps(videoAppIds_.begin(), videoAppIds_.end());
  if (apps.size() > kSessionMaxReportedIds) apps.resize(kSessionMaxReportedIds);
  for (uint32_t appId : apps) CheckMediaLinkUsefulness(appId);
  return result;
}

// The handler, the job anchor and the uploads are stopped without the lock, because their
// callbacks take it. The rest is cleared under the lock, and the state changes last. Calling this
// on an inactive job does nothing.
int32_t MediaJobSessionImp::DeActiveSession() {
  InfoTracker tracker("Session Job DeActive", 0);
  if (GetState() == kMediaJobStateNotActived) return 0;
  MediaLog(kMediaLogInfo, kJobModule, "DeActive session instance = %X uid %d topsid %d subsid %d",
           LogHex(this), uid_, topSid_, subSid_);
  active_ = false;
  // The exchange lets only one caller take the id. With -1 stored, HandleLinkEvent turns away
  // events that still carry the old id.
  AnchorRegistryRemove(mediaLinkHandlerId_.exchange(-1), this);
  DeleteJobAnchor();
  uploader_.StopUploadAVRecorderInternal(false, true, true, true, false);
  MediaLibrary::ScopedLock hold(lock_);
  // Another thread may have finished a deactivation while this one was stopping the uploads, so
  // the state is tested again before anything is released.
  if (GetState() == kMediaJobStateNotActived) {
    MediaLog(kMediaLogInfo, kJobModule, "session already deactive");
    return 0;
  }
  DestoryStreamCache(-1);
  audioOutput_->CloseAudioDevice();
  videoOutput_->Start(false);
  DestroyP2PManagers();
  // TakeAll empties the set, so ActiveSession finds no links left when it next asserts that there
  // are none.
  for (auto& [appId, link] : links_.TakeAll()) ReleaseLink(link);
  MediaLog(kMediaLogInfo, kJobModule, "Clear iOpenedVideoStreams in session DeActive");
  iOpenedVideoStreams.clear();
  acceptedVideoPublishers_.clear();
  if (pendingSubChannelNotice_) pendingSubChannelNotice_->Release();
  pendingSubChannelNotice_ = nullptr;
  texts_.Clear();
  lastSwitchSent_ = -1;
  // Only the voice and text rejection flags outlive a deactivation, so the next activation honours
  // them: a rejected voice keeps the audio device closed. All other flags are dropped.
  flags_ &= (kSessionFlagVoiceRejected | kSessionFlagTextRejected);
  MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
  SetState(kMediaJobStateNotActived);
  return 0;
}

// Moves an active job to another sub-channel without logging the audio link in again. Uploads,
// caches, P2P managers and video links are dropped, the audio link is kept, and the proxy is told
// of the change over it. An id of 0 or the current id changes nothing.
int32_t MediaJobSessionImp::SwitchSubSid(uint32_t subSid) {
  InfoTracker tracker("Session Job SwitchSubSid", int32_t(subSid));
  {
    MediaLibrary::ScopedLock hold(lock_);
    if (subSid == subSid_ || subSid == 0) return 0;
    if (GetState() == kMediaJobStateNotActived) {
      MediaLog(kMediaLogInfo, kJobModule, "Set sub sid %d kMediaJobStateNotActived branch", subSid);
      // An inactive job has no links to tell, so storing the id is enough: the next ActiveSession
      // makes its links with it.
      subSid_ = subSid;
      return 0;
    }
  }
  // Both calls run without lock_, as in DeActiveSession, which is why the state is tested once
  // more after the lock is taken again.
  DeleteJobAnchor();
  uploader_.StopUploadAVRecorderInternal(false, true, true, true, false);
  MediaLibrary::ScopedLock hold(lock_);
  if (GetState() == kMediaJobStateNotActived) {
    MediaLog(kMediaLogInfo, kJobModule, "Set sub sid %d kMediaJobStateNotActived branch after lock", subSid);
    return 0;
  }
  DestoryStreamCache(-1);
  audioOutput_->StartAudioDevice(false);
  videoOutput_->Start(false);
  DestroyP2PManagers();
  // The audio link must be looked up before TakeAll empties the set. The loop releases the links
  // of all other app ids, and the audio link is then put back.
  MediaLink* audio = FindMediaLink(0);
  for (auto& [appId, link] : links_.TakeAll())
    if (appId != 0) ReleaseLink(link);
  LibAssert(audio != nullptr, kPath, "SwitchSubSid", "audiolink");
  if (audio) links_.Put(0, audio);
  MediaLog(kMediaLogInfo, kJobModule, "Clear iOpenedVideoStreams in SwitchSubSid");
  iOpenedVideoStreams.clear();
  acceptedVideoPublishers_.clear();
  if (!jobAnchor_) {
    jobAnchor_ = NewObserverAnchor(&MediaJobSessionImp::OnJobAnchorEvent);
    jobAnchor_->SetContext(this);
  }
  // A notice posted to the old anchor is gone with it: texts still waiting get one of their own.
  if (texts_.Repost(PlatTickCountMs())) PostJobAnchorRecord(-7, 0, 0, false, 0);
  // Only the newest unsent notice is kept. If 10 to 20 is still waiting when the job moves on to
  // 30, it is dropped and the notice from 20 to 30 takes its place.
  if (pendingSubChannelNotice_) pendingSubChannelNotice_->Release();
  // Must be built before subSid_ is overwritten below, because the old value is still needed as
  // the channel being left.
  pendingSubChannelNotice_ = NewProtocolNotifySubChannelChanged(uid_, topSid_, subSid, subSid_);
  subSid_ = subSid;
  MediaLog(kMediaLogInfo, kJobModule, "Set sub sid %d 2\n", subSid);
  // A result of 1 means that the notice went out over TCP. Otherwise it stays pending, and
  // OnAudioLinkTcpLogin sends it at the next TCP login.
  if (pendingSubChannelNotice_ && SendProtocolToLink(0, 1, pendingSubChannelNotice_) == 1) {
    pendingSubChannelNotice_->Release();
    pendingSubChannelNotice_ = nullptr;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Owner messages and the job anchor.

void MediaJobSessionImp::InformObserver(int32_t id, JobMessageParam* param) {
  param->sender = this;
  param->anchor = GetAnchor();
  param->id = id;
  // A result of 0 means that the task was not queued and DeliverJobMessage will not run, so param
  // is freed here. In the other case it belongs to the task.
  if (TaskQueueDispatchSerial(&MediaJobSessionImp::DeliverJobMessage, param, 0,
                              MediaLibrary::kTaskPriorityDefault, kTaskHintMain) == 0)
    delete param;
  // Logs the id argument and not param->id, since param may already have been delivered and freed
  // on the main queue.
  MediaLog(kMediaLogDebug, kJobModule, "mjsession %X inform message %d\n", LogHex(this), id);
}

// Turns the queued parameter into the message struct that belongs to its id and hands it to the
// owner. The parameter is freed on every path, including a missing anchor and an unknown id.
void MediaJobSessionImp::DeliverJobMessage(uint64_t, void* context) {
  std::unique_ptr<JobMessageParam> p(static_cast<JobMessageParam*>(context));
  if (!p->anchor) return;
  // The sub-channel sits in the upper 32 bits and the app id in the lower. Sub-channel 5 with app
  // id 2 gives 0x0000000500000002.
  const uint64_t group = uint64_t(p->subSid) << 32 | p->appId;
  bool delivered = true;
  switch (p->id) {
    case kMJSessionMsgConnected:
    case kMJSessionMsgDisconnected: {
      // appId2 carries the recorder's listen port here; OnLinkLoginChanged fills it in only for a
      // TCP login of the audio link.
      MJSessionConnectedMsg m{p->appId, uint8_t(p->code == MediaLibrary::kSocketTypeTcp), p->loginIp,
                              p->loginPort, uint16_t(p->appId2)};
      PinAndNotifyObserver(p->anchor, p->sender, p->id, &m);
      break;
    }
    case kMJSessionMsgLoginFailed:
    case kMJSessionMsgRefetchVideoProxy: {
      MJSessionAppIdMsg m{p->appId};
      PinAndNotifyObserver(p->anchor, p->sender, p->id, &m);
      break;
    }
    case kMJSessionMsgAudioStreamStarted:
    case kMJSessionMsgAudioStreamStopped: {
      MJSessionUidMsg m{p->uid};
      PinAndNotifyObserver(p->anchor, p->sender, p->id, &m);
      break;
    }
    case kMJSessionMsgVideoStreamNotify:
    case kMJSessionMsgVideoStreamStarted:
    case kMJSessionMsgVideoStreamStopped: {
      MJSessionVideoStreamMsg m;
      m.userGroupId = group;
      m.count = uint32_t(p->streamIds.size());
      // The arrays belong to p, which is freed when this function returns. An observer that needs
      // them longer must copy them.
      m.streamIds = p->streamIds.empty() ? nullptr : p->streamIds.data();
      // Meta values go only with the notify message; started and stopped messages carry null even
      // if the parameter has some.
      m.metaValues =
          p->id == kMJSessionMsgVideoStreamNotify && !p->metaValues.empty() ? p->metaValues.data() : nullptr;
      m.code = p->code;
      PinAndNotifyObserver(p->anchor, p->sender, p->id, &m);
      break;
    }
    case kMJSessionMsgUploadStarted:
    case kMJSessionMsgUploadStopped: {
      MJSessionUploadMsg m{p->appId, p->code};
      PinAndNotifyObserver(p->anchor, p->sender, p->id, &m);
      break;
    }
    default:
      delivered = false;
      break;
  }
  if (delivered)
    MediaLog(kMediaLogDebug, kJobModule, "mjsession send observer msg id %d sender %X\n", p->id,
             LogHex(p->sender));
}

// The swap under the lock lets exactly one caller take the anchor. The delete follows without the
// lock, because the anchor's handlers take lock_ themselves, and a delete that waited for one of
// them while holding it would deadlock.
void MediaJobSessionImp::DeleteJobAnchor() {
  MediaLibrary::ObserverAnchor* anchor = nullptr;
  {
    MediaLibrary::ScopedLock hold(lock_);
    std::swap(anchor, jobAnchor_);
  }
  DeleteObserverAnchor(&anchor);
}

// Call with lock_ held, since jobAnchor_ is read here and can be swapped out by DeleteJobAnchor.
// The record is delivered on the main queue after delayMs.
void MediaJobSessionImp::PostJobAnchorRecord(int32_t id, uint32_t appId, uint32_t uid, bool opened,
                                             uint32_t delayMs) {
  auto* record = new JobAnchorRecord{jobAnchor_, id, appId, uid, opened, GetAnchor()};
  if (TaskQueueDispatchSerial(&MediaJobSessionImp::NotifyJobAnchor, record, delayMs,
                              MediaLibrary::kTaskPriorityDefault, kTaskHintMain) == 0)
    delete record;
}

// The record is passed as the parameter and freed on return, so handlers may read it during the
// call but must not keep it.
void MediaJobSessionImp::NotifyJobAnchor(uint64_t, void* context) {
  std::unique_ptr<JobAnchorRecord> record(static_cast<JobAnchorRecord*>(context));
  PinAndNotifyObserver(record->anchor, nullptr, record->id, record.get());
}

// The id decides what param points to, so each poster must send the type that its id's case casts
// to. Handlers that unpin the anchor themselves return true; those that leave the pin alone return
// false.
bool MediaJobSessionImp::OnJobAnchorEvent(ObserverAnchor* anchor, void* sender, int32_t id, void* param) {
  auto* job = static_cast<MediaJobSessionImp*>(anchor->GetContext());
  if (!job) return false;
  switch (id) {
    case kResendRequestMessage:
      return job->OnResendRequestRecord(static_cast<SessionResendRequest*>(param));
    case 100:
      // For this id the sender is the stream cache whose state changed, and param points to the
      // app id; a null param is read as app id 0, the audio.
      return job->OnCacheStateChanged(sender, param ? *static_cast<const uint32_t*>(param) : 0);
    case -1:
      return job->OnStreamStateRecord(anchor, static_cast<JobAnchorRecord*>(param));
    case -3:
    case -8:
      return job->uploader_.OnJobAnchorRecord(id, param);
    case -4: {
      MediaLibrary::ScopedLock hold(job->lock_);
      job->CheckOutputDevice(true, false);
      return false;
    }
    case -7:
      return job->OnTextsRecord(anchor, static_cast<JobAnchorRecord*>(param));
    default:
      return false;
  }
}

bool MediaJobSessionImp::OnResendRequestRecord(SessionResendRequest* request) {
  if (!request) return false;
  MediaLibrary::ScopedLock hold(lock_);
  // Preference 2 allows UDP only, so a resend request is dropped, not sent over TCP, when the UDP
  // point is not ready.
  SendProtocolToLink(request->appId, 2, request->request);
  // Counted only when retries is 1, so repeated requests for the same audio packet do not add to
  // the loss figure again.
  if (request->retries == 1 && request->appId == 0) ++counters_.audioLost;
  return false;
}

// Finds the slot that holds the reporting cache and posts the stream's new state to the main
// queue. A cache that is in no slot any more is only logged, because without its parser the uid is
// not known.
bool MediaJobSessionImp::OnCacheStateChanged(void* cache, uint32_t appId) {
  int32_t found = -1;
  {
    MediaLibrary::ScopedLock hold(lock_);
    for (int32_t i = 0; i < kSessionCacheSlots; ++i) {
      CacheContext* c = GetCacheContext(i);
      // The sender is compared as an address only. What is read is the slot's own cache, so a
      // report from a cache already destroyed matches no slot instead of being dereferenced.
      if (c && static_cast<void*>(c->cache) == cache) {
        found = i;
        const bool opened = c->cache->IsStreamOpened(appId);
        MediaLog(kMediaLogDebug, kJobModule, "mjsession cachestatechanged appid %d opened %d\n", appId, opened);
        PostJobAnchorRecord(-1, appId, c->parser->GetUid(), opened, 0);
        break;
      }
    }
  }
  if (found < 0)
    MediaLog(kMediaLogError, kJobModule, "mjsession %X lost cachestatechanged appid %d\n", LogHex(this), appId);
  return false;
}

// Gathers what it needs under the lock, gives up its pin on the anchor and then informs the owner.
// App id 0 is reported by uid as an audio stream; other app ids are reported by stream id.
bool MediaJobSessionImp::OnStreamStateRecord(ObserverAnchor* anchor, const JobAnchorRecord* record) {
  uint64_t streamId = 0;
  uint32_t subSid = 0;
  {
    MediaLibrary::ScopedLock hold(lock_);
    subSid = subSid_;
    if (record->appId != 0)
      for (const auto& [id2, app] : iOpenedVideoStreams)
        if (app == record->appId && uint32_t(id2 >> 32) == record->uid) {
          streamId = id2;
          break;
        }
    CheckOutputDevice(true, false);
  }
  Unpin(anchor, 0);
  if (record->appId == 0) {
    auto* p = new JobMessageParam;
    p->uid = record->uid;
    InformObserver(record->opened ? kMJSessionMsgAudioStreamStarted : kMJSessionMsgAudioStreamStopped, p);
  } else if (streamId != 0) {
    auto* p = new JobMessageParam;
    p->appId = record->appId;
    p->subSid = subSid;
    p->streamIds = {streamId};
    InformObserver(record->opened ? kMJSessionMsgVideoStreamStarted : kMJSessionMsgVideoStreamStopped, p);
  }
  return true;
}

// Take empties the waiting list under the lock, so one record delivers all texts gathered so far,
// and the owner is called without the lock. The pin is given up before the owner runs, hence the
// true result.
bool MediaJobSessionImp::OnTextsRecord(ObserverAnchor* anchor, const JobAnchorRecord* record) {
  ObserverAnchor* owner = record ? record->ownerAnchor : nullptr;
  std::vector<SessionTextInfo> texts;
  {
    MediaLibrary::ScopedLock hold(lock_);
    texts = texts_.Take();
  }
  Unpin(anchor, 0);
  MediaLog(kMediaLogTrace, kJobModule, "mjsession %X message texts count %d\n", LogHex(this), int(texts.size()));
  if (owner)
    for (const SessionTextInfo& t : texts) {
      MJSessionTextMsg m;
      m.uid = t.uid;
      m.sid = t.sid;
      m.color = t.color;
      // Text and nickname point into the local list and are valid only during the notification. An
      // empty one is passed as null with length 0.
      m.textLength = uint32_t(t.text.size());
      m.text = t.text.empty() ? nullptr : t.text.data();
      m.nickLength = uint32_t(t.nick.size());
      m.nick = t.nick.empty() ? nullptr : t.nick.data();
      PinAndNotifyObserver(owner, this, kMJSessionMsgText, &m);
    }
  return true;
}

// Holds lock_ for the whole of OnTimer, so the work done there can use the job's state directly
// but also keeps all other callers out until it ends.
bool MediaJobSessionImp::TimeoutHandler(ObserverAnchor* anchor, void*, int32_t, void*) {
  auto* job = static_cast<MediaJobSessionImp*>(anchor->GetContext());
  LibAssert(job != nullptr && anchor == job->timerAnchor_, kPath, "TimeoutHandler", "anchor");
  if (!job) return false;
  MediaLibrary::ScopedLock hold(job->lock_);
  job->OnTimer(PlatTickCountMs());
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// Server addresses and media links.

int32_t MediaJobSessionImp::UpdateServerAddrs(uint32_t appId, const MediaSrvAddr* addrs, uint32_t count,
                                              uint32_t timestamp, uint32_t videoVersion,
                                              uint32_t videoGroupId) {
  InfoTracker tracker("Session Job UpdateServerAddrs", int32_t(appId));
  // The group id is stored even when the video version is refused below.
  SessionDataStore::Instance()->SetVideoGroupId(appId, videoGroupId);
  if (!SessionLinkSet::IsAcceptedVideoVersion(appId, videoVersion)) {
    MediaLog(kMediaLogInfo, kJobModule, "mjsession %X video version not right %d", LogHex(this),
             videoVersion);
    return 0;
  }
  std::vector<MediaSrvAddr> kept = SessionLinkSet::AcceptAddrs(addrs, count);
  MediaLog(kMediaLogInfo, kJobModule,
           "session job %X updateaddrs appid %d cnt %d ts %d videover %d videogroupid %d", LogHex(this),
           appId, int(kept.size()), timestamp, videoVersion, videoGroupId);
  AddrsOutcome outcome;
  {
    MediaLibrary::ScopedLock hold(lock_);
    StoreServerAddrs(appId, std::move(kept), videoVersion, timestamp);
    // An inactive job only keeps the addresses; ActiveSession makes the links from them later.
    if (GetState() == kMediaJobStateNotActived) return 0;
    // The entry is looked up after storing. Not finding one means that no usable address is left
    // for this app id, so the link has to go.
    if (MediaSrvAddrWrapper* entry = links_.FindEntry(appId))
      ApplyChangedAddrs(appId, *entry, outcome);
    else
      ApplyClearedAddrs(appId, outcome);
  }
  FinishAddrsUpdate(appId, outcome);
  return 0;
}

void MediaJobSessionImp::StoreServerAddrs(uint32_t appId, std::vector<MediaSrvAddr> kept, uint32_t videoVersion,
                                          uint32_t timestamp) {
  // The size is read first because the vector is empty or unspecified after the move.
  const size_t n = kept.size();
  links_.StoreAddrs(appId, std::move(kept), videoVersion, timestamp);
  if (n != 0)
    MediaLog(kMediaLogInfo, kJobModule, "session %X update addr appid %d %d", LogHex(this), appId, int(n));
}

// Called under the lock when an app id has no addresses left. Without the audio link the session
// cannot run, so app id 0 asks for a full deactivation, which is put off because it must not run
// under this lock. A video app id loses its link and its opened streams.
void MediaJobSessionImp::ApplyClearedAddrs(uint32_t appId, AddrsOutcome& outcome) {
  MediaLog(kMediaLogInfo, kJobModule, "session %X appid %d has not addr match, clear", LogHex(this), appId);
  if (appId == 0) {
    outcome.after = AddrsOutcome::kDeactivate;
    return;
  }
  if (!links_.Find(appId)) return;
  outcome.after = AddrsOutcome::kStreamsStopped;
  outcome.uploading = appId == uploads_.videoAppId && uploads_.IsStarted(true);
  // The addresses are gone by now, so this check closes the link even if the app id is still
  // wanted.
  CheckMediaLinkUsefulness(appId);
  std::set<uint64_t> visited;
  for (const auto& [streamId, app] : iOpenedVideoStreams) {
    // The same stream id can be listed more than once; it is stopped and reported only once. The
    // loop walks iOpenedVideoStreams itself, so the stop call must not erase from it.
    if (app != appId || !visited.insert(streamId).second) continue;
    if (StopVideoStreamInternal(streamId, appId, false)) outcome.stopped.push_back(streamId);
  }
  if (!outcome.stopped.empty()) ScheduleOutputDeviceCheck();
  // Saved with the outcome, because the message is built after the lock is released, when subSid_
  // may have changed already.
  outcome.subSid = subSid_;
}

// Chooses the mildest step that fits: make a missing link if the app id is kept alive, hand the
// addresses to the running link, or replace the link when its join time or protocol version no
// longer fits the entry.
void MediaJobSessionImp::ApplyChangedAddrs(uint32_t appId, const MediaSrvAddrWrapper& entry,
                                           AddrsOutcome& outcome) {
  MediaLink* link = links_.Find(appId);
  if (!link) {
    if (videoAppIds_.count(appId)) CheckMediaLinkUsefulness(appId);
    return;
  }
  if (!SessionLinkSet::NeedsNewLink(appId, entry, link->GetJoinedTime(), link->GetVideoProtocolVersion())) {
    link->UpdateSrvAddrs(entry.addrs);
    return;
  }
  outcome.after = AddrsOutcome::kRelinked;
  // Must be read before the link is released. It tells later whether the owner has to hear of a
  // disconnect.
  outcome.wasReady = link->IsLinkReady(MediaLibrary::kSocketTypeTcp);
  links_.Release(appId);
  links_.Make(appId);
}

void MediaJobSessionImp::FinishAddrsUpdate(uint32_t appId, AddrsOutcome& outcome) {
  switch (outcome.after) {
    case AddrsOutcome::kDeactivate:
      DeActiveSession();
      break;
    case AddrsOutcome::kStreamsStopped:
      if (outcome.uploading) uploader_.StopUploadAVRecorderInternal(true, true, false, false, true);
      if (!outcome.stopped.empty()) {
        std::vector<uint64_t>& stopped = outcome.stopped;
        if (stopped.size() > kSessionMaxReportedIds) stopped.resize(kSessionMaxReportedIds);
        MJSessionVideoStreamMsg m;
        // The same layout as in DeliverJobMessage: sub-channel above, app id below.
        m.userGroupId = uint64_t(outcome.subSid) << 32 | appId;
        m.count = uint32_t(stopped.size());
        m.streamIds = stopped.data();
        m.code = kSessionNoVideoAddress;
        NotifyObserver(kMJSessionMsgVideoStreamStopped, &m);
      }
      break;
    case AddrsOutcome::kRelinked:
      // The replaced link no longer belongs to the session, so HandleLinkEvent drops its logout
      // event. The owner is told of the disconnect here instead, and only if the old link was
      // ready over TCP.
      if (outcome.wasReady) {
        MJSessionConnectedMsg m;
        m.appId = appId;
        m.tcp = 1;
        NotifyObserver(kMJSessionMsgDisconnected, &m);
      }
      break;
    case AddrsOutcome::kNothing:
      break;
  }
}

// Makes the audio link, with app id 0 and video version 0, and starts its login. The caller gets a
// reference that ReleaseLink gives back. The handler must be registered before this, since its id
// is passed to the link.
MediaLink* MediaJobSessionImp::EnableMediaLink(uint32_t timestamp, const MediaSrvAddrWrapper& entry) {
  InfoTracker tracker("Job Session Audio EnableMediaLink", 0);
  LibAssert(!entry.addrs.empty(), kPath, "EnableMediaLink", "addrs");
  auto* link = new MediaLink(uid_, 0, topSid_, subSid_, timestamp, cookie_.data(), uint32_t(cookie_.size()),
                             0, mediaLinkHandlerId_.load(), nullptr);
  link->UpdateSrvAddrs(entry.addrs);
  const bool login = link->EnableLogin(true, false);
  LibAssert(login, kPath, "EnableMediaLink", "login");
  return link;
}

// Like the audio link, but with the app id, the video version and the job itself as the last
// argument. A login that does not start is not asserted here.
MediaLink* MediaJobSessionImp::EnableVideoMediaLink(uint32_t appId, uint32_t timestamp, uint32_t videoVersion,
                                                    const MediaSrvAddrWrapper& entry) {
  InfoTracker tracker("Job Session EnableVideoMediaLink", int32_t(appId));
  LibAssert(!entry.addrs.empty(), kPath, "EnableVideoMediaLink", "addrs");
  auto* link = new MediaLink(uid_, appId, topSid_, subSid_, timestamp, cookie_.data(),
                             uint32_t(cookie_.size()), videoVersion, mediaLinkHandlerId_.load(), this);
  link->UpdateSrvAddrs(entry.addrs);
  link->EnableLogin(true, false);
  return link;
}

MediaLink* MediaJobSessionImp::MakeLink(uint32_t appId, const MediaSrvAddrWrapper& entry) {
  // The link set makes links only from the job's calls under the job lock.
  lock_.AssertHeld();
  return appId == 0 ? EnableMediaLink(entry.timestamp, entry)
                    : EnableVideoMediaLink(appId, entry.timestamp, entry.videoVersion, entry);
}

// Logs the link out before dropping the job's reference, because Release alone need not end a link
// that others still refer to.
void MediaJobSessionImp::ReleaseLink(MediaLink* link) {
  if (!link) return;
  link->EnableLogin(false, false);
  link->Release();
}

// Makes or closes a video link so that it exists only while it has addresses and somebody wants
// it. It is wanted when its app id is the upload's, was listed by ForceMediaLinkAlive or has an
// opened stream. Call it with lock_ held after a change to any of these.
int32_t MediaJobSessionImp::CheckMediaLinkUsefulness(uint32_t appId) {
  LibAssert(appId != 0 && appId != 0xFFFFFFFF, kPath, "CheckMediaLinkUsefulness", "appid %d", appId);
  LibAssert(LockHeld(), kPath, "CheckMediaLinkUsefulness", "lock");
  const bool haveAddrs = links_.FindEntry(appId) != nullptr;
  const bool named = std::any_of(iOpenedVideoStreams.begin(), iOpenedVideoStreams.end(),
                                 [&](const auto& s) { return s.second == appId; });
  const bool wanted = appId == uploads_.videoAppId || videoAppIds_.count(appId) || named;
  const int32_t result = links_.Enforce(appId, wanted);
  MediaLog(kMediaLogInfo, kJobModule, "mjsession %X checklink ret %d appid %d close %d haveaddrs %d",
           LogHex(this), result, appId, !(haveAddrs && wanted), haveAddrs);
  return result;
}

int32_t MediaJobSessionImp::ForceMediaLinkAlive(uint32_t appId, bool alive) {
  InfoTracker tracker("Session Job ForceMediaLinkAlive", int32_t(appId));
  int32_t result = 0;
  // Ids 0 and 0xFFFFFFFF must never be listed, since CheckMediaLinkUsefulness asserts against
  // them. Turning one of them off passes this test and changes nothing, because it is not listed,
  // so the result is 0.
  if (alive && (appId == 0 || appId == 0xFFFFFFFF)) {
    result = kBaseBadArgument;
  } else {
    MediaLibrary::ScopedLock hold(lock_);
    const bool listed = videoAppIds_.count(appId) != 0;
    // A repeated request finds the id already as asked and does not touch the link.
    if (alive != listed) {
      if (alive)
        videoAppIds_.insert(appId);
      else
        videoAppIds_.erase(appId);
      if (GetState() != kMediaJobStateNotActived) CheckMediaLinkUsefulness(appId);
    }
  }
  MediaLog(kMediaLogInfo, kJobModule, "mjsession %X forcelinkalive ret %d appid %d toalive %d", LogHex(this),
           result, appId, alive);
  return result;
}

uint32_t MediaJobSessionImp::GetLinkAverageRTT(uint32_t appId) {
  InfoTracker tracker("Session Job GetLinkAverageRTT", 0);
  MediaLibrary::ScopedLock hold(lock_);
  MediaLink* link = FindMediaLink(appId);
  return link ? link->GetAverageServerRTT() : 0;
}

// The session's codes do not follow the order of the input types: 1 becomes 3, 2 becomes 1, 3
// becomes 2 and 5 becomes 10. An unlisted type, such as 9, becomes 0.
uint32_t MediaJobSessionImp::MapNetworkStateType(int32_t type) {
  switch (type) {
    case 1:
      return 3;
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 4;
    case 5:
      return 10;
    default:
      return 0;
  }
}

int32_t MediaJobSessionImp::NotifyNetworkStateChange(int32_t networkType) {
  InfoTracker tracker("Session Job NotifyNetworkStateChange with type", networkType);
  const uint32_t code = MapNetworkStateType(networkType);
  // Logs the mapped code, while the tracker above gets the type as it was passed in.
  MediaLog(kMediaLogInfo, kNetworkModule, "MediaJobSessionImp::NotifyNetworkStateChange, type: %d.", code);
  SessionDataStore::Instance()->SetNetworkType(int32_t(code));
  return 0;
}

// Several callers hold lock_ already, so the lock must be re-entrant. The pointer comes back
// without a reference of its own: keep the lock for as long as it is used.
MediaLink* MediaJobSessionImp::FindMediaLink(uint32_t appId) {
  MediaLibrary::ScopedLock hold(lock_);
  return links_.Find(appId);
}

// Compares the address with the link now in the set, so a link that was replaced under the same
// app id is told apart from its successor. Needs lock_, because the set is read here.
bool MediaJobSessionImp::IsLinkOfSession(MediaLink* link) {
  if (!link) return false;
  return links_.Find(link->GetAppId()) == link;
}

// Preference 1 allows TCP only, 2 UDP only, and 0 tries TCP first and then UDP. The result names
// the way taken: 1 for TCP, 2 for UDP, 0 for not sent. Call it with lock_ held, as the link is
// used after the lookup.
int32_t MediaJobSessionImp::SendProtocolToLink(uint32_t appId, int32_t preference, ProtocolBase* message) {
  MediaLink* link = FindMediaLink(appId);
  if (!link || !message) return 0;
  if (message->GetUri() == ProtocolVideoResend::kUri3) {
    // The resend is counted before sending, so requests that do not get out are included.
    if (P2PManager* manager = p2p_.Find(appId)) manager->getStatics()->addVideoResend();
  }
  if ((preference == 0 || preference == 1) && link->IsLinkReady(MediaLibrary::kSocketTypeTcp)) {
    // The answer is what really happened: a TCP send that failed is not reported as sent.
    if (link->SendProtocol(MediaLibrary::kSocketTypeTcp, message)) return 1;
    // With preference 0 a failed TCP send goes on to try UDP below.
    if (preference == 1) return 0;
  }
  if ((preference == 0 || preference == 2) && link->IsLinkReady(MediaLibrary::kSocketTypeUdp))
    return link->SendProtocol(MediaLibrary::kSocketTypeUdp, message) ? 2 : 0;
  return 0;
}

int32_t MediaJobSessionImp::MediaLinkHandler(int32_t id, void* owner, void* link, int32_t event, void* record,
                                             bool final) {
  if (!owner) return 0;
  auto* job = static_cast<MediaJobSessionImp*>(owner);
  // The final call is only counted. The destructor may be waiting for this count, so nothing on
  // the job may be used after the increment.
  if (final || event == kAnchorFinalValue) {
    ++job->linkHandlerFinals_;
    return 0;
  }
  return job->HandleLinkEvent(id, static_cast<MediaLink*>(link), event,
                              static_cast<MediaLinkMsgParam*>(record))
             ? 1
             : 0;
}

// Handles the event under the lock, but collects in due and stopUpload what must happen after it.
// Stopping an upload waits for deliveries that may need the lock.
bool MediaJobSessionImp::HandleLinkEvent(int32_t id, MediaLink* link, int32_t event,
                                         MediaLinkMsgParam* param) {
  DueMessage due;
  bool stopUpload = false;
  uint32_t appId = 0;
  {
    MediaLibrary::ScopedLock hold(lock_);
    // The id test turns away events of an earlier registration, the link test those of a link
    // already replaced. Both must be made under the lock to hold until the event is handled.
    if (!param || !IsLinkOfSession(link) || id != mediaLinkHandlerId_.load()) return false;
    appId = link->GetAppId();
    HandleLinkEventLocked(link, appId, event, param, due, stopUpload);
  }
  // The audio link, app id 0, stops only the audio upload; a video link stops only the video
  // upload.
  if (stopUpload) uploader_.StopUploadAVRecorderInternal(true, appId != 0, appId == 0, false, true);
  return DeliverDue(due);
}

// InformObserver takes the parameter over, so the pointer is cleared to keep it from being sent or
// freed twice. The result tells whether there was a message at all.
bool MediaJobSessionImp::DeliverDue(DueMessage& due) {
  if (!due.param) return false;
  InformObserver(due.id, due.param);
  due.param = nullptr;
  return true;
}

void MediaJobSessionImp::HandleLinkEventLocked(MediaLink* link, uint32_t appId, int32_t event,
                                               MediaLinkMsgParam* param, DueMessage& due, bool& stopUpload) {
  switch (event) {
    case kMediaLinkMsgLoginChanged:
      OnLinkLoginChanged(link, appId, param->socketType, param->isLogin, due, stopUpload);
      break;
    case kMediaLinkMsgConnectionLost:
      OnLinkConnectionLost(appId, param->reason, due);
      break;
    case kMediaLinkMsgProtocol:
      // The message is only lent to this call by the event's record; a record without one is
      // skipped.
      if (param->protocol) {
        MediaLog(kMediaLogTrace, kJobModule, "mjsession medialink msg proto arrived uri %d\n",
                 param->protocol->GetUri() >> 8);
        OnProtocolArrived(appId, param->socketType, param->value, param->protocol, due, param->fromIp,
                          param->fromPort);
      }
      break;
    case kMediaLinkMsgRtt:
      OnLinkRtt(appId, param->value);
      break;
    default:
      break;
  }
}

// Runs under the lock for both socket types of a link. TCP login sets up signalling and addresses,
// UDP login starts media, and each change of either kind produces one connected or disconnected
// message for the owner.
void MediaJobSessionImp::OnLinkLoginChanged(MediaLink* link, uint32_t appId, int32_t socketType, bool login,
                                            DueMessage& due, bool& stopUpload) {
  const uint16_t port = link->GetRecorderListenPort();
  MediaLog(kMediaLogInfo, kLinkModule, "mjsession %X medialink loginchanged login %d socktype %d recorderport %d\n",
           LogHex(this), login, socketType, port);
  if (login && socketType == MediaLibrary::kSocketTypeTcp && appId == 0)
    OnAudioLinkTcpLogin();
  else if (login && socketType == MediaLibrary::kSocketTypeTcp)
    NoteOwnAddresses(link, appId);
  // The upload of a kind whose capture runs starts at its link's UDP login and stops when the TCP point
  // of that link logs out (after the lock is released: the stop waits for the uploads' deliveries).
  const bool uploadLink = uploads_.IsUploadLink(appId);
  stopUpload = uploadLink && !login && socketType == MediaLibrary::kSocketTypeTcp;
  if (uploadLink && login && socketType == MediaLibrary::kSocketTypeUdp && uploads_.recorder->IsCaptureStarted(appId != 0))
    uploader_.StartAVUpload(appId != 0, appId == 0, true, true, uploads_.roomType);
  // Opened video is resumed at the UDP login and not at the TCP one, so a link that logs in again
  // picks its streams up without a new request from the owner.
  if (login && socketType == MediaLibrary::kSocketTypeUdp && appId != 0) ResumeOpenedVideo(link, appId);
  auto* p = new JobMessageParam;
  p->appId = appId;
  p->code = socketType;
  if (login) {
    // The address is filled in only for a login; a disconnect message leaves these fields at their
    // initial values.
    link->GetLoginAddr(socketType, &p->loginIp, &p->loginPort);
    if (appId == 0 && socketType == MediaLibrary::kSocketTypeTcp) p->appId2 = port;
  }
  due = {login ? kMJSessionMsgConnected : kMJSessionMsgDisconnected, p};
}

void MediaJobSessionImp::OnAudioLinkTcpLogin() {
  // A new TCP login always tells the proxy the current switch state.
  lastSwitchSent_ = -1;
  SendVoiceTextSwitch(flags_ & kSessionFlagAudioOutputOff, flags_ & kSessionFlagTextRejected);
  if (pendingSubChannelNotice_) {
    MediaLog(kMediaLogInfo, kJobModule, "mjsession send switchsubsidproto from %d to %d\n",
             pendingSubChannelNotice_->FromSubSid(), pendingSubChannelNotice_->ToSubSid());
    // A failed send leaves the notice pending for the next TCP login.
    if (SendProtocolToLink(0, 1, pendingSubChannelNotice_) == 1) {
      pendingSubChannelNotice_->Release();
      pendingSubChannelNotice_ = nullptr;
    }
  }
}

// Stores the local, the public and the proxy address in the shared session data even when P2P is
// not allowed. The P2P manager is told only if it is.
void MediaJobSessionImp::NoteOwnAddresses(MediaLink* link, uint32_t appId) {
  uint32_t ip = 0, pubIp = 0;
  uint16_t localPort = 0, pubPort = 0;
  link->GetLocalP2PAddr(&ip, &localPort);
  link->GetOwnWanAddr(&pubIp, &pubPort);
  auto store = SessionDataStore::Instance();
  store->SetOwnIp(ip);
  store->SetOwnPort(localPort);
  store->SetOwnIp2(pubIp);
  store->SetOwnPort2(pubPort);
  uint32_t proxyIp = 0;
  uint16_t proxyPort = 0;
  if (link->GetLoginAddr(MediaLibrary::kSocketTypeTcp, &proxyIp, &proxyPort)) {
    store->SetProxyIp(proxyIp);
    store->SetProxyPort(proxyPort);
  }
  if (!IsP2PAllowed()) return;
  if (P2PManager* manager = GetP2PManagerOfApp(appId)) {
    manager->OnLocalAddressReported(ip, localPort);
    manager->OnOwnAddressReported(pubIp, pubPort);
    manager->addProxyPeer(proxyIp, proxyPort, kProxyPeerUplink);
  } else {
    MediaLog(kMediaLogPlatformError, kLinkModule, "no pP2pManager found for appId: %d", appId);
  }
}

// Without P2P, each opened stream of this app id is subscribed again on the link. With P2P the app
// id is enabled as a whole, and only if some video is open.
void MediaJobSessionImp::ResumeOpenedVideo(MediaLink* link, uint32_t appId) {
  if (!IsP2PMode()) {
    for (const auto& [streamId, app] : iOpenedVideoStreams)
      if (app == appId) SubscribeVideo(link, streamId, true);
    SetVideoEnabled(true);
  } else if (!iOpenedVideoStreams.empty()) {
    EnableP2PVideo(appId, true);
    SetVideoEnabled(true);
  }
}

void MediaJobSessionImp::OnLinkConnectionLost(uint32_t appId, int32_t reason, DueMessage& due) {
  MediaLog(kMediaLogInfo, kLinkModule, "mjsession %X medialink connection lost reason %d appid %d\n", LogHex(this),
           reason, appId);
  if (reason == kMediaLinkLostNoAddress) LibAssert(false, kPath, "MediaLinkHandler", "no addrs lost");
  // Only a refused login is reported to the owner; other reasons are logged and produce no message
  // from here.
  if (reason == kMediaLinkLostLoginRefused) {
    auto* p = new JobMessageParam;
    p->appId = appId;
    due = {kMJSessionMsgLoginFailed, p};
  }
}

// Takes half the round trip as the one-way delay and smooths it in each parser, giving the old
// value twice the weight. With 30 stored and a round trip of 120, the result is (2 * 30 + 60) / 3
// = 40.
void MediaJobSessionImp::OnLinkRtt(uint32_t appId, uint32_t rtt) {
  MediaLog(kMediaLogTrace, kJobModule, "mjsession mlink appid %d, rtt %d\n", appId, rtt);
  const uint32_t half = rtt / 2;
  for (int32_t i = 0; i < kSessionCacheSlots; ++i) {
    CacheContext* c = GetCacheContext(i);
    if (!c) continue;
    NetPacketStatis stats;
    c->parser->CopyNetworkStatis(&stats, appId);
    // A stored delay of 0 means no sample yet, so the first one is taken as it is: a round trip of
    // 120 gives 60 at once.
    c->parser->UpdateServerDelay(appId, stats.serverDelay == 0 ? half : (2 * stats.serverDelay + half) / 3);
  }
}

void MediaJobSessionImp::FinishTimeSync(uint32_t uid, uint32_t proxyTime, uint32_t echoedSendTime,
                                        uint32_t now) {
  if (synTimeTable_) synTimeTable_->FinishTimeSync(uid, proxyTime, echoedSendTime, now);
}

// ---------------------------------------------------------------------------------------------------------
// Texts.

int32_t MediaJobSessionImp::SendSessionText(const void* text, uint32_t length, uint32_t a, uint32_t b) {
  InfoTracker tracker("Session Job SendSessionText", int32_t(length));
  return SendTextInternal(ProtocolChatText::kUri, text, length, nullptr, 0, a, b);
}

int32_t MediaJobSessionImp::SendSessionText(const void* text, uint32_t length, const void* nick,
                                            uint32_t nickLength, uint32_t a, uint32_t b) {
  InfoTracker tracker("Session Job SendSessionText", int32_t(length));
  return SendTextInternal(ProtocolChatText::kUri2, text, length, nick, nickLength, a, b);
}

int32_t MediaJobSessionImp::SendSessionText3(const void* text, uint32_t length, uint32_t a, uint32_t b) {
  InfoTracker tracker("Session Job SendSessionText3", int32_t(length));
  return SendTextInternal(ProtocolChatText::kUri3, text, length, nullptr, 0, a, b);
}

// 0 sent; -997 inactive; -999 no text, or a text (or nickname) too long for the message; -1003 the audio link
// is not connected over TCP or the send failed.
int32_t MediaJobSessionImp::SendTextInternal(ProtocolUri uri, const void* text, uint32_t length,
                                             const void* nick, uint32_t nickLength, uint32_t a, uint32_t b) {
  if (!IsActivated()) return kSessionNotActive;
  if (text == nullptr || length == 0) return kBaseBadArgument;
  // Held from the lookup to the send, so that the link cannot be released in between.
  MediaLibrary::ScopedLock hold(lock_);
  MediaLink* link = FindMediaLink(0);
  if (!link || !link->IsLinkReady(MediaLibrary::kSocketTypeTcp)) return kSessionAudioLinkNotConnected;
  ProtocolChatText* message = NewProtocolChatText(uri, uid_, subSid_, uint32_t(PlatGetTimeSec()), a, b, text,
                                                  length, nick, nickLength);
  if (!message) return kBaseBadArgument;
  const bool sent = link->SendProtocol(MediaLibrary::kSocketTypeTcp, message);
  // Gives back the reference from the maker whether or not the send succeeded.
  message->Release();
  return sent ? 0 : kSessionAudioLinkNotConnected;
}

// ---------------------------------------------------------------------------------------------------------
// Inspection.

uint32_t MediaJobSessionImp::SubSid() {
  // SwitchSubSid changes the value under this lock, possibly on another thread.
  MediaLibrary::ScopedLock hold(lock_);
  return subSid_;
}

// ---------------------------------------------------------------------------------------------------------
// The session data as the media links read and write it.

namespace {

// Lets the media links reach the session data through an interface of their own. It holds no state
// and fetches the data store anew on each call, so it may outlive any one store instance.
class SessionLinkStoreAdapter : public MediaLinkSessionStore {
 public:
  MediaLinkPingRecord GetPeerPingInfo(uint32_t appId) override {
    const PeerPingInfo info = SessionDataStore::Instance()->GetPeerPingInfo(appId);
    return {info.uplinkBandwidth, info.peerNodeCount, info.punched};
  }
  // The names on the two sides differ: this value is stored as the uplink bandwidth that
  // GetPeerPingInfo returns.
  void SetPluginPingValue(uint32_t appId, uint32_t value) override {
    SessionDataStore::Instance()->SetUplinkBandwidth(appId, value);
  }
  // Returns the video group id that UpdateServerAddrs stored for the app id.
  uint32_t GetPluginValue(uint32_t appId) override {
    return SessionDataStore::Instance()->GetVideoGroupId(appId);
  }
  void SetVideoLoginTime(uint32_t value) override { SessionDataStore::Instance()->SetVideoLoginTick(value); }
  void ClearForegroundTick() override { SessionDataStore::Instance()->ResetForeground(); }
  void SetOwnWanIp(uint32_t ip) override { SessionDataStore::Instance()->SetOwnIp2(ip); }
  void SetOwnWanPort(uint16_t port) override { SessionDataStore::Instance()->SetOwnPort2(port); }
};

}  // namespace

MediaLinkSessionStore& SessionLinkStore() {
  // Made once at first use and never deleted, so the reference stays valid for links that are
  // still running while the program's static objects are destroyed.
  static SessionLinkStoreAdapter* store = new SessionLinkStoreAdapter;
  return *store;
}

// Runs in each job constructor, so it must bear repetition. The hooks and the link store are set
// only if nothing is installed yet, which leaves a store put there earlier in place.
void InstallSessionJobServices() {
  if (!LibHooks().jobManagerInitialize) InstallMediaJobMgrHooks();
  SessionDataStore::InstallCacheAnswers();
  if (GetMediaLinkSessionStore() == nullptr) SetMediaLinkSessionStore(&SessionLinkStore());
}

// ---------------------------------------------------------------------------------------------------------
// The maker.

void InstallMediaJobSessionMaker() {
  // However often and from whichever thread this is called, the maker is registered once.
  static std::once_flag once;
  std::call_once(once, [] {
    SetMediaJobMaker(
        kMediaJobTypeSession,
        [](ObserverAnchor* anchor, const void* record, MediaLibrary::MediaJobBase** job) -> int32_t {
          *job = new MediaJobSessionImp(anchor, *static_cast<const MediaJobSessionRecord*>(record));
          return 0;
        });
  });
}
