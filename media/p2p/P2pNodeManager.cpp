/*
 * Maintains one app's table of peer nodes, keyed by uid, beside a reserved entry for the media
 * proxy, and carries leave notices, punches and pings to and from them. Received messages go
 * through acceptSource, which compares the sender's address with the table or the pending punches,
 * and onProtocol, which hands them to their handlers. Outgoing messages take either the proxy
 * route or a direct address, and both routes book the bytes sent. Table changes republish the node
 * count to the host, and the set of expected peer addresses goes to the link when it differs from
 * the last one. OnTimer drives the checks and ages out old entries while P2P is enabled.
 */
#include "media/p2p/P2pNodeManager.h"

#include <algorithm>
#include <cstdlib>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/p2p/P2PManager.h"
#include "media/p2p/P2PStaticsCollector.h"
#include "media/p2p/PeerStreamManager.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/PeerSubscription.h"
#include "media/protocol/QualityStatistics.h"
#include "media/protocol/VideoStream.h"

namespace {
constexpr int32_t kP2PModule = 100;
constexpr int32_t kNetModule = 107;
constexpr uint32_t kInvalidPeerIp = 0x04000100u;  // 0.1.0.4

constexpr ProtocolUri kUriPunch = MakeUri(36, kPeerService);
constexpr ProtocolUri kUriPunchRes = MakeUri(37, kPeerService);
constexpr ProtocolUri kUriLeave = MakeUri(39, kPeerService);
constexpr ProtocolUri kUriPeerVideo = MakeUri(40, kPeerService);
constexpr ProtocolUri kUriPeerVideo2 = MakeUri(41, kPeerService);
constexpr ProtocolUri kUriNotifySubscribers = MakeUri(43, kPeerService);
constexpr ProtocolUri kUriPing = MakeUri(50, kPeerService);
constexpr ProtocolUri kUriPingRes = MakeUri(51, kPeerService);
constexpr ProtocolUri kUriAlive = MakeUri(52, kPeerService);
constexpr ProtocolUri kUriAliveRes = MakeUri(53, kPeerService);
constexpr ProtocolUri kUriNodesRes = MakeUri(10444);
constexpr ProtocolUri kUriSubscribe = MakeUri(10445);
constexpr ProtocolUri kUriRemoveSubscribe = MakeUri(10446);
constexpr ProtocolUri kUriSubscribeRes = MakeUri(10447);
constexpr ProtocolUri kUriPunchThroughProxy = MakeUri(10450);
constexpr ProtocolUri kUriPingThroughProxy = MakeUri(10451);


// The uid a peer message names as its sender; false for messages that carry none.
bool senderOf(ProtocolBase* msg, uint32_t* uid) {
  // A URI without a case here yields false, and acceptSource then drops the message if it came
  // directly from a peer. A new peer message therefore needs a case as well as a handler.
  switch (msg->GetUri()) {
    case kUriPunchRes: *uid = static_cast<ProtocolPP2PNodePunchRes*>(msg)->FromUid(); return true;
    case kUriLeave: *uid = static_cast<ProtocolPP2PNotifyNodeLeave*>(msg)->Uid(); return true;
    case kUriPeerVideo: *uid = static_cast<ProtocolVideo*>(msg)->Uid(); return true;
    case kUriNotifySubscribers: *uid = static_cast<ProtocolP2PNotifySubscribers*>(msg)->fromUid; return true;
    case kUriPing:
    case kUriPingRes:
    case kUriAlive:
    // The result is dereferenced unchecked, so these four constants must stay equal to the kUri
    // values that pingFields tests; it returns nullptr for anything else.
    case kUriAliveRes: *uid = P2pNodeManager::pingFields(msg)->fromUid; return true;
    case kUriSubscribe: *uid = static_cast<ProtocolP2PSubscribeStream3*>(msg)->fromUid; return true;
    case kUriRemoveSubscribe: *uid = static_cast<ProtocolP2PRemoveSubscribe3*>(msg)->fromUid; return true;
    case kUriSubscribeRes: *uid = static_cast<ProtocolP2PSubscribeStreamRes3*>(msg)->fromUid; return true;
    default: return false;
  }
}

}  // namespace


