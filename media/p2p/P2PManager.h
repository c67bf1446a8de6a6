#pragma once
// The peer-to-peer side of one channel media session for one video application id: owns the node manager,
// the stream manager, the statistics collector and the loss accounting of the received streams, drives them
// from the session's 100 ms timer, hands them every received message of the application id (after checking
// where it came from), turns video from the video proxy into peer video, computes the transport delay of
// video packets from the speakers' synchronised clocks and switches the session into and out of
// peer-to-peer distribution.
//
// The session implements P2PSessionHost and calls the operations below with its lock held.
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "media/base/MediaMutex.h"
#include "platform/core/ThreadAnnotations.h"
#include "media/link/MediaLinkTypes.h"
#include "media/p2p/P2PHost.h"

class ProtocolBase;
class ProtocolVideo;
class ProtocolVideoSyncSpeakerTime3;
class ProtocolP2PVideoPing3;
class P2pNodeManager;
class PeerStreamManager;
class P2PStaticsCollector;
class StreamLossStatistics;
class LinkStatics;

class P2PManager : public MediaLinkP2PManager {
 public:
  P2PManager(P2PSessionHost* session, uint32_t appId, const P2PSessionIdentity& identity);
  ~P2PManager() override;
  P2PManager(const P2PManager&) = delete;
  P2PManager& operator=(const P2PManager&) = delete;

  // Driven by the session.
  void onTimer(uint32_t now);
  // Every message of the application id while the session allows peer-to-peer; the caller keeps it.
  void onProtocolArrived(ProtocolBase* msg, const P2PSource& source);
  // Video from the video proxy (10040|2 or 10417|2). False: the stream manager holds a copy for later and
  // the session must not feed the packet itself now.
  bool onServerVideo(ProtocolVideo* video);
  void onSpeakerSyncTime3(ProtocolVideoSyncSpeakerTime3* msg);
  void onCurrentStreams(const std::set<uint64_t>& removed, const std::set<uint64_t>& added,
                        const std::map<uint64_t, uint32_t>& rates);
  void applyUplinkLimits();
  void applyVideoConfig(const std::map<uint8_t, uint32_t>& config);
  void onCycleDetectChanged();
  void switchToP2PMode();
  void switchToNonP2PMode();
  void OnLocalAddressReported(uint32_t ip, uint16_t port);
  void addProxyPeer(uint32_t ip, uint16_t port, uint32_t upbw);
  void leaveAllPeers();
  void requestPeersFromProxy();
  void setPeerType(uint8_t type) { peerType_ = type; }
  void EnableVideo(bool on);
  P2PStaticsCollector* getStatics() { return statics_.get(); }

  // MediaLinkP2PManager (the video link's login and ping answers).
  void OnOwnAddressReported(uint32_t ip, uint16_t port) override;
  void ClearPeerNodes() override { leaveAllPeers(); }
  void RequestPeersFromProxy() override { requestPeersFromProxy(); }
  void SetPeerType(uint8_t type) override { setPeerType(type); }

  // Called back by the workers.
  bool IsP2PModeOn() const { return session_ && session_->IsP2PModeOn(); }
  bool isP2PVideoEnabled() const { return IsP2PModeOn() && session_->IsVideoEnabled(); }
  bool isCycleDetectOn() const { return session_ && session_->IsCycleDetectOn(); }
  bool IsP2PEnabled() const { return session_ && session_->IsP2PFlagOn(); }
  uint64_t GetGroupId() const { return uint64_t(identity_.subSid) << 32 | appId_; }
  bool CheckGroupId(uint64_t groupId, const char* caller) const;
  uint8_t getPeerType() const { return peerType_; }
  // 10000 + the delay from the publisher's capture to now, or -1.
  int64_t computeDelay(ProtocolVideo* video, uint32_t now);
  void deliverVideo(ProtocolVideo* video, uint32_t now);
  void trackVideoSequence(ProtocolVideo* video);

  P2pNodeManager* nodeManager() { return nodes_.get(); }
  PeerStreamManager* streamManager() { return streams_.get(); }
  uint32_t appId() const { return appId_; }

 private:
  void handleNewStreams(const std::set<uint64_t>& ids);
  void handleRemovedStreams(const std::set<uint64_t>& ids);
  void handleStreamBitRates(const std::map<uint64_t, uint32_t>& rates);
  void onTotalBitRateChanged(uint32_t oldRate, uint32_t newRate);
  void refreshPublisherNodes();
  void onPublisherMetaData(uint64_t streamId, uint32_t speaker, uint32_t minBw, uint32_t codeRate,
                           const std::map<uint8_t, uint32_t>& meta);
  void onP2pVideoPing3(ProtocolP2PVideoPing3* msg);
  void accountReceivedTraffic(ProtocolBase* msg);
  void sendReceiverULStaticsV2(P2PLink* link, uint32_t count);

  P2PSessionHost* session_;
  P2PSessionIdentity identity_;
  std::unique_ptr<PeerStreamManager> streams_;
  std::unique_ptr<P2pNodeManager> nodes_;
  std::unique_ptr<P2PStaticsCollector> statics_;
  LinkStatics* linkStatics_ = nullptr;
  std::unique_ptr<StreamLossStatistics> loss_;
  uint32_t appId_;
  uint32_t tickCount_ = 0;
  uint8_t peerType_ = 0;
  // Serialises the receiver statistics sends on the link; taken once, around the send only.
  platform::Mutex lock_;
};
