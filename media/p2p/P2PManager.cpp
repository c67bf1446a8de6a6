/*
 * Runs the peer-to-peer video of one application id by passing timer ticks, received messages and
 * session changes to a node table, a sub-stream manager, a loss counter and a statistics collector
 * that it owns. A message from the network passes the source check, then traffic accounting, then
 * the node table, then the stream manager. Video from the proxy enters through onServerVideo and
 * is copied into the peer form first. Video goes back to the session under its speaker's uid, the
 * high half of the stream id. The parts hold plain pointers to each other, so the order of setup
 * and teardown matters.
 */
#include "media/p2p/P2PManager.h"

#include <string>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/cache/PlayStatistics.h"
#include "media/codec/StreamLossStatistics.h"
#include "media/link/LinkStatics.h"
#include "media/p2p/P2PStaticsCollector.h"
#include "media/p2p/P2pNodeManager.h"
#include "media/p2p/PeerStreamManager.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/PeerSubscription.h"
#include "media/protocol/StreamReports.h"
#include "media/protocol/VideoProxyNotices.h"
#include "media/protocol/VideoStream.h"

namespace {
constexpr int32_t kP2PModule = 100;

// The messages accountReceivedTraffic counts at all. A URI missing here is not counted, even if
// inPeerSet has it; 10447, 10450 and 10501 are in both sets.
bool inProxySet(uint32_t uri) {
  static const std::set<uint32_t> kSet = {
      MakeUri(10037), MakeUri(10436), MakeUri(10424), MakeUri(10483), MakeUri(10432), MakeUri(10430), MakeUri(10418),
      MakeUri(10420), MakeUri(10421), MakeUri(10422), MakeUri(10417), MakeUri(10416), MakeUri(10437), MakeUri(10448),
      MakeUri(10440), MakeUri(10442), MakeUri(10452), MakeUri(10438), MakeUri(10477), MakeUri(10490), MakeUri(10444),
      MakeUri(10450), MakeUri(10451), MakeUri(10447), MakeUri(10501)};
  return kSet.count(uri) != 0;
}

bool inPeerSet(uint32_t uri) {
  static const std::set<uint32_t> kSet = {
      MakeUri(36, kPeerService), MakeUri(37, kPeerService), MakeUri(38, kPeerService), MakeUri(39, kPeerService),
      MakeUri(27, kPeerService), MakeUri(28, kPeerService), MakeUri(40, kPeerService), MakeUri(10445),
      MakeUri(10446),            MakeUri(10447),            MakeUri(10449),            MakeUri(10500),
      MakeUri(10501),            MakeUri(43, kPeerService), MakeUri(50, kPeerService), MakeUri(51, kPeerService),
      MakeUri(52, kPeerService), MakeUri(53, kPeerService), MakeUri(10000, kPeerService),
      MakeUri(10001, kPeerService), MakeUri(10450)};
  return kSet.count(uri) != 0;
}
}  // namespace

P2PManager::P2PManager(P2PSessionHost* session, uint32_t appId, const P2PSessionIdentity& identity)
    : session_(session), identity_(identity), appId_(appId) {
  session_->AddPluginData(appId_);
  if (P2PLink* link = session_->FindMediaLink(appId_)) linkStatics_ = link->GetAttachedObject();
  statics_ = std::make_unique<P2PStaticsCollector>(appId_, identity_, session_);
  nodes_ = std::make_unique<P2pNodeManager>(session_, appId_, identity_);
  streams_ = std::make_unique<PeerStreamManager>(session_, appId_, identity_);
  streams_->setStatics(statics_.get());
  streams_->setNodeManager(nodes_.get());
  streams_->setP2PManager(this);
  streams_->setLinkStatics(linkStatics_);
  nodes_->setP2PManager(this);
  nodes_->setStreamManager(streams_.get());
  nodes_->setStatics(statics_.get());
  loss_ = std::make_unique<StreamLossStatistics>(appId_);
  // The session may already have settled a sub-stream count for the application.
  streams_->setSubStreamNum(session_->GetSubStreamCount(appId_));
  // Streams announced before this manager existed are caught up on here, in the order
  // onCurrentStreams uses: receivers, then bit rates, then publisher nodes.
  const std::set<uint64_t> ids = session_->GetStreamIds(appId_);
  MediaLog(kMediaLogInfo, kP2PModule, "P2PManager::P2PManager, streamIds.size(): %d", int(ids.size()));
  if (!ids.empty()) {
    handleNewStreams(ids);
    handleStreamBitRates(session_->GetStreamBitRates(appId_));
    refreshPublisherNodes();
  }
}

