/*
 * Runs one small state machine per sub-stream: a publisher slot is idle (0), asked (1) or
 * publishing (2), and onTimer() times out the last two and looks for publishers for the rest.
 * Messages enter through onProtocol(), packets from the server through onServerVideo(), and the
 * node manager reports peers coming, going and being measured. Both directions share the
 * per-sub-stream arrays, indexed by ssid, and the peer records that the candidate tables point
 * into. The class has no lock of its own, so its calls must not overlap.
 */
#pragma once
// Spreads the video of one application id among the viewers: every stream is cut into sub-streams by
// sequence number; for each sub-stream this client subscribes to one publisher (a peer, the proxy or the
// stream's origin behind the proxy), serves the peers that subscribe it from this client within an uplink
// budget, relays every packet to them and hands it to the session, after a jitter buffer for peer packets.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "media/p2p/P2PHost.h"
#include "media/p2p/P2PRecords.h"
#include "media/p2p/P2PStreamReceiver.h"
#include "media/p2p/PeerStaticsInfo.h"

class ProtocolBase;
class ProtocolVideo;
class P2PManager;
class IUNodeInterface;
class P2PStaticsCollector;
class ProtocolP2PSubscribeStream3;
class ProtocolP2PRemoveSubscribe3;
class ProtocolP2PSubscribeStreamRes3;
class ProtocolP2PSubscribeRequestRes;
class ProtocolP2PNotifySubscribers;

class PeerStreamManager {
 public:
  // Also the node that messages to uid 0 are sent to.
  static constexpr uint32_t kServerUid = 0xFFFFFFFFu;

  PeerStreamManager(P2PSessionHost* host, uint32_t appId, const P2PSessionIdentity& identity);
  virtual ~PeerStreamManager();
  // A copy's candidate tables would point at the peer records of the first object, so copying is
  // ruled out.
  PeerStreamManager(const PeerStreamManager&) = delete;
  PeerStreamManager& operator=(const PeerStreamManager&) = delete;

  virtual void onTimer(uint32_t now);

  // These four pointers are borrowed and may stay null. detach() clears nodes_ and p2p_ only; the
  // destructor still calls into statics_, so the collector must outlive this object or be unset
  // first.
  void setNodeManager(IUNodeInterface* n) { nodes_ = n; }
  void setP2PManager(P2PManager* m) { p2p_ = m; }
  void setLinkStatics(LinkStatics* s) { linkStatics_ = s; }
  void setStatics(P2PStaticsCollector* s) { statics_ = s; }

  void onProtocol(ProtocolBase* msg);
  // Until this sets role 1 the timer starts no subscriptions.
  void setPeerRole(uint8_t role);
  uint8_t getPeerRole() const { return role_; }

  void addStreamReceiver(uint64_t streamId);
  void deleteStreamReceiver(uint64_t streamId);
  void removeStreams(const std::set<uint64_t>& ids);
  // Stores the count and tells the host, but leaves subscriptions and candidate tables as they
  // are. While P2P mode is on, changeSubStreamNum() is the one that also rebuilds those.
  void setSubStreamNum(uint32_t n);
  // Does nothing when the host has fixed counts.
  void changeSubStreamNum(uint32_t n);
  uint8_t getMaxSubStreamNum() const { return subStreamNum_; }
  void updateMaxJitterDelay();
  void reset();
  // For good-bye to the other managers: notifies the partners, lets go of nodes_ and p2p_, then
  // resets.
  void detach();

  // Peers (from the node manager).
  void onPeerAdd(uint32_t uid);
  void onPeerLeave(uint32_t uid, uint32_t sendCount, uint32_t recvCount, uint32_t type);
  void setPeerInfo(uint32_t uid, uint32_t rtt, uint32_t subscriberMinBw, const std::vector<uint16_t>& delays);
  // A uid that does not subscribe here is ignored and no entry is made for it.
  void setSubscriberActiveTime(uint32_t uid, uint32_t tick);
  bool hasRelation(uint32_t uid) const;
  bool hasSubscriber() const { return !subscribers_.empty(); }

  // Subscribing.
  void subscribeRemainStream();
  void rmAllSubscribe();
  void onStreamAlive(uint32_t uid, uint32_t minBw, bool alive);

  // Serving.
  void rejectAllSubscribers(uint8_t ret);
  void clearSubscriberTrees();
  void addPeersToCandidates();

  // Video.
  // Takes the packet (a copy the caller made). True: deliver it now (the caller then still owns nothing more
  // than before: the receiver keeps it).
  bool onServerVideo(ProtocolVideo* copy, uint32_t now);
  void flushPendingPackets();
  void getStreamDelays(std::vector<uint16_t>& out) const;

