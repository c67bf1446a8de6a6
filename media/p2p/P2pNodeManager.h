#pragma once
// The table of peers this client reaches directly over UDP for one application id, with the media proxy as
// a node of its own: peer lists from the proxy, hole punching (directly and relayed by the proxy), pings and
// keep-alives with round-trip and loss accounting, time-outs, leave notices and the uplink flow figure.
//
// A peer's messages are taken only from the address stored for it; the address moves only with a punch
// exchange from the new source. The link is told which peer addresses may speak on its UDP point.
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "media/p2p/P2PHost.h"
#include "media/p2p/PeerStaticsInfo.h"

class ProtocolBase;
class P2PManager;
namespace protocol::session {
struct PP2PNodePingNew;
}
class PeerStreamManager;
class P2PStaticsCollector;
class ProtocolPP2PNodePunch;
class ProtocolPP2PNodePunchRes;
class ProtocolPP2PNotifyNodeLeave;
class protocolPP2PGetNodesProxyRes;

struct UNodeInfo {
  uint32_t uid = 0;
  uint32_t wanIp = 0;
  uint16_t wanPort = 0;
  uint32_t localIp = 0;
  uint16_t localPort = 0;
  uint32_t uplinkBw = 0;
  uint32_t rtt = 0;
  uint32_t lastRecvTime = 0;
  uint32_t lastPingTime = 0;
  uint32_t lastPunchTime = 0;
  uint32_t punchCount = 0;
  uint32_t sentCount = 0;
  uint32_t reportedSent = 0;
  uint32_t reportedRecv = 0;
  uint32_t peerSendCount = 0;
  uint32_t recvSinceReport = 0;
  bool isWan = true;
  bool passive = true;
  bool repunchPending = false;

  // The address the peer is reached at.
  uint32_t ip() const { return isWan ? wanIp : localIp; }
  uint16_t port() const { return isWan ? wanPort : localPort; }
};

class IPeerNodeComparer {
 public:
  virtual ~IPeerNodeComparer() = default;
  virtual bool operator()(const UNodeInfo& a, const UNodeInfo& b) const = 0;
};
class ComparePeerByBW : public IPeerNodeComparer {
 public:
  bool operator()(const UNodeInfo& a, const UNodeInfo& b) const override {
    return a.uplinkBw == b.uplinkBw ? a.rtt < b.rtt : a.uplinkBw > b.uplinkBw;
  }
};
class ComparePeerByRtt : public IPeerNodeComparer {
 public:
  bool operator()(const UNodeInfo& a, const UNodeInfo& b) const override { return a.rtt < b.rtt; }
};

// The node table as the peer stream manager uses it.
class IUNodeInterface {
 public:
  virtual ~IUNodeInterface() = default;
  virtual UNodeInfo GetNodeInfo(uint32_t uid) = 0;
  virtual void GetNodeList(std::vector<UNodeInfo>& out) = 0;
  virtual void GetNodesSortedByBandwidth(std::vector<UNodeInfo>& out, int32_t order) = 0;
  virtual void NoteNodeReceive(uint32_t uid, uint32_t uri) = 0;
  virtual void ReservedNodeOperation() = 0;
  virtual void ResetNodeUplinkCounts(uint32_t uid) = 0;
  virtual void ResetAllUplinkCounts() = 0;
  virtual void KickNode(uint32_t uid, uint32_t time) = 0;
  virtual void DropNode(uint32_t uid) = 0;
  virtual uint32_t GetUplinkFlow() = 0;
  virtual bool SendToNode(uint32_t uid, ProtocolBase* msg) = 0;
  virtual bool SendToNodeAddress(const UNodeInfo& node, ProtocolBase* msg) = 0;
  virtual void NotifyPartnerLeave(uint32_t uid, uint8_t reason) = 0;
  virtual void OnTimer(uint32_t now) = 0;
};

class P2pNodeManager : public IUNodeInterface {
 public:
  static constexpr uint32_t kProxyUid = 0xFFFFFFFFu;

  P2pNodeManager(P2PSessionHost* host, uint32_t appId, const P2PSessionIdentity& identity);
  ~P2pNodeManager() override;

  void setP2PManager(P2PManager* m) { p2p_ = m; }
  void setStreamManager(PeerStreamManager* m) { streams_ = m; }
  void setStatics(P2PStaticsCollector* s) { statics_ = s; }

  // IUNodeInterface.
  UNodeInfo GetNodeInfo(uint32_t uid) override;
  void GetNodeList(std::vector<UNodeInfo>& out) override;
  void GetNodesSortedByBandwidth(std::vector<UNodeInfo>& out, int32_t order) override;
  void NoteNodeReceive(uint32_t uid, uint32_t uri) override;
  void ReservedNodeOperation() override {}
  void ResetNodeUplinkCounts(uint32_t uid) override;
  void ResetAllUplinkCounts() override;
  void KickNode(uint32_t uid, uint32_t time) override;
  void DropNode(uint32_t uid) override;
  uint32_t GetUplinkFlow() override { return uploadSum_; }
  bool SendToNode(uint32_t uid, ProtocolBase* msg) override;
  bool SendToNodeAddress(const UNodeInfo& node, ProtocolBase* msg) override;
  void NotifyPartnerLeave(uint32_t uid, uint8_t reason) override;
  void OnTimer(uint32_t now) override;

  // Whether a received message may be handled: what claims to come from a peer must come from that peer's
  // stored address (punch requests excepted: they make the address), and what only the proxy sends must
  // come from the proxy. The message is remembered with its source for the handlers.
  bool acceptSource(ProtocolBase* msg, const P2PSource& source);
  static const protocol::session::PP2PNodePingNew* pingFields(ProtocolBase* msg);
  void onProtocol(ProtocolBase* msg);

