// The peer stream manager's subscribing side: choosing a publisher per sub-stream, subscribing with retries
// and time-outs, keeping or switching publishers, refusals and publishers leaving.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/p2p/P2PManager.h"
#include "media/p2p/P2PStaticsCollector.h"
#include "media/p2p/P2pNodeManager.h"
#include "media/p2p/PeerStreamManager.h"
#include "media/protocol/PeerSubscription.h"
#include "media/protocol/VideoStream.h"

namespace {
constexpr int32_t kP2PModule = 100;
// Half the 12000 ms after which checkPublisherPublishingTimeout drops a publisher, so a silent
// peer stops being chosen well before it is given up.
constexpr uint32_t kSilentPeerMs = 6000;

// For log lines only: it prints the upper 32 bits of the stream id, so ids that differ only in the
// lower half look the same.
std::string seqsText(const P2PStreamSeqs& seqs) {
  std::string s;
  for (const auto& [id, seq] : seqs) s += std::to_string(uint32_t(id >> 32)) + "-" + std::to_string(seq) + " ";
  return s;
}
}  // namespace

#define PSM_LOG(...) MediaLog(kMediaLogInfo, kP2PModule, __VA_ARGS__)

// Gives a publisher to each sub-stream in state 0. State 1 means asked but not confirmed, state 2
// confirmed; both are left alone.
void PeerStreamManager::subscribeRemainStream() {
  if (!nodes_) return;
  const uint32_t now = PlatTickCountMs();
  bool logged = false;
  for (uint32_t i = 0; i < subStreamNum_; ++i) {
    if (publishers_[i].state != 0) continue;
    if (!logged) PSM_LOG("subscribe remain stream"), logged = true;
    // Collected anew in each round, because every subscribe call raises a publisher's count and
    // may bring it to the cap.
    const std::set<uint32_t> excluded = collectExcludedPublishers(uint8_t(i));
    uint32_t uid = 0;
    uint8_t flag = 0;
    if (selectPublisher(uint8_t(i), &uid, &flag, excluded)) subscribe(uid, uint8_t(i), flag, now);
  }
}

// Makes the same choice for one sub-stream that has just lost its publisher. If nobody fits, it
// stays in state 0, where subscribeRemainStream can pick it up later.
void PeerStreamManager::subscribeSubStream(uint8_t ssid, uint32_t now) {
  const std::set<uint32_t> excluded = collectExcludedPublishers(ssid);
  uint32_t uid = 0;
  uint8_t flag = 0;
  if (selectPublisher(ssid, &uid, &flag, excluded)) subscribe(uid, ssid, flag, now);
}

// Builds the set of uids that must not serve this sub-stream: those its tree rules out, peers
// already serving their share, and this client itself.
std::set<uint32_t> PeerStreamManager::collectExcludedPublishers(uint8_t ssid) const {
  std::set<uint32_t> out;
  streamInfos_[ssid].collectExcluded(out);
  const uint32_t cap = std::max<uint32_t>(subStreamNum_ / 6, 3);
  // The cap holds only if the known peers could carry all sub-streams while staying below it. With
  // 30 sub-streams the cap is 5: 8 peers give 4 * 8 = 32 > 30 and it applies, 7 peers give 28 and
  // it does not.
  if ((cap - 1) * peerStatics_.size() > subStreamNum_) {
    std::map<uint32_t, uint32_t> perPublisher;
    for (uint32_t i = 0; i < subStreamNum_; ++i)
      if (publishers_[i].state != 0 && !isProxyUid(publishers_[i].uid)) ++perPublisher[publishers_[i].uid];
    for (const auto& [uid, n] : perPublisher)
      if (n >= cap) out.insert(uid);
  }
  // A confirmed publisher must stay eligible, or keepOrSwitchPublisher could not choose to keep
  // it. The own uid is added after this line so that nothing lifts it again.
  if (publishers_[ssid].state == 2) out.erase(publishers_[ssid].uid);
  out.insert(myUid());
  return out;
}

