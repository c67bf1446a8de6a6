// The node manager's discovery of peers (peer lists from the proxy, hole punching directly and relayed) and
// its keep-alive (pings and stream alives, round trips, loss reports, time-outs, own address changes, the
// uplink flow figure).
#include <algorithm>
#include <cstdlib>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/p2p/P2PManager.h"
#include "media/p2p/P2PStaticsCollector.h"
#include "media/p2p/P2pNodeManager.h"
#include "media/p2p/PeerStreamManager.h"
#include "media/protocol/PeerNode.h"

namespace {
constexpr int32_t kP2PModule = 100;
constexpr int32_t kNetModule = 107;
constexpr uint32_t kInvalidPeerIp = 0x04000100u;  // 0.1.0.4
constexpr uint32_t kPunchIntervalMs = 5000;
constexpr uint32_t kPingIntervalMs = 3000;
constexpr uint32_t kNodeTimeoutMs = 30000;
}  // namespace

// ---- Asking for peers

void P2pNodeManager::checkPeerRequest(uint32_t tick) {
  if (isPublisherSelf()) return;
  if (available_.size() <= minNodes_ && available_.size() + punching_.size() <= maxNodes_ &&
      tick - lastPeerRequestTick_ >= 60) {
    lastPeerRequestTick_ = tick;
    requestPeers();
  }
}

void P2pNodeManager::requestPeers() {
  if (!host_) return;
  const uint64_t groupId = p2p_ ? p2p_->GetGroupId() : (uint64_t(identity_.subSid) << 32 | appId_);
  ProtocolPtr<> msg(ProtocolP2PGetNodesProxy::New(myUid(), groupId));
  P2PLink* l = link();
  if (l && msg) {
    l->SendProtocol(kP2PLinkTcp, msg.get());
    MediaLog(kMediaLogInfo, kP2PModule, "get peers info from proxy, appid %u", appId_);
  }
}

void P2pNodeManager::onRecvPeerNodes(protocolPP2PGetNodesProxyRes* msg) {
  if (msg->peerList.empty() || !p2pEnabled() || !p2p_->CheckGroupId(msg->userGroupId, "onRecvPeerNodes")) return;
  if (available_.size() > maxNodes_) {
    MediaLog(kMediaLogInfo, kNetModule,
             "onRecvPeerNodes, exceed max availuable peer node num. size: %d\xEF\xBC\x8C max size: %d",
             int(available_.size()), int(maxNodes_));
    return;
  }
  const uint32_t free = maxNodes_ - uint32_t(available_.size());
  uint32_t quotaA = uint32_t(double(free) * 1.2);
  uint32_t quotaB = uint32_t(double(free) * 0.6);
  const uint32_t now = PlatTickCountMs();
  const uint32_t ownWan = host_->GetOwnIp2();
  const bool publisher = isPublisherSelf();
  std::vector<UNodeInfo> groupA, groupB, groupC;
  for (const auto& entry : msg->peerList) {
    if (entry.uid == myUid()) continue;
    if (entry.wanIp == 0 || entry.wanPort == 0) continue;
    const uint32_t local = entry.localIps.empty() ? 0 : entry.localIps.front();
    if (entry.wanIp == kInvalidPeerIp || local == kInvalidPeerIp) {
      MediaLog(kMediaLogInfo, kNetModule, "recv invalid peer ip 0.1.0.4");
      continue;
    }
    if (entry.availPeerNodes + 1u >= maxNodes_) continue;
    if (available_.count(entry.uid) || punching_.count(entry.uid) || left_.count(entry.uid) ||
        punchFailed_.count(entry.uid) || refused_.count(entry.uid) || publisher)
      continue;
    UNodeInfo c;
    c.uid = entry.uid;
    c.wanIp = entry.wanIp;
    c.wanPort = entry.wanPort;
    c.localIp = local;
    c.localPort = entry.localPort;
    c.uplinkBw = entry.uplinkBw;
    if (entry.wanIp == ownWan || entry.wanIp == local) {
      c.lastPunchTime = now - uint32_t(rand() % 15000);
      groupA.push_back(c);
    } else if (entry.peerFlag) {
      c.lastPunchTime = now - uint32_t(rand() % 10000);
      groupB.push_back(c);
    } else {
      c.lastPunchTime = now - uint32_t(rand() % 5000);
      groupC.push_back(c);
    }
  }
  for (auto* g : {&groupA, &groupB, &groupC}) std::sort(g->begin(), g->end(), ComparePeerByBW());
  for (const UNodeInfo& c : groupA) {
    if (quotaB == 0) break;
    punching_[c.uid] = c;
    if (quotaA) --quotaA;
    --quotaB;
  }
  for (auto* g : {&groupB, &groupC})
    for (const UNodeInfo& c : *g) {
      if (quotaA == 0) break;
      punching_[c.uid] = c;
      --quotaA;
    }
  publishPeerSources();
  MediaLog(kMediaLogInfo, kNetModule, "recv PeerList form proxy2, peerList.size: %u, avaliSize %u, realsize %u",
           unsigned(msg->peerList.size()), unsigned(available_.size()), unsigned(punching_.size()));
}