  void addProxyPeer(uint32_t ip, uint16_t port, uint32_t upbw);
  void getPeerNodeNum(uint32_t* min, uint32_t* max) const { *min = minNodes_, *max = maxNodes_; }
  void setPeerNodeNum(uint32_t min, uint32_t max);
  void changePeerNodeNum(uint32_t min, uint32_t max);
  static void peerNodeNumForBitRate(uint32_t appId, uint32_t bitRate, uint32_t* min, uint32_t* max);
  void leaveAll();
  void clear();
  void reset();
  void shutdown();
  void removePublisherNodes();
  void sendStatics();
  void requestPeers();
  void onOwnLocalAddress(uint32_t ip, uint16_t port);
  void onOwnWanAddress(uint32_t ip, uint16_t port);

  // Readers for the tests and the benchmark.
  const std::map<uint32_t, UNodeInfo>& availableNodes() const { return available_; }
  const std::map<uint32_t, UNodeInfo>& punchingNodes() const { return punching_; }
  bool isLeftNode(uint32_t uid) const { return left_.count(uid) != 0; }
  bool isPunchFailed(uint32_t uid) const { return punchFailed_.count(uid) != 0; }
  bool isRefused(uint32_t uid) const { return refused_.count(uid) != 0; }
  uint32_t punchesStarted() const { return punchesStarted_; }
  uint32_t punchesGivenUp() const { return punchesGivenUp_; }
  bool punched() const { return punched_; }

 private:
  friend class P2PManager;
  P2PLink* link();
  uint32_t myUid() const { return identity_.uid; }
  bool isPublisherSelf();
  bool p2pEnabled();
  uint32_t lastPeerIp() const { return source_.fromProxy ? 0 : source_.ip; }
  uint16_t lastPeerPort() const { return source_.fromProxy ? 0 : source_.port; }

  void sendToAddress(UNodeInfo* node, uint32_t ip, uint16_t port, ProtocolBase* msg);
  void sendToProxy(ProtocolBase* msg);
  void bookSent(ProtocolBase* msg);
  void sendLeave(const UNodeInfo& node, uint8_t reason);
  void notifyPartnerLeaveP2pNet(uint32_t ip, uint16_t port, uint8_t reason);
  void addNode(const UNodeInfo& node);
  void removeNode(uint32_t uid);
  void updateNodeCounts();
  void publishNodeCount();
  void publishPeerSources();

  // Discovery and punching.
  void checkPeerRequest(uint32_t tick);
  void checkPunching();
  void onRecvPeerNodes(protocolPP2PGetNodesProxyRes* msg);
  void onRecvPP2PNodePunch(ProtocolPP2PNodePunch* msg);
  void onRecvPP2PNodePunchRes(ProtocolPP2PNodePunchRes* msg);
  void onRecvPP2PNodePunchThroughProxy3(ProtocolBase* msg);
  void sendPunch(const UNodeInfo& candidate);
  void sendPunchThroughProxy(uint32_t uid);
  void acceptPunch(const UNodeInfo& node);
  void refusePunch(uint32_t uid);
  void onPunchPermitted(uint32_t uid, uint8_t version);
  void onPunchRefused(uint32_t uid);
  void setPunched(bool flag);

  // Keep-alive.
  void checkNodes(uint32_t tick, uint32_t now);
  void updateUplinkFlow();
  void onRecvPing(ProtocolBase* msg, bool alive);
  void onRecvPingRes(ProtocolBase* msg, bool alive);
  void onRecvPP2PNotifyNodeLeave(ProtocolPP2PNotifyNodeLeave* msg);
  void onP2pNodePingThroughProxy3(ProtocolBase* msg);
  void onPeerInOtherSession(uint32_t uid);
  void sendPingOrAlive(bool partner, UNodeInfo& node, uint32_t now);
  void sendPingOrAliveRes(bool alive, UNodeInfo& node, uint32_t echoed, uint32_t sent, uint32_t received);
  void updateDownlinkCounts(UNodeInfo& node, uint32_t peerSendCount, uint32_t* sent, uint32_t* received);
  void onRecvUplinkLossRetFromPeer(UNodeInfo& node, uint32_t sent, uint32_t received);
  void updateNodeAddress(UNodeInfo& node, uint32_t ip, uint16_t port);
  void markAllForRepunch();
  void sendPingThroughProxy(uint32_t uid);

  P2PSessionHost* host_;
  uint32_t appId_;
  P2PSessionIdentity identity_;
  P2PManager* p2p_ = nullptr;
  PeerStreamManager* streams_ = nullptr;
  P2PStaticsCollector* statics_ = nullptr;

  uint32_t tick_ = 0;
  std::map<uint32_t, UNodeInfo> available_;
  std::map<uint32_t, UNodeInfo> punching_;
  std::map<uint32_t, uint32_t> left_;
  std::map<uint32_t, uint32_t> punchFailed_;
  std::map<uint32_t, uint32_t> refused_;
  uint32_t punchesStarted_ = 0;
  uint32_t punchesGivenUp_ = 0;
  bool punched_ = false;
  uint32_t maxNodes_ = 31;
  uint32_t minNodes_ = 20;
  std::deque<uint32_t> uploadWindows_;
  uint32_t uploadSum_ = 0;
  uint32_t windowBytes_ = 0;
  uint32_t nodeCount_ = 0;
  uint32_t passiveCount_ = 0;
  uint32_t oddCount_ = 0;
  uint32_t lastPeerRequestTick_ = 0;
  P2PSource source_;
  std::set<std::pair<uint32_t, uint16_t>> publishedSources_;
};
