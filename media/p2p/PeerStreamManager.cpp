// The peer stream manager's state, lifecycle, timer, message dispatch and peers.
#include "media/p2p/PeerStreamManager.h"

#include <algorithm>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/p2p/P2PManager.h"
#include "media/p2p/P2PStaticsCollector.h"
#include "media/p2p/P2pNodeManager.h"
#include "media/protocol/PeerSubscription.h"
#include "media/protocol/VideoStream.h"

namespace {
constexpr int32_t kP2PModule = 100;
}

#define PSM_LOG(...) MediaLog(kMediaLogInfo, kP2PModule, __VA_ARGS__)

// The collaborators set later (p2p_, nodes_, statics_) are still null while this runs, so reset()
// and onPeerAdd() must cope without them. The two proxy uids join last and stay known through
// every later reset().
PeerStreamManager::PeerStreamManager(P2PSessionHost* host, uint32_t appId, const P2PSessionIdentity& identity)
    : host_(host), identity_(identity), appId_(appId) {
  for (auto& c : candidates_) c.setAppId(appId);
  reset();
  onPeerAdd(0xFFFFFFFFu);
  onPeerAdd(0);
}

// reset() goes first, while the records the candidate tables point at are still alive; only then
// are the remaining records, those of the two proxy uids, freed.
PeerStreamManager::~PeerStreamManager() {
  reset();
  peerStatics_.clear();
  receivers_.clear();
  PSM_LOG("PeerStreamManager destroy %u", appId_);
}

bool PeerStreamManager::modeOn() const { return p2p_ && p2p_->IsP2PModeOn(); }
bool PeerStreamManager::cycleDetectOn() const { return p2p_ && p2p_->isCycleDetectOn(); }
// Without a P2P manager the id is built here. The cast widens before the shift, so subSid lands in
// the upper half: subSid 1 and appId 2 give 0x0000000100000002.
uint64_t PeerStreamManager::groupId() const {
  return p2p_ ? p2p_->GetGroupId() : (uint64_t(identity_.subSid) << 32 | appId_);
}
bool PeerStreamManager::checkGroupId(uint64_t id, const char* name) const {
  return p2p_ ? p2p_->CheckGroupId(id, name) : id == groupId();
}

// Each step includes its upper bound: 150000 gives 6000, 300000 gives 9000, 300001 gives 12000.
// Without a host the lowest step applies.
uint32_t PeerStreamManager::keepPeriod() const {
  const uint32_t rate = host_ ? host_->GetTotalBitRate() : 150000;
  return rate <= 150000 ? 6000 : rate <= 300000 ? 9000 : 12000;
}

void PeerStreamManager::setPeerRole(uint8_t role) {
  role_ = role;
  PSM_LOG("set peer role %u", unsigned(role));
}

// Returns the relations and measurements to their start but leaves the receivers, the role and the
// sub-stream count alone. The records of the two proxy uids survive; those of the peers are freed.
void PeerStreamManager::reset() {
  PSM_LOG("peer stream manager reset");
  resetStatus();
  // Every table, not only the used ones: they point at the peer records dropped below.
  for (auto& table : candidates_) table.reset();
  for (uint32_t i = 0; i < subStreamNum_; ++i) transportDelays_[i].clear();
  for (auto it = peerStatics_.begin(); it != peerStatics_.end();)
    it = isProxyUid(it->first) ? std::next(it) : peerStatics_.erase(it);
  srvSbcrbrMinBw_ = 0xFFFFFFFFu;
  publishingTimeouts_.clear();
}

// Forgets subscribers and publishers on this side only and sends no notice itself. Whoever wants
// the other ends told must do so beforehand, as detach() does.
void PeerStreamManager::resetStatus() {
  PSM_LOG("peer stream manager reset status");
  PSM_LOG("reset subscribe relation ship old");
  subscribers_.clear();
  for (uint32_t i = 0; i < subStreamNum_; ++i) {
    streamInfos_[i].clear();
    handovers_[i].clear();
    publishers_[i].clear();
    publishers_[i].clearSeqs();
  }
  publisherCounts_.clear();
  lastAliveStamp_ = firstAliveStamp_ = 0;
  if (statics_) statics_->resetStreams();
  serverPacketCounts_.fill(0);
}