// ---- Punching

void P2pNodeManager::checkPunching() {
  P2PLink* l = link();
  if (!l || !l->IsLinkReady(kP2PLinkUdp)) return;
  const uint32_t now = PlatTickCountMs();
  int sent = 0;
  for (auto it = punching_.begin(); it != punching_.end();) {
    UNodeInfo& c = it->second;
    if (it->first == myUid() || now - c.lastPunchTime < kPunchIntervalMs) {
      ++it;
      continue;
    }
    if (c.punchCount < 3) {
      c.lastPunchTime = now;
      ++c.punchCount;
      sendPunch(c);
      if (c.punchCount == 1) ++punchesStarted_;
      if (c.punchCount == 2) sendPunchThroughProxy(c.uid);
      ++it;
      if (++sent == 5) break;
    } else {
      punchFailed_[it->first] = now;
      it = punching_.erase(it);
      ++punchesGivenUp_;
    }
  }
}

void P2pNodeManager::sendPunch(const UNodeInfo& candidate) {
  ProtocolPtr<> msg(ProtocolPP2PNodePunch::New(myUid(), host_->GetOwnIp(), host_->GetOwnPort(), host_->GetOwnIp2(),
                                               host_->GetOwnPort2(), candidate.uid, identity_.subSid, 1));
  if (!msg) return;
  UNodeInfo copy = candidate;
  if (candidate.localIp != candidate.wanIp && candidate.punchCount == 1) {
    sendToAddress(&copy, candidate.localIp, candidate.localPort, msg.get());
    MediaLog(kMediaLogInfo, kP2PModule, "send punch req to %u, ip %u, port %u", candidate.uid, candidate.localIp,
             unsigned(candidate.localPort));
  }
  sendToAddress(&copy, candidate.wanIp, candidate.wanPort, msg.get());
}

void P2pNodeManager::sendPunchThroughProxy(uint32_t uid) {
  ProtocolPtr<> msg(ProtocolPP2PNodePunchThroughProxy3::New(p2p_ ? p2p_->GetGroupId() : 0, myUid(),
                                                            host_->GetOwnIp(), host_->GetOwnPort(),
                                                            host_->GetOwnIp2(), host_->GetOwnPort2(), uid));
  if (!msg) return;
  sendToProxy(msg.get());
  MediaLog(kMediaLogInfo, kNetModule, "send punch through proxy to %u", uid);
}

