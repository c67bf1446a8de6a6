// The peer stream manager's serving side: accepting subscribers (directly or confirmed by the proxy),
// subscription cycles, removals, silent subscribers, and the downstream lists passed up the tree.
#include <algorithm>
#include <string>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/p2p/P2PManager.h"
#include "media/p2p/P2PStaticsCollector.h"
#include "media/p2p/P2pNodeManager.h"
#include "media/p2p/PeerStreamManager.h"
#include "media/protocol/PeerSubscription.h"

namespace {
constexpr int32_t kP2PModule = 100;
}

#define PSM_LOG(...) MediaLog(kMediaLogInfo, kP2PModule, __VA_ARGS__)

void PeerStreamManager::onPeerSubscribeStream3(ProtocolP2PSubscribeStream3* msg) {
  // Without a node manager no partner can be noted or looked up, so the request is dropped
  // unanswered.
  if (!nodes_) return;
  const uint32_t sender = msg->fromUid;
  const uint8_t ssid = msg->streamIndex;
  PSM_LOG("PeerStreamManager::onPeerSubscribeStream3, from: %d, streamId: %llu, streamIndex: %d", int(sender),
          static_cast<unsigned long long>(msg->streamId), int(ssid));
  // With the mode off the peer is told that this partner leaves, in place of a per-sub-stream
  // result, so it need not go on asking for the other sub-streams.
  if (!modeOn()) {
    nodes_->NotifyPartnerLeave(sender, 2);
    return;
  }
  nodes_->NoteNodeReceive(sender, ProtocolP2PSubscribeStream3::kUri);
  if (!checkGroupId(msg->userGroupId, "onPeerSubscribeStream3")) return sendSubscribeRes(sender, ssid, 10);
  if (role_ != 1) return sendSubscribeRes(sender, ssid, 6);
  // This test has to come before streamInfos_ and publishers_ are indexed with ssid, since the
  // value comes straight from the message.
  if (ssid >= subStreamNum_) {
    PSM_LOG("!!!bug in func %s %u %u", "onPeerSubscribeStream3", unsigned(ssid), unsigned(subStreamNum_));
    return sendSubscribeRes(sender, ssid, 7);
  }
  if (msg->streamId != 0) {
    PSM_LOG("recv invalid subscribe form %u, ssid %u, streamId %u-%u", sender, unsigned(ssid),
            uint32_t(msg->streamId), uint32_t(msg->streamId >> 32));
    return sendSubscribeRes(sender, ssid, 10);
  }
  // sendSubscribe repeats a request until it is answered, so a second copy may arrive after the
  // first was accepted. It gets result 0 again, without new table entries or a second burst of
  // video.
  if (streamInfos_[ssid].hasAccepted(sender)) {
    PSM_LOG("recv duplicated subscribe, from %u, ssid %u", sender, unsigned(ssid));
    return sendSubscribeRes(sender, ssid, 0);
  }
  // This check can have a side effect: when bandwidth is used up, it may kick another subscriber
  // to make room. Nothing that could still refuse the request should therefore follow it.
  const uint8_t ret = checkAcceptSubscribe(sender, ssid, msg->subscriberUids);
  if (ret != 0) return rejectSubscribe(sender, ssid, ret);
  P2PStreamSeqs seqs = msg->streamSeqs;
  publishers_[ssid].clampRequestSeqs(seqs);
  // Without cycle detection the decision falls here and video starts at once. With it the peer is
  // only parked as subscribing (1), and onSubscribeRequestRes later turns it into an accepted one
  // (2) or removes it.
  if (!cycleDetectOn()) {
    acceptSubscribe(sender, ssid, seqs, msg->subscriberUids);
  } else {
    const uint32_t now = PlatTickCountMs();
    PSM_LOG("add subscribing %u, ssid %u, size %u", sender, unsigned(ssid), unsigned(seqs.size()));
    // The clamped sequences are stored with the entry because the server's answer does not bring
    // them back; grantSubscribe reads them again through copySeqs.
    streamInfos_[ssid].addSubscribing(sender, seqs);
    subscribers_[sender].set(sender, ssid, 1, now);
    PSM_LOG("send subscribe request, %u-%u, %u", sender, unsigned(ssid), msg->seq);
    protocol::session::PP2PSubscribeRequest f;
    f.userGroupId = groupId();
    f.publisherUid = myUid();
    f.subscriberUid = sender;
    f.streamIndex = ssid;
    f.subStreamNum = subStreamNum_;
    f.seq = msg->seq;
    ProtocolPtr<> req(NewHeapProtocol<ProtocolP2PSubscribeRequest>(f));
    if (req) sendToPeer(kServerUid, req.get());
  }
}

