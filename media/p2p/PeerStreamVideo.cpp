// The peer stream manager's video path and uplink control: a packet from its arrival through the stream's
// receiver, the publisher check, the relay to subscribers and the jitter buffer to the session; the uplink
// budget moved by the loss subscribers report, and the kicks of bad peers.
#include <algorithm>
#include <deque>
#include <string>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/cache/PlayStatistics.h"
#include "media/link/LinkStatics.h"
#include "media/p2p/P2PManager.h"
#include "media/p2p/P2PStaticsCollector.h"
#include "media/p2p/P2pNodeManager.h"
#include "media/p2p/PeerStreamManager.h"
#include "media/protocol/VideoStream.h"

namespace {
constexpr int32_t kP2PModule = 100;
constexpr uint32_t kPublishingGraceMs = 5000;
}

#define PSM_LOG(...) MediaLog(kMediaLogInfo, kP2PModule, __VA_ARGS__)

// ---- Video

void PeerStreamManager::onPeerStreamData(ProtocolVideo* msg) {
  if (!nodes_) return;
  nodes_->NoteNodeReceive(msg->Uid(), MakeUri(10040));
  if (statics_) statics_->addPeerStreamBytes(msg->GetProtocolLength());
  if (linkStatics_) linkStatics_->AddPeerVideoFlow(msg->GetProtocolLength());
  if (!modeOn() || role_ != 1) {
    PSM_LOG("bug in func %s %u", "onPeerStreamData", unsigned(role_));
    return;
  }
  auto* copy = static_cast<ProtocolVideo*>(msg->Clone());
  if (!copy) return;
  const uint32_t now = PlatTickCountMs();
  if (recvVideoPacket(copy, now) && p2p_) p2p_->deliverVideo(copy, now);
}

bool PeerStreamManager::onServerVideo(ProtocolVideo* copy, uint32_t now) {
  const bool deliver = recvVideoPacket(copy, now);
  return deliver;
}

bool PeerStreamManager::recvVideoPacket(ProtocolVideo* packet, uint32_t now) {
  const uint32_t uid = packet->Uid();
  const uint32_t seq = packet->Sequence();
  const uint64_t streamId = packet->StreamId();
  const uint8_t ssid = ssidOf(seq);
  auto it = receivers_.find(streamId);
  if (it == receivers_.end()) {
    PSM_LOG("recv invalid video packet from %u, ssid %u, streamId %llu %u-%u", uid, unsigned(ssid),
            static_cast<unsigned long long>(streamId), uint32_t(streamId >> 32), uint32_t(streamId));
    if (statics_) statics_->addInvalidPacket();
    ReleaseProtocol(packet);
    return false;
  }
  P2PStreamReceiver* receiver = it->second.get();
  const uint32_t delay = updateTransportDelay(packet, now);
  MediaLog(kMediaLogTrace, kP2PModule, "recv video %u, pinfo %u-%u-%u, from %u-%x-%x, t %d-%u-%u",
           uint32_t(streamId >> 32), seq, unsigned(ssid), packet->FrameIdx(), uid, unsigned(packet->PlayTime()),
           ~packet->Ext(), delay == 0 || delay == 0xFFFFFFFFu ? int(delay) : int(delay - 10000), now,
           unsigned(packet->FrameType() & 3));
  if (p2p_) p2p_->trackVideoSequence(packet);
  bool ok;
  if (uid == 0) {
    ok = addVideoPacket(receiver, packet, now);
  } else {
    checkPacketPublisher(packet, now);
    ok = addVideoPacket(receiver, packet, now);
    if (ok) {
      ok = !receiver->addPendingPacket(packet, now);
      sendVideoToPeers(receiver, packet, now);
    }
  }
  if (ok)
    MediaLog(kMediaLogTrace, kP2PModule, "add video directly, pid %u, lastId %u, playT %x, stampc %u", seq,
             receiver->jitter().lastFetchedSeq, unsigned(packet->PlayTime()), packet->Timestamp());
  return ok;
}