// The shared record of the four ping messages, whichever of them msg is.
const protocol::session::PP2PNodePingNew* P2pNodeManager::pingFields(ProtocolBase* msg) {
  // Each case casts to the concrete message class first and lets the return convert that to the
  // shared record, so the pointer is right wherever the record sits within the message.
  switch (msg->GetUri()) {
    case ProtocolP2PNodePingNew::kUri: return static_cast<ProtocolP2PNodePingNew*>(msg);
    case ProtocolPP2PNodePingResNew::kUri: return static_cast<ProtocolPP2PNodePingResNew*>(msg);
    case ProtocolPP2PStreamAliveNew::kUri: return static_cast<ProtocolPP2PStreamAliveNew*>(msg);
    case ProtocolPP2PStreamAliveResNew::kUri: return static_cast<ProtocolPP2PStreamAliveResNew*>(msg);
    default: return nullptr;
  }
}

// Seeds the table with the proxy entry, so sends to kProxyUid and the count arithmetic work from
// the start. addNode already uses host_ and appId_, which the initializer list has set by then.
// Without a host the proxy address stays zero.
P2pNodeManager::P2pNodeManager(P2PSessionHost* host, uint32_t appId, const P2PSessionIdentity& identity)
    : host_(host), appId_(appId), identity_(identity) {
  UNodeInfo proxy;
  proxy.uid = kProxyUid;
  proxy.wanIp = proxy.localIp = host_ ? host_->GetProxyIp() : 0;
  proxy.wanPort = proxy.localPort = host_ ? host_->GetProxyPort() : 0;
  proxy.uplinkBw = 0x100000;
  proxy.rtt = 0;
  proxy.isWan = true;
  addNode(proxy);
}

P2pNodeManager::~P2pNodeManager() { MediaLog(kMediaLogInfo, kP2PModule, "P2pNodeManager destroy %u", appId_); }

// Looked up afresh at each use and may be null, so callers test the result before sending.
P2PLink* P2pNodeManager::link() { return host_ ? host_->FindMediaLink(appId_) : nullptr; }

bool P2pNodeManager::isPublisherSelf() { return host_ && host_->IsValidPublisher(appId_, myUid()); }

bool P2pNodeManager::p2pEnabled() { return p2p_ && p2p_->IsP2PEnabled(); }

// ---- The node interface

UNodeInfo P2pNodeManager::GetNodeInfo(uint32_t uid) {
  // Returns a copy; an unknown uid gives a default record. Callers tell the two apart by comparing
  // the uid field, as removePublisherNodes does.
  auto it = available_.find(uid);
  return it == available_.end() ? UNodeInfo() : it->second;
}

// Appends to out without clearing it, and leaves out proxy uids and valid publishers.
void P2pNodeManager::GetNodeList(std::vector<UNodeInfo>& out) {
  for (const auto& [uid, node] : available_)
    if (!isProxyUid(uid) && !(host_ && host_->IsValidPublisher(appId_, uid))) out.push_back(node);
}

// Sorts the whole of out, including whatever the caller had in it before. An order other than 0 or
// 1 leaves the entries as GetNodeList appended them.
void P2pNodeManager::GetNodesSortedByBandwidth(std::vector<UNodeInfo>& out, int32_t order) {
  GetNodeList(out);
  if (order == 1)
    std::sort(out.begin(), out.end(), ComparePeerByRtt());
  else if (order == 0)
    std::sort(out.begin(), out.end(), ComparePeerByBW());
}

void P2pNodeManager::NoteNodeReceive(uint32_t uid, uint32_t) {
  if (auto it = available_.find(uid); it != available_.end()) {
    it->second.lastRecvTime = PlatTickCountMs();
    ++it->second.recvSinceReport;
  }
}

void P2pNodeManager::ResetNodeUplinkCounts(uint32_t uid) {
  if (auto it = available_.find(uid); it != available_.end()) it->second.reportedSent = it->second.reportedRecv = 0;
}