// Returns 0 to accept, 1 when there are no uplink streams, 2 for a cycle, 3 for an unknown peer
// and 4 when no weaker subscriber can be displaced. The cheap refusals come first, so nobody is
// kicked for a request that would fail anyway.
uint8_t PeerStreamManager::checkAcceptSubscribe(uint32_t uid, uint8_t ssid, const std::vector<uint32_t>& list) {
  if (curUplinkStreamNum_ == 0) {
    PSM_LOG("reject subscribe because curUplinkStreamNum is zero");
    return 1;
  }
  const PublisherInfo& p = publishers_[ssid];
  if (p.state != 0) {
    // The list names the peers already fed by the requester. If this client takes the sub-stream
    // from B and C asks with the list {B, C}, then C feeds B and B feeds this client, so serving C
    // would close a ring in which no fresh data enters.
    bool cycle = cycleDetectOn() ? uid == p.uid : std::find(list.begin(), list.end(), p.uid) != list.end();
    // The peer this client takes the sub-stream from cannot take it from this client. When both ask each other
    // at once, the one with the smaller uid serves.
    if (!cycle && uid == p.uid) cycle = p.state == 2 || myUid() > uid;
    // Example for two clients, 5 and 9, that are both still subscribing to each other: 9 finds 9 >
    // 5 and refuses, 5 finds 5 > 9 false and goes on to serve. Once the publisher is confirmed
    // (state 2), the request is refused whatever the uids are.
    if (cycle) {
      PSM_LOG("reject subscribe by detecting subscribe cycle");
      return 2;
    }
  }
  if (nodes_->GetNodeInfo(uid).uid == 0) {
    PSM_LOG("reject subscribe because there is no peer info");
    return 3;
  }
  if (getRemainBandWidth() != 0) {
    PSM_LOG("accept subscribe, because there is remain uplink band width");
    return 0;
  }
  return replaceWeakestSubscriber(uid, nodes_->GetNodeInfo(uid).uplinkBw);
}

// Finds the subscriber with the smallest uplink and gives up one of its sub-streams if the
// newcomer's uplink is strictly larger. With subscribers at 300 and 500, a newcomer at 400
// displaces the one at 300, while a newcomer at 300 gets 4. The strict comparison keeps equal
// peers from pushing each other out in turn.
uint8_t PeerStreamManager::replaceWeakestSubscriber(uint32_t uid, uint32_t bandwidth) {
  uint32_t victim = 0, victimBw = 0;
  bool found = false;
  for (const auto& [sub, info] : subscribers_) {
    const UNodeInfo node = nodes_->GetNodeInfo(sub);
    // A subscriber the node manager has no matching info for counts as 0 and is thus the first to
    // go.
    const uint32_t bw = node.uid == sub ? node.uplinkBw : 0;
    if (!found || bw < victimBw) victim = sub, victimBw = bw, found = true;
  }
  // Covers an empty table as well as a requester that is itself the weakest: it must not lose one
  // sub-stream to gain another.
  if (!found || victim == uid) return 4;
  if (victimBw < bandwidth) {
    const uint8_t ssid = subscribers_[victim].pickSsid();
    // kickSubscriber may erase the victim's entry from subscribers_, so no reference into that
    // entry may be used after this call.
    if (ssid != 0xFF) kickSubscriber(victim, ssid, 4);
    return 0;
  }
  return 4;
}

void PeerStreamManager::acceptSubscribe(uint32_t uid, uint8_t ssid, const P2PStreamSeqs& seqs,
                                        const std::vector<uint32_t>& list) {
  const uint32_t now = PlatTickCountMs();
  if (!streamInfos_[ssid].addAccepted(uid, list, seqs)) {
    PSM_LOG("failed to add subscriber %u, ssid %u", uid, unsigned(ssid));
  } else {
    PSM_LOG("add subscriber %u, ssid %u, size %u", uid, unsigned(ssid), unsigned(seqs.size()));
    subscribers_[uid].set(uid, ssid, 2, now);
  }
  // The answer leaves ahead of the video. Should it get lost, the subscriber still takes the first
  // video packet as acceptance, in checkPacketPublisher.
  sendSubscribeRes(uid, ssid, 0);
  sendVideoToNewPeer(uid, ssid, seqs);
  notifySubscribers(ssid);
}