bool PeerStreamManager::addVideoPacket(P2PStreamReceiver* receiver, ProtocolVideo* packet, uint32_t now) {
  const uint32_t uid = packet->Uid();
  const uint32_t seq = packet->Sequence();
  const uint8_t ssid = ssidOf(seq);
  if (receiver->hasPacket(seq)) {
    PSM_LOG("recv duplicated video packet from %u, seq %u, ssid %u", uid, seq, unsigned(ssid));
    if (statics_) statics_->addDuplicatePacket();
    receiver->checkJitter(packet, now);
    if (p2p_) p2p_->deliverVideo(packet, now);
    ReleaseProtocol(packet);
    return false;
  }
  if (receiver->isSeqJump(seq, now)) {
    PSM_LOG("recv invalid video packet from %u, lastMaxSeq %u, seq %u", uid, receiver->maxSeq(), seq);
    if (statics_) statics_->addInvalidPacket();
    ReleaseProtocol(packet);
    return false;
  }
  if (uid == 0) ++serverPacketCounts_[ssid];
  if (auto stats = QualityStatisticsMgr::Find(appId_, packet->StreamId())) stats->AddPendingPacket(seq, now);
  packet->SetUid(myUid());
  if (!receiver->addPacket(packet, now)) {
    if (statics_) statics_->addInvalidPacket();
    PSM_LOG("!!!bug, in func %s", "addVideoPacket");
    return false;
  }
  if (publishers_[ssid].updateLastSeq(packet->StreamId(), seq)) keepOrSwitchPublisher(ssid, now);
  if (statics_) {
    if (isProxyUid(uid))
      statics_->addServerVideoBytes(packet->GetProtocolLength());
    else
      statics_->addPeerVideoBytes(packet->GetProtocolLength());
  }
  return true;
}

uint32_t PeerStreamManager::updateTransportDelay(ProtocolVideo* packet, uint32_t now) {
  const uint8_t ssid = ssidOf(packet->Sequence());
  StreamTransportDelay& delays = transportDelays_[ssid];
  PublisherInfo& p = publishers_[ssid];
  if (packet->isDownlinkResend()) {
    delays.addResendPenalty();
    if (p.state == 2 && !isProxyUid(p.uid)) {
      ++p.resendCount;
      const uint32_t raw = delays.rawAverage();
      if (raw != 0xFFFFFFFFu) candidates_[ssid].addStreamDelay(p.uid, raw + 1000);
    }
    return 0;
  }
  int64_t computed = p2p_ ? p2p_->computeDelay(packet, now) : -1;
  uint32_t delay = computed < 0 ? 0xFFFFFFFFu : uint32_t(computed);
  if (delay != 0xFFFFFFFFu) {
    if (p.state == 2 && p.uid == 0) delay += 1000;
    delays.add(delay);
    if (p.state != 0 && !isProxyUid(p.uid)) candidates_[ssid].addStreamDelay(p.uid, delay);
  }
  return delay;
}

void PeerStreamManager::sendVideoToPeers(P2PStreamReceiver* receiver, ProtocolVideo* packet, uint32_t now) {
  const uint32_t seq = packet->Sequence();
  const uint8_t ssid = ssidOf(seq);
  if (receiver->isSeqJump(seq, now))
    PSM_LOG("send invalid video to peer, lastMaxSeq %u, seq %u", receiver->maxSeq(), seq);
  std::set<uint32_t> targets;
  streamInfos_[ssid].relayTargets(packet->StreamId(), seq, packet->isUplinkResend(), targets);
  if (!packet->isUplinkResend()) handovers_[ssid].targets(packet->StreamId(), seq, targets);
  if (targets.empty()) return;
  std::string text;
  for (uint32_t uid : targets) {
    sendToPeer(uid, packet);
    text += std::to_string(uid) + ", ";
  }
  if (statics_) statics_->addUploadCount(ssid, uint32_t(targets.size()));
  MediaLog(kMediaLogTrace, kP2PModule, "send video to peer %sseq %u, ssid %u", text.c_str(), seq, unsigned(ssid));
}

void PeerStreamManager::sendVideoToNewPeer(uint32_t uid, uint8_t ssid, const P2PStreamSeqs& requested) {
  std::deque<ProtocolVideo*> packets;
  std::string text = "stream ";
  for (const auto& [id, want] : requested) {
    const uint32_t mine = publishers_[ssid].getLastSeq(id);
    text += std::to_string(uint32_t(id >> 32)) + "-" + std::to_string(want) + "-" + std::to_string(mine) + " ";
    if (want == kNoSeq || mine == kNoSeq || !(want < mine)) continue;
    auto it = receivers_.find(id);
    if (it != receivers_.end()) it->second->collectRecentPackets(packets, ssid, subStreamNum_, want);
  }
  for (ProtocolVideo* p : packets) {
    sendToPeer(uid, p);
    text += std::to_string(p->Sequence()) + " ";
  }
  PSM_LOG("send video to new peer %u %sssid %u", uid, text.c_str(), unsigned(ssid));
}

void PeerStreamManager::fetchPendingPackets(uint32_t now) {
  std::vector<ProtocolVideo*> due;
  for (auto& [id, r] : receivers_) r->fetchPendingPacket(due, now);
  if (p2p_)
    for (ProtocolVideo* p : due) p2p_->deliverVideo(p, now);
}

