#pragma once
// What the peer-to-peer side of a channel session needs from its surroundings: the session's identity, the
// media link of its application id (to reach the proxy and, from the link's UDP point, the peers), and the
// session itself (its flags, the session data it shares with the packet assembly, its attributes, its speaker
// clocks and the packet assembly the received video goes to). The channel session job implements the host;
// the tests use fakes.
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

class ProtocolBase;
class ProtocolVideo;
class LinkStatics;

// The session's identity record: own uid, top channel id, sub-channel id and six further words that the
// peer-to-peer code only copies.
struct P2PSessionIdentity {
  uint32_t uid = 0;
  uint32_t topSid = 0;
  uint32_t subSid = 0;
  uint32_t extra[6] = {};
};

// Where a received message came from. Messages on the link's TCP point, and datagrams from the proxy's own
// address, come from the proxy; other datagrams carry the peer's source address.
struct P2PSource {
  bool fromProxy = true;
  uint32_t ip = 0;
  uint16_t port = 0;
  static P2PSource Proxy() { return {}; }
  static P2PSource Peer(uint32_t ip, uint16_t port) { return {false, ip, port}; }
};

// Link kinds of IsLinkReady and SendProtocol.
inline constexpr int32_t kP2PLinkTcp = 1;
inline constexpr int32_t kP2PLinkUdp = 2;

// The media link of the manager's application id, as the peer-to-peer code uses it. The caller keeps every
// message it hands over.
class P2PLink {
 public:
  virtual ~P2PLink() = default;
  virtual bool IsLinkReady(int32_t kind) = 0;
  virtual bool IsLoggedIn() = 0;
  virtual bool SendProtocol(int32_t kind, ProtocolBase* message) = 0;
  // One datagram from the link's UDP point to a peer.
  virtual bool SendProtocolDirect(ProtocolBase* message, uint32_t ip, uint16_t port) = 0;
  virtual void SendToMediaProxy(ProtocolBase* message) = 0;
  virtual LinkStatics* GetAttachedObject() = 0;
  virtual uint32_t GetSentProtocolCnt() = 0;
  virtual void SetServerRtt(uint32_t /*rtt*/) {}
  // The peer addresses (ip, port) whose datagrams the link's UDP point lets through besides the proxy's.
  virtual void SetPeerSources(const std::set<std::pair<uint32_t, uint16_t>>& /*sources*/) {}
};

// The per-application peer record of the session data.
struct P2PPeerPingInfo {
  uint32_t nodeCount = 0;
  uint32_t uplinkFlow = 0;
  bool punched = false;
};

// The channel session as the peer-to-peer manager of one application id uses it. All calls come with the
// session's lock held (its timer and its message dispatch).
class P2PSessionHost {
 public:
  virtual ~P2PSessionHost() = default;

  // Session flags.
  virtual bool IsP2PModeOn() = 0;      // the session runs in peer-to-peer mode
  virtual bool IsP2PFlagOn() = 0;      // the proxy allows peer-to-peer and the network is Wi-Fi
  virtual bool IsVideoEnabled() = 0;
  virtual void SetVideoEnabled(bool on) = 0;
  virtual bool IsCycleDetectOn() = 0;  // the proxy arbitrates subscriptions

  virtual P2PLink* FindMediaLink(uint32_t appId) = 0;
  // Subscribes (true) or unsubscribes (false) the application's video streams at the proxy.
  virtual void ResubscribeStream(uint32_t appId, bool subscribe) = 0;
  // Hands a video packet, presented as coming from ownerUid, to that speaker's packet assembly (which copies
  // what it keeps), or has the assembly note its sequence only.
  virtual void FeedVideo(uint32_t ownerUid, ProtocolVideo* packet) = 0;
  virtual void TrackVideoSequence(uint32_t ownerUid, ProtocolVideo* packet) = 0;

  // Speaker time synchronisation: the (local time, OS time) sync point of a uid.
  virtual bool GetSyncTime(uint32_t uid, uint32_t* localTime, uint32_t* osTime) = 0;

  // Session data shared with the rest of the session.
  virtual uint32_t GetOwnIp() = 0;
  virtual uint16_t GetOwnPort() = 0;
  virtual uint32_t GetOwnIp2() = 0;  // public address
  virtual uint16_t GetOwnPort2() = 0;
  virtual uint32_t GetProxyIp() = 0;
  virtual uint16_t GetProxyPort() = 0;
  virtual bool IsValidPublisher(uint32_t appId, uint32_t uid) = 0;
  virtual std::set<uint32_t> GetPublisherUids(uint32_t appId) = 0;
  virtual std::set<uint64_t> GetStreamIds(uint32_t appId) = 0;
  virtual std::map<uint64_t, uint32_t> GetStreamBitRates(uint32_t appId) = 0;
  // The sub-stream count of the application (10 when unknown) and its uplink bandwidth figure.
  virtual uint32_t GetSubStreamCount(uint32_t appId) = 0;
  virtual void SetSubStreamCount(uint32_t appId, uint32_t n) = 0;
  virtual uint32_t GetUplinkBandwidth(uint32_t appId) = 0;
  virtual P2PPeerPingInfo GetPeerPingInfo(uint32_t appId) = 0;
  virtual void SetPeerPingInfo(uint32_t appId, const P2PPeerPingInfo& info) = 0;
  virtual void AddPluginData(uint32_t /*appId*/) {}

  // Session attributes (the proxy's video configuration).
  virtual uint32_t GetTotalBitRate() = 0;  // 150000 until the first stream announcement
  virtual void SetTotalBitRate(uint32_t rate) = 0;
  virtual void SetStreamBitRate(uint32_t publisherUid, uint32_t rate) = 0;
  virtual uint32_t GetUplinkMaxAttribute() = 0;
  virtual uint32_t GetUplinkMinAttribute() = 0;
  // The proxy's configuration fixes the node and sub-stream counts.
  virtual bool HasFixedP2PCounts() = 0;
};