void P2pNodeManager::onRecvPP2PNodePunch(ProtocolPP2PNodePunch* msg) {
  if (msg->ToUid() != myUid()) return;
  if (!p2pEnabled() || isPublisherSelf()) {
    MediaLog(kMediaLogError, kP2PModule, "recv PP2PNodePunch, but punch disabled.");
    NotifyPartnerLeave(myUid(), 2);
    return;
  }
  const uint32_t from = msg->FromUid();
  if (from == myUid() || isProxyUid(from)) return;
  const bool fromWan = msg->FromWanIp() == lastPeerIp();
  auto known = available_.find(from);
  if (known != available_.end() && known->second.isWan != fromWan) {
    MediaLog(kMediaLogError, kP2PModule, "invalid punch request, punch request source wrong, isFromWan:%d",
             fromWan ? 1 : 0);
    return;
  }
  MediaLog(kMediaLogInfo, kP2PModule, "recv peer punch req, uid %u", from);
  const bool accept = (msg->CurSid() == 0 || msg->CurSid() == identity_.subSid) &&
                      (known != available_.end() || available_.size() < maxNodes_) && !left_.count(from);
  if (accept) {
    UNodeInfo node;
    node.uid = from;
    node.localIp = msg->FromLocalIp();
    node.localPort = msg->FromLocalPort();
    node.wanIp = msg->FromWanIp();
    node.wanPort = msg->FromWanPort();
    node.isWan = fromWan;
    acceptPunch(node);
  } else {
    refusePunch(from);
  }
  setPunched(true);
  punching_.erase(from);
  publishPeerSources();
}

void P2pNodeManager::acceptPunch(const UNodeInfo& node) {
  const uint32_t now = PlatTickCountMs();
  if (!available_.count(node.uid)) {
    UNodeInfo added = node;
    added.passive = true;
    added.lastPunchTime = added.lastRecvTime = added.lastPingTime = now;
    added.uplinkBw = 0;
    added.rtt = 100;
    addNode(added);
    updateNodeCounts();
    if (streams_) streams_->onPeerAdd(node.uid);
  }
  UNodeInfo& stored = available_[node.uid];
  // A fresh punch is the one message that moves a peer's address.
  updateNodeAddress(stored, lastPeerIp(), lastPeerPort());
  publishPeerSources();
  ProtocolPtr<> res(ProtocolPP2PNodePunchRes::New(myUid(), node.uid, true, 1));
  if (res) SendToNodeAddress(stored, res.get());
}

void P2pNodeManager::refusePunch(uint32_t uid) {
  ProtocolPtr<> res(ProtocolPP2PNodePunchRes::New(myUid(), uid, false, 1));
  if (res) SendToNode(uid, res.get());
  removeNode(uid);
}

void P2pNodeManager::setPunched(bool flag) {
  punched_ = flag;
  if (!host_) return;
  P2PPeerPingInfo info = host_->GetPeerPingInfo(appId_);
  info.punched = flag;
  host_->SetPeerPingInfo(appId_, info);
}

void P2pNodeManager::onRecvPP2PNodePunchRes(ProtocolPP2PNodePunchRes* msg) {
  if (msg->ToUid() != myUid()) {
    MediaLog(kMediaLogPlatformError, kP2PModule,
             "P2pNodeManager::onRecvPP2PNodePunchRes, wrong uid, toUid:%d, myUid:%d.", int(msg->ToUid()),
             int(myUid()));
    return;
  }
  MediaLog(kMediaLogInfo, kNetModule, "recv peer punch res, uid %u", msg->ToUid());
  if (!p2pEnabled()) {
    NotifyPartnerLeave(msg->FromUid(), 2);
    return;
  }
  if (msg->IsPermit())
    onPunchPermitted(msg->FromUid(), msg->Version());
  else
    onPunchRefused(msg->FromUid());
}