// Picks a publisher and returns false when there is none. The outputs count only on true. On the
// direct proxy path below, parasOut is left untouched.
bool PeerStreamManager::selectPublisher(uint8_t ssid, uint32_t* uid, uint8_t* flag, const std::set<uint32_t>& excluded,
                                        PublisherSelectorParas* parasOut) {
  if (p2p_ && p2p_->getPeerType() == 1 && serverNode_.available()) {
    *uid = kServerUid;
    *flag = 1;
    return true;
  }
  PublisherSelectorParas paras;
  const PublisherInfo& p = publishers_[ssid];
  paras.currentPublisher = p.uid;
  paras.uplinkBandwidth = host_ ? host_->GetUplinkBandwidth(appId_) : 0;
  paras.subStreamIndex = ssid;
  // The proxy is preferred while no minimum is known or it is already serving. Otherwise it takes
  // an uplink above the minimum and a draw that succeeds 2 times in 10. After a refusal by the
  // proxy the minimum is 0xFFFFFFFF, which no 32-bit bandwidth exceeds.
  if (srvSbcrbrMinBw_ == 0 || p.uid == kServerUid)
    paras.preferServer = 1;
  else
    paras.preferServer = paras.uplinkBandwidth > srvSbcrbrMinBw_ && rand() % 10 < 2 ? 1 : 0;
  paras.downlinkResendCount = p.resendCount;
  if (parasOut) *parasOut = paras;
  // The proxy is not asked while its last failure is recent, nor a peer silent for two ping periods.
  std::set<uint32_t> skip = excluded;
  // The proxy goes by two uids, kServerUid and 0, and both have to be skipped.
  if (!serverNode_.available()) skip.insert(kServerUid), skip.insert(0);
  if (nodes_) {
    const uint32_t now = PlatTickCountMs();
    // Inside this loop uid is the map key and hides the output parameter of the same name.
    for (const auto& [uid, info] : peerStatics_) {
      if (isProxyUid(uid)) continue;
      const UNodeInfo node = nodes_->GetNodeInfo(uid);
      if (node.uid != uid || now - node.lastRecvTime >= kSilentPeerMs) skip.insert(uid);
    }
  }
  // Sub-streams being subscribed count as load too, so one pass spreads them.
  std::map<uint32_t, uint8_t> load;
  // The sub-stream being decided is left out, so its present publisher is not charged for the very
  // load in question.
  for (uint32_t i = 0; i < subStreamNum_; ++i)
    if (publishers_[i].state != 0 && i != ssid) ++load[publishers_[i].uid];
  if (!candidates_[ssid].choose(paras, skip, uid, &load)) return false;
  *flag = *uid == 0 ? 0 : 1;
  return true;
}

// Overwrites the sub-stream's record, so a former publisher must have been removed first, or its
// publisherCounts_ entry would never go down again. The record is complete before sendSubscribe,
// which reads sequences from it.
void PeerStreamManager::subscribe(uint32_t uid, uint8_t ssid, uint8_t flag, uint32_t now) {
  PublisherInfo& p = publishers_[ssid];
  p.state = 1;
  p.uid = uid;
  p.appId = appId_;
  // The two times part later: retries move lastSendTime, while subscribeTime stays and measures
  // the whole attempt.
  p.subscribeTime = p.lastSendTime = now;
  p.lastRecvTime = 0;
  PSM_LOG("add publishing, ssid %u, uid %u, subscribeT %u", unsigned(ssid), uid, now);
  // Publishing by a peer starts here. The record stays only when the attempt times out, so a peer that three
  // times within a minute does not start publishing is kicked.
  if (!isProxyUid(uid)) addPublishingTimeoutRecord(uid, ssid, now);
  sendSubscribe(uid, flag, ssid);
}

// The key holds the start time in the upper 32 bits and the uid in the lower ones. The start is
// also kept per sub-stream, because endPublishingRecord must rebuild exactly this key to find the
// record.
void PeerStreamManager::addPublishingTimeoutRecord(uint32_t uid, uint8_t ssid, uint32_t now) {
  publishingStarts_[ssid] = now;
  publishingTimeouts_.insert(uint64_t(now) << 32 | uid);
}