P2PManager::~P2PManager() {
  // The stream and node managers point at each other and at this object, so both are told to let
  // go before either is freed. The statistics collector, which both also point at, is freed after
  // them.
  streams_->detach();
  nodes_->shutdown();
  streams_.reset();
  nodes_.reset();
  statics_.reset();
  loss_.reset();
  MediaLog(kMediaLogInfo, kP2PModule, "P2PManager destroy %u", appId_);
}

bool P2PManager::CheckGroupId(uint64_t groupId, const char* caller) const {
  if (groupId == GetGroupId()) return true;
  MediaLog(kMediaLogInfo, kP2PModule, "%s, invalid groupId %u-%u, myGroupId %u-%u", caller, uint32_t(groupId >> 32),
           uint32_t(groupId), identity_.subSid, appId_);
  return false;
}

// ---- Streams

void P2PManager::handleNewStreams(const std::set<uint64_t>& ids) {
  MediaLog(kMediaLogInfo, kP2PModule, "handleNewStreams, size %d", int(ids.size()));
  for (uint64_t id : ids) {
    streams_->addStreamReceiver(id);
    loss_->AddStream(id);
  }
}

void P2PManager::handleRemovedStreams(const std::set<uint64_t>& ids) {
  for (uint64_t id : ids) {
    loss_->RemoveStream(id);
    streams_->deleteStreamReceiver(id);
    if (auto mgr = QualityStatisticsMgr::Instance()) mgr->RemovePlayStatics(appId_, id);
  }
  streams_->removeStreams(ids);
}

void P2PManager::handleStreamBitRates(const std::map<uint64_t, uint32_t>& rates) {
  if (rates.empty()) return;
  // Only the first entry counts, and the map is sorted, so that is the lowest stream id. Its high
  // half is the publisher: 0x0000109200000001 belongs to uid 4242. The publisher is given the old
  // total first and keeps it if the rate has not changed.
  const auto& [streamId, rate] = *rates.begin();
  const uint32_t publisher = uint32_t(streamId >> 32);
  const uint32_t old = session_->GetTotalBitRate();
  session_->SetStreamBitRate(publisher, old);
  if (rate != old) {
    onTotalBitRateChanged(old, rate);
    session_->SetStreamBitRate(publisher, rate);
    streams_->changeSubStreamNum(0xFFFFFFFFu);
    nodes_->changePeerNodeNum(0xFFFFFFFFu, 0xFFFFFFFFu);
  }
}

void P2PManager::onTotalBitRateChanged(uint32_t oldRate, uint32_t newRate) {
  MediaLog(kMediaLogInfo, kP2PModule, "recv publisher meta datas, newTotalBitRate %u, oldTotalBitRate %u", newRate,
           oldRate);
  // The total has to be stored first, because applyUplinkLimits reads it back from the session.
  session_->SetTotalBitRate(newRate);
  applyUplinkLimits();
  streams_->updateMaxJitterDelay();
}

void P2PManager::refreshPublisherNodes() {
  if (IsP2PModeOn()) nodes_->removePublisherNodes();
}

// Removal comes before adding, so an id in both sets ends up with a fresh receiver and loss
// counter. The rates are applied once the receivers exist.
void P2PManager::onCurrentStreams(const std::set<uint64_t>& removed, const std::set<uint64_t>& added,
                                  const std::map<uint64_t, uint32_t>& rates) {
  handleRemovedStreams(removed);
  handleNewStreams(added);
  handleStreamBitRates(rates);
  refreshPublisherNodes();
}

// ---- Timer and reports

void P2PManager::onTimer(uint32_t now) {
  ++tickCount_;
  streams_->onTimer(now);
  nodes_->OnTimer(now);
  // The report goes out on every 200th tick, which is every 20 seconds with ticks of 100 ms.
  // Without a link it is skipped before the loss counter is reset, so the next report covers the
  // longer span.
  if (tickCount_ % 200 != 0) return;
  P2PLink* link = session_->FindMediaLink(appId_);
  if (!link) return;
  const bool loggedIn = link->IsLoggedIn();
  statics_->setLinkLoggedIn(loggedIn);
  loss_->Compute();
  statics_->setAlf(loss_->GetLossRate());
  statics_->setLpc(loss_->GetFirstTotal());
  statics_->setSpl(loss_->GetFourthTotal());
  // Sent after the new loss figures are stored in the collector and before the counter starts
  // over.
  nodes_->sendStatics();
  loss_->Reset();
  if (loggedIn) sendReceiverULStaticsV2(link, link->GetSentProtocolCnt());
}