void P2pNodeManager::ResetAllUplinkCounts() {
  for (auto& [uid, node] : available_) node.reportedSent = node.reportedRecv = 0;
}

// The time must come from the same millisecond clock that OnTimer receives, since OnTimer
// subtracts it from now to expire the entry.
void P2pNodeManager::KickNode(uint32_t uid, uint32_t time) {
  DropNode(uid);
  left_[uid] = time;
}

void P2pNodeManager::DropNode(uint32_t uid) {
  // The leave goes out before the record is erased, because the address and the sent count are in
  // that record.
  if (auto it = available_.find(uid); it != available_.end()) sendLeave(it->second, 1);
  removeNode(uid);
  punching_.erase(uid);
  // removeNode has already published once, but at that point the punching entry still contributed
  // its addresses; this second call withdraws them.
  publishPeerSources();
}

bool P2pNodeManager::SendToNode(uint32_t uid, ProtocolBase* msg) {
  auto it = available_.find(uid);
  if (it == available_.end()) return false;
  return SendToNodeAddress(it->second, msg);
}

// Uses the address in the node passed in, even if the table holds another for that uid. True means
// that a route was chosen: sendToAddress may still drop the message for a zero address.
bool P2pNodeManager::SendToNodeAddress(const UNodeInfo& node, ProtocolBase* msg) {
  if (node.uid == kProxyUid) {
    sendToProxy(msg);
    return true;
  }
  // The sent count lives in the table's own record.
  auto it = available_.find(node.uid);
  // The parameter is const and may describe a peer outside the table, so the count then goes to
  // this throwaway copy.
  UNodeInfo copy = node;
  UNodeInfo* target = it != available_.end() ? &it->second : &copy;
  if (!node.isWan)
    sendToAddress(target, node.localIp, node.localPort, msg);
  else
    sendToAddress(target, node.wanIp, node.wanPort, msg);
  return true;
}

// Replies to the last peer address and not to the table address of the uid, which is ignored, so
// it also works for a peer that has no entry.
void P2pNodeManager::NotifyPartnerLeave(uint32_t, uint8_t reason) {
  if (!link()) return;
  notifyPartnerLeaveP2pNet(lastPeerIp(), lastPeerPort(), reason);
}

// ---- Sending

void P2pNodeManager::bookSent(ProtocolBase* msg) {
  // Video bytes collect in windowBytes_ and stay out of the statistics by URI, while other
  // messages go to the collector if there is one.
  const uint32_t uri = msg->GetUri();
  const uint32_t length = msg->GetBufferSize();
  if (uri == kUriPeerVideo || uri == kUriPeerVideo2)
    windowBytes_ += length;
  else if (statics_)
    statics_->addSentBytes(uri, length);
}

void P2pNodeManager::sendToAddress(UNodeInfo* node, uint32_t ip, uint16_t port, ProtocolBase* msg) {
  if (ip == 0 || port == 0 || !host_) return;
  if (P2PLink* l = link()) l->SendProtocolDirect(msg, ip, port);
  // Punches are left out of the node's sent count, though bookSent below still counts their bytes.
  if (msg->GetUri() != kUriPunch) ++node->sentCount;
  bookSent(msg);
}

void P2pNodeManager::sendToProxy(ProtocolBase* msg) {
  if (!host_) return;
  if (P2PLink* l = link()) l->SendToMediaProxy(msg);
  const uint32_t uri = msg->GetUri();
  // Other messages to the proxy count twice, in the total by URI and in the proxy share. Video is
  // in neither.
  if (uri != kUriPeerVideo && uri != kUriPeerVideo2 && statics_) {
    statics_->addSentBytes(uri, msg->GetBufferSize());
    statics_->addProxySentBytes(msg->GetBufferSize());
  }
}

void P2pNodeManager::sendLeave(const UNodeInfo& node, uint8_t reason) {
  ProtocolPtr<> msg(ProtocolPP2PNotifyNodeLeave::New(myUid(), reason));
  if (msg) SendToNodeAddress(node, msg.get());
}