// Called when an attempt ends in some way other than a time-out. It must run before the next
// subscribe on the same sub-stream, which overwrites publishingStarts_ and with it the way to the
// old key.
void PeerStreamManager::endPublishingRecord(uint32_t uid, uint8_t ssid) {
  if (isProxyUid(uid)) return;
  auto r = publishingTimeouts_.find(uint64_t(publishingStarts_[ssid]) << 32 | uid);
  if (r != publishingTimeouts_.end()) publishingTimeouts_.erase(r);
}

void PeerStreamManager::sendSubscribe(uint32_t uid, uint8_t flag, uint8_t ssid) {
  // Retries come through here as well, so the count rises with each sending and tells repeated
  // requests apart.
  const uint32_t count = ++subscribeCounts_[ssid];
  protocol::session::PP2PSubscribeStream3 f;
  f.fromUid = myUid();
  f.userGroupId = groupId();
  f.subStreamNum = subStreamNum_;
  f.streamIndex = ssid;
  f.streamId = 0;
  if (cycleDetectOn() && !isProxyUid(uid)) {
    f.subscriberUids = streamInfos_[ssid].treeMembers();
    f.subscriberUids.push_back(myUid());
  }
  f.tv = flag;
  publishers_[ssid].getSubscribeSeqs(f.streamSeqs);
  // The single field is filled only when there is exactly one stream; with none or several it says
  // kNoSeq and the map has to be read.
  f.streamSeq = f.streamSeqs.size() == 1 ? f.streamSeqs.begin()->second : kNoSeq;
  f.seq = count;
  ProtocolPtr<> msg(NewHeapProtocol<ProtocolP2PSubscribeStream3>(f));
  if (!msg) return;
  sendToPeer(uid, msg.get());
  PSM_LOG("send subscribe %u-%u-%u, %stv %u-%u", appId_, uid, unsigned(ssid), seqsText(f.streamSeqs).c_str(),
          unsigned(flag), count);
}

void PeerStreamManager::onPeerSubscribeStreamRes3(ProtocolP2PSubscribeStreamRes3* msg, uint32_t sender) {
  if (!nodes_) return;
  nodes_->NoteNodeReceive(sender, ProtocolP2PSubscribeStreamRes3::kUri);
  // An answer that carries this client's own uid as sender is taken as coming from the proxy.
  uint32_t uid = sender == myUid() ? kServerUid : sender;
  if (!checkGroupId(msg->userGroupId, "onPeerSubscribeStreamRes3") || role_ != 1) return;
  const uint8_t ssid = msg->streamIndex;
  PSM_LOG("recv subscribe res form %u, ssid %u, ret %u", uid, unsigned(ssid), unsigned(msg->result));
  if (ssid >= subStreamNum_) {
    PSM_LOG("!!!bug in func %s %u %u", "onPeerSubscribeStreamRes3", unsigned(ssid), unsigned(subStreamNum_));
    return;
  }
  const uint32_t now = PlatTickCountMs();
  // Both 0 and 9 mean success; 9 is the code addPublisher expects from the proxy.
  if (msg->result == 0 || msg->result == 9)
    addPublisher(uid, ssid, msg->result, now);
  else
    onSubscribeFailed(uid, ssid, msg->result, now);
}