void P2pNodeManager::onPunchPermitted(uint32_t uid, uint8_t) {
  auto it = punching_.find(uid);
  if (it == punching_.end()) {
    // A permit from a peer already in the table (both sides punched at once) only refreshes it.
    if (auto known = available_.find(uid); known != available_.end()) {
      NoteNodeReceive(uid, 0);
      return;
    }
    NotifyPartnerLeave(uid, 2);
    return;
  }
  UNodeInfo node = it->second;
  node.lastRecvTime = PlatTickCountMs();
  ++node.recvSinceReport;
  node.passive = false;
  node.rtt = 100;
  node.isWan = lastPeerIp() == node.wanIp;
  node.uplinkBw = 0;
  node.lastPingTime = node.lastRecvTime - kPingIntervalMs;
  node.punchCount = 0;
  addNode(node);
  updateNodeCounts();
  if (streams_) streams_->onPeerAdd(uid);
  updateNodeAddress(available_[uid], lastPeerIp(), lastPeerPort());
  punching_.erase(uid);
  publishPeerSources();
}

void P2pNodeManager::onPunchRefused(uint32_t uid) {
  punching_.erase(uid);
  refused_[uid] = PlatTickCountMs();
  publishPeerSources();
}

void P2pNodeManager::onRecvPP2PNodePunchThroughProxy3(ProtocolBase* base) {
  auto* msg = static_cast<ProtocolPP2PNodePunchThroughProxy3*>(base);
  if (!p2pEnabled()) {
    MediaLog(kMediaLogError, kP2PModule, "recv pp2pnodepunchthroughproxy3, but punch disabled.");
    return;
  }
  if (msg->FromWanIp() == 0 || msg->FromWanPort() == 0) {
    MediaLog(kMediaLogPlatformError, kP2PModule,
             "onRecvPP2PNodePunchThroughProxy3, ip or port wrong, ip: %d, port:%d, fromUid: %d",
             int(msg->FromWanIp()), int(msg->FromWanPort()), int(msg->FromUid()));
    return;
  }
  if (!p2p_->CheckGroupId(msg->UserGroupId(), "onRecvPP2PNodePunchThroughProxy3")) return;
  if (msg->ToUid() != myUid() || isPublisherSelf() || isProxyUid(msg->FromUid()) || msg->FromUid() == myUid())
    return;
  if (available_.size() >= maxNodes_) {
    MediaLog(kMediaLogError, kP2PModule, "exceed iMaxAvailPeerNodeNum: %d", int(maxNodes_));
    return;
  }
  const uint32_t from = msg->FromUid();
  auto it = punching_.find(from);
  if (it == punching_.end() || it->second.punchCount == 0) ++punchesStarted_;
  MediaLog(kMediaLogInfo, kP2PModule, "recv punch through proxy, from %d to %d", int(from), int(msg->ToUid()));
  UNodeInfo& c = punching_[from];
  c.uid = from;
  c.localIp = msg->FromLocalIp();
  c.localPort = msg->FromLocalPort();
  c.wanIp = msg->FromWanIp();
  c.wanPort = msg->FromWanPort();
  c.lastPunchTime = PlatTickCountMs();
  c.punchCount = 2;
  publishPeerSources();
  sendPunch(c);
}

// ---- Keep-alive

void P2pNodeManager::checkNodes(uint32_t, uint32_t now) {
  if (!streams_) return;
  std::vector<uint32_t> uids;
  for (const auto& [uid, node] : available_) uids.push_back(uid);
  for (uint32_t uid : uids) {
    auto it = available_.find(uid);
    if (it == available_.end() || isProxyUid(uid)) continue;
    UNodeInfo& node = it->second;
    if (now - node.lastRecvTime > kNodeTimeoutMs) {
      const uint32_t sc = node.reportedSent, rc = node.reportedRecv;
      streams_->onPeerLeave(uid, sc, rc, 1);
      removeNode(uid);
      updateNodeCounts();
      continue;
    }
    if (now - node.lastRecvTime > 6000 && node.repunchPending) {
      node.repunchPending = false;
      sendPingThroughProxy(uid);
      sendPingOrAlive(streams_->hasRelation(uid), node, now);
      node.lastPingTime = now;
    }
    if (now - node.lastPingTime >= kPingIntervalMs) {
      sendPingOrAlive(streams_->hasRelation(uid), node, now);
      node.lastPingTime = now;
    }
  }
}