void P2pNodeManager::notifyPartnerLeaveP2pNet(uint32_t ip, uint16_t port, uint8_t reason) {
  if (ip == 0 || port == 0) {
    MediaLog(kMediaLogPlatformError, kP2PModule,
             "P2pNodeManager::notifyPartnerLeaveP2pNet, fail to get peer net info. leave reason: %d", int(reason));
    return;
  }
  ProtocolPtr<> msg(ProtocolPP2PNotifyNodeLeave::New(myUid(), reason));
  if (!msg) return;
  // There is no node record to count against, so this sends on the link directly and has to call
  // bookSent itself.
  if (P2PLink* l = link()) l->SendProtocolDirect(msg.get(), ip, port);
  bookSent(msg.get());
}

// ---- Table

void P2pNodeManager::publishNodeCount() {
  if (!host_) return;
  // The host's record is read, changed and written back whole, so its other fields survive. The
  // proxy is not counted: five entries including the proxy publish 4.
  P2PPeerPingInfo info = host_->GetPeerPingInfo(appId_);
  info.nodeCount = uint32_t(available_.size()) - (available_.count(kProxyUid) ? 1 : 0);
  host_->SetPeerPingInfo(appId_, info);
}

void P2pNodeManager::addNode(const UNodeInfo& node) {
  // An existing record with the same uid is replaced entirely, counters included.
  available_[node.uid] = node;
  MediaLog(kMediaLogInfo, kNetModule,
           "add node, iListAvailUNode.size = %d iMinAvailPeerNodeNum = %d iMaxAvailPeerNodeNum = %d",
           int(available_.size()), int(minNodes_), int(maxNodes_));
  publishNodeCount();
  publishPeerSources();
}

void P2pNodeManager::removeNode(uint32_t uid) {
  available_.erase(uid);
  MediaLog(kMediaLogInfo, kNetModule,
           "remove node, iListAvailUNode.size = %d iMinAvailPeerNodeNum = %d iMaxAvailPeerNodeNum = %d",
           int(available_.size()), int(minNodes_), int(maxNodes_));
  publishNodeCount();
  publishPeerSources();
}

void P2pNodeManager::publishPeerSources() {
  // Collects every address a peer may send from. A peer being punched adds both its public and
  // local address, since its answer can come from either, and the set merges them when they are
  // equal.
  std::set<std::pair<uint32_t, uint16_t>> sources;
  for (const auto& [uid, node] : available_)
    if (uid != kProxyUid && node.ip() && node.port()) sources.emplace(node.ip(), node.port());
  for (const auto& [uid, node] : punching_) {
    if (node.wanIp && node.wanPort) sources.emplace(node.wanIp, node.wanPort);
    if (node.localIp && node.localPort) sources.emplace(node.localIp, node.localPort);
  }
  // The link is called only when the set has changed, which makes it cheap to call this after each
  // table change and on each timer tick.
  if (sources == publishedSources_) return;
  publishedSources_ = std::move(sources);
  if (P2PLink* l = link()) l->SetPeerSources(publishedSources_);
}

void P2pNodeManager::updateNodeCounts() {
  nodeCount_ = passiveCount_ = oddCount_ = 0;
  const bool ownDiffer = host_ && host_->GetOwnIp() != host_->GetOwnIp2();
  for (const auto& [uid, node] : available_) {
    if (uid == kProxyUid) continue;
    ++nodeCount_;
    if (node.passive) ++passiveCount_;
    // Nodes reached at a local address that differs from their public one, while this client is behind a
    // translating router itself.
    if (ownDiffer && !node.isWan && node.localIp != node.wanIp) ++oddCount_;
  }
  if (!statics_) return;
  // This is not simply the negation of ownDiffer: without a host both are false.
  statics_->setIsWanIp(host_ && host_->GetOwnIp2() == host_->GetOwnIp());
  statics_->setTotalPeerNum(nodeCount_);
  statics_->setPassivePeerNum(passiveCount_);
  // Active peers are the remainder, so 10 nodes of which 4 are passive report 6.
  statics_->setActivePeerNum(nodeCount_ - passiveCount_);
  statics_->setWanNatPeerNum(oddCount_);
  statics_->setTryPunchNum(punchesStarted_);
  statics_->setPunchFailNum(punchesGivenUp_);
}