// Turns a pending attempt into a confirmed publisher. It is reached by the answer or by the first
// video packet, whichever comes first, and a call that matches no pending attempt changes nothing.
void PeerStreamManager::addPublisher(uint32_t uid, uint8_t ssid, uint8_t ret, uint32_t now) {
  PublisherInfo& p = publishers_[ssid];
  // The attempt may have been recorded under uid 0 while the answer names kServerUid; the
  // comparisons below need the recorded form.
  if (uid == kServerUid && p.uid == 0 && p.state != 0) uid = 0;
  // A late answer after the first packet ends here; otherwise publisherCounts_ would count the
  // sub-stream twice.
  if (p.state == 2 && p.uid == uid) return;
  if (p.state == 1 && p.uid == uid) {
    if (uid == kServerUid && ret != 9) PSM_LOG("!!!bug, in %s. error response from server", "addPublisher");
    // Measured from the start of the attempt, not from the last retry: started at 10000, retried
    // at 11667 and answered at 11900 gives 1900.
    const uint32_t latency = isProxyUid(uid) ? 0 : now - p.subscribeTime;
    candidates_[ssid].recordResult(uid, 0);
    candidates_[ssid].addSubscribeLatency(uid, latency);
    if (!isProxyUid(uid)) {
      if (auto it = peerStatics_.find(uid); it != peerStatics_.end()) it->second->addRtt(latency);
      endPublishingRecord(uid, ssid);
    }
    // Spreads the keep-or-switch checks over the period so that they do not all fall due together.
    // With a period of 10000 and 10 sub-streams, sub-stream 3 gets 3000. subscribeTime may
    // therefore lie ahead of now.
    const uint32_t offset = keepPeriod() * ssid / subStreamNum_;
    p.state = 2;
    p.uid = uid;
    p.appId = appId_;
    p.lastRecvTime = now;
    p.subscribeTime = now + offset;
    PSM_LOG("add publisher, ssid %u, uid %u, subscribeT %u", unsigned(ssid), uid, p.subscribeTime);
    ++publisherCounts_[uid];
    if (statics_) statics_->addSubscribeSuccess();
    return;
  }
  PSM_LOG("failed to add publisher, %u-%u-%u-%u", p.uid, uid, unsigned(p.state), unsigned(ssid));
}

// Handles a refusal: drops the publisher, notes the failure and looks for another one at once.
void PeerStreamManager::onSubscribeFailed(uint32_t uid, uint8_t ssid, uint8_t ret, uint32_t now) {
  PublisherInfo& p = publishers_[ssid];
  if (uid == kServerUid && p.uid == 0 && p.state != 0) uid = 0;
  // Read before rmPublisher, which clears the state.
  const uint8_t stateBefore = p.state;
  // A refusal from someone who is not the current publisher of this sub-stream is stale and must
  // not disturb the present one.
  if (!rmPublisher(uid, ssid)) return;
  if (stateBefore == 1) endPublishingRecord(uid, ssid);
  static const std::set<uint8_t> kBandwidthCodes = {1, 3, 4, 5, 6, 7, 10, 11};
  if (kBandwidthCodes.count(ret)) {
    if (auto it = peerStatics_.find(uid); it != peerStatics_.end()) it->second->subscriberMinBw = 0xFFFFFFFFu;
    if (isProxyUid(uid)) {
      srvSbcrbrMinBw_ = 0xFFFFFFFFu;
      serverNode_.failed(now);
    }
  }
  if (!isProxyUid(uid)) {
    if (ret == 2 || ret == 3 || ret == 4 || ret == 7 || ret == 10) {
      // A time as the result marks a failure, where addPublisher passes 0 for success. The latency
      // of 5000 equals the full time-out of a peer, so a refusal weighs as much as silence.
      candidates_[ssid].recordResult(uid, now);
      candidates_[ssid].addSubscribeLatency(uid, 5000);
    } else if (ret == 12 || ret == 13) {
      kickPeer(uid);
    }
  } else if (ret == 11) {
    candidates_[ssid].recordResult(uid, now);
    candidates_[ssid].addSubscribeLatency(uid, 5000);
  }
  // Comes after the bookkeeping above, so that the new choice already takes the failure into
  // account.
  subscribeSubStream(ssid, now);
  if (statics_) statics_->addSubscribeFailure();
}

// Needs nodes_ to be set. The node's counters are passed on from a copy, and the node itself is
// dropped last.
void PeerStreamManager::kickPeer(uint32_t uid) {
  const UNodeInfo node = nodes_->GetNodeInfo(uid);
  if (node.uid != uid) return;
  onPeerLeave(uid, node.reportedSent, node.reportedRecv, 5);
  nodes_->DropNode(uid);
}