  // Uplink.
  void setUplinkLimit(uint8_t min, uint8_t max);
  uint8_t getRemainBandWidth();
  uint32_t getSubscriberMinBw();
  void checkUplinkLossRate(uint32_t sent, uint32_t received);
  void addPeerSendRecvCount(uint32_t uid, uint32_t sent, uint32_t received);
  void calUplinkStreamNum();

  // Readers for the tests and the benchmark.
  const PublisherInfo& publisher(uint32_t ssid) const { return publishers_[ssid]; }
  // Like publisher() and candidates(), this does not check its index: ssid must be below
  // kMaxSubStreams.
  const StreamInfo& streamInfo(uint32_t ssid) const { return streamInfos_[ssid]; }
  const std::map<uint32_t, SubscriberInfo>& subscribers() const { return subscribers_; }
  uint8_t curUplinkStreamNum() const { return curUplinkStreamNum_; }
  const P2PStreamReceiver* receiver(uint64_t streamId) const;
  const std::multiset<uint64_t>& publishingTimeoutRecords() const { return publishingTimeouts_; }
  const PublisherCandidateTable& candidates(uint32_t ssid) const { return candidates_[ssid]; }
  bool hasPeerStatics(uint32_t uid) const { return peerStatics_.count(uid) != 0; }
  // Counts publishers in state 2 only; those still being asked are left out.
  uint32_t subscribedCount() const;

 private:
  uint32_t myUid() const { return identity_.uid; }
  bool modeOn() const;
  bool cycleDetectOn() const;
  uint64_t groupId() const;
  bool checkGroupId(uint64_t id, const char* name) const;
  uint32_t keepPeriod() const;
  // The shift puts an even sequence number and the next odd one in the same sub-stream: with 10
  // sub-streams, 40 and 41 both give 0, and 42 gives 1. subStreamNum_ must not be 0.
  uint8_t ssidOf(uint32_t seq) const { return uint8_t((seq >> 1) % subStreamNum_); }
  void resetStatus();
  void showDebugInfo(uint32_t cycle, uint32_t now);
  void expireRecords(uint32_t now);
  void updateCandidates(uint32_t now);
  void sendToPeer(uint32_t uid, ProtocolBase* msg);

  // Subscribing.
  void subscribeSubStream(uint8_t ssid, uint32_t now);
  std::set<uint32_t> collectExcludedPublishers(uint8_t ssid) const;
  bool selectPublisher(uint8_t ssid, uint32_t* uid, uint8_t* flag, const std::set<uint32_t>& excluded,
                       PublisherSelectorParas* parasOut = nullptr);
  void subscribe(uint32_t uid, uint8_t ssid, uint8_t flag, uint32_t now);
  void sendSubscribe(uint32_t uid, uint8_t flag, uint8_t ssid);
  void onPeerSubscribeStreamRes3(ProtocolP2PSubscribeStreamRes3* msg, uint32_t sender);
  void addPublisher(uint32_t uid, uint8_t ssid, uint8_t ret, uint32_t now);
  void onSubscribeFailed(uint32_t uid, uint8_t ssid, uint8_t ret, uint32_t now);
  void kickPeer(uint32_t uid);
  bool rmPublisher(uint32_t uid, uint8_t ssid);
  void sendRmSubscribe(uint32_t uid, uint8_t ssid);
  void checkPacketPublisher(ProtocolVideo* packet, uint32_t now);
  void keepOrSwitchPublisher(uint8_t ssid, uint32_t now);
  void keepPublisher(uint8_t ssid, uint32_t chosen, uint32_t now);
  void switchPublisher(uint8_t ssid, uint32_t uid, uint8_t flag, uint32_t now);
  void checkSubscribingTimeout(uint8_t ssid, uint32_t now);
  void checkPublisherPublishingTimeout(uint8_t ssid, uint32_t now);
  void onPublisherTimeout(uint32_t uid, uint8_t ssid, uint32_t now, uint8_t previousState);
  void saveSubscribeSeqs(uint32_t uid, uint8_t ssid, uint8_t previousState);
  void onPublisherLeave(uint32_t uid);
  void addPublishingTimeoutRecord(uint32_t uid, uint8_t ssid, uint32_t now);
  // The attempt to have uid publish ssid ended otherwise than by a time-out: its record goes.
  void endPublishingRecord(uint32_t uid, uint8_t ssid);