// ---- Source checks and dispatch

bool P2pNodeManager::acceptSource(ProtocolBase* msg, const P2PSource& source) {
  source_ = source;
  const uint32_t uri = msg->GetUri();
  // The service is in the low byte of the URI. The three subscribe messages are built without
  // kPeerService, so they have to be named one by one.
  const bool peerUri = (uri & 0xFF) == kPeerService || uri == kUriSubscribe || uri == kUriRemoveSubscribe ||
                       uri == kUriSubscribeRes;
  // What the proxy delivers passes whatever uid it names; the address checks below apply to direct
  // messages. URIs outside the peer group are accepted only by this path.
  if (source.fromProxy) return true;
  if (!peerUri) {
    MediaLog(kMediaLogError, kP2PModule, "drop proxy message %u from peer address %u:%u", uri, source.ip,
             unsigned(source.port));
    return false;
  }
  // A punch may come from a peer not yet in the table, so there is no address to compare. It must
  // pass here, as senderOf has no case for it and would cause a drop.
  if (uri == kUriPunch) return true;
  uint32_t sender = 0;
  if (!senderOf(msg, &sender)) return false;
  if (uri == kUriPeerVideo && isProxyUid(sender)) {
    MediaLog(kMediaLogError, kP2PModule, "drop server video from peer address %u:%u", source.ip,
             unsigned(source.port));
    return false;
  }
  // Both address and port must match. If the record says port 5000 and a ping arrives from port
  // 5001, it falls through to the drop below.
  auto it = available_.find(sender);
  if (it != available_.end() && sender != kProxyUid && it->second.ip() == source.ip &&
      it->second.port() == source.port)
    return true;
  // The answer to our own punch can arrive before the peer has a table entry, so the pending punch
  // vouches for it by either address.
  if (uri == kUriPunchRes) {
    auto p = punching_.find(sender);
    if (p != punching_.end() && ((p->second.wanIp == source.ip && p->second.wanPort == source.port) ||
                                 (p->second.localIp == source.ip && p->second.localPort == source.port)))
      return true;
    // A known peer answering a punch of its own from its stored address was taken above.
  }
  MediaLog(kMediaLogError, kP2PModule, "drop message %u of uid %u from unexpected address %u:%u", uri, sender,
           source.ip, unsigned(source.port));
  return false;
}

void P2pNodeManager::onProtocol(ProtocolBase* msg) {
  const uint32_t uri = msg->GetUri();
  // This first switch keeps URIs handled elsewhere out of the received byte count. A new message
  // must be added to both switches, or it is returned here unhandled.
  switch (uri) {
    case kUriPunch:
    case kUriPunchRes:
    case kUriLeave:
    case kUriPing:
    case kUriPingRes:
    case kUriAlive:
    case kUriAliveRes:
    case kUriNodesRes:
    case kUriPunchThroughProxy:
    case kUriPingThroughProxy: break;
    default: return;
  }
  if (statics_) statics_->addReceivedBytes(msg->GetProtocolLength() + 10);
  switch (uri) {
    case kUriPunch: onRecvPP2PNodePunch(static_cast<ProtocolPP2PNodePunch*>(msg)); break;
    case kUriPunchRes: onRecvPP2PNodePunchRes(static_cast<ProtocolPP2PNodePunchRes*>(msg)); break;
    case kUriLeave: onRecvPP2PNotifyNodeLeave(static_cast<ProtocolPP2PNotifyNodeLeave*>(msg)); break;
    // Ping and alive share their handlers; the flag tells them which of the two arrived.
    case kUriPing: onRecvPing(msg, false); break;
    case kUriPingRes: onRecvPingRes(msg, false); break;
    case kUriAlive: onRecvPing(msg, true); break;
    case kUriAliveRes: onRecvPingRes(msg, true); break;
    case kUriNodesRes: onRecvPeerNodes(static_cast<protocolPP2PGetNodesProxyRes*>(msg)); break;
    case kUriPunchThroughProxy: onRecvPP2PNodePunchThroughProxy3(msg); break;
    case kUriPingThroughProxy: onP2pNodePingThroughProxy3(msg); break;
  }
}