// Clears the record only if uid really is the present publisher; on false nothing has changed.
// Callers read lastSeqs from the same record afterwards and so depend on clear() keeping them.
bool PeerStreamManager::rmPublisher(uint32_t uid, uint8_t ssid) {
  PublisherInfo& p = publishers_[ssid];
  const uint32_t want = uid == kServerUid && p.uid == 0 ? 0 : uid;
  if (p.state == 2) {
    if (p.uid != want) {
      PSM_LOG("failed to rm publisher1 %u, ssid %u", uid, unsigned(ssid));
      return false;
    }
    auto it = publisherCounts_.find(want);
    if (it == publisherCounts_.end()) {
      PSM_LOG("failed to rm publisher2 %u, ssid %u", uid, unsigned(ssid));
      return false;
    }
    p.clear();
    // Only confirmed publishers are counted, so this mirrors the increment in addPublisher; a
    // pending attempt below has no count to lower.
    if (--it->second == 0) publisherCounts_.erase(it);
    return true;
  }
  if (p.state == 1) {
    if (p.uid != want) {
      PSM_LOG("failed to rm publishing %u, ssid %u", uid, unsigned(ssid));
      return false;
    }
    PSM_LOG("rm publishing %u, ssid %u", uid, unsigned(ssid));
    p.clear();
    return true;
  }
  return false;
}

// Tells the old publisher where this client stopped. The receiving side puts these sequences into
// its handover record.
void PeerStreamManager::sendRmSubscribe(uint32_t uid, uint8_t ssid) {
  protocol::session::PP2PRemoveSubscribe3 f;
  f.fromUid = myUid();
  f.userGroupId = groupId();
  f.subStreamNum = subStreamNum_;
  f.streamIndex = ssid;
  f.streamId = 0;
  publishers_[ssid].copyLastSeqs(f.streamSeqs);
  f.streamSeq = f.streamSeqs.size() == 1 ? f.streamSeqs.begin()->second : kNoSeq;
  ProtocolPtr<> msg(NewHeapProtocol<ProtocolP2PRemoveSubscribe3>(f));
  if (!msg) return;
  sendToPeer(uid, msg.get());
  PSM_LOG("send rm subscribe %u-%u, %s", uid, unsigned(ssid), seqsText(f.streamSeqs).c_str());
}

// Checks each video packet against the publisher expected for its sub-stream: it refreshes a
// confirmed one, confirms a pending one, and asks an unexpected sender to stop.
void PeerStreamManager::checkPacketPublisher(ProtocolVideo* packet, uint32_t now) {
  if (!modeOn() || role_ != 1) return;
  const uint32_t seq = packet->Sequence();
  const uint32_t uid = packet->Uid();
  const uint8_t ssid = ssidOf(seq);
  PublisherInfo& p = publishers_[ssid];
  const uint32_t expected = p.uid == 0 && p.state != 0 ? kServerUid : p.uid;
  if (uid == expected && p.state != 0) {
    if (p.state == 2) {
      p.lastRecvTime = now;
    } else {
      PSM_LOG("recv subscribe res form %u, ssid %u", uid, unsigned(ssid));
      // Video can overtake or replace the answer, so it counts as one. The code passed is the one
      // addPublisher expects from that kind of publisher.
      addPublisher(uid, ssid, isProxyUid(uid) ? 9 : 0, now);
    }
    return;
  }
  const uint32_t last = p.getSavedSeq(packet->StreamId());
  PSM_LOG("recv packet from %u, expect from %u, seq %u, lastSeq %u, ssid %u", uid, expected, seq, last,
          unsigned(ssid));
  // Packets up to the saved sequence are the tail of a former subscription and need no answer.
  // With 500 saved, 480 is ignored and 520 shows that the sender is still serving, so it is asked
  // again to stop.
  if (last == kNoSeq || last < seq) sendRmSubscribe(uid, ssid);
}

// Periodic check of one sub-stream: chooses afresh as if it were free, then keeps the present
// publisher unless the choice is another one and rated better.
void PeerStreamManager::keepOrSwitchPublisher(uint8_t ssid, uint32_t now) {
  if (!nodes_) return;
  PublisherInfo& p = publishers_[ssid];
  if (!p.isDue(keepPeriod(), now)) return;
  const uint32_t cur = p.uid;
  // With uid 0 the check goes on only about 2 times in 10. subscribeTime is not touched on return,
  // so the sub-stream remains due and gets another draw at the next call.
  if (cur == 0 && rand() % 10 >= 2) return;
  const std::set<uint32_t> excluded = collectExcludedPublishers(ssid);
  uint32_t chosen = 0;
  uint8_t flag = 0;
  PublisherSelectorParas paras;
  if (!selectPublisher(ssid, &chosen, &flag, excluded, &paras)) return;
  if (chosen == cur || (cur == 0 && chosen == kServerUid)) {
    keepPublisher(ssid, cur, now);
    return;
  }
  if (candidates_[ssid].isBetter(chosen, cur == 0 ? kServerUid : cur, paras))
    switchPublisher(ssid, chosen, flag, now);
  else
    keepPublisher(ssid, chosen, now);
}