void P2PManager::sendReceiverULStaticsV2(P2PLink* link, uint32_t count) {
  ProtocolPtr<> msg(ProtocolPNotifyStreamPkgNum4::New(identity_.uid, GetGroupId(), count));
  if (msg) {
    platform::MutexLock lock(lock_);
    link->SendProtocol(kP2PLinkUdp, msg.get());
  }
  MediaLog(kMediaLogInfo, kP2PModule, "sendReceiverULStaticsV2 sendCount %u", count);
}

// ---- Configuration and mode

void P2PManager::applyUplinkLimits() {
  uint32_t max = session_->GetUplinkMaxAttribute();
  const uint32_t min = session_->GetUplinkMinAttribute();
  if (appId_ == 10057) {
    const uint32_t total = session_->GetTotalBitRate();
    // A higher total raises the limit in proportion: 300000 turns 20 into 40, and 40 into 80,
    // which the next line cuts to 60. Totals up to 150000 leave it unscaled. Other application ids
    // get at least 50 instead.
    if (total > 150000) max = uint32_t(double(total) / 150000.0 * max);
    max = std::min<uint32_t>(max, 60);
  } else {
    max = std::max<uint32_t>(max, 50);
  }
  streams_->setUplinkLimit(uint8_t(std::min<uint32_t>(min, 255)), uint8_t(std::min<uint32_t>(max, 255)));
}

void P2PManager::applyVideoConfig(const std::map<uint8_t, uint32_t>& config) {
  if (!IsP2PModeOn()) return;
  auto k30 = config.find(30), k31 = config.find(31), k32 = config.find(32);
  // The configuration counts only as a whole: if one of the three keys is missing or key 30 is 0,
  // nothing changes.
  if (k30 == config.end() || k31 == config.end() || k32 == config.end() || k30->second == 0) return;
  uint32_t min = 0, max = 0;
  nodes_->getPeerNodeNum(&min, &max);
  // The node counts bound tables this client keeps: at most 200 peers.
  const uint32_t nodes = std::min<uint32_t>(k31->second, 200);
  // Only the lower bound is compared; the upper one is derived from it. A configured 500 is cut to
  // 200 and gives 200 and 211.
  if (min != nodes) nodes_->setPeerNodeNum(nodes, nodes + 11);
  // The sub-stream count from the proxy divides sequence numbers and indexes 200-entry tables.
  const uint32_t subStreams = std::clamp<uint32_t>(k32->second, 1, 200);
  if (streams_->getMaxSubStreamNum() != subStreams) {
    // Subscriptions are dropped while the old count still holds, since the count decides which
    // packets belong to which sub-stream. Peers become candidates again under the new one.
    streams_->rmAllSubscribe();
    streams_->setSubStreamNum(subStreams);
    streams_->addPeersToCandidates();
  }
}

void P2PManager::onCycleDetectChanged() {
  if (!session_->IsVideoEnabled()) return;
  streams_->clearSubscriberTrees();
  streams_->rmAllSubscribe();
  streams_->subscribeRemainStream();
}

void P2PManager::switchToP2PMode() {
  MediaLog(kMediaLogInfo, kP2PModule, "switch to support p2p mode");
  if (!session_->IsVideoEnabled()) return;
  // The whole stream from the proxy is given up before sub-streams are subscribed one by one. With
  // video off there is nothing to move, so the switch stops above.
  session_->ResubscribeStream(appId_, false);
  nodes_->requestPeers();
  streams_->setPeerRole(1);
  streams_->subscribeRemainStream();
}

void P2PManager::switchToNonP2PMode() {
  MediaLog(kMediaLogInfo, kP2PModule, "switch to not support p2p mode");
  const bool video = session_->IsVideoEnabled();
  // With video on, subscriptions end in both directions and pending packets are flushed before the
  // managers are reset, as the reset comes too late for them. The proxy is asked for the whole
  // stream again last, when no peer state is left.
  if (video) {
    streams_->rmAllSubscribe();
    streams_->rejectAllSubscribers(12);
    streams_->flushPendingPackets();
  }
  nodes_->clear();
  nodes_->reset();
  streams_->reset();
  streams_->setPeerRole(0);
  if (video) session_->ResubscribeStream(appId_, true);
}

void P2PManager::EnableVideo(bool on) {
  if (!on || session_->IsVideoEnabled()) return;
  session_->SetVideoEnabled(true);
  streams_->setPeerRole(1);
  streams_->subscribeRemainStream();
}