// Second half of the confirmed path: the server's verdict on a request that onPeerSubscribeStream3
// parked. Replies go to the subscriber named in the message, not to the server that sent it.
void PeerStreamManager::onSubscribeRequestRes(ProtocolP2PSubscribeRequestRes* msg) {
  if (!nodes_) return;
  nodes_->NoteNodeReceive(kServerUid, ProtocolP2PSubscribeRequestRes::kUri);
  const uint32_t subscriber = msg->subscriberUid;
  // A count of its own carried as 32 bits: anything from 256 up is no sub-stream of this client.
  const uint32_t wideSsid = msg->streamIndex;
  // Clamped, not cast: 300 becomes 255, whereas a cast would turn it into 44, which could name a
  // real sub-stream. The range test below still looks at the wide value.
  const uint8_t ssid = uint8_t(std::min<uint32_t>(wideSsid, 0xFF));
  if (!checkGroupId(msg->userGroupId, "onSubscribeRequestRes")) return sendSubscribeRes(subscriber, ssid, 10);
  if (role_ != 1) return sendSubscribeRes(subscriber, ssid, 6);
  if (wideSsid >= subStreamNum_) {
    PSM_LOG("!!!bug in func %s %u %u", "onSubscribeRequestRes", wideSsid, unsigned(subStreamNum_));
    return sendSubscribeRes(subscriber, ssid, 7);
  }
  PSM_LOG("recv subscribe request res, %u, ssid %u, ret %u", subscriber, unsigned(ssid), unsigned(msg->result));
  if (streamInfos_[ssid].hasAccepted(subscriber)) {
    PSM_LOG("recv duplicated subscribe, from %u, ssid %u", subscriber, unsigned(ssid));
    return sendSubscribeRes(subscriber, ssid, 0);
  }
  // The entry may have expired, or the peer may have left, while the request was under way. Then
  // there is nobody to answer and the verdict is dropped.
  auto it = subscribers_.find(subscriber);
  if (it == subscribers_.end()) {
    PSM_LOG("failed to find subscriber %u, ssid %u", subscriber, unsigned(ssid));
    return;
  }
  // An entry for another sub-stream is not enough: the verdict counts only while this very
  // sub-stream is waiting for one.
  if (!it->second.isSubscribing(ssid)) {
    PSM_LOG("failed to handle subscribe request res, subscriber %u is not subscribing, ssid %u", subscriber,
            unsigned(ssid));
    return;
  }
  if (msg->result == 0) {
    grantSubscribe(subscriber, ssid);
  } else {
    MediaLog(kMediaLogError, kP2PModule, "PeerStreamManager::onSubscribeRequestRes, reject subscribe from %d for reasion %d.",
             int(subscriber), int(msg->result));
    rejectSubscribe(subscriber, ssid, msg->result);
  }
}

// Counterpart of acceptSubscribe for a confirmed peer: it moves the waiting entry to the accepted
// ones, then answers, sends video and passes the new list up in the same order.
void PeerStreamManager::grantSubscribe(uint32_t uid, uint8_t ssid) {
  const uint32_t now = PlatTickCountMs();
  StreamInfo& info = streamInfos_[ssid];
  PSM_LOG("StreamInfo::addSubscriberNew, m_subscriberTrees.size: %d, m_subscribingTrees.size: %d",
          int(info.acceptedCount()), int(info.subscribingCount()));
  if (!info.addSubscriberNew(uid)) {
    PSM_LOG("failed to add subscriber %u, ssid %u", uid, unsigned(ssid));
  } else {
    PSM_LOG("add subscriber %u, ssid %u", uid, unsigned(ssid));
    subscribers_[uid].set(uid, ssid, 2, now);
  }
  sendSubscribeRes(uid, ssid, 0);
  P2PStreamSeqs seqs;
  info.copySeqs(uid, seqs);
  sendVideoToNewPeer(uid, ssid, seqs);
  notifySubscribers(ssid);
}