void P2pNodeManager::sendPingOrAlive(bool partner, UNodeInfo& node, uint32_t now) {
  if (node.uid == myUid()) return;
  std::vector<uint16_t> delays;
  uint8_t remain = 0;
  uint32_t minBw = 0;
  if (streams_) {
    remain = streams_->getRemainBandWidth();
    streams_->getStreamDelays(delays);
    minBw = streams_->getSubscriberMinBw();
  }
  const uint32_t sendCount = node.sentCount + 1;
  protocol::session::PP2PNodePingNew f;
  f.fromUid = myUid();
  f.timeStampc = now;
  f.uplinkBw = GetUplinkFlow();
  f.remainBw = remain;
  f.availPeerNodes = uint8_t(nodeCount_);
  f.sendCount = sendCount;
  f.recvCount = 0;
  f.availPassiveNodes = punched_ ? 1 : 0;
  f.streamDelay = delays;
  f.subscriberMinBw = minBw;
  f.curSid = identity_.subSid;
  ProtocolPtr<> msg(partner ? static_cast<ProtocolBase*>(NewHeapProtocol<ProtocolPP2PStreamAliveNew>(f))
                            : static_cast<ProtocolBase*>(NewHeapProtocol<ProtocolP2PNodePingNew>(f)));
  if (!msg) return;
  SendToNodeAddress(node, msg.get());
  MediaLog(kMediaLogInfo, kP2PModule,
           partner ? "send alive to peer %u, sc %u, upFlow %u, remainBw %u"
                   : "send ping to peer %u, sc %u, upFlow %u, remainBw %u",
           node.uid, sendCount, f.uplinkBw, unsigned(remain));
}

void P2pNodeManager::sendPingOrAliveRes(bool alive, UNodeInfo& node, uint32_t echoed, uint32_t sent,
                                        uint32_t received) {
  protocol::session::PP2PNodePingNew f;
  f.fromUid = myUid();
  f.timeStampc = echoed;
  f.uplinkBw = GetUplinkFlow();
  f.remainBw = streams_ ? streams_->getRemainBandWidth() : 0;
  f.availPeerNodes = uint8_t(nodeCount_);
  f.sendCount = sent;
  f.recvCount = received;
  f.availPassiveNodes = uint8_t(passiveCount_);
  if (streams_ && appId_ != 10057) streams_->getStreamDelays(f.streamDelay);
  f.subscriberMinBw = streams_ ? streams_->getSubscriberMinBw() : 0;
  f.curSid = identity_.subSid;
  ProtocolPtr<> msg(alive ? static_cast<ProtocolBase*>(NewHeapProtocol<ProtocolPP2PStreamAliveResNew>(f))
                          : static_cast<ProtocolBase*>(NewHeapProtocol<ProtocolPP2PNodePingResNew>(f)));
  if (!msg) return;
  SendToNodeAddress(node, msg.get());
  MediaLog(kMediaLogInfo, kP2PModule, alive ? "send alive res to %u, sc %u, rc %u" : "send ping res to %u, sc %u, rc %u",
           node.uid, sent, received);
}

void P2pNodeManager::updateDownlinkCounts(UNodeInfo& node, uint32_t peerSendCount, uint32_t* sent,
                                          uint32_t* received) {
  *sent = *received = 0;
  if (peerSendCount == 0xFFFFFFFFu || peerSendCount <= node.peerSendCount) return;
  *sent = peerSendCount - node.peerSendCount;
  *received = node.recvSinceReport;
  node.peerSendCount = peerSendCount;
  node.recvSinceReport = 0;
  if (streams_) streams_->addPeerSendRecvCount(node.uid, *sent, *received);
}

