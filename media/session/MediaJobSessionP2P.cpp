// The channel session job's peer-to-peer side: the managers per video app id (SessionP2PManagers), the flags
// and queries the managers and the media links ask, and the host the managers reach the job through.
#include <memory>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/link/MediaLink.h"
#include "media/p2p/MediaLinkP2PPort.h"
#include "media/p2p/P2PManager.h"
#include "media/p2p/P2PRecords.h"
#include "media/p2p/P2pNodeManager.h"
#include "media/p2p/PeerStaticsInfo.h"
#include "media/p2p/PeerStreamManager.h"
#include "media/protocol/VideoStream.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/session/MediaJobSessionP2PHost.h"
#include "media/session/SessionAttributes.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionNetPacketParse.h"
#include "media/session/SynTimeTable.h"

namespace {
constexpr int32_t kLinkModule = 100;
// Both peer-to-peer gates below compare networkType_ with this value, so on any other network type
// they answer false whatever the attributes say.
constexpr int32_t kWifi = 3;
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Flags and queries.

bool MediaJobSessionImp::IsP2PAllowed() { return attributes_ && attributes_->IsP2PModeAllowed() && networkType_ == kWifi; }

// Asks a different attribute than IsP2PAllowed, so the two can disagree on the same network. With
// attributes_ still null the test stops early and the answer is false.
bool MediaJobSessionImp::IsP2PFlagOn() { return attributes_ && attributes_->HasAttribute46() && networkType_ == kWifi; }

// Unlike the two gates above, this one does not depend on the network type.
bool MediaJobSessionImp::IsCycleDetectAllowed() { return attributes_ && attributes_->IsCycleDetectAllowed(); }

// Reports the session's own state without asking the attributes, so it can differ from
// IsCycleDetectAllowed.
bool MediaJobSessionImp::IsCycleDetectOn() { return cycleDetect_; }

bool MediaJobSessionImp::IsP2PMode() { return p2pMode_; }

bool MediaJobSessionImp::IsVideoEnabled() { return videoEnabled_; }

// The lock covers the lookup only and is released on return. MediaJobSessionLinkP2P, which
// implements the returned interface, takes the lock again in each of its calls.
MediaLinkP2PManager* MediaJobSessionImp::GetAppP2PManager(uint32_t appId) {
  if (appId == 0) return nullptr;
  MediaLibrary::ScopedLock hold(lock_);
  return p2p_.LinkView(appId);
}

// The identity is filled from the session's current ids on every call, under the same lock as the
// lookup. The pointer outlives this hold, so a caller that uses it has to hold lock_ itself, as
// withManager does; lock_ must therefore be re-entrant for one thread.
P2PManager* MediaJobSessionImp::GetP2PManagerOfApp(uint32_t appId) {
  if (appId == 0) return nullptr;
  MediaLibrary::ScopedLock hold(lock_);
  P2PSessionIdentity identity;
  identity.uid = uid_;
  identity.topSid = topSid_;
  identity.subSid = subSid_;
  return p2p_.Get(appId, identity);
}

void MediaJobSessionImp::DeleteP2PManager(uint32_t appId) {
  MediaLibrary::ScopedLock hold(lock_);
  p2p_.Delete(appId);
}

// Dropping the managers and leaving peer-to-peer mode happen under one hold, so another holder of
// lock_ cannot find the managers destroyed with p2pMode_ still set.
void MediaJobSessionImp::DestroyP2PManagers() {
  MediaLibrary::ScopedLock hold(lock_);
  p2p_.DestroyAll();
  // The links of the managers are gone or about to go: the session starts the next activation in server mode.
  p2pMode_ = false;
}

// The gate covers both values of enable: while peer-to-peer is not allowed, a call with false
// changes nothing either. An app id without a manager is passed over silently.
void MediaJobSessionImp::EnableP2PVideo(uint32_t appId, bool enable) {
  if (!IsP2PAllowed()) return;
  if (P2PManager* manager = p2p_.Find(appId)) manager->EnableVideo(enable);
}

// Subscribes (flag set) or unsubscribes every opened video stream of the app id at its video proxy.
void MediaJobSessionImp::ResubscribeStream(uint32_t appId, int32_t flag) {
  MediaLog(kMediaLogTrace, kLinkModule, "Job Session resubscribeStream appid %u flag %d", appId, flag);
  MediaLibrary::ScopedLock hold(lock_);
  // Without a link nothing is sent, and the entries in iOpenedVideoStreams stay as they are.
  MediaLink* link = FindMediaLink(appId);
  if (!link) return;
  // Entries pair a stream id with its app id, so the whole container is walked. With 5→1, 6→2 and
  // 7→1, a call for app id 1 touches streams 5 and 7.
  for (const auto& [streamId, app] : iOpenedVideoStreams)
    if (app == appId) SubscribeVideo(link, streamId, flag != 0);
}

// The link is looked up at each call and handed on even when null, which leaves the answer for an
// app id without a link to PortOf.
P2PLink* MediaJobSessionImp::P2PLinkOf(uint32_t appId) { return p2p_.PortOf(appId, FindMediaLink(appId)); }

// Only notes the sequence in a cache that already exists. It never creates one, unlike
// ParsePeerVideo, so packets of a speaker without a cache are ignored.
void MediaJobSessionImp::TrackPeerVideoSequence(uint32_t ownerUid, ProtocolVideo* video) {
  const int32_t slot = FindCacheIdx(ownerUid);
  if (slot < 0) return;
  if (CacheContext* c = GetCacheContext(slot)) c->parser->TrackVideoSequence(video);
}

void MediaJobSessionImp::ParsePeerVideo(uint32_t ownerUid, ProtocolVideo* video) {
  // The accepted-publisher key holds the uid in the upper 32 bits and the app id in the lower: uid
  // 2 with app id 5 gives 0x200000005. The uid is widened before the shift, since shifting a
  // 32-bit value by 32 is undefined.
  int32_t slot = FindCacheIdx(ownerUid);
  // Video that reaches the session only through peers still needs its speaker's cache: it is made for a
  // publisher the owner opened, as for video from the proxy.
  if (slot < 0 && acceptedVideoPublishers_.count(uint64_t(ownerUid) << 32 | video->AppId()))
    slot = CreateStreamCache(ownerUid, video->StreamId());
  // Still negative here means the publisher was not accepted or no cache could be made; either way
  // the packet is dropped.
  if (slot < 0) return;
  CacheContext* c = GetCacheContext(slot);
  if (!c) return;
  // The cache is found by speaker alone and may have been used for another stream id, so the
  // parser is told this packet's id before it parses.
  c->parser->SetStreamId(video->StreamId());
  c->parser->ParsePacket(video->AppId(), video);
  // Counts packets handed to the parser; those dropped above are not included.
  ++p2pVideoFed_;
}

// ---------------------------------------------------------------------------------------------------------
// What the links reach the managers through.

template <class Call>
void MediaJobSessionLinkP2P::withManager(Call call) {
  // This outer hold keeps the manager alive through the call; the lock GetP2PManagerOfApp takes
  // inside ends when it returns.
  MediaLibrary::ScopedLock hold(job_->lock_);
  if (P2PManager* manager = job_->GetP2PManagerOfApp(appId_)) call(*manager);
}

// Capturing by reference is sound because withManager runs the lambda before it returns.
void MediaJobSessionLinkP2P::OnOwnAddressReported(uint32_t ip, uint16_t port) {
  withManager([&](P2PManager& m) { m.OnOwnAddressReported(ip, port); });
}
void MediaJobSessionLinkP2P::ClearPeerNodes() {
  withManager([](P2PManager& m) { m.ClearPeerNodes(); });
}
void MediaJobSessionLinkP2P::RequestPeersFromProxy() {
  withManager([](P2PManager& m) { m.RequestPeersFromProxy(); });
}
void MediaJobSessionLinkP2P::SetPeerType(uint8_t peerType) {
  withManager([&](P2PManager& m) { m.SetPeerType(peerType); });
}

// ---------------------------------------------------------------------------------------------------------
// The host the managers reach the job through.

bool MediaJobSessionP2PHost::IsP2PModeOn() { return job_->IsP2PMode(); }
bool MediaJobSessionP2PHost::IsP2PFlagOn() { return job_->IsP2PFlagOn(); }
bool MediaJobSessionP2PHost::IsVideoEnabled() { return job_->IsVideoEnabled(); }
void MediaJobSessionP2PHost::SetVideoEnabled(bool on) { job_->SetVideoEnabled(on); }
bool MediaJobSessionP2PHost::IsCycleDetectOn() { return job_->IsCycleDetectOn(); }
// The manager goes on using the returned pointer after this call, so a lock taken here would end
// too early; the caller must already hold it.
P2PLink* MediaJobSessionP2PHost::FindMediaLink(uint32_t appId) {
  job_->lock_.AssertHeld();
  return job_->P2PLinkOf(appId);
}
void MediaJobSessionP2PHost::ResubscribeStream(uint32_t appId, bool subscribe) {
  job_->ResubscribeStream(appId, subscribe ? 1 : 0);
}
// ParsePeerVideo reaches the speaker caches without locking, hence the assertion.
void MediaJobSessionP2PHost::FeedVideo(uint32_t ownerUid, ProtocolVideo* packet) {
  job_->lock_.AssertHeld();
  job_->ParsePeerVideo(ownerUid, packet);
}
void MediaJobSessionP2PHost::TrackVideoSequence(uint32_t ownerUid, ProtocolVideo* packet) {
  job_->lock_.AssertHeld();
  job_->TrackPeerVideoSequence(ownerUid, packet);
}
// On false both outputs are left untouched, so the caller must test the result before reading
// them.
bool MediaJobSessionP2PHost::GetSyncTime(uint32_t uid, uint32_t* localTime, uint32_t* osTime) {
  SynTimeTable* table = job_->SyncTable();
  if (!table || !table->HasSyncTime(uid)) return false;
  table->GetSyncTime(uid, localTime, osTime);
  return true;
}
uint32_t MediaJobSessionP2PHost::GetOwnIp() { return SessionDataStore::Instance()->GetOwnIp(); }
uint16_t MediaJobSessionP2PHost::GetOwnPort() { return SessionDataStore::Instance()->GetOwnPort(); }
uint32_t MediaJobSessionP2PHost::GetOwnIp2() { return SessionDataStore::Instance()->GetOwnIp2(); }
uint16_t MediaJobSessionP2PHost::GetOwnPort2() { return SessionDataStore::Instance()->GetOwnPort2(); }
uint32_t MediaJobSessionP2PHost::GetProxyIp() { return SessionDataStore::Instance()->GetProxyIp(); }
uint16_t MediaJobSessionP2PHost::GetProxyPort() { return SessionDataStore::Instance()->GetProxyPort(); }
bool MediaJobSessionP2PHost::IsValidPublisher(uint32_t appId, uint32_t uid) {
  return SessionDataStore::Instance()->IsValidPublisher(appId, uid);
}
// The set is returned by value, so the caller can walk it while the store changes.
std::set<uint32_t> MediaJobSessionP2PHost::GetPublisherUids(uint32_t appId) {
  std::set<uint32_t> out;
  SessionDataStore::Instance()->GetPublisherUids(appId, &out);
  return out;
}
std::set<uint64_t> MediaJobSessionP2PHost::GetStreamIds(uint32_t appId) {
  std::set<uint64_t> out;
  SessionDataStore::Instance()->GetStreamIds(appId, &out);
  return out;
}
// The app id is ignored: the same map comes back for every app id, and a caller wanting one app's
// streams has to pick them out by key.
std::map<uint64_t, uint32_t> MediaJobSessionP2PHost::GetStreamBitRates(uint32_t) {
  return SessionDataStore::Instance()->GetStreamBitRates();
}
uint32_t MediaJobSessionP2PHost::GetSubStreamCount(uint32_t appId) {
  return SessionDataStore::Instance()->GetPeerEntryFirst(appId);
}
void MediaJobSessionP2PHost::SetSubStreamCount(uint32_t appId, uint32_t n) {
  SessionDataStore::Instance()->SetSubStreamNum(appId, n);
}
uint32_t MediaJobSessionP2PHost::GetUplinkBandwidth(uint32_t appId) {
  return SessionDataStore::Instance()->GetPeerEntryThird(appId);
}
// Translates between the store's record and the managers' one, where uplinkBandwidth becomes
// uplinkFlow. SetPeerPingInfo is the reverse, so a new field has to be added to both.
P2PPeerPingInfo MediaJobSessionP2PHost::GetPeerPingInfo(uint32_t appId) {
  const PeerPingInfo info = SessionDataStore::Instance()->GetPeerPingInfo(appId);
  P2PPeerPingInfo out;
  out.nodeCount = info.peerNodeCount;
  out.uplinkFlow = info.uplinkBandwidth;
  out.punched = info.punched;
  return out;
}
void MediaJobSessionP2PHost::SetPeerPingInfo(uint32_t appId, const P2PPeerPingInfo& info) {
  // Starts from a fresh record, so any field not copied below is passed with its default rather
  // than its earlier value.
  PeerPingInfo stored;
  stored.peerNodeCount = info.nodeCount;
  stored.uplinkBandwidth = info.uplinkFlow;
  stored.punched = info.punched;
  SessionDataStore::Instance()->SetPeerPingInfo(appId, stored);
}
void MediaJobSessionP2PHost::AddPluginData(uint32_t appId) { SessionDataStore::Instance()->AddPluginData(appId); }
uint32_t MediaJobSessionP2PHost::GetTotalBitRate() { return job_->GetSessionAttributes()->GetValueLocked(); }
// The rate goes to both the attributes and the store, while GetTotalBitRate reads the attributes
// alone; writing just one would let them drift apart.
void MediaJobSessionP2PHost::SetTotalBitRate(uint32_t rate) {
  job_->GetSessionAttributes()->SetTotalBitRate(rate);
  SessionDataStore::Instance()->SetTotalBitRate(rate);
}
// Kept per publisher uid in the attributes only; the store is not updated here.
void MediaJobSessionP2PHost::SetStreamBitRate(uint32_t publisherUid, uint32_t rate) {
  job_->GetSessionAttributes()->SetStreamBitRate(publisherUid, rate);
}
uint32_t MediaJobSessionP2PHost::GetUplinkMaxAttribute() { return job_->GetSessionAttributes()->GetAttribute23(); }
uint32_t MediaJobSessionP2PHost::GetUplinkMinAttribute() { return job_->GetSessionAttributes()->GetAttribute24(); }
bool MediaJobSessionP2PHost::HasFixedP2PCounts() { return job_->GetSessionAttributes()->HasAttribute30(); }