void PeerStreamManager::flushPendingPackets() {
  std::vector<ProtocolVideo*> due;
  for (auto& [id, r] : receivers_) r->fetchAllPendingPackets(due);
  const uint32_t now = PlatTickCountMs();
  if (p2p_)
    for (ProtocolVideo* p : due) p2p_->deliverVideo(p, now);
}

void PeerStreamManager::getStreamDelays(std::vector<uint16_t>& out) const {
  for (uint32_t i = 0; i < subStreamNum_; ++i) {
    const uint32_t d = transportDelays_[i].effectiveAverage();
    out.push_back(d > 0xFFFF ? 0xFFFF : uint16_t(d));
  }
}

// ---- Uplink

uint8_t PeerStreamManager::getRemainBandWidth() {
  if (!modeOn()) return 0;
  uint32_t remain = curUplinkStreamNum_;
  for (const auto& [uid, info] : subscribers_) {
    if (info.count() > remain) {
      PSM_LOG("!!!bug in func %s", "getRemainBandWidth");
      return 0;
    }
    remain -= uint32_t(info.count());
  }
  return uint8_t(remain);
}

uint32_t PeerStreamManager::getSubscriberMinBw() {
  if (modeOn() && p2p_ && !p2p_->isP2PVideoEnabled()) return 0xFFFFFFFFu;
  uint32_t minBw = 0xFFFFFFFFu;
  uint32_t remain = curUplinkStreamNum_;
  for (const auto& [uid, info] : subscribers_) {
    if (nodes_) {
      const UNodeInfo node = nodes_->GetNodeInfo(uid);
      if (node.uid != 0) minBw = std::min(minBw, node.uplinkBw);
    }
    remain -= std::min<uint32_t>(remain, uint32_t(info.count()));
  }
  return remain != 0 ? 0 : minBw;
}

void PeerStreamManager::calUplinkStreamNum() {
  if (role_ != 1) return;
  uint32_t real = 0;
  for (uint32_t i = 0; i < subStreamNum_; ++i) real += uint32_t(streamInfos_[i].acceptedCount());
  if (statics_) {
    statics_->addRealUplinkStreamNum(real);
    statics_->addMaxUplinkStreamNum(curUplinkStreamNum_);
  }
  MediaLog(kMediaLogTrace, kP2PModule, "calUplinkStreamNum, realUplinkStreamNum %u, maxUplinkStreamNum %u", real,
           unsigned(curUplinkStreamNum_));
}

void PeerStreamManager::setUplinkLimit(uint8_t min, uint8_t max) {
  min = std::min(min, max);
  if (max != uplinkMax_) {
    PSM_LOG("set p2p total uplink max limit from %u to %u", unsigned(uplinkMax_), unsigned(max));
    uplinkMax_ = max;
    if (curUplinkStreamNum_ > max) curUplinkStreamNum_ = max;
  }
  if (min != uplinkMin_) {
    PSM_LOG("set p2p total uplink min limit from %u to %u", unsigned(uplinkMin_), unsigned(min));
    uplinkMin_ = min;
    if (curUplinkStreamNum_ < min) curUplinkStreamNum_ = min;
  }
  if (2u * curUplinkStreamNum_ < uint32_t(uplinkMin_) + uplinkMax_)
    curUplinkStreamNum_ = uint8_t(std::min<uint32_t>((uint32_t(uplinkMin_) + uplinkMax_) / 2, 10));
}

void PeerStreamManager::updateUplinkStreamNum(bool increase) {
  const uint8_t old = curUplinkStreamNum_;
  if (!increase && uplinkMin_ < curUplinkStreamNum_) --curUplinkStreamNum_;
  if (increase && curUplinkStreamNum_ < uplinkMax_) ++curUplinkStreamNum_;
  if (old != curUplinkStreamNum_)
    PSM_LOG("update curUplinkStreamNum from %u to %u", unsigned(old), unsigned(curUplinkStreamNum_));
  cycleSendCount_ = cycleRecvCount_ = 0;
  if (nodes_) nodes_->ResetAllUplinkCounts();
}

void PeerStreamManager::checkUplinkLossRate(uint32_t sent, uint32_t received) {
  cycleSendCount_ += sent;
  cycleRecvCount_ += received;
  if (cycleSendCount_ < 400) return;
  PSM_LOG("check uplink loss rate, sendCount %u, recvCount %u, curUplinkStreamNum %u", cycleSendCount_,
          cycleRecvCount_, unsigned(curUplinkStreamNum_));
  const uint32_t s = cycleSendCount_, r = cycleRecvCount_;
  if (r * 100 >= s * 99) return updateUplinkStreamNum(true);
  if (r * 100 >= s * 95) {
    cycleSendCount_ = cycleRecvCount_ = 0;
    if (nodes_) nodes_->ResetAllUplinkCounts();
    return;
  }
  uint32_t worst = 0;
  if (!findMaxLossRatePeer(s, r, &worst)) return updateUplinkStreamNum(false);
  const UNodeInfo node = nodes_->GetNodeInfo(worst);
  PSM_LOG("max loss rate, uid %u, myCycleSendCount %u, peerCycleRecvCount %u", node.uid, node.reportedSent,
          node.reportedRecv);
  const uint32_t s2 = s - std::min(s, node.reportedSent), r2 = r - std::min(r, node.reportedRecv);
  if (r2 * 100 < s2 * 95) return updateUplinkStreamNum(false);
  PSM_LOG("update uplink stream num next cycle");
  cycleSendCount_ = s2;
  cycleRecvCount_ = r2;
  nodes_->ResetNodeUplinkCounts(worst);
}

