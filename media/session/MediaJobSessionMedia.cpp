// The channel session job's media: voice and text rejection, video streams, the received-message dispatch,
// the speakers' cache slots, the play-out pull, the output devices and the device and application events.
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/PooledBuffer.h"
#include "media/base/TaskQueue.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/SessionStreamCache.h"
#include "media/cache/StreamCacheLock.h"
#include "media/cache/StreamData.h"
#include "media/device/AudioFormat.h"
#include "media/link/AudioUpload.h"
#include "media/link/MediaLink.h"
#include "media/p2p/P2PManager.h"
#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/StreamReports.h"
#include "media/protocol/VideoProxyNotices.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoicePacketCounters.h"
#include "media/protocol/VoiceText.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/session/SessionAttributes.h"
#include "media/session/SessionCacheSlots.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionMessageDispatch.h"
#include "media/session/SessionNetPacketParse.h"
#include "media/session/SessionOutputCheck.h"
#include "media/session/SessionStreamProcessor.h"
#include "media/session/SynTimeTable.h"

using MediaLibrary::ObserverAnchor;

namespace {

constexpr const char* kPath = "media/session/MediaJobSessionMedia.cpp";
constexpr int32_t kJobModule = 1004;
constexpr int32_t kLinkModule = 100;
constexpr int32_t kCacheModule = 1001;
constexpr int32_t kTcp = MediaLibrary::kSocketTypeTcp;
constexpr int32_t kUdp = MediaLibrary::kSocketTypeUdp;
constexpr uint32_t kMetaKeyBitRate = 10;
constexpr uint32_t kMetaKeyValue100 = 100;

// Replaces the low half of the stream id with the app id and keeps the publisher's uid in the high
// half. Stream 0x0000000700000003 with app id 5 gives 0x0000000700000005, the same key OnVideo
// builds from the uid and app id of a packet, so both forms must stay alike.
uint64_t PublisherKey(uint64_t streamId, uint32_t appId) { return (streamId >> 32) << 32 | appId; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Voice and text rejection, stream teardown.

void MediaJobSessionImp::SendVoiceTextSwitch(bool audioOff, bool textRejected, bool onlyOnChange) {
  // Bit 0 stands for voice wanted and bit 1 for text wanted: voice off with text accepted gives 2,
  // both accepted give 3, both refused give 0.
  const int32_t state = (audioOff ? 0 : 1) | (textRejected ? 0 : 2);
  // Lets the packet handlers call this for each unwanted packet without sending a message for each
  // one; the callers that act on a real change leave onlyOnChange at its default or pass it
  // explicitly.
  if (onlyOnChange && state == lastSwitchSent_) return;
  ProtocolVoiceTextSwitch* message = NewProtocolVoiceTextSwitch(uid_, 3, !audioOff, !textRejected);
  if (!message) return;
  MediaLog(kMediaLogInfo, kLinkModule, "mjsession send reject protocol audioeanble %d, textenable %d\n",
           !audioOff, !textRejected);
  // The state is remembered only once the link took the message. After a failed send the next
  // onlyOnChange call still sees a difference and tries again.
  if (SendProtocolToLink(0, 1, message) == 1) lastSwitchSent_ = state;
  message->Release();
}

// Two flags work together here: kSessionFlagVoiceRejected is what the caller asked for,
// kSessionFlagAudioOutputOff is what is in force. The second can also be set for want of a device,
// so the two may differ and must not be merged.
int32_t MediaJobSessionImp::RejectAudio(bool reject) {
  if (reject == IsAudioRejected()) return 0;
  MediaLog(kMediaLogInfo, kJobModule, "mjsession %X rejectaudio %d state %d\n", LogHex(this), reject,
           GetState());
  MediaLibrary::ScopedLock hold(lock_);
  if (reject)
    flags_ |= kSessionFlagVoiceRejected;
  else
    flags_ &= ~kSessionFlagVoiceRejected;
  // On an inactive job only the wish is kept; there is no notice to send and no stream to close.
  if (GetState() == kMediaJobStateNotActived) return 0;
  if (!reject) {
    // Accepting voice again takes effect at once only if the device is owned and can play.
    // Otherwise the output stays off, and OnAudioDeviceAvailableChangedInternal clears the flag
    // when play-out becomes available, as the wish no longer forbids it.
    if (GetState() == kMediaJobStateOwnsAudioDevice &&
        MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUsePlayout)) {
      SendVoiceTextSwitch(false, flags_ & kSessionFlagTextRejected);
      flags_ &= ~kSessionFlagAudioOutputOff;
    }
  } else if (!(flags_ & kSessionFlagAudioOutputOff)) {
    // With this flag set under the lock, OnVoice drops voice that is still on its way, so the
    // streams closed below are not created again by late packets.
    flags_ |= kSessionFlagAudioOutputOff;
    SendVoiceTextSwitch(true, flags_ & kSessionFlagTextRejected);
    CloseAudioStreamInternal();
    // Comes after the closing so that the check counts the streams that are left.
    ScheduleOutputDeviceCheck();
  }
  return 0;
}

// Unlike voice, text has no device behind it, so the wish itself is the state in force and a
// single flag is enough.
int32_t MediaJobSessionImp::RejectText(bool reject) {
  if (reject == IsTextRejected()) return 0;
  MediaLog(kMediaLogInfo, kJobModule, "mjsession %X rejecttext %d\n", LogHex(this), reject);
  MediaLibrary::ScopedLock hold(lock_);
  if (reject)
    flags_ |= kSessionFlagTextRejected;
  else
    flags_ &= ~kSessionFlagTextRejected;
  // One message carries both switches, so the voice half must repeat the state in force, which is
  // kSessionFlagAudioOutputOff and not the caller's voice wish.
  if (GetState() != kMediaJobStateNotActived)
    SendVoiceTextSwitch(flags_ & kSessionFlagAudioOutputOff, reject);
  return 0;
}

// Frees one speaker's slot, or all of them when the number is outside the table, such as -1. A
// caller holding a failed lookup must therefore check it first, or it would clear the whole
// session. The caller holds lock_.
void MediaJobSessionImp::DestoryStreamCache(int32_t slot) {
  LibAssert(LockHeld(), kPath, "DestoryStreamCache", "locked");
  if (slot < 0 || slot >= kSessionCacheSlots) {
    MediaLog(kMediaLogInfo, kCacheModule, "Destroy all cache");
    for (int32_t i = 0; i < kSessionCacheSlots; ++i) DestoryStreamCache(i);
    return;
  }
  // Take empties the table entry before the anchor is freed, so a lookup from here on no longer
  // finds the slot. It gives null for a slot that was empty already.
  ObserverAnchor* anchor = slots_.Take(slot);
  // Erased even for an empty slot: a tick left behind would be charged to the next speaker given
  // this number, and FreeStoppedCaches could close his stream early.
  stopEvents_.erase(slot);
  if (!anchor) return;
  MediaLog(kMediaLogInfo, kJobModule, "mjsession %X destory cache idx %d\n", LogHex(this), slot);
  SessionCacheSlots::Free(anchor);
}

// App id 0 is the voice stream of a slot; the video streams use their own non-zero app ids. A slot
// whose speaker still has video opened is kept, and only its voice part is closed and reset.
void MediaJobSessionImp::CloseAudioStreamInternal() {
  for (int32_t i = 0; i < kSessionCacheSlots; ++i) {
    CacheContext* c = GetCacheContext(i);
    if (!c) continue;
    c->cache->CloseStream(0);
    c->parser->ResetAppId(0);
    if (c->cache->getOpenedStreamCnt() == 0) DestoryStreamCache(i);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Video streams.

int32_t MediaJobSessionImp::OpenVideoStream(uint64_t streamId, uint64_t userGroupId) {
  // A user group id holds the sub-channel in its high half and the app id in its low half:
  // sub-channel 9 with app id 2 is 0x0000000900000002. The id must name this session's
  // sub-channel, and app id 0 is refused because it belongs to voice.
  const uint32_t appId = uint32_t(userGroupId);
  if (streamId == 0 || appId == 0 || uint32_t(userGroupId >> 32) != SubSid()) return kBaseBadArgument;
  if (GetState() == kMediaJobStateNotActived) return kSessionNotActive;
  MediaLog(kMediaLogInfo, kJobModule,
           "job session instance %X openvideostream id %lld usergroup %lld appid %d", LogHex(this),
           (long long)streamId, (long long)userGroupId, appId);
  MediaLibrary::ScopedLock hold(lock_);
  // Without a known entry for the app id no link could be made, so the call fails before anything
  // is recorded.
  if (!links_.FindEntry(appId)) return kSessionNoServerAddress;
  // Opening the same stream twice succeeds without a second list entry or subscription. Closing
  // relies on this, as it erases just one entry.
  if (IsVideoStreamOpened(streamId, userGroupId)) return 0;
  MediaLog(kMediaLogInfo, kJobModule, "add stream %lld in iOpenedVideoStreams", (long long)streamId);
  iOpenedVideoStreams.emplace_back(streamId, appId);
  // OnVideo drops packets whose publisher and app id are not in this set, so it has to be filled
  // before the video arrives and kept in step with iOpenedVideoStreams.
  acceptedVideoPublishers_.insert(PublisherKey(streamId, appId));
  MediaLink* link = FindMediaLink(appId);
  // Without a link, or with one whose UDP side is not ready, no subscription goes out from here.
  // The call still returns 0, and the stream stays listed in iOpenedVideoStreams as wanted.
  if (!link) {
    links_.Make(appId);
  } else if (link->IsLinkReady(kUdp)) {
    SubscribeVideo(link, streamId, true);
    SetVideoEnabled(true);
  }
  return 0;
}

// Stream id 0 closes all video streams whatever the user group says; any other id closes the one
// entry that matches both stream and app id. Closing a stream that is not open is not an error and
// returns 0.
int32_t MediaJobSessionImp::CloseVideoStream(uint64_t streamId, uint64_t userGroupId) {
  const uint32_t appId = uint32_t(userGroupId);
  MediaLog(kMediaLogInfo, kJobModule,
           "job session instance %X closevideostream id %lld usergroup %lld appid %d", LogHex(this),
           (long long)streamId, (long long)userGroupId, appId);
  MediaLibrary::ScopedLock hold(lock_);
  if (streamId == 0) {
    int opened = 0;
    // The loop walks a copy, so it does not depend on the list staying unchanged while each stream
    // is stopped and unsubscribed.
    const std::list<std::pair<uint64_t, uint32_t>> streams = iOpenedVideoStreams;
    for (const auto& [id, app] : streams)
      if (StopVideoStreamInternal(id, app, true)) ++opened;
    MediaLog(kMediaLogInfo, kJobModule, "clear iOpenedVideoStreams CloseVideoStream %lld", 0LL);
    iOpenedVideoStreams.clear();
    acceptedVideoPublishers_.clear();
    // The app ids are gathered first so that the link table is not being walked while
    // CheckMediaLinkUsefulness runs. App id 0 is left out, as the voice link does not depend on
    // video, and the list is capped at kSessionMaxReportedIds.
    std::vector<uint32_t> apps;
    for (const auto& [app, link] : links_.Links())
      if (app != 0 && apps.size() < kSessionMaxReportedIds) apps.push_back(app);
    for (uint32_t app : apps) CheckMediaLinkUsefulness(app);
    // One check after the loop covers all the closed streams, and none is needed if no cache had a
    // stream open.
    if (opened > 0) ScheduleOutputDeviceCheck();
    return 0;
  }
  auto match = iOpenedVideoStreams.end();
  for (auto it = iOpenedVideoStreams.begin(); it != iOpenedVideoStreams.end(); ++it) {
    MediaLog(kMediaLogInfo, kCacheModule, "[CloseVideoStream] openstream sid %lld appid %d",
             (long long)it->first, it->second);
    if (it->first == streamId && it->second == appId) {
      match = it;
      break;
    }
  }
  if (match == iOpenedVideoStreams.end()) {
    MediaLog(kMediaLogInfo, kCacheModule, "[CloseVideoStream] Can't find mactch stream/appid %lld %d",
             (long long)streamId, appId);
    return 0;
  }
  // Erased before the search below, which would otherwise find the stream being closed and keep
  // its publisher accepted for good.
  iOpenedVideoStreams.erase(match);
  // The publisher stays accepted while another of its streams of this app id is still opened.
  const uint64_t key = PublisherKey(streamId, appId);
  const bool stillNamed = std::any_of(iOpenedVideoStreams.begin(), iOpenedVideoStreams.end(),
                                      [&](const auto& s) { return PublisherKey(s.first, s.second) == key; });
  if (!stillNamed) acceptedVideoPublishers_.erase(key);
  MediaLog(kMediaLogInfo, kJobModule, "erase stream %lld in iOpenedVideoStreams", (long long)streamId);
  if (StopVideoStreamInternal(streamId, appId, true)) ScheduleOutputDeviceCheck();
  // Called when the stream is off the list and unsubscribed, so that the link is judged by the
  // streams that remain.
  CheckMediaLinkUsefulness(appId);
  return 0;
}

// OpenVideoStream calls this while it holds lock_, so the lock has to be one the same thread can
// take again. Only the low half of the user group id, the app id, is compared.
bool MediaJobSessionImp::IsVideoStreamOpened(uint64_t streamId, uint64_t userGroupId) {
  MediaLibrary::ScopedLock hold(lock_);
  const uint32_t appId = uint32_t(userGroupId);
  return std::any_of(iOpenedVideoStreams.begin(), iOpenedVideoStreams.end(),
                     [&](const auto& s) { return s.first == streamId && s.second == appId; });
}

// Closes the stream in the speaker's cache and, if asked, unsubscribes it at the server.
// iOpenedVideoStreams and the accepted publishers are left alone; a caller that wants the stream
// forgotten edits them itself. The result tells whether the cache had the stream open, not whether
// it was listed.
bool MediaJobSessionImp::StopVideoStreamInternal(uint64_t streamId, uint32_t appId, bool unsubscribe) {
  const uint32_t uid = uint32_t(streamId >> 32);
  const int32_t slot = FindCacheIdx(uid);
  bool opened = false;
  if (slot < 0) {
    MediaLog(kMediaLogInfo, kCacheModule, "[StopVideoStreamInternal] Can't find match stream %d", uid);
  } else if (CacheContext* c = GetCacheContext(slot)) {
    // Read before CloseStream, after which the answer would be lost.
    opened = c->cache->IsStreamOpened(appId);
    c->parser->ResetAppId(appId);
    c->cache->CloseStream(appId);
    // The count is taken while the cache exists; once DestoryStreamCache has run, the context must
    // not be touched.
    const uint32_t left = c->cache->getOpenedStreamCnt();
    if (left == 0)
      DestoryStreamCache(slot);
    else
      MediaLog(kMediaLogInfo, kCacheModule, "[StopVideoStreamInternal] Can't destroy cache %d", left);
  }
  // Passed as false where the server itself ended or refused the stream, in OnStopStream and
  // OnSubscribeAnswer, since there is nothing left to unsubscribe.
  if (unsubscribe) {
    if (MediaLink* link = FindMediaLink(appId)) {
      SubscribeVideo(link, streamId, false);
      SetVideoEnabled(false);
    }
  }
  return opened;
}

// Sends a subscription or its withdrawal for one stream. The link's video protocol version picks
// the message: version 1 gets the short form, any other the form that also carries the sub-channel
// and the subscribe mode.
void MediaJobSessionImp::SubscribeVideo(MediaLink* link, uint64_t streamId, bool subscribe) {
  const uint32_t appId = link->GetAppId();
  const uint32_t mode = attributes_->GetSubscribeMode();
  ProtocolSubscribeStream* message =
      link->GetVideoProtocolVersion() == 1
          ? NewProtocolSubscribeStream(streamId, uid_, appId, subscribe)
          : NewProtocolSubscribeStream2(streamId, uid_, appId, subSid_, subscribe, mode);
  if (message) {
    // Goes over TCP, while the periodic count reports go over UDP. A lost report is followed by
    // another one, but a lost subscription would leave the stream without video.
    link->SendProtocol(kTcp, message);
    message->Release();
  }
  if (!subscribe)
    MediaLog(kMediaLogInfo, kJobModule, "unsubscribe video appid %d streamid %lld\n", appId,
             (long long)streamId);
  else
    MediaLog(kMediaLogInfo, kJobModule, "subscribe video appid %d streamid %lld, enableFastAccess %d\n",
             appId, (long long)streamId, mode);
}

// On the library thread the check runs at once and needs lock_ held, which CheckOutputDevice
// asserts. On another thread a record with code -4 is posted instead of touching the devices
// there.
void MediaJobSessionImp::ScheduleOutputDeviceCheck() {
  if (IsInLibraryThread())
    CheckOutputDevice(true, false);
  else
    PostJobAnchorRecord(-4, 0, 0, false, 0);
}

// ---------------------------------------------------------------------------------------------------------
// The received-message dispatch.

void MediaJobSessionImp::OnProtocolArrived(uint32_t appId, int32_t socketType, uint32_t serverDelay,
                                           ProtocolBase* message, DueMessage& due, uint32_t fromIp,
                                           uint16_t fromPort) {
  LibAssert(LockHeld(), kPath, "OnProtocolArrived", "lockcnt");
  // The video proxy's and the peers' traffic is the peer-to-peer manager's to see first.
  if (appId != 0 && IsP2PAllowed())
    if (P2PManager* manager = GetP2PManagerOfApp(appId))
      manager->onProtocolArrived(message, fromIp != 0 ? P2PSource::Peer(fromIp, fromPort) : P2PSource::Proxy());
  // The arrival only points at the caller's message and due slot, so a handler must not keep it.
  // In the handlers below, true means that due was filled with a message for the owner, and false
  // that there is nothing to tell him.
  const SessionArrival arrival{appId, socketType, serverDelay, message, fromIp, fromPort, &due};
  if (SessionMessageDispatch::Dispatch(*this, arrival)) return;
  LogReception(PlatTickCountMs());
}

// The handlers that only hand the message on.

bool MediaJobSessionImp::OnPingAnswer(const SessionArrival&) {
  // The ping answer is only the occasion: CheckNotifyVoicePkgNum asks its timer and mostly relies
  // on it to decide whether a report is due.
  CheckNotifyVoicePkgNum();
  return false;
}

bool MediaJobSessionImp::OnVoiceCountAnswer(const SessionArrival& a) {
  if (auto* m = dynamic_cast<ProtocolNotifyVoicePkgNumRes*>(a.message)) OnRecvServerLinkData(m->SendCount());
  return false;
}

bool MediaJobSessionImp::OnVideoConfig(const SessionArrival& a) {
  UpdateVideoConfig(a.message);
  return false;
}

bool MediaJobSessionImp::OnDownlinkStatics(const SessionArrival& a) {
  OnRecvDownlinkStatics(a.message);
  return false;
}

bool MediaJobSessionImp::OnUplinkStatics(const SessionArrival& a) {
  OnRecvUplinkStatics(a.message);
  return false;
}

bool MediaJobSessionImp::OnSpeakerSyncTime(const SessionArrival& a) {
  if (auto* m = dynamic_cast<ProtocolVideoSyncSpeakerTime3*>(a.message)) {
    // The table is shared with the speakers' caches, which get a pointer to it in
    // CreateStreamCache. The times are stored before the peer-to-peer manager hears of them.
    synTimeTable_->SetSyncTime(m->speaker, m->syncTime1, m->syncTime2);
    if (IsP2PAllowed())
      if (P2PManager* manager = GetP2PManagerOfApp(uint32_t(m->userGroupId))) manager->onSpeakerSyncTime3(m);
  }
  return false;
}

bool MediaJobSessionImp::OnForceConnect(const SessionArrival& a) {
  OnForceConnectProxy(a.message);
  return false;
}

bool MediaJobSessionImp::OnMediaParam(const SessionArrival& a) {
  if (auto* m = dynamic_cast<ProtocolMediaParam*>(a.message))
    for (const auto& [key, value] : m->params)
      MediaLog(kMediaLogDebug, kJobModule, "mjsession mediaparam key %d, value %d\n", key, value);
  return false;
}

bool MediaJobSessionImp::OnSwitchAnswer(const SessionArrival& a) {
  // The answer is only logged. lastSwitchSent_ follows what was sent, not what the server
  // confirms.
  if (auto* m = dynamic_cast<ProtocolVoiceTextSwitch*>(a.message))
    MediaLog(kMediaLogDebug, kJobModule, "mjsession voicetext switchres voice enable %d text enable %d\n",
             m->VoiceEnabled(), m->TextEnabled());
  return false;
}

bool MediaJobSessionImp::OnUploadFeedback(const SessionArrival& a) {
  uploads_.HandleFeedback(a.message);
  return false;
}

bool MediaJobSessionImp::OnVoice(const SessionArrival& a) {
  const uint32_t appId = a.appId;
  ProtocolBase* message = a.message;
  // Counts each arrival ahead of the checks below, for LogReception alone. The counters used in
  // the server reports move further down, for voice of app id 0 in this channel only.
  ++counters_.audioPackets;
  auto* voice = dynamic_cast<ProtocolVoice*>(message);
  if (!voice) return false;
  // Voice for another channel, as can still arrive around a channel change, must not reach this
  // session's caches.
  if (voice->Sid() != subSid_) {
    MediaLog(kMediaLogError, kJobModule, "mjsession %X unknown voice sid %d current %d\n", LogHex(this),
             voice->Sid(), subSid_);
    return false;
  }
  // Seeing this form of the voice message turns the version 3 count report off;
  // CheckNotifyVoicePkgNum then builds the shorter report without the frame figures.
  if (message->GetUri() == MakeUri(0)) counters_.version3Report = false;
  if (appId != 0) return false;
  ++counters_.totalAudioReceived;
  // audioReceived starts from 0 again after each count report, while totalAudioReceived keeps
  // running for the loss report.
  if (++counters_.audioReceived == 1)
    MediaLog(kMediaLogInfo, kJobModule, "session %X first audio reached", LogHex(this));
  if (flags_ & kSessionFlagAudioOutputOff) {
    // The proxy is told once per change, not once per packet that arrives before it takes effect.
    SendVoiceTextSwitch(true, flags_ & kSessionFlagTextRejected, true);
    return false;
  }
  // Slots are looked up by uid, so a speaker's voice and video share one. The server delay is
  // handed to the parser only when the slot is new.
  int32_t slot = FindCacheIdx(voice->Uid());
  if (slot < 0) {
    slot = CreateStreamCache(voice->Uid(), 0);
    if (CacheContext* c = GetCacheContext(slot)) c->parser->UpdateServerDelay(0, a.serverDelay);
  }
  CacheContext* c = GetCacheContext(slot);
  // Creation can fail, for instance when no slot could be had. The packet is then dropped, and the
  // speaker's next packet tries again.
  if (!c) {
    MediaLog(kMediaLogError, kJobModule, "mjsession %X no idx for voice %d\n", LogHex(this), voice->Uid());
    return false;
  }
  // A speaker talking again after its stop event is no longer stopped: its slot is not freed under it.
  // The owner was told he stopped; while his stream is still open no opening will tell him of the restart.
  const bool resumed = stopEvents_.erase(slot) > 0 && c->cache->IsStreamOpened(0);
  c->parser->ParsePacket(0, voice);
  if (!resumed) return false;
  // Ownership of the parameter passes on with due; the handler does not free it.
  auto* p = new JobMessageParam;
  p->uid = voice->Uid();
  *a.due = {kMJSessionMsgAudioStreamStarted, p};
  return true;
}

bool MediaJobSessionImp::OnText(const SessionArrival& a) {
  ProtocolBase* message = a.message;
  auto* text = dynamic_cast<ProtocolChatText*>(message);
  if (!text) return false;
  MediaLog(kMediaLogTrace, kJobModule, "mjsession recieve chattext uid %d, len %d\n", text->Uid(),
           text->TextLen());
  // Text that arrives although it is rejected is dropped. The server is reminded only if the last
  // switch it was sent says something else.
  if (flags_ & kSessionFlagTextRejected) {
    SendVoiceTextSwitch(flags_ & kSessionFlagAudioOutputOff, true, true);
    return false;
  }
  // The text and nick are copied into the record because it is kept in texts_ beyond this call.
  SessionTextInfo info;
  info.color = text->Color();
  info.uid = text->Uid();
  info.sid = text->Sid();
  if (text->TextLen()) {
    // The length is in bytes although the text is UTF-16: four characters of two bytes each come
    // with a length of 8. An empty text or nick leaves its vector empty.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text->Utf16Text());
    info.text.assign(bytes, bytes + text->TextLen());
  }
  if (text->NickLen()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text->Nick());
    info.nick.assign(bytes, bytes + text->NickLen());
  }
  const SessionTexts::Notice notice = texts_.Add(std::move(info), PlatTickCountMs());
  // texts_ decides whether a notice is needed and how long it waits, so several texts can share
  // one posted record.
  if (notice.post) PostJobAnchorRecord(-7, 0, 0, false, notice.delayMs);
  return false;
}

// Does not close anything: it notes the time and tells the owner. FreeStoppedCaches closes the
// voice stream later if the speaker stays silent, and OnVoice withdraws the event if he talks
// again. A speaker without a slot is ignored.
bool MediaJobSessionImp::OnStopVoice(const SessionArrival& a) {
  ProtocolBase* message = a.message;
  DueMessage& due = *a.due;
  auto* stop = dynamic_cast<ProtocolStopVoice*>(message);
  if (!stop) return false;
  const int32_t slot = FindCacheIdx(stop->Uid());
  if (slot < 0) return false;
  MediaLog(kMediaLogInfo, kJobModule, "recv audio stop event uid  = %d", stop->Uid());
  // emplace leaves an existing entry alone, so repeated stop events do not push back the time at
  // which the slot is freed.
  stopEvents_.emplace(slot, PlatTickCountMs());
  auto* p = new JobMessageParam;
  p->uid = stop->Uid();
  due = {kMJSessionMsgAudioStreamStopped, p};
  return true;
}

bool MediaJobSessionImp::OnVideo(const SessionArrival& a) {
  const uint32_t appId = a.appId;
  ProtocolBase* message = a.message;
  auto* video = dynamic_cast<ProtocolVideo*>(message);
  if (!video) return false;
  // The key has the same layout as PublisherKey. It names a publisher and not a single stream, so
  // each stream of an accepted publisher passes under this app id.
  if (!acceptedVideoPublishers_.count(uint64_t(video->Uid()) << 32 | appId)) {
    ++counters_.unknownVideo;
    return false;
  }
  const uint64_t streamId = video->StreamId();
  // The record is made on the first packet if the stream was not announced before; its packet
  // count then starts at 0 and the log line appears once per record.
  if (++streamRecords_[streamId].packets == 1)
    MediaLog(kMediaLogInfo, kJobModule, "session %X stream %lld first video reached", LogHex(this),
             (long long)streamId);
  int32_t slot = FindCacheIdx(video->Uid());
  if (slot < 0) {
    slot = CreateStreamCache(video->Uid(), streamId);
    if (CacheContext* c = GetCacheContext(slot)) c->parser->UpdateServerDelay(appId, a.serverDelay);
  }
  CacheContext* c = GetCacheContext(slot);
  if (!c) return false;
  c->parser->SetStreamId(streamId);
  // The time stamp is cleared before the peer-to-peer manager and the parser get the packet, so
  // that both see the same value.
  if (c->parser->CheckResentVideo(video)) video->resetTimeStamp(0);
  if (IsP2PAllowed()) {
    P2PManager* manager = p2p_.Find(appId);
    // A false result means the packet is not to be parsed here, and it goes no further.
    if (manager && !manager->onServerVideo(video)) return false;
  }
  c->parser->ParsePacket(appId, video);
  return false;
}

// The server ended a stream. Only the cache side is closed: the stream stays in
// iOpenedVideoStreams and its publisher stays accepted, so packets that follow later can create
// the cache again without a new OpenVideoStream.
bool MediaJobSessionImp::OnStopStream(const SessionArrival& a) {
  const uint32_t appId = a.appId;
  ProtocolBase* message = a.message;
  DueMessage& due = *a.due;
  auto* stop = dynamic_cast<ProtocolStopStream*>(message);
  if (!stop) return false;
  const uint64_t streamId = stop->StreamId();
  MediaLog(kMediaLogInfo, kJobModule, "mjsession videostopped id %lld, appid %d", (long long)streamId, appId);
  for (const auto& [id, app] : std::list<std::pair<uint64_t, uint32_t>>(iOpenedVideoStreams)) {
    if (id != streamId || app != appId) continue;
    // If the cache did not have the stream open, the owner is not told of a stop.
    if (!StopVideoStreamInternal(id, appId, false)) continue;
    ScheduleOutputDeviceCheck();
    auto* p = new JobMessageParam;
    p->appId = appId;
    p->subSid = subSid_;
    p->streamIds = {streamId};
    due = {kMJSessionMsgVideoStreamStopped, p};
    return true;
  }
  return false;
}

bool MediaJobSessionImp::OnSubscribeAnswer(const SessionArrival& a) {
  const uint32_t appId = a.appId;
  ProtocolBase* message = a.message;
  DueMessage& due = *a.due;
  auto* answer = dynamic_cast<ProtocolSubscribeStream*>(message);
  if (!answer) return false;
  const uint64_t streamId = answer->StreamId();
  if (message->GetResCode() == kProtocolResOk) {
    if (answer->Subscribe())
      MediaLog(kMediaLogInfo, kJobModule, "session %X got subscribe response %lld", LogHex(this),
               (long long)streamId);
    return false;
  }
  // A refused unsubscription needs no action, as the stream was already closed on this side.
  if (!answer->Subscribe()) return false;
  MediaLog(kMediaLogError, kJobModule, "mjsession %X subscribe video fails rescode %d id %lld appid %d\n",
           LogHex(this), message->GetResCode(), (long long)streamId, appId);
  for (const auto& [id, app] : iOpenedVideoStreams) {
    if (id != streamId || app != appId) continue;
    // Unlike in OnStopStream, the owner is told even when no video had opened the cache yet,
    // because he is waiting for a stream that will not come. The error code in the message sets
    // this case apart from an ordinary stop.
    if (StopVideoStreamInternal(streamId, appId, false)) ScheduleOutputDeviceCheck();
    auto* p = new JobMessageParam;
    p->appId = appId;
    p->subSid = subSid_;
    p->streamIds = {streamId};
    p->code = kBaseBadArgument;
    due = {kMJSessionMsgVideoStreamStopped, p};
    return true;
  }
  return false;
}

bool MediaJobSessionImp::OnDetectPing(const SessionArrival& a) {
  MediaLog(kMediaLogDebug, kLinkModule, "mjsession media proxy detect ping");
  ProtocolBase* answer = NewProtocolMediaProxyDetectPingRes(a.message);
  if (!answer) return false;
  // The answer returns over the socket type the ping used, since the proxy is probing that very
  // path.
  if (MediaLink* link = FindMediaLink(a.appId)) link->SendProtocol(a.socketType, answer);
  answer->Release();
  return false;
}

// Takes the server's list of current streams, compares it with the stored one, passes the
// difference on and always gives the owner the full list, even if nothing changed.
bool MediaJobSessionImp::OnCurrentStreams(const SessionArrival& a) {
  const uint32_t appId = a.appId;
  ProtocolBase* message = a.message;
  DueMessage& due = *a.due;
  auto* notice = dynamic_cast<ProtocolNotifyCurrentStream*>(message);
  if (!notice) return false;
  // The app id comes from the notice's own user group and is used for the store, the statistics
  // and the manager.
  const uint32_t app = uint32_t(notice->UserGroupId());
  const auto& streams = notice->StreamListInfo();
  const auto& meta = notice->StreamMateDataMap();
  std::map<uint64_t, uint32_t> bitRates;
  for (const auto& [id, values] : meta) {
    // Streams without a bit rate entry are left out of the map, so a missing rate is not mistaken
    // for a rate of 0.
    auto rate = values.find(kMetaKeyBitRate);
    if (rate != values.end()) bitRates[id] = rate->second;
  }
  // The streams that are new and gone since the last notice of the app id.
  const std::set<uint64_t> kept = PublishedStreams(streams);
  auto store = SessionDataStore::Instance();
  std::set<uint64_t> old;
  // Must be read before AddStreamIds stores the new list below, or the difference would be taken
  // against the new list itself.
  store->GetStreamIds(app, &old);
  std::vector<uint64_t> added, removed;
  // Both inputs are sets and so already sorted, as set_difference needs. With streams 1 and 2
  // stored and 2 and 3 announced, added becomes 3 and removed becomes 1.
  std::set_difference(kept.begin(), kept.end(), old.begin(), old.end(), std::back_inserter(added));
  std::set_difference(old.begin(), old.end(), kept.begin(), kept.end(), std::back_inserter(removed));
  MediaLog(kMediaLogInfo, kLinkModule,
           "recv streamIds, oldSize %u, newSize %u, addSize %u, deleteSize %u, appid %u",
           unsigned(old.size()), unsigned(kept.size()), unsigned(added.size()), unsigned(removed.size()),
           app);
  store->AddStreamIds(app, kept);
  auto quality = QualityStatisticsMgr::Instance();
  // Statistics of streams that are gone are dropped, so a stream that returns later starts with a
  // fresh receive time.
  for (uint64_t id : removed) quality->RemovePlayStatics(app, id);
  if (!streams.empty()) counters_.hasVideo = true;
  // Without peer-to-peer the bit rates are kept here in the store and attributes; otherwise the
  // manager gets them together with the changes.
  if (!IsP2PAllowed()) {
    store->AddStreamBitRates(bitRates);
    if (!bitRates.empty()) {
      const auto& first = *bitRates.begin();
      attributes_->SetStreamBitRate(uint32_t(first.first >> 32), first.second);
      attributes_->SetTotalBitRate(first.second);
      store->SetTotalBitRate(first.second);
    }
  } else if (P2PManager* manager = GetP2PManagerOfApp(app)) {
    manager->onCurrentStreams(std::set<uint64_t>(removed.begin(), removed.end()),
                              std::set<uint64_t>(added.begin(), added.end()), bitRates);
  }
  const uint32_t now = PlatTickCountMs();
  for (uint64_t id : streams) {
    // Existing statistics are kept, so the receive time stays that of the first notice naming the
    // stream and is not moved by each repeat.
    if (quality->HasPlayStatics(app, id)) continue;
    auto stats = std::make_shared<PlayStatics>();
    stats->SetRecvStreamIdTime(now);
    stats->SetPublisherUid(uint32_t(id >> 32));
    quality->AddPlayStatics(app, id, stats);
  }
  due = {kMJSessionMsgVideoStreamNotify, CurrentStreamsMessage(*notice, appId)};
  return true;
}

std::set<uint64_t> MediaJobSessionImp::PublishedStreams(const std::set<uint64_t>& streams) {
  // Of one publisher only its greatest stream counts, and this client's own stream not at all.
  std::map<uint32_t, uint64_t> byPublisher;
  // A new map entry starts at 0, so the first id of a publisher wins over it. If publisher 7 has
  // 0x0000000700000001 and 0x0000000700000003, only the second is kept.
  for (uint64_t id : streams) {
    if (uint32_t(id >> 32) == uid_) {
      MediaLog(kMediaLogError, kLinkModule, "ignore my stream, %u", uint32_t(id >> 32));
      continue;
    }
    uint64_t& kept = byPublisher[uint32_t(id >> 32)];
    kept = std::max(kept, id);
  }
  std::set<uint64_t> kept;
  for (const auto& [publisher, id] : byPublisher) kept.insert(id);
  return kept;
}

// Builds the owner's message from the full list, without the filtering of PublishedStreams, and
// refreshes the stream records on the way. The caller takes over the returned object.
MediaJobSessionImp::JobMessageParam* MediaJobSessionImp::CurrentStreamsMessage(
    const ProtocolNotifyCurrentStream& notice, uint32_t appId) {
  const uint32_t app = uint32_t(notice.UserGroupId());
  const auto& streams = notice.StreamListInfo();
  const auto& meta = notice.StreamMateDataMap();
  auto* p = new JobMessageParam;
  p->appId = app;
  p->subSid = uint32_t(notice.UserGroupId() >> 32);
  for (uint64_t id : streams) {
    MediaLog(kMediaLogInfo, kJobModule, "GET notifystream4 meta usergroupid %lld, streamid %lld\n",
             (long long)notice.UserGroupId(), (long long)id);
    // Metadata is optional; a stream without it, or without one of the two keys, is reported with
    // 0.
    uint32_t value100 = 0, rate = 0;
    auto values = meta.find(id);
    if (values != meta.end()) {
      auto v = values->second.find(kMetaKeyValue100);
      if (v != values->second.end()) value100 = v->second;
      auto r = values->second.find(kMetaKeyBitRate);
      if (r != values->second.end()) rate = r->second;
    }
    // streamIds and metaValues run in parallel, so both must get one entry per stream, even when
    // the value is 0.
    p->streamIds.push_back(id);
    p->metaValues.push_back(value100);
    // try_emplace leaves an existing record in place, which keeps the packet count of a stream
    // already being received; only the metadata is renewed.
    StreamInfoRec& rec = streamRecords_.try_emplace(id, StreamInfoRec{appId, 0, 0, 0, 0}).first->second;
    rec.metaValue100 = value100;
    rec.bitRate = rate;
  }
  return p;
}

void MediaJobSessionImp::CheckNotifyVoicePkgNum() {
  LibAssert(LockHeld(), kPath, "CheckNotifyVoicePkgNum", "lock");
  if (GetState() == kMediaJobStateNotActived) return;
  // Checked ahead of the rest because ping answers come more often than reports are due. The
  // counters go on adding up until the timer allows the next report.
  if (!timers_.CountReportDue(PlatTickCountMs())) return;
  MediaLink* link = FindMediaLink(0);
  LibAssert(link != nullptr, kPath, "CheckNotifyVoicePkgNum", "link");
  Counters& k = counters_;
  const bool loggedIn = link && link->IsLoggedIn();
  if (loggedIn) {
    bool opened = false;
    for (int32_t i = 0; i < kSessionCacheSlots; ++i) {
      CacheContext* c = GetCacheContext(i);
      if (!c) continue;
      // The cache's worker changes the stream's figures under the cache's insert-side lock.
      CacheLockScope insert(c->cache, false, 0);
      // The pointer is into the cache's own data and may be used only while the lock scope above
      // lasts, that is, to the end of this pass.
      const StreamCache::StreamDetail* d = c->cache->FindOpenedStream(0);
      if (!d) continue;
      opened = true;
      // Each report carries what happened since the previous one: the stored values are the stream's counts
      // at that report.
      const uint32_t play = d->insertedCount, loss = d->placeholderCount,
                     discard = d->lateCount + d->duplicateCount;
      // A stream opened again since the previous report counts from 0 again.
      auto since = [](uint32_t now, uint32_t before) { return now >= before ? now - before : now; };
      k.framePlay = since(play, k.storedPlay);
      k.frameLoss = since(loss, k.storedLoss);
      k.frameDiscard = since(discard, k.storedDiscard);
      k.storedPlay = play;
      k.storedLoss = loss;
      k.storedDiscard = discard;
    }
    // Without an opened audio stream the report carries no frames rather than the previous report's figures
    // again, and a stream opened later counts from its start.
    if (!opened) k.framePlay = k.frameLoss = k.frameDiscard = k.storedPlay = k.storedLoss = k.storedDiscard = 0;
    ProtocolBase* report =
        k.version3Report
            ? static_cast<ProtocolBase*>(NewProtocolNotifyVoicePkgNum3(
                  uid_, link->GetSentProtocolCnt(), k.audioReceived, k.audioLost, k.audioSent, k.framePlay,
                  k.frameLoss, k.frameDiscard, k.hasVideo))
            : static_cast<ProtocolBase*>(NewProtocolNotifyVoicePkgNum2(
                  uid_, link->GetSentProtocolCnt(), k.audioReceived, k.audioLost, k.audioSent, k.hasVideo));
    if (report) {
      link->SendProtocol(kUdp, report);
      report->Release();
    }
  }
  MediaLog(kMediaLogDebug, kJobModule,
           "mjsession notifyvoicepkg login %d sentcnt %d recvaudio %d lostaudio %d sentaudio %d, frameLoss "
           "%d,framePlay "
           "%d, frameDiscard %d\n",
           loggedIn, link ? int(link->GetSentProtocolCnt()) : 0, k.audioReceived, k.audioLost, k.audioSent,
           k.frameLoss, k.framePlay, k.frameDiscard);
  // Done last, after the report and the log line have read the counts of the interval that ends
  // here.
  k.audioReceived = k.audioLost = k.audioSent = 0;
}

// The server's count only grows, so the last one is subtracted to get what it sent since then: 150
// after 100 means 50. The subtraction is unsigned and stays right when the counter wraps.
void MediaJobSessionImp::OnRecvServerLinkData(uint32_t serverSendCount) {
  MediaLink* link = FindMediaLink(0);
  LibAssert(link != nullptr, kPath, "OnRecvServerLinkData", "link");
  // Leaving early keeps lastServerSendCount as it was, so the next answer after login covers the
  // whole gap.
  if (!link || !link->IsLoggedIn()) return;
  const uint32_t sent = serverSendCount - counters_.lastServerSendCount;
  ProtocolBase* report =
      NewProtocolNotifyVoicePkgLoss(sent, counters_.totalAudioReceived, PlatTickCountMs(), uid_);
  if (report) {
    link->SendProtocol(kUdp, report);
    report->Release();
  }
  counters_.lastServerSendCount = serverSendCount;
  MediaLog(kMediaLogInfo, kJobModule, "mjsession OnRecvServerLinkData sendNum %d recvNums %d\n", sent,
           counters_.totalAudioReceived);
}

void MediaJobSessionImp::OnRecvDownlinkStatics(ProtocolBase* message) {
  auto* notice = dynamic_cast<ProtocolPNotifyStreamPkgNum4*>(message);
  MediaLink* link = FindMediaLink(0);
  // The notice must belong to this sub-channel; its high half is compared, as in OpenVideoStream.
  if (!notice || !link || !link->IsLoggedIn() || uint32_t(notice->UserGroupId() >> 32) != subSid_) return;
  uint32_t received = 0, remembered = 0;
  link->GetDownlinkCounts(&received, &remembered);
  const uint32_t count = notice->sendCount;
  // With 100 remembered and 160 in the notice, 60 packets were sent. If the server's count did not
  // grow, because it restarted or repeats itself, the received number stands in and the report
  // shows no loss.
  const uint32_t sent = remembered < count ? count - remembered : received;
  // With peer-to-peer allowed the report carries 0 in place of the tick.
  const uint32_t tick = IsP2PAllowed() ? 0 : PlatTickCountMs();
  ProtocolBase* report = NewProtocolPNotifyStreamPkgLoss6(uid_, notice->UserGroupId(), sent, received, tick,
                                                          ProtocolPNotifyStreamPkgLoss6::Receivers{});
  if (report) link->SendProtocol(kUdp, report);
  // Makes the server's count the base for the next notice. It comes after the report is built and
  // runs even if none could be.
  link->ResetDownlinkCount(count);
  if (report) report->Release();
  MediaLog(kMediaLogInfo, kLinkModule, "downlink statics, %u-%u-%u", count, sent, received);
}

void MediaJobSessionImp::OnRecvUplinkStatics(ProtocolBase* message) {
  auto* notice = dynamic_cast<ProtocolPNotifyStreamPkgLoss4*>(message);
  if (!notice || uint32_t(notice->UserGroupId() >> 32) != subSid_) return;
  // Holds the second figure at or below the first, so 12 against 10 becomes 10. The message object
  // itself is changed.
  if (notice->uplinkStat6 > notice->uplinkStat5) notice->uplinkStat6 = notice->uplinkStat5;
  MediaLog(kMediaLogInfo, kLinkModule, "recv uplink statics: %u-%u", notice->uplinkStat5,
           notice->uplinkStat6);
}

void MediaJobSessionImp::LogReception(uint32_t now) {
  // The timer returns the milliseconds since the last log, and 0 when it is not yet time.
  const uint32_t elapsed = timers_.ReceptionLogDue(now);
  if (elapsed == 0) return;
  Counters& k = counters_;
  MediaLog(kMediaLogInfo, kJobModule, "In Last %d ms : Audio stream Got %d,  unknown video stream Got %d",
           elapsed, k.audioPackets - k.audioPacketsLogged, k.unknownVideo - k.unknownVideoLogged);
  // The totals run on and only the logged marks move, so each log line shows the packets of its
  // own interval and other users of the totals are not disturbed.
  k.audioPacketsLogged = k.audioPackets;
  k.unknownVideoLogged = k.unknownVideo;
  for (auto& [id, rec] : streamRecords_) {
    MediaLog(kMediaLogInfo, kJobModule, "In Last %d ms : video stream %lld uid %d Got %d", elapsed,
             (long long)id, uint32_t(id >> 32), rec.packets - rec.loggedPackets);
    rec.loggedPackets = rec.packets;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Cache slots.

int32_t MediaJobSessionImp::FindCacheIdx(uint32_t uid) { return slots_.Find(uid); }

// Null stands for an empty slot, which the callers check before each use. The pointer is no longer
// valid once DestoryStreamCache has run for the slot.
MediaJobSessionImp::CacheContext* MediaJobSessionImp::GetCacheContext(int32_t slot) { return slots_.Get(slot); }

// Gives a speaker his slot and returns its number, or a negative value on failure. The uid must
// not have a slot yet, since lookups go by uid and a second one would never be found.
int32_t MediaJobSessionImp::CreateStreamCache(uint32_t uid, uint64_t streamId) {
  LibAssert(FindCacheIdx(uid) < 0, kPath, "CreateStreamCache", "idx");
  LibAssert(jobAnchor_ != nullptr, kPath, "CreateStreamCache", "anchor");
  // Frees the slots of speakers who stopped long enough ago, so that they are available for the
  // new one.
  FreeStoppedCaches();
  SessionCacheSlots::Speaker speaker;
  speaker.uid = uid;
  speaker.streamId = streamId;
  speaker.ownUid = uid_;
  speaker.subSid = subSid_;
  // The slot gets the anchor, the present output format and the shared sync table; the session
  // keeps ownership of the table and passes a plain pointer.
  speaker.jobAnchor = jobAnchor_;
  speaker.format = audioOutput_->GetFormat();
  speaker.syncTable = synTimeTable_.get();
  const int32_t slot = slots_.Create(speaker);
  if (slot < 0) return slot;
  MediaLog(kMediaLogInfo, kJobModule, "mjsession %X create cache uid %d streamid %lld idx %d\n", LogHex(this),
           uid, (long long)streamId, slot);
  return slot;
}

void MediaJobSessionImp::FreeStoppedCaches() {
  const uint32_t now = PlatTickCountMs();
  // Walks a copy because DestoryStreamCache erases from stopEvents_, which would invalidate the
  // iterator in use.
  for (const auto& [slot, tick] : std::map<int32_t, uint32_t>(stopEvents_)) {
    // The unsigned difference survives a wrap of the tick counter: an event at 0xFFFFFFF0 seen at
    // 0x10 is 32 ms old.
    if (now - tick < kSessionStopEventFreeMs) continue;
    CacheContext* c = GetCacheContext(slot);
    if (!c) continue;
    c->parser->ResetAppId(0);
    c->cache->CloseStream(0);
    // A speaker who still sends video keeps his slot and loses only the voice stream.
    if (c->cache->getOpenedStreamCnt() == 0) {
      // Logged before the destruction, as the uid is read from the slot's parser.
      MediaLog(kMediaLogInfo, kJobModule, "Free audio after timeout of stop event uid  = %d",
               c->parser->GetUid());
      DestoryStreamCache(slot);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Play-out.

uint32_t MediaJobSessionImp::OnAudioOutputPullData(int32_t slot, float seconds, void* buffer,
                                                   uint32_t capacity) {
  // A valid number pulls that slot's audio into the caller's buffer. Any other number asks for the
  // slots that are not mixed to be moved on as well, and returns 0 because no audio is delivered.
  if (slot >= 0 && slot < kSessionCacheSlots) return slots_.Pull(slot, seconds, buffer, capacity, false);
  const MediaLibrary::AudioStreamFormat& format = audioOutput_->GetFormat();
  // Bytes per interleaved sample times rate times duration: 4 bytes at 44100 Hz for half a second
  // are 88200 bytes. A duration too short for one byte ends the call.
  const uint32_t size = uint32_t(double(format.GetBytesOfInterleavedSample()) * format.sampleRate * seconds);
  if (size == 0) return 0;
  // The audio of slots that are not mixed is discarded into a buffer kept by the render thread.
  thread_local std::vector<uint8_t> discard;
  // The buffer only grows, so after the first pulls the render thread allocates nothing here. Each
  // slot overwrites what the last one wrote, as nobody reads it.
  if (discard.size() < size) discard.resize(size);
  for (int32_t i = 0; i < kSessionCacheSlots; ++i) slots_.Pull(i, seconds, discard.data(), size, true);
  return 0;
}

// Pulls the slots on the video output's clock while the audio output is not running. The assertion
// guards against both outputs consuming the same slots, which would make them run too fast.
void MediaJobSessionImp::OnVideoOutputPullData(float seconds) {
  LibAssert(!audioOutput_->IsStarted(), kPath, "OnVideoOutputPullData", "audiostarted");
  const MediaLibrary::AudioStreamFormat& format = audioOutput_->GetFormat();
  const uint32_t bytes = uint32_t(double(format.GetBytesOfInterleavedSample()) * format.sampleRate * seconds);
  // The null buffer means no audio is wanted; the byte count still tells each slot how much time
  // to move on.
  for (int32_t i = 0; i < kSessionCacheSlots; ++i) slots_.Pull(i, seconds, nullptr, bytes, false);
}

MediaLibrary::ObserverAnchor* MediaJobSessionImp::RenderOwner() { return GetAnchor(); }

void* MediaJobSessionImp::RenderSender() { return this; }

uint32_t MediaJobSessionImp::RenderSubSid() { return subSid_; }


// ---------------------------------------------------------------------------------------------------------
// Output devices.

void MediaJobSessionImp::ConfigAudioMixerInputs() {
  for (int32_t i = 0; i < kSessionCacheSlots; ++i) {
    CacheContext* c = GetCacheContext(i);
    // Mixer input i belongs to slot i. Empty slots are switched off explicitly, so an input does
    // not stay enabled after its speaker has gone.
    audioOutput_->EnableInputStream(c && c->cache->IsStreamOpened(0), i);
  }
}

void MediaJobSessionImp::GetLivingStreamCount(uint32_t* video, uint32_t* audio) {
  slots_.CountOpenedStreams(video, audio);
}

namespace {

// The job's play-out outputs as the output check drives them.
class JobOutputs : public SessionOutputCheck::Outputs {
 public:
  // Keeps references to the session's outputs, so the object must not outlive them;
  // CheckOutputDevice uses it only as a local.
  JobOutputs(SessionAudioOutput& audio, SessionVideoOutput& video, std::function<void()> configMixer)
      : audio_(audio), video_(video), configMixer_(std::move(configMixer)) {}
  bool IsAudioOpened() override { return audio_.IsOpened(); }
  bool IsAudioStarted() override { return audio_.IsStarted(); }
  int32_t OpenAudio(uint32_t inputCount, uint32_t deviceHint) override {
    return audio_.OpenAudioDevice(inputCount, deviceHint);
  }
  int32_t StartAudio(bool start) override { return audio_.StartAudioDevice(start); }
  void CloseAudio() override { audio_.CloseAudioDevice(); }
  void StartVideo(bool selfClocked) override { video_.Start(selfClocked); }
  void ConfigMixerInputs() override { configMixer_(); }

 private:
  SessionAudioOutput& audio_;
  SessionVideoOutput& video_;
  std::function<void()> configMixer_;
};

}  // namespace

// Collects the session's state into a view, lets SessionOutputCheck act on it through JobOutputs,
// then takes over the outcome. The caller holds lock_ throughout, so the view cannot go stale
// through this session's own changes.
void MediaJobSessionImp::CheckOutputDevice(bool canPlay, bool force) {
  LibAssert(LockHeld(), kPath, "CheckOutputDevice", "nolock");
  SessionOutputCheck::View view;
  GetLivingStreamCount(&view.videoStreams, &view.audioStreams);
  view.outputOff = (flags_ & kSessionFlagAudioOutputOff) != 0;
  view.ownsDevice = GetState() == kMediaJobStateOwnsAudioDevice;
  // The availability is asked only when the job owns the device; a job without it cannot play,
  // whatever the manager says.
  view.playoutAvailable = view.ownsDevice && MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUsePlayout);
  view.canPlay = canPlay;
  view.force = force;
  view.playInBackground = PlatGetContext().iPlatformOS == 0 && MediaJobMgr::Instance().IsAppInBackground();
  JobOutputs outputs(*audioOutput_, *videoOutput_, [this] {
    // States that the callback runs inside the check, with the lock still held, because
    // ConfigAudioMixerInputs reads the slots.
    lock_.AssertHeld();
    ConfigAudioMixerInputs();
  });
  const SessionOutputCheck::Outcome outcome = SessionOutputCheck::Check(view, outputs);
  if (outcome.startError != 0)
    MediaLog(kMediaLogPlatformError, kJobModule,
             "mjsession %X audiodevice can't be started ret %d opened %d\n", LogHex(this), outcome.startError,
             audioOutput_->IsOpened());
  // The outcome can only switch the output off. Switching on is left to RejectAudio and
  // OnAudioDeviceAvailableChangedInternal, which also tell the server; the latter compares the
  // flag before and after this call to see a change.
  if (outcome.outputOff) flags_ |= kSessionFlagAudioOutputOff;
  MediaLog(kMediaLogInfo, kJobModule,
           "mjsession %X checkoutputdevice audio: cnt %d dev %d rejected %d force %d start %d opened %d, "
           "video: cnt %d "
           "started %d\n",
           LogHex(this), view.audioStreams, outcome.usable, view.outputOff, force, audioOutput_->IsStarted(),
           audioOutput_->IsOpened(), view.videoStreams, videoOutput_->IsStarted());
}

// Handles the move to the background and back; other events change nothing and also return 0.
int32_t MediaJobSessionImp::OnApplicationEvent(int32_t event, void* param) {
  LibAssert(IsActivated(), kPath, "OnApplicationEvent", "not actived");
  MediaLog(kMediaLogInfo, kJobModule, "mjsession %X appevent %d state %d audiostart %d videostart %d\n",
           LogHex(this), event, GetState(), audioOutput_->IsStarted(), videoOutput_->IsStarted());
  MediaLibrary::ScopedLock hold(lock_);
  auto store = SessionDataStore::Instance();
  if (event == kAppEventEnteredBackground) {
    store->SetInBackground(true);
    CheckOutputDevice(true, false);
    for (int32_t i = 0; i < kSessionCacheSlots; ++i)
      if (CacheContext* c = GetCacheContext(i)) c->cache->HandleApplicationBackground(true);
  } else if (event == kAppEventWillEnterForeground) {
    store->SetInBackground(false);
    // Asked again because the assertion at the top ran before the lock was taken, and the job may
    // have been deactivated in between.
    if (IsActivated()) {
      if (PlatGetContext().iPlatformOS == 0 || param != nullptr) store->MarkForeground(PlatTickCountMs());
      MediaLog(kMediaLogInfo, kJobModule, "mjsession OnApplicationEvent param bNULL %x \n", LogHex(param));
    } else {
      store->ResetForeground();
    }
    for (int32_t i = 0; i < kSessionCacheSlots; ++i)
      if (CacheContext* c = GetCacheContext(i)) c->cache->HandleApplicationBackground(false);
  }
  return 0;
}

int32_t MediaJobSessionImp::OnAudioDeviceOwnershipChanged(bool toLost, MediaLibrary::MediaJobBase* other) {
  int32_t change = 0;
  if (!toLost) {
    // On a loss change stays 0, which reads as neither play-out nor capture available. Otherwise
    // the manager is asked for each use separately.
    if (MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUsePlayout)) change |= kAudioUsePlayout;
    if (MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUseCapture)) change |= kAudioUseCapture;
  }
  bool byOwnRecorder = false;
  {
    // The recorder pointer is compared under the lock, but the lock is released before the call
    // below, which may wait for deliveries that need it.
    MediaLibrary::ScopedLock hold(lock_);
    byOwnRecorder = other != nullptr && other == static_cast<MediaLibrary::MediaJobBase*>(uploads_.recorder);
  }
  OnAudioDeviceAvailableChangedInternal(change, byOwnRecorder);
  return 0;
}

int32_t MediaJobSessionImp::OnAudioDeviceAvailableChanged(int32_t changeType) {
  OnAudioDeviceAvailableChangedInternal(changeType, false);
  return 0;
}

// change tells which uses are available now, not which ones changed: a missing bit means that use
// is lost. The job must own the device. Capture is dealt with first and without the lock, then
// play-out under it, and the owner is told last.
void MediaJobSessionImp::OnAudioDeviceAvailableChangedInternal(int32_t change, bool byOwnRecorder) {
  LibAssert(GetState() == kMediaJobStateOwnsAudioDevice, kPath, "OnAudioDeviceAvailableChangedInternal",
            "owndevice");
  if (!(change & kAudioUseCapture)) {
    // Without capture the recorder's microphone and the voice upload stop; both wait for deliveries that
    // take the job lock, so they run before it is taken.
    MJAVRecorderImp* recorder = nullptr;
    bool uploading = false;
    {
      MediaLibrary::ScopedLock hold(lock_);
      // If the session's own recorder is the one taking the device, it must go on recording and is
      // not stopped.
      if (uploads_.recorder && !byOwnRecorder && uploads_.recorder->IsCaptureStarted(false)) recorder = uploads_.recorder;
      uploading = uploads_.IsStarted(false);
    }
    if (recorder) recorder->StopAudioRecording(kSessionDeviceLost, true);
    if (uploading) uploader_.StopUploadAVRecorderInternal(true, false, true, true, true);
  }
  bool report = false;
  {
    MediaLibrary::ScopedLock hold(lock_);
    // Remembered so that the server gets a switch message only when the output state really turns,
    // not on each device event.
    const bool wasOff = (flags_ & kSessionFlagAudioOutputOff) != 0;
    if (!(change & kAudioUsePlayout)) {
      // With canPlay false the check can set the output-off flag, which is compared with wasOff
      // right after.
      CheckOutputDevice(false, false);
      if (!wasOff && (flags_ & kSessionFlagAudioOutputOff))
        SendVoiceTextSwitch(true, flags_ & kSessionFlagTextRejected);
      CloseAudioStreamInternal();
      // Only noted here and sent after the lock is released, so that an observer is not called
      // with the lock held.
      report = true;
    } else if (!(flags_ & kSessionFlagVoiceRejected)) {
      // Cleared first because CheckOutputDevice reads the flag into its view and would otherwise
      // still see the output as off. The check may set it again if the device does not start, and
      // then the server is not told that voice is wanted.
      flags_ &= ~kSessionFlagAudioOutputOff;
      CheckOutputDevice(true, false);
      if (wasOff && !(flags_ & kSessionFlagAudioOutputOff))
        SendVoiceTextSwitch(false, flags_ & kSessionFlagTextRejected);
    }
  }
  if (report) {
    if (!byOwnRecorder) {
      // This message lives on the stack and is valid only during the call, while the one for the
      // own recorder's case is allocated and handed over.
      MJSessionUidMsg m{0};
      NotifyObserver(kMJSessionMsgAudioStreamStopped, &m);
    } else {
      InformObserver(kMJSessionMsgAudioStreamStopped, new JobMessageParam);
    }
  }
  MediaLog(kMediaLogInfo, kJobModule,
           "mjsession %X audiodevchanged type %d state %d audio: rejected %d opened %d started %d, video: "
           "start %d, "
           "outputmsg %d\n",
           LogHex(this), change, GetState(), IsAudioRejected(), audioOutput_->IsOpened(),
           audioOutput_->IsStarted(), videoOutput_->IsStarted(), report);
}