// The order matters: unsubscribing and rejecting need nodes_, because sendToPeer() silently drops
// messages once it is null. With p2p_ cleared, modeOn() is false and the timer no longer
// subscribes.
void PeerStreamManager::detach() {
  rmAllSubscribe();
  rejectAllSubscribers(12);
  nodes_ = nullptr;
  p2p_ = nullptr;
  reset();
}

// Subscribing work runs only in P2P mode with role 1, while subscribers and pending packets are
// looked after in any case. Every tenth call also does the slower upkeep, so call 100 is upkeep
// cycle 10.
void PeerStreamManager::onTimer(uint32_t now) {
  ++tick_;
  if (modeOn() && role_ == 1) {
    bool all = true;
    for (uint32_t i = 0; i < subStreamNum_; ++i) {
      const uint8_t state = publishers_[i].state;
      if (state == 1)
        checkSubscribingTimeout(uint8_t(i), now);
      else if (state == 2)
        checkPublisherPublishingTimeout(uint8_t(i), now);
      // The state is read again rather than taken from the copy above, because the time-out checks
      // may just have changed it. One sub-stream not in state 2 is enough to start another
      // subscribe round.
      if (publishers_[i].state != 2) all = false;
    }
    if (!all) subscribeRemainStream();
  }
  checkSubscriberTimeout(now);
  fetchPendingPackets(now);
  if (tick_ % 10 == 0) {
    const uint32_t cycle = tick_ / 10;
    showDebugInfo(cycle, now);
    expireRecords(now);
    calUplinkStreamNum();
    kickBadPeers(cycle, now);
    updateCandidates(now);
  }
}

void PeerStreamManager::expireRecords(uint32_t now) {
  for (uint32_t i = 0; i < subStreamNum_; ++i) {
    streamInfos_[i].expire(now);
    handovers_[i].expire(now);
  }
}

void PeerStreamManager::updateCandidates(uint32_t now) {
  for (uint32_t i = 0; i < subStreamNum_; ++i) candidates_[i].periodic(now);
}

// Messages of other services are dropped before anything is counted. A new message type has to be
// entered both in this list and in the switch below, or it never reaches its handler.
void PeerStreamManager::onProtocol(ProtocolBase* msg) {
  const uint32_t uri = msg->GetUri();
  const bool known = uri == MakeUri(40, kPeerService) || uri == MakeUri(43, kPeerService) ||
                     uri == ProtocolP2PSubscribeStream3::kUri || uri == ProtocolP2PRemoveSubscribe3::kUri ||
                     uri == ProtocolP2PSubscribeStreamRes3::kUri || uri == ProtocolP2PSubscribeRequestRes::kUri;
  if (!known) return;
  if (uri != MakeUri(40, kPeerService) && statics_) statics_->addReceivedBytes(msg->GetProtocolLength() + 10);
  // The uri alone decides the type and the casts are unchecked, so each case must name the class
  // that belongs to its uri.
  switch (uri) {
    case MakeUri(40, kPeerService): onPeerStreamData(static_cast<ProtocolVideo*>(msg)); break;
    case MakeUri(43, kPeerService): onPeerNotifySubscribers(static_cast<ProtocolP2PNotifySubscribers*>(msg)); break;
    case ProtocolP2PSubscribeStream3::kUri:
      onPeerSubscribeStream3(static_cast<ProtocolP2PSubscribeStream3*>(msg));
      break;
    case ProtocolP2PRemoveSubscribe3::kUri: onPeerRemoveSubscribe3(static_cast<ProtocolP2PRemoveSubscribe3*>(msg)); break;
    case ProtocolP2PSubscribeStreamRes3::kUri: {
      auto* res = static_cast<ProtocolP2PSubscribeStreamRes3*>(msg);
      onPeerSubscribeStreamRes3(res, res->fromUid);
      break;
    }
    case ProtocolP2PSubscribeRequestRes::kUri:
      onSubscribeRequestRes(static_cast<ProtocolP2PSubscribeRequestRes*>(msg));
      break;
  }
}