bool PeerStreamManager::findMaxLossRatePeer(uint32_t s, uint32_t r, uint32_t* uid) {
  if (!nodes_) return false;
  std::vector<UNodeInfo> list;
  nodes_->GetNodeList(list);
  bool found = false;
  uint32_t bsc = 0, brc = 0;
  for (const UNodeInfo& n : list) {
    if (uint64_t(r - brc) * (s - n.reportedSent) < uint64_t(s - bsc) * (r - n.reportedRecv)) {
      *uid = n.uid, bsc = n.reportedSent, brc = n.reportedRecv, found = true;
    }
  }
  return found;
}

void PeerStreamManager::addPeerSendRecvCount(uint32_t uid, uint32_t sent, uint32_t received) {
  received = std::min(received, sent);
  if (auto it = peerStatics_.find(uid); it != peerStatics_.end()) it->second->addSendRecvCount(sent, received);
}

void PeerStreamManager::kickBadPeers(uint32_t cycle, uint32_t now) {
  std::set<uint32_t> kicked;
  kickByPublishingTimeout(kicked, now);
  if (cycle % 10 == 0 && nodes_ && peerStatics_.size() > 20) kickByLossRateAndRtt(kicked);
  for (uint32_t uid : kicked) {
    if (isProxyUid(uid) || !nodes_) continue;
    const UNodeInfo node = nodes_->GetNodeInfo(uid);
    if (node.uid != uid) continue;
    onPeerLeave(uid, node.reportedSent, node.reportedRecv, 4);
    nodes_->KickNode(uid, now);
  }
}

void PeerStreamManager::kickByPublishingTimeout(std::set<uint32_t>& kicked, uint32_t now) {
  std::map<uint32_t, uint32_t> counts;
  for (auto it = publishingTimeouts_.begin(); it != publishingTimeouts_.end();) {
    const uint32_t uid = uint32_t(*it);
    const uint32_t time = uint32_t(*it >> 32);
    if (kicked.count(uid)) {
      it = publishingTimeouts_.erase(it);
      continue;
    }
    // A start still within the subscribing time-out may yet turn into publishing.
    if (now - time < kPublishingGraceMs) {
      ++it;
      continue;
    }
    if (++counts[uid] >= 3) {
      PSM_LOG("kick away peer by publishing timeout, uid %u", uid);
      kicked.insert(uid);
      it = publishingTimeouts_.erase(it);
      continue;
    }
    it = now - time >= 60001 ? publishingTimeouts_.erase(it) : std::next(it);
  }
  for (auto it = publishingTimeouts_.begin(); it != publishingTimeouts_.end();)
    it = kicked.count(uint32_t(*it)) ? publishingTimeouts_.erase(it) : std::next(it);
}

void PeerStreamManager::kickByLossRateAndRtt(std::set<uint32_t>& kicked) {
  std::vector<PeerStaticsInfo*> v;
  for (auto& [uid, info] : peerStatics_)
    if (!publisherCounts_.count(uid)) v.push_back(info.get());
  std::sort(v.begin(), v.end(), ComparePeerStaticsInfoByLossRate());
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    PeerStaticsInfo* p = *it;
    if (p->sendSum < 20) continue;
    if (kicked.size() >= 2 || uint64_t(p->recvSum) * 100 >= uint64_t(p->sendSum) * 85) break;
    PSM_LOG("kick away peer by loss rate, uid %u, sendCount %u, recvCount %u", p->uid, p->sendSum, p->recvSum);
    kicked.insert(p->uid);
  }
  std::sort(v.begin(), v.end(), ComparePeerStaticsInfoByRtt());
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    PeerStaticsInfo* p = *it;
    if (p->averageRtt() == 0xFFFFFFFFu) continue;
    if (kicked.size() >= 2 || p->averageRtt() <= 600) break;
    PSM_LOG("kick away peer by rtt, uid %u, rtt %u", p->uid, p->averageRtt());
    kicked.insert(p->uid);
  }
}