// Starts a new keep period. The present rtt goes in as a fresh latency sample, and resendCount
// restarts so that the next choice judges this period alone. The chosen uid is only logged.
void PeerStreamManager::keepPublisher(uint8_t ssid, uint32_t chosen, uint32_t now) {
  PublisherInfo& p = publishers_[ssid];
  PSM_LOG("keep publisher, ssid %u, uid %u-%u, t %u-%u", unsigned(ssid), p.uid, chosen, p.subscribeTime, now);
  const uint32_t rtt = isProxyUid(p.uid) || !nodes_ ? 0 : nodes_->GetNodeInfo(p.uid).rtt;
  candidates_[ssid].addSubscribeLatency(p.uid, rtt);
  p.subscribeTime = now;
  p.resendCount = 0;
}

void PeerStreamManager::switchPublisher(uint8_t ssid, uint32_t uid, uint8_t flag, uint32_t now) {
  PublisherInfo& p = publishers_[ssid];
  const uint32_t old = p.uid;
  const uint8_t oldState = p.state;
  PSM_LOG("switch publisher, old %u, new %u, ssid %u, now %u", old, uid, unsigned(ssid), now);
  // Has to precede subscribe, which replaces the start time this lookup relies on.
  if (oldState == 1) endPublishingRecord(old, ssid);
  if (rmPublisher(old, ssid)) {
    // The saved sequences let checkPacketPublisher tell the old publisher's last packets from
    // continued sending after the switch.
    saveSubscribeSeqs(old, ssid, oldState);
    sendRmSubscribe(old, ssid);
  }
  subscribe(uid, ssid, flag, now);
}

void PeerStreamManager::checkSubscribingTimeout(uint8_t ssid, uint32_t now) {
  PublisherInfo& p = publishers_[ssid];
  // With a start ahead of now, the unsigned difference below would wrap to a huge value and look
  // like a time-out.
  if (isBiggerUint32(p.subscribeTime, now)) return;
  const bool server = isProxyUid(p.uid);
  const uint32_t retry = server ? 3334 : 1667;
  // A peer is asked again after 1667 and 3334 ms and given up at 5000, so it gets at most two
  // retries; the proxy gets at most five within its 20000 ms.
  const uint32_t timeout = server ? 20000 : 5000;
  if (now - p.subscribeTime < timeout) {
    if (now - p.lastSendTime >= retry) {
      PSM_LOG("retry subscribe, uid %u, ssid %u", p.uid, unsigned(ssid));
      p.lastSendTime = now;
      sendSubscribe(p.uid, 1, ssid);
    }
    return;
  }
  PSM_LOG("subscribing timeout, uid %u, ssid %u, subscribeT %u, now %u", p.uid, unsigned(ssid), p.subscribeTime, now);
  const uint32_t uid = p.uid;
  // endPublishingRecord is left out on purpose here: the record that stays behind is what counts
  // the time-out against the peer.
  if (rmPublisher(uid, ssid)) onPublisherTimeout(uid, ssid, now, 0);
}

void PeerStreamManager::checkPublisherPublishingTimeout(uint8_t ssid, uint32_t now) {
  PublisherInfo& p = publishers_[ssid];
  if (isProxyUid(p.uid) || !nodes_) return;
  const UNodeInfo node = nodes_->GetNodeInfo(p.uid);
  if (node.uid == 0) {
    PSM_LOG("!!!bug in func %s, uid %u", "checkPublisherPublishingTimeout", p.uid);
    return;
  }
  // Goes by the last time anything was noted from the node, not by this sub-stream's own
  // lastRecvTime, so a pause in one sub-stream does not cost a live peer its place.
  if (now - node.lastRecvTime >= 12000) {
    PSM_LOG("subscribed timeout, uid %u, ssid %u, recvT %u, now %u", p.uid, unsigned(ssid), node.lastRecvTime, now);
    const uint32_t uid = p.uid;
    if (rmPublisher(uid, ssid)) onPublisherTimeout(uid, ssid, now, 2);
  }
}