// Adding a known uid again changes nothing, so its measurements are kept.
void PeerStreamManager::onPeerAdd(uint32_t uid) {
  if (peerStatics_.count(uid)) return;
  PSM_LOG("on peer add %u", uid);
  auto info = std::make_unique<PeerStaticsInfo>();
  info->uid = uid;
  const bool server = isProxyUid(uid);
  // Gives the proxy uids a filled round-trip window averaging 0, where a new peer's window is
  // empty.
  if (server) info->addRtt(0);
  // The proxy uids enter all tables, so a larger sub-stream count finds them there already; peers
  // enter only the tables in use.
  const uint32_t n = server ? kMaxSubStreams : subStreamNum_;
  // The tables get the raw pointer. It stays valid after the move below, since only the ownership
  // moves and not the record.
  for (uint32_t i = 0; i < n; ++i) candidates_[i].add(uid, info.get());
  peerStatics_[uid] = std::move(info);
}

void PeerStreamManager::onPeerLeave(uint32_t uid, uint32_t sendCount, uint32_t recvCount, uint32_t type) {
  PSM_LOG("on peer leave %u, sc %u, rc %u, type %u", uid, sendCount, recvCount, type);
  onSubscriberLeave(uid);
  onPublisherLeave(uid);
  // Clamped at 0, because the peer's counts may exceed what this cycle holds: 5 minus a count of 8
  // leaves 0 instead of wrapping.
  cycleSendCount_ -= std::min(cycleSendCount_, sendCount);
  cycleRecvCount_ -= std::min(cycleRecvCount_, recvCount);
}

// An rtt of 0xFFFFFFFF means "not measured" and is kept out of the average; the bandwidth is
// stored all the same. If the peer uses another sub-stream count, only the indexes both have are
// taken: of 12 delays against 10 sub-streams, the first 10.
void PeerStreamManager::setPeerInfo(uint32_t uid, uint32_t rtt, uint32_t minBw, const std::vector<uint16_t>& delays) {
  auto it = peerStatics_.find(uid);
  if (it == peerStatics_.end()) {
    PSM_LOG("!!!bug in func %s, uid %u 1", "setPeerInfo", uid);
    return;
  }
  it->second->subscriberMinBw = minBw;
  if (rtt != 0xFFFFFFFFu) it->second->addRtt(rtt);
  if (delays.empty()) return;
  if (delays.size() != subStreamNum_)
    PSM_LOG("!!!bug in func %s, myStreamNum %u, peerStreamNum %u", "setPeerInfo", unsigned(subStreamNum_),
            unsigned(delays.size()));
  for (size_t i = 0; i < delays.size() && i < subStreamNum_; ++i) candidates_[i].addPeerDelay(uid, delays[i]);
}

void PeerStreamManager::setSubscriberActiveTime(uint32_t uid, uint32_t tick) {
  if (auto it = subscribers_.find(uid); it != subscribers_.end()) it->second.lastActive = tick;
}

// A publisher still being asked (state 1) counts as a relation too. The state is tested because a
// uid in an idle slot says nothing.
bool PeerStreamManager::hasRelation(uint32_t uid) const {
  if (subscribers_.count(uid)) return true;
  for (uint32_t i = 0; i < subStreamNum_; ++i)
    if (publishers_[i].state != 0 && publishers_[i].uid == uid) return true;
  return false;
}

void PeerStreamManager::addStreamReceiver(uint64_t streamId) {
  if (receivers_.count(streamId)) return;
  auto r = std::make_unique<P2PStreamReceiver>();
  // The upper half of the stream id is the owner: 0x0000000500000007 belongs to uid 5.
  r->setOwnerUid(uint32_t(streamId >> 32));
  r->setMaxDelay(maxJitterDelay_);
  receivers_[streamId] = std::move(r);
  PSM_LOG("add stream receiver %u-%u", uint32_t(streamId >> 32), uint32_t(streamId));
}

void PeerStreamManager::deleteStreamReceiver(uint64_t streamId) {
  auto it = receivers_.find(streamId);
  if (it == receivers_.end()) return;
  PSM_LOG("delete stream receiver %u-%u", uint32_t(streamId >> 32), uint32_t(streamId));
  receivers_.erase(it);
}

void PeerStreamManager::removeStreams(const std::set<uint64_t>& ids) {
  for (uint32_t i = 0; i < subStreamNum_; ++i) publishers_[i].eraseStreams(ids);
}

// The pointer is borrowed from receivers_ and ends with deleteStreamReceiver().
const P2PStreamReceiver* PeerStreamManager::receiver(uint64_t streamId) const {
  auto it = receivers_.find(streamId);
  return it == receivers_.end() ? nullptr : it->second.get();
}