void P2PManager::OnLocalAddressReported(uint32_t ip, uint16_t port) { nodes_->onOwnLocalAddress(ip, port); }
void P2PManager::OnOwnAddressReported(uint32_t ip, uint16_t port) { nodes_->onOwnWanAddress(ip, port); }
void P2PManager::addProxyPeer(uint32_t ip, uint16_t port, uint32_t upbw) { nodes_->addProxyPeer(ip, port, upbw); }
void P2PManager::leaveAllPeers() { nodes_->leaveAll(); }
void P2PManager::requestPeersFromProxy() { nodes_->requestPeers(); }

// ---- Received messages

void P2PManager::onProtocolArrived(ProtocolBase* msg, const P2PSource& source) {
  // A refused message leaves no trace in the counters or tables. An accepted one goes to both
  // managers, and each picks out what it handles.
  if (!nodes_->acceptSource(msg, source)) return;
  accountReceivedTraffic(msg);
  nodes_->onProtocol(msg);
  streams_->onProtocol(msg);
  if (msg->GetUri() == ProtocolP2PVideoPing3::kUri) onP2pVideoPing3(static_cast<ProtocolP2PVideoPing3*>(msg));
  // Peer video feeds the loss accounting of its stream.
  if (msg->GetUri() == ProtocolVideo::kPeerUri) {
    auto* video = static_cast<ProtocolVideo*>(msg);
    loss_->OnPacket(video->StreamId(), video->Sequence());
  }
}

void P2PManager::accountReceivedTraffic(ProtocolBase* msg) {
  const uint32_t uri = msg->GetUri();
  if (!inProxySet(uri) || !linkStatics_) return;
  const uint32_t length = msg->GetProtocolLength();
  if (uri == MakeUri(10417)) {
    linkStatics_->AddServerVideoFlow(length);
  } else if (uri == MakeUri(10447) && static_cast<ProtocolP2PSubscribeStreamRes3*>(msg)->fromUid == identity_.uid) {
    linkStatics_->AddServerSignalFlow(length);
  } else if (uri == MakeUri(10447)) {
    linkStatics_->AddOverlapFlow(length);
    statics_->addProxyStreamBytes(length);
  } else {
    linkStatics_->AddServerSignalFlow(length);
    // Here a message can count twice: 10450 is in both sets and adds to signalling and overlap,
    // 10436 to signalling only.
    if (inPeerSet(uri)) {
      linkStatics_->AddOverlapFlow(length);
      statics_->addProxyStreamBytes(length);
    }
  }
}

bool P2PManager::onServerVideo(ProtocolVideo* video) {
  if (!IsP2PModeOn()) return true;
  statics_->addOwnStreamBytes(video->GetProtocolLength());
  const uint32_t uid = video->Timestamp() == 0 ? 0 : 0xFFFFFFFFu;
  // The stream manager works on the peer form, so the packet is rebuilt under the peer URI and the
  // original stays untouched. Its uid becomes 0 for timestamp 0 and 0xFFFFFFFF otherwise. The copy
  // is handed over and not released here. Outside peer-to-peer mode, or when no copy can be made,
  // the answer is true.
  ProtocolVideo* copy = NewProtocolVideo(ProtocolVideo::kPeerUri, uid, video->AppId(), uint64_t(0), video->StreamId(),
                                         video->Sequence(), video->FrameType(), video->FrameIdx(), video->FrameNum(),
                                         video->PlayTime(), video->Timestamp(), video->RecvStatus(), video->Ext(),
                                         video->Data(), video->DataLength());
  if (!copy) return true;
  copy->setProtocolLength(video->GetProtocolLength());
  loss_->OnPacket(video->StreamId(), video->Sequence());
  return streams_->onServerVideo(copy, PlatTickCountMs());
}

void P2PManager::onSpeakerSyncTime3(ProtocolVideoSyncSpeakerTime3* msg) {
  if (!CheckGroupId(msg->userGroupId, "onSpeakerSyncTime3")) return;
  MediaLog(kMediaLogTrace, kP2PModule, "recv speaker %u, sync time info %u-%u, size: %u, codeRate %u", msg->speaker,
           msg->syncTime1, msg->syncTime2, unsigned(msg->streamTimes.size()), unsigned(msg->codeRate));
  for (const auto& [streamId, rate] : msg->streamTimes) {
    if (rate != 0) statics_->setStreamSyncValue(streamId, rate);
    onPublisherMetaData(streamId, msg->speaker, msg->valueE, msg->codeRate, msg->mapG);
  }
}