void PeerStreamManager::saveSubscribeSeqs(uint32_t uid, uint8_t ssid, uint8_t previousState) {
  PublisherInfo& p = publishers_[ssid];
  // Cleared in any case, so sequences from an earlier publisher are not held against packets of a
  // later one. New ones are kept only for a peer that was confirmed.
  p.savedSeqs.clear();
  if (!isProxyUid(uid) && previousState == 2) p.savedSeqs = p.lastSeqs;
}

void PeerStreamManager::onPublisherTimeout(uint32_t uid, uint8_t ssid, uint32_t now, uint8_t previousState) {
  saveSubscribeSeqs(uid, ssid, previousState);
  sendRmSubscribe(uid, ssid);
  if (!isProxyUid(uid)) {
    if (auto it = peerStatics_.find(uid); it != peerStatics_.end()) it->second->subscriberMinBw = 0xFFFFFFFFu;
    candidates_[ssid].recordResult(uid, now);
    candidates_[ssid].addSubscribeLatency(uid, 5000);
    // Comes after the failure is recorded, so the choice can weigh it. For the proxy nothing is
    // chosen here; the sub-stream waits in state 0 for subscribeRemainStream.
    subscribeSubStream(ssid, now);
  }
  if (statics_) statics_->addPublisherFailure();
}

// Removes a peer everywhere. It leaves the candidate tables before any sub-stream chooses again,
// or it could be picked once more, and its statistics go last.
void PeerStreamManager::onPublisherLeave(uint32_t uid) {
  PSM_LOG("on publisher leave, uid %u", uid);
  publisherCounts_.erase(uid);
  const uint32_t now = PlatTickCountMs();
  for (auto& table : candidates_) table.remove(uid);
  for (uint32_t i = 0; i < subStreamNum_; ++i) {
    if (publishers_[i].state != 0 && publishers_[i].uid == uid) {
      if (publishers_[i].state == 1) endPublishingRecord(uid, uint8_t(i));
      // Cleared directly, because rmPublisher would find no count after the erase above and
      // refuse.
      publishers_[i].clear();
      subscribeSubStream(uint8_t(i), now);
    }
  }
  if (!isProxyUid(uid)) peerStatics_.erase(uid);
}

void PeerStreamManager::rmAllSubscribe() {
  PSM_LOG("rm all subscribe, streamId 0-0");
  for (uint32_t i = 0; i < subStreamNum_; ++i) {
    PublisherInfo& p = publishers_[i];
    if (p.state == 0) continue;
    // Copied because rmPublisher clears the record, while the message still needs the uid.
    const uint32_t uid = p.uid;
    if (p.state == 1) endPublishingRecord(uid, uint8_t(i));
    if (rmPublisher(uid, uint8_t(i))) sendRmSubscribe(uid, uint8_t(i));
  }
}

void PeerStreamManager::onStreamAlive(uint32_t uid, uint32_t minBw, bool alive) {
  if (!modeOn() || role_ != 1 || !host_ || !host_->IsValidPublisher(appId_, uid)) return;
  const uint32_t now = PlatTickCountMs();
  // Set whether or not the stream is alive. It also replaces the 0xFFFFFFFF left by a refusal, so
  // the proxy can be preferred again.
  srvSbcrbrMinBw_ = minBw;
  if (alive) {
    // 0 stands for not yet seen, so the first stamp is set once and only the last one moves on.
    if (firstAliveStamp_ == 0) firstAliveStamp_ = now;
    lastAliveStamp_ = now;
  }
  PSM_LOG("stream is %s, minBw %u, stamp %u-%u", alive ? "alive" : "not alive", minBw, firstAliveStamp_,
          lastAliveStamp_);
}