uint32_t PeerStreamManager::subscribedCount() const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < subStreamNum_; ++i) n += publishers_[i].state == 2;
  return n;
}

// Above 150000 the delay grows with the bit rate: 300000 gives 1000, anything up to 150000 gives
// 500. Existing receivers get the new value at once, later ones in addStreamReceiver().
void PeerStreamManager::updateMaxJitterDelay() {
  const uint32_t rate = host_ ? host_->GetTotalBitRate() : 150000;
  if (appId_ == 10057)
    maxJitterDelay_ = 1000;
  else
    maxJitterDelay_ = rate > 150000 ? uint32_t(double(rate) / 150000.0 * 500) : 500;
  for (auto& [id, r] : receivers_) r->setMaxDelay(maxJitterDelay_);
}

void PeerStreamManager::setSubStreamNum(uint32_t n) {
  // The sub-stream tables hold 200 entries and the count divides sequence numbers: 1 to 200.
  n = std::clamp<uint32_t>(n, 1, kMaxSubStreams);
  // The clamp also makes this cast lossless: 256 would otherwise turn into 0, and ssidOf() would
  // divide by zero.
  subStreamNum_ = uint8_t(n);
  if (host_) host_->SetSubStreamCount(appId_, n);
  PSM_LOG("set subStreamNum %u", n);
}

void PeerStreamManager::changeSubStreamNum(uint32_t n) {
  if (host_ && host_->HasFixedP2PCounts()) {
    PSM_LOG("can not change subStream num because proxy config.");
    return;
  }
  const uint32_t rate = host_ ? host_->GetTotalBitRate() : 150000;
  // 0xFFFFFFFF asks for a count derived from the bit rate: 450000 gives 30, and from 600000 on the
  // cap of 40 holds. The product is taken in 64 bits, as ten times a high rate could overflow 32.
  if (n == 0xFFFFFFFFu) {
    if (appId_ == 10057)
      n = rate > 500000 ? 40 : 30;
    else
      n = rate > 150000 ? std::min<uint32_t>(uint32_t(uint64_t(rate) * 10 / 150000), 40) : 10;
  }
  if (modeOn()) {
    // Subscriptions go while the old count still holds, since a new one renumbers the packets:
    // sequence 30 is in sub-stream 5 of 10 but in 15 of 20. The peers then have to be entered in
    // the tables for the new count.
    rmAllSubscribe();
    setSubStreamNum(n);
    addPeersToCandidates();
  } else {
    setSubStreamNum(n);
  }
}

void PeerStreamManager::showDebugInfo(uint32_t cycle, uint32_t now) {
  if (cycle % 10 != 0 || !modeOn() || role_ != 1 || !nodes_) return;
  PSM_LOG("show debug info");
  // The last figure is the size of peerStatics_, which includes the two proxy uids: three peers
  // print as 5.
  PSM_LOG("myUid %u, remainBw %u, ulStreamNum %u, uplinkBw %u, srvSbcrbrMinBw %u, publisherNum %u", myUid(),
          unsigned(getRemainBandWidth()), unsigned(curUplinkStreamNum_), host_ ? host_->GetUplinkBandwidth(appId_) : 0,
          srvSbcrbrMinBw_, unsigned(peerStatics_.size()));
  for (uint32_t i = 0; i < subStreamNum_; ++i) {
    const PublisherInfo& p = publishers_[i];
    // The average carries an offset of 10000, removed for printing: 10250 shows as 250. 0xFFFFFFFF
    // stands for no value and shows as -1.
    const uint32_t eff = transportDelays_[i].effectiveAverage();
    PSM_LOG("ssid %2u, from %10u, subscribe %3s, lastRecv %5u, rsc %2u, delay %5d", i, p.uid,
            p.state == 2 ? "yes" : "no", p.state == 2 ? now - p.lastRecvTime : 0, serverPacketCounts_[i],
            eff == 0xFFFFFFFFu ? -1 : int(eff) - 10000);
  }
  // Cleared only after a print, so the counts span the whole time since the last print or reset.
  serverPacketCounts_.fill(0);
}

void PeerStreamManager::sendToPeer(uint32_t uid, ProtocolBase* msg) {
  // The origin has no node of its own; messages to it travel through the proxy's node.
  if (uid == 0) uid = kServerUid;
  if (nodes_) nodes_->SendToNode(uid, msg);
}