void P2pNodeManager::onRecvPing(ProtocolBase* base, bool alive) {
  const auto* msg = pingFields(base);
  if (!p2p_) return;
  if (!p2pEnabled()) {
    NotifyPartnerLeave(myUid(), 2);
    return;
  }
  const uint32_t from = msg->fromUid;
  if (msg->curSid != 0 && msg->curSid != identity_.subSid) {
    onPeerInOtherSession(from);
    return;
  }
  auto it = available_.find(from);
  if (it == available_.end() || isProxyUid(from)) return;
  UNodeInfo& node = it->second;
  if (!alive)
    MediaLog(kMediaLogInfo, kP2PModule, "recv peer ping %u, rmBw %u, upBw %u", from, unsigned(msg->remainBw),
             msg->uplinkBw);
  node.lastRecvTime = PlatTickCountMs();
  ++node.recvSinceReport;
  node.uplinkBw = msg->uplinkBw;
  uint32_t sent = 0, received = 0;
  updateDownlinkCounts(node, msg->sendCount, &sent, &received);
  sendPingOrAliveRes(alive, node, msg->timeStampc, sent, received);
  if (streams_) {
    if (alive) streams_->setSubscriberActiveTime(from, node.lastRecvTime);
    streams_->setPeerInfo(from, 0xFFFFFFFFu, msg->subscriberMinBw, msg->streamDelay);
  }
  if (alive)
    MediaLog(kMediaLogInfo, kP2PModule, "recv peer alive %u, rmBw %u, upBw %u, tsc %u, sc %u, rc %u", from,
             unsigned(msg->remainBw), msg->uplinkBw, msg->sendCount, sent, received);
}

void P2pNodeManager::onRecvPingRes(ProtocolBase* base, bool alive) {
  const auto* msg = pingFields(base);
  if (!p2pEnabled()) {
    NotifyPartnerLeave(0, 2);
    return;
  }
  const uint32_t from = msg->fromUid;
  if (msg->curSid != 0 && msg->curSid != identity_.subSid) {
    onPeerInOtherSession(from);
    return;
  }
  auto it = available_.find(from);
  if (it == available_.end() || isProxyUid(from)) return;
  UNodeInfo& node = it->second;
  node.lastRecvTime = PlatTickCountMs();
  ++node.recvSinceReport;
  node.repunchPending = false;
  node.uplinkBw = msg->uplinkBw;
  node.rtt = node.lastRecvTime - msg->timeStampc;
  MediaLog(kMediaLogInfo, kP2PModule,
           alive ? "recv peer alive res %u, rmBw %u, upBw %u, rtt %u, sc %u, rc %u"
                 : "recv peer ping res %u, rmBw %u, upBw %u, rtt %u, sc %u, rc %u",
           from, unsigned(msg->remainBw), msg->uplinkBw, node.rtt, msg->sendCount, msg->recvCount);
  if (streams_) {
    streams_->setPeerInfo(from, node.rtt, msg->subscriberMinBw, msg->streamDelay);
    // The stream manager may have dropped the peer meanwhile.
    auto again = available_.find(from);
    if (again != available_.end()) onRecvUplinkLossRetFromPeer(again->second, msg->sendCount, msg->recvCount);
  }
}

void P2pNodeManager::onRecvUplinkLossRetFromPeer(UNodeInfo& node, uint32_t sent, uint32_t received) {
  if (sent == 0xFFFFFFFFu || received == 0xFFFFFFFFu) return;
  if (uint64_t(sent) > 100ull * received && !(sent == 0 && received == 0)) {
    MediaLog(kMediaLogInfo, kP2PModule, "!!!bug in func %s, %u %u", "onRecvUplinkLossRetFromPeer", sent, received);
    return;
  }
  if (!streams_ || !streams_->hasSubscriber()) return;
  const uint32_t got = std::min(sent, received);
  if (statics_) statics_->addUplinkCounts(sent, got);
  node.reportedSent += sent;
  node.reportedRecv += got;
  streams_->checkUplinkLossRate(sent, got);
}