void P2pNodeManager::onRecvPP2PNotifyNodeLeave(ProtocolPP2PNotifyNodeLeave* msg) {
  if (!p2pEnabled()) return;
  const uint32_t uid = msg->Uid();
  if (isProxyUid(uid)) return;
  const uint32_t now = PlatTickCountMs();
  if (auto it = available_.find(uid); it != available_.end()) {
    // Copied so that the counters stay readable whatever the callback does to the table.
    const UNodeInfo node = it->second;
    if (streams_) streams_->onPeerLeave(uid, node.reportedSent, node.reportedRecv, 0);
    removeNode(uid);
    updateNodeCounts();
    // Reason 1 also notes the departure time in left_, but only for a peer that was in the table.
    // Reason 2 ends a pending punch whether or not the peer was known. With other reasons a
    // pending punch stays.
    if (msg->Reason() == 1) {
      punching_.erase(uid);
      left_[uid] = now;
    }
  }
  if (msg->Reason() == 2) punching_.erase(uid);
  publishPeerSources();
  MediaLog(kMediaLogInfo, kNetModule, "recv peer leave from %u, reason %u", uid, unsigned(msg->Reason()));
}

void P2pNodeManager::onPeerInOtherSession(uint32_t uid) {
  if (isProxyUid(uid)) return;
  // The notice goes out even when the uid is not in the table.
  NotifyPartnerLeave(uid, 2);
  if (auto it = available_.find(uid); it != available_.end()) {
    const UNodeInfo node = it->second;
    if (streams_) streams_->onPeerLeave(uid, node.reportedSent, node.reportedRecv, 2);
    removeNode(uid);
  }
  punching_.erase(uid);
  publishPeerSources();
  updateNodeCounts();
}

// ---- Limits, leaving, reset

void P2pNodeManager::addProxyPeer(uint32_t ip, uint16_t port, uint32_t upbw) {
  // Creates the entry if clear() removed it, and otherwise updates it in place, keeping its
  // counters. The upbw argument is only logged; the stored uplink is fixed. Peer sources need no
  // update because they exclude the proxy.
  UNodeInfo& proxy = available_[kProxyUid];
  proxy.uid = kProxyUid;
  proxy.wanIp = proxy.localIp = ip;
  proxy.wanPort = proxy.localPort = port;
  proxy.isWan = true;
  proxy.uplinkBw = 0x100000;
  proxy.rtt = 0;
  MediaLog(kMediaLogInfo, kP2PModule, "add proxy peer, ip %u port %u upbw %u", ip, unsigned(port), upbw);
  publishNodeCount();
}

void P2pNodeManager::setPeerNodeNum(uint32_t min, uint32_t max) {
  minNodes_ = min;
  maxNodes_ = max;
  MediaLog(kMediaLogInfo, kP2PModule, "set peer node num min %u, max %u", min, max);
}

void P2pNodeManager::peerNodeNumForBitRate(uint32_t appId, uint32_t b, uint32_t* min, uint32_t* max) {
  // The limits are exclusive: 500001 gives 50 to 61, exactly 500000 gives 40 to 51, and exactly
  // 150000 gives 20 to 31 unless the app id is 10057.
  if (b > 500000)
    *min = 50, *max = 61;
  else if (b > 150000 || appId == 10057)
    *min = 40, *max = 51;
  else
    *min = 20, *max = 31;
}

void P2pNodeManager::changePeerNodeNum(uint32_t min, uint32_t max) {
  if (host_ && host_->HasFixedP2PCounts()) {
    MediaLog(kMediaLogInfo, kP2PModule, "can not change peer node num because proxy config.");
    return;
  }
  // 0xFFFFFFFF in either argument replaces both, so a min of 10 with that max loses the 10.
  // Without a host the rate of 150000 leads to 20 and 31.
  if (min == 0xFFFFFFFFu || max == 0xFFFFFFFFu)
    peerNodeNumForBitRate(appId_, host_ ? host_->GetTotalBitRate() : 150000, &min, &max);
  setPeerNodeNum(min, max);
}