// Also called for peers that were not entered in any table. rmSubscriber then returns false and
// the publisher above is not bothered, but the refusal is sent either way.
void PeerStreamManager::rejectSubscribe(uint32_t uid, uint8_t ssid, uint8_t ret) {
  if (rmSubscriber(uid, ssid)) notifySubscribers(ssid);
  sendSubscribeRes(uid, ssid, ret);
}

void PeerStreamManager::sendSubscribeRes(uint32_t uid, uint8_t ssid, uint8_t ret) {
  PSM_LOG("send subscribe res %u-%u, ret %u", uid, unsigned(ssid), unsigned(ret));
  protocol::session::PP2PSubscribeStreamRes3 f;
  f.fromUid = myUid();
  f.userGroupId = groupId();
  f.subStreamNum = subStreamNum_;
  f.streamIndex = ssid;
  f.result = ret;
  ProtocolPtr<> msg(NewHeapProtocol<ProtocolP2PSubscribeStreamRes3>(f));
  if (msg) sendToPeer(uid, msg.get());
}

// Takes the peer out of both tables that describe it, the sub-stream's tree and the per-subscriber
// entries. Both removals run before the result is tested, so a peer held by just one of them is
// cleared too, though the call then returns false.
bool PeerStreamManager::rmSubscriber(uint32_t uid, uint8_t ssid) {
  if (ssid >= kMaxSubStreams) return false;
  const bool tree = streamInfos_[ssid].remove(uid, PlatTickCountMs());
  bool entry = false;
  if (auto it = subscribers_.find(uid); it != subscribers_.end()) {
    entry = it->second.removeSsid(ssid);
    // The entry goes with its last sub-stream, which invalidates iterators to it. Code walking
    // subscribers_ must not call this from inside the loop.
    if (it->second.count() == 0) subscribers_.erase(it);
  }
  if (!(tree && entry)) return false;
  PSM_LOG("rm subscriber %u, ssid %u", uid, unsigned(ssid));
  return true;
}

void PeerStreamManager::kickSubscriber(uint32_t uid, uint8_t ssid, uint8_t ret) {
  const uint32_t now = PlatTickCountMs();
  P2PStreamSeqs from;
  // Has to be read before rmSubscriber, which removes the entry the sequences belong to.
  streamInfos_[ssid].copySeqs(uid, from);
  if (rmSubscriber(uid, ssid)) {
    // The handover pairs where the subscriber stood with this client's own lastSeqs. When the peer
    // leaves by itself, onPeerRemoveSubscribe3 takes the second set from its message instead.
    handovers_[ssid].record(uid, from, publishers_[ssid].lastSeqs, subStreamNum_, now);
    notifySubscribers(ssid);
  }
  sendSubscribeRes(uid, ssid, ret);
}

// The subscriber ends the sub-stream itself, so it gets no answer, unlike a kicked one.
void PeerStreamManager::onPeerRemoveSubscribe3(ProtocolP2PRemoveSubscribe3* msg) {
  if (!nodes_) return;
  const uint32_t sender = msg->fromUid;
  nodes_->NoteNodeReceive(sender, ProtocolP2PRemoveSubscribe3::kUri);
  if (!checkGroupId(msg->userGroupId, "onPeerRemoveSubscribe3")) return;
  const uint8_t ssid = msg->streamIndex;
  PSM_LOG("recv rm subscribe form %u, ssid %u", sender, unsigned(ssid));
  if (ssid >= subStreamNum_) return;
  const uint32_t now = PlatTickCountMs();
  P2PStreamSeqs from;
  // Same order as in kickSubscriber: sequences first, removal second.
  streamInfos_[ssid].copySeqs(sender, from);
  if (rmSubscriber(sender, ssid)) {
    handovers_[ssid].record(sender, from, msg->streamSeqs, subStreamNum_, now);
    notifySubscribers(ssid);
  }
}