void P2pNodeManager::updateNodeAddress(UNodeInfo& node, uint32_t ip, uint16_t port) {
  if (ip == 0 || port == 0) return;
  if (node.isWan)
    node.wanIp = ip, node.wanPort = port;
  else
    node.localIp = ip, node.localPort = port;
}

void P2pNodeManager::onOwnLocalAddress(uint32_t ip, uint16_t port) {
  if (ip == 0 || port == 0 || !host_ || (ip == host_->GetOwnIp() && port == host_->GetOwnPort())) return;
  markAllForRepunch();
}

void P2pNodeManager::onOwnWanAddress(uint32_t ip, uint16_t port) {
  if (ip == 0 || port == 0 || !host_ || (ip == host_->GetOwnIp2() && port == host_->GetOwnPort2())) return;
  markAllForRepunch();
}

void P2pNodeManager::markAllForRepunch() {
  const uint32_t now = PlatTickCountMs();
  for (auto& [uid, node] : available_) {
    node.repunchPending = true;
    node.lastPingTime = now - kPingIntervalMs;
  }
}

void P2pNodeManager::sendPingThroughProxy(uint32_t uid) {
  if (uid == myUid()) return;
  ProtocolPtr<> msg(protocolPP2PNodePingThroughProxy3::New(p2p_ ? p2p_->GetGroupId() : 0, myUid(),
                                                           host_->GetOwnIp(), host_->GetOwnPort(),
                                                           host_->GetOwnIp2(), host_->GetOwnPort2(), uid));
  if (msg) sendToProxy(msg.get());
}

void P2pNodeManager::onP2pNodePingThroughProxy3(ProtocolBase* base) {
  auto* msg = static_cast<protocolPP2PNodePingThroughProxy3*>(base);
  if (!p2pEnabled() || !p2p_->CheckGroupId(msg->UserGroupId(), "onP2pNodePingThroughProxy3")) return;
  if (msg->FromWanIp() == 0 || msg->FromWanPort() == 0) {
    MediaLog(kMediaLogInfo, kNetModule, "invalid in func %s, from %u, wanIp %u, wanPort %u",
             "onP2pNodePingThroughProxy3", msg->FromUid(), msg->FromWanIp(), unsigned(msg->FromWanPort()));
    return;
  }
  if (msg->ToUid() != myUid()) return;
  MediaLog(kMediaLogInfo, kNetModule, "recv ping through proxy, from %u to %u", msg->FromUid(), msg->ToUid());
  auto it = available_.find(msg->FromUid());
  if (it == available_.end() || isProxyUid(msg->FromUid())) return;
  // The peer's new addresses are tried as a punch candidate: its messages are taken from the new address
  // only once it answers a punch there.
  UNodeInfo& c = punching_[msg->FromUid()];
  c = it->second;
  c.localIp = msg->FromLocalIp();
  c.localPort = msg->FromLocalPort();
  c.wanIp = msg->FromWanIp();
  c.wanPort = msg->FromWanPort();
  c.lastPunchTime = PlatTickCountMs();
  c.punchCount = 2;
  it->second.lastPingTime = PlatTickCountMs() - kPingIntervalMs;
  publishPeerSources();
  sendPunch(c);
}

void P2pNodeManager::updateUplinkFlow() {
  if (!streams_ || streams_->getPeerRole() != 1) return;
  uploadSum_ += windowBytes_;
  uploadWindows_.push_back(windowBytes_);
  if (uploadWindows_.size() > 120) {
    uploadSum_ -= uploadWindows_.front();
    uploadWindows_.pop_front();
  }
  windowBytes_ = 0;
  if (!host_) return;
  P2PPeerPingInfo info = host_->GetPeerPingInfo(appId_);
  info.uplinkFlow = uploadSum_;
  host_->SetPeerPingInfo(appId_, info);
}