void P2PManager::onPublisherMetaData(uint64_t, uint32_t speaker, uint32_t minBw, uint32_t,
                                     const std::map<uint8_t, uint32_t>& meta) {
  std::string text;
  for (const auto& [k, v] : meta) text += std::to_string(k) + ":" + std::to_string(v) + " ";
  MediaLog(kMediaLogTrace, kP2PModule, "recv meta data, %s", text.c_str());
  // A missing key 255 means alive; only an explicit 0 reports the stream as gone.
  auto it = meta.find(255);
  const bool alive = it == meta.end() || it->second != 0;
  streams_->onStreamAlive(speaker, minBw, alive);
}

void P2PManager::onP2pVideoPing3(ProtocolP2PVideoPing3* msg) {
  if (!CheckGroupId(msg->userGroupId, "onP2pVideoPing3")) return;
  P2PLink* link = session_->FindMediaLink(appId_);
  if (msg->measureType != 1 || msg->measureValues.empty()) {
    MediaLog(kMediaLogInfo, kP2PModule, " recv invalid type p2pping: %u", unsigned(msg->measureType));
    return;
  }
  if (!link) return;
  link->SetServerRtt(msg->measureValues.back().value);
  // The first value counts with its low 16 bits only, the others in full: 0x00010014, 30 and 40
  // give 20 + 30 + 40 = 90, with 40 as the server round trip. The check above keeps front() and
  // back() off an empty list.
  uint32_t delay = msg->measureValues.front().value & 0xFFFF;
  for (size_t i = 1; i < msg->measureValues.size(); ++i) delay += msg->measureValues[i].value;
  if (auto stats = QualityStatisticsMgr::Find(appId_, msg->streamId))
    stats->UpdateTotalRtt(uint64_t(msg->stampHigh) << 32 | msg->stampLow, delay);
}

// Compares the time passed since the speaker's sync point on both sides. With the speaker at local
// 1000, OS 50000 and this client at local 3000, OS 80000, now 80500 gives local 3500. A packet
// stamped 52000 is then (3500 - 1000) - (52000 - 50000) = 500 ms old, and 10500 is returned. A
// missing sync point gives -1.
int64_t P2PManager::computeDelay(ProtocolVideo* video, uint32_t now) {
  uint32_t speakerLocal = 0, speakerOs = 0, ownLocal = 0, ownOs = 0;
  const uint32_t owner = uint32_t(video->StreamId() >> 32);
  if (!session_->GetSyncTime(owner, &speakerLocal, &speakerOs) ||
      !session_->GetSyncTime(identity_.uid, &ownLocal, &ownOs))
    return -1;
  const uint32_t curLocal = ownLocal + (now - ownOs);
  const uint32_t delay = (curLocal - speakerLocal) - (video->Timestamp() - speakerOs);
  // The arithmetic is unsigned, so the added 1000 lets clocks disagree by up to a second: -300
  // wraps round to 700 and is accepted. The range is -1000 to 599000, so a result with its 10000
  // added cannot be mistaken for -1.
  if (delay + 1000 <= 600000) {
    // Video sequence numbers advance by 2, so they are halved first: with 10 sub-streams, 4 and 6
    // fall into 2 and 3. The divisor must not be 0, which the clamp in applyVideoConfig ensures
    // for configured counts.
    const uint32_t ssid = (video->Sequence() >> 1) % streams_->getMaxSubStreamNum();
    statics_->setSubStreamDelay(video->StreamId(), ssid, delay + 1000);
    statics_->addSubStreamDelay(ssid, delay + 1000);
    return int64_t(uint32_t(delay + 10000));
  }
  MediaLog(kMediaLogInfo, kP2PModule,
           "delay computation error,out of accuracy,delay,speakerLocalTime,speakerOsTime,curLocalTime,packetOsTime: "
           "%u-%u-%u-%u-%u",
           delay + 1000, speakerLocal, speakerOs, curLocal, video->Timestamp());
  return -1;
}

void P2PManager::deliverVideo(ProtocolVideo* video, uint32_t now) {
  if (auto stats = QualityStatisticsMgr::Find(appId_, video->StreamId()))
    stats->RemovePendingPacket(video->Sequence(), now);
  const uint32_t own = video->Uid();
  const uint32_t owner = uint32_t(video->StreamId() >> 32);
  // The session expects the speaker's uid, but the packet carries that of its sender. It is
  // swapped for the call only and put back, so the packet leaves as it came.
  video->SetUid(owner);
  session_->FeedVideo(owner, video);
  video->SetUid(own);
}

// Like deliverVideo, but the session only notes the sequence number, and the play statistics keep
// the packet as pending.
void P2PManager::trackVideoSequence(ProtocolVideo* video) {
  const uint32_t own = video->Uid();
  const uint32_t owner = uint32_t(video->StreamId() >> 32);
  video->SetUid(owner);
  session_->TrackVideoSequence(owner, video);
  video->SetUid(own);
}