// Tells this client's publisher who is fed below it. The publisher stores the list and calls its
// own notifySubscribers, so a change climbs the tree hop by hop until it meets a client whose
// publisher is the proxy or not yet confirmed.
void PeerStreamManager::notifySubscribers(uint8_t ssid) {
  if (cycleDetectOn() || ssid >= subStreamNum_) return;
  const PublisherInfo& p = publishers_[ssid];
  if (p.state != 2 || isProxyUid(p.uid)) return;
  protocol::session::PP2PNotifySubscribers f;
  f.fromUid = myUid();
  f.streamId = 0;
  f.streamIndex = ssid;
  f.subscriberUids = streamInfos_[ssid].treeMembers();
  // Adding itself makes the list cover the whole branch: client 7 feeding 8 and 9 sends {8, 9, 7}.
  f.subscriberUids.push_back(myUid());
  ProtocolPtr<> msg(NewHeapProtocol<ProtocolP2PNotifySubscribers>(f));
  if (msg) sendToPeer(p.uid, msg.get());
}

void PeerStreamManager::onPeerNotifySubscribers(ProtocolP2PNotifySubscribers* msg) {
  if (!nodes_) return;
  const uint32_t sender = msg->fromUid;
  nodes_->NoteNodeReceive(sender, MakeUri(43, kPeerService));
  const uint8_t ssid = msg->streamIndex;
  // Only an accepted subscriber may describe a branch; a list from anyone else would put strangers
  // into the tree.
  if (role_ != 1 || ssid >= subStreamNum_ || !streamInfos_[ssid].hasAccepted(sender)) return;
  // A list longer than any tree of this net is cut: it is only used to find cycles.
  std::vector<uint32_t> list = msg->subscriberUids;
  if (list.size() > 4096) list.resize(4096);
  streamInfos_[ssid].replaceDownstream(sender, list, PlatTickCountMs());
  const PublisherInfo& p = publishers_[ssid];
  // Runs after the new list is stored, because the ring shows only then: if this client's own
  // publisher is found below it, data would circle. The sender's branch is cut off with result 2.
  if (p.state != 0 && !isProxyUid(p.uid) && streamInfos_[ssid].isTreeMember(p.uid)) {
    PSM_LOG("there is subscribe cycle form %u to %u", myUid(), p.uid);
    rmSubscriber(sender, ssid);
    sendSubscribeRes(sender, ssid, 2);
  }
  // Needed in both outcomes, since the list above must either gain the sender's branch or lose it.
  notifySubscribers(ssid);
}

// Works in two passes. The first expires entries and collects silent peers, the second removes
// them, because onSubscriberLeave erases from subscribers_ and would break the iteration.
void PeerStreamManager::checkSubscriberTimeout(uint32_t now) {
  std::vector<uint32_t> silent;
  for (auto it = subscribers_.begin(); it != subscribers_.end();) {
    it->second.expire(now);
    if (it->second.count() == 0) {
      it = subscribers_.erase(it);
      continue;
    }
    if (it->second.timedOut(now)) silent.push_back(it->first);
    ++it;
  }
  if (silent.empty()) return;
  PSM_LOG("check subscriber timeout %u", unsigned(silent.size()));
  for (uint32_t uid : silent) onSubscriberLeave(uid);
}

void PeerStreamManager::onSubscriberLeave(uint32_t uid) {
  PSM_LOG("on subscriber leave, uid %u", uid);
  // The list is passed up separately for each sub-stream that really lost the peer, as each may
  // have a different publisher.
  for (uint32_t i = 0; i < subStreamNum_; ++i)
    if (rmSubscriber(uid, uint8_t(i))) notifySubscribers(uint8_t(i));
  // Entries the tables no longer hold (subscribing ones) go too.
  subscribers_.erase(uid);
}

// Only sends the refusals. Both tables stay as they are, so clearing them is left to the caller.
void PeerStreamManager::rejectAllSubscribers(uint8_t ret) {
  for (const auto& [uid, info] : subscribers_)
    for (const auto& [ssid, entry] : info.entries) sendSubscribeRes(uid, ssid, ret);
}

// Empties the trees but leaves subscribers_ alone; the two must be cleared together to stay in
// step.
void PeerStreamManager::clearSubscriberTrees() {
  for (uint32_t i = 0; i < subStreamNum_; ++i) streamInfos_[i].clearLists();
}

// Offers each known peer to the candidates of each sub-stream. The pointer handed over is still
// owned by peerStatics_, and onPublisherLeave takes a peer out of the candidate tables before
// erasing it there.
void PeerStreamManager::addPeersToCandidates() {
  for (const auto& [uid, info] : peerStatics_)
    for (uint32_t i = 0; i < subStreamNum_; ++i) candidates_[i].add(uid, info.get());
}