  // Serving.
  void onPeerSubscribeStream3(ProtocolP2PSubscribeStream3* msg);
  void onSubscribeRequestRes(ProtocolP2PSubscribeRequestRes* msg);
  void onPeerRemoveSubscribe3(ProtocolP2PRemoveSubscribe3* msg);
  void onPeerNotifySubscribers(ProtocolP2PNotifySubscribers* msg);
  uint8_t checkAcceptSubscribe(uint32_t uid, uint8_t ssid, const std::vector<uint32_t>& list);
  uint8_t replaceWeakestSubscriber(uint32_t uid, uint32_t bandwidth);
  void acceptSubscribe(uint32_t uid, uint8_t ssid, const P2PStreamSeqs& seqs, const std::vector<uint32_t>& list);
  void grantSubscribe(uint32_t uid, uint8_t ssid);
  void rejectSubscribe(uint32_t uid, uint8_t ssid, uint8_t ret);
  void sendSubscribeRes(uint32_t uid, uint8_t ssid, uint8_t ret);
  bool rmSubscriber(uint32_t uid, uint8_t ssid);
  void kickSubscriber(uint32_t uid, uint8_t ssid, uint8_t ret);
  void notifySubscribers(uint8_t ssid);
  void checkSubscriberTimeout(uint32_t now);
  void onSubscriberLeave(uint32_t uid);

  // Video.
  void onPeerStreamData(ProtocolVideo* msg);
  bool recvVideoPacket(ProtocolVideo* packet, uint32_t now);
  bool addVideoPacket(P2PStreamReceiver* receiver, ProtocolVideo* packet, uint32_t now);
  uint32_t updateTransportDelay(ProtocolVideo* packet, uint32_t now);
  void sendVideoToPeers(P2PStreamReceiver* receiver, ProtocolVideo* packet, uint32_t now);
  void sendVideoToNewPeer(uint32_t uid, uint8_t ssid, const P2PStreamSeqs& requested);
  void fetchPendingPackets(uint32_t now);

  // Uplink.
  void updateUplinkStreamNum(bool increase);
  bool findMaxLossRatePeer(uint32_t s, uint32_t r, uint32_t* uid);
  void kickBadPeers(uint32_t cycle, uint32_t now);
  void kickByPublishingTimeout(std::set<uint32_t>& kicked, uint32_t now);
  void kickByLossRateAndRtt(std::set<uint32_t>& kicked);

  // Counts onTimer() calls; it is not a time like the now arguments.
  uint32_t tick_ = 0;
  P2PManager* p2p_ = nullptr;
  // May be null; the bit rate is then taken as 150000.
  P2PSessionHost* host_;
  P2PSessionIdentity identity_;
  IUNodeInterface* nodes_ = nullptr;
  P2PStaticsCollector* statics_ = nullptr;
  LinkStatics* linkStatics_ = nullptr;
  // Starts at the largest value, so a minimum taken against it yields the other operand.
  uint32_t srvSbcrbrMinBw_ = 0xFFFFFFFFu;
  uint32_t lastAliveStamp_ = 0, firstAliveStamp_ = 0;
  uint8_t role_ = 0;
  // Always 1 to 200. The arrays below have kMaxSubStreams entries, and most loops stop at this
  // count, so entries beyond it are not kept up to date.
  uint8_t subStreamNum_ = 10;
  uint8_t curUplinkStreamNum_ = 5;
  uint8_t uplinkMin_ = 5;
  uint8_t uplinkMax_ = 10;
  std::array<StreamInfo, kMaxSubStreams> streamInfos_;
  std::map<uint32_t, SubscriberInfo> subscribers_;
  std::array<PacketSeqSegment, kMaxSubStreams> handovers_;
  std::map<uint32_t, uint8_t> publisherCounts_;
  // An entry's uid means something only while its state is not 0.
  std::array<PublisherInfo, kMaxSubStreams> publishers_;
  // Holds raw pointers into peerStatics_, which is declared later and therefore destroyed earlier;
  // the destructor resets these tables before it clears the records.
  std::array<PublisherCandidateTable, kMaxSubStreams> candidates_;
  // Keyed by stream id, with the owner's uid in the upper 32 bits. reset() does not touch it.
  std::map<uint64_t, std::unique_ptr<P2PStreamReceiver>> receivers_;
  uint32_t maxJitterDelay_ = 500;
  // A multiset, so equal records add up instead of merging into one.
  std::multiset<uint64_t> publishingTimeouts_;
  std::array<uint32_t, kMaxSubStreams> publishingStarts_{};
  std::array<uint32_t, kMaxSubStreams> subscribeCounts_{};
  // Lowered by a leaving peer's share, never below 0.
  uint32_t cycleSendCount_ = 0, cycleRecvCount_ = 0;
  std::array<StreamTransportDelay, kMaxSubStreams> transportDelays_;
  std::array<uint32_t, kMaxSubStreams> serverPacketCounts_{};
  // Owns the records. Uids 0 and 0xFFFFFFFF are present from the constructor to the destructor, so
  // the size is never the number of peers alone.
  std::map<uint32_t, std::unique_ptr<PeerStaticsInfo>> peerStatics_;
  ServerNode serverNode_{0xFFFFFFFFu};
  uint32_t appId_;
};