void P2pNodeManager::leaveAll() {
  // The uids are gathered first because removeNode erases from the table, which would invalidate
  // the iterator of a loop over it.
  std::vector<uint32_t> uids;
  for (const auto& [uid, node] : available_)
    if (uid != kProxyUid) uids.push_back(uid);
  for (uint32_t uid : uids) {
    sendLeave(available_[uid], 2);
    removeNode(uid);
  }
  updateNodeCounts();
}

void P2pNodeManager::clear() {
  // Leaves have to go out while the peer addresses are still there. The line after also removes
  // the proxy entry, which leaveAll and reset keep.
  leaveAll();
  available_.clear();
  publishNodeCount();
  publishPeerSources();
}

void P2pNodeManager::reset() {
  // Forgets the peers without telling them, unlike leaveAll. The entries in refused_ and
  // punchFailed_ survive a reset and expire through OnTimer.
  punching_.clear();
  left_.clear();
  windowBytes_ = 0;
  uploadWindows_.clear();
  uploadSum_ = 0;
  std::vector<uint32_t> uids;
  for (const auto& [uid, node] : available_)
    if (uid != kProxyUid) uids.push_back(uid);
  for (uint32_t uid : uids) removeNode(uid);
  updateNodeCounts();
  publishPeerSources();
  MediaLog(kMediaLogInfo, kP2PModule, "p2p reset");
}

void P2pNodeManager::shutdown() {
  // Comes first so that the leaves are sent before anything is detached. Once p2p_ is null,
  // p2pEnabled() is false and OnTimer returns at once.
  clear();
  streams_ = nullptr;
  p2p_ = nullptr;
  reset();
}

void P2pNodeManager::removePublisherNodes() {
  if (!host_) return;
  for (uint32_t uid : host_->GetPublisherUids(appId_)) {
    const UNodeInfo node = GetNodeInfo(uid);
    // A publisher without an entry yields a default record whose uid does not match, so no leave
    // is reported for it. The peer itself gets no notice here.
    if (node.uid == uid && streams_) streams_->onPeerLeave(uid, node.reportedSent, node.reportedRecv, 3);
    removeNode(uid);
    punching_.erase(uid);
  }
  publishPeerSources();
}

void P2pNodeManager::sendStatics() {
  // Refreshes the peer counts before the collector builds its report from them.
  updateNodeCounts();
  const bool send = streams_ && streams_->getPeerRole() == 1;
  if (!statics_) return;
  // The report is built whatever the role, with the flag passed along, but it is sent only when
  // the role is 1.
  ProtocolPtr<> msg(statics_->PP2PStatics(send));
  if (send && msg) sendToProxy(msg.get());
}

// ---- The periodic driver

void P2pNodeManager::OnTimer(uint32_t now) {
  if (!p2pEnabled()) return;
  // The periods below count ticks, while entry ages are in milliseconds, so an entry can outlive
  // its limit until the next sweep.
  ++tick_;
  checkPunching();
  checkNodes(tick_, now);
  checkPeerRequest(tick_);
  // Erasing yields the next iterator, which keeps the loop valid. An entry aged exactly 180000
  // stays here, whereas the refused_ sweep below removes it at that age.
  if (tick_ % 100 == 0)
    for (auto it = left_.begin(); it != left_.end();) it = now - it->second > 180000 ? left_.erase(it) : std::next(it);
  if (tick_ % 10 == 0) updateUplinkFlow();
  if (tick_ % 6000 == 0)
    for (auto it = refused_.begin(); it != refused_.end();)
      it = now - it->second >= 180000 ? refused_.erase(it) : std::next(it);
  if (tick_ % 1000 == 0)
    for (auto it = punchFailed_.begin(); it != punchFailed_.end();)
      it = now - it->second > 600000 ? punchFailed_.erase(it) : std::next(it);
  // Runs last to pick up what the checks above changed in the table or the punches.
  publishPeerSources();
}
