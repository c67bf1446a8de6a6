#pragma once
// What a media link shares with its owner: the proxy address record, the events the link posts through the
// owner's anchor, the link states, and the two small interfaces through which the link reaches the channel
// media session (its peer-to-peer and time services) and the process-wide session data.
#include <cstdint>

class ProtocolBase;

namespace MediaLibrary {

inline constexpr uint32_t kMediaSrvMaxPorts = 8;

// One proxy: IPv4 address (first octet in the lowest byte) and up to eight TCP and eight UDP ports.
struct MediaSrvAddr {
  uint32_t ip = 0;
  uint32_t tcpPortCount = 0;
  uint32_t udpPortCount = 0;
  uint32_t tcpPorts[kMediaSrvMaxPorts] = {};
  uint32_t udpPorts[kMediaSrvMaxPorts] = {};
};

}  // namespace MediaLibrary

// Events posted to the owner's anchor: AnchorRegistryPost(ownerAnchor, link, event, MediaLinkMsgParam*).
inline constexpr int32_t kMediaLinkMsgLoginChanged = 400;
inline constexpr int32_t kMediaLinkMsgConnectionLost = 401;
inline constexpr int32_t kMediaLinkMsgProtocol = 402;
inline constexpr int32_t kMediaLinkMsgRtt = 403;

// Reasons of kMediaLinkMsgConnectionLost.
inline constexpr int32_t kMediaLinkLostLoginRefused = 1;
inline constexpr int32_t kMediaLinkLostNoAddress = 2;

struct MediaLinkMsgParam {
  int32_t socketType = 0;  // 1 TCP, 2 UDP
  bool isLogin = false;    // 400
  int32_t reason = 0;      // 401
  // 402: the received message. The owner keeps it by setting this to null before returning; the link
  // releases it otherwise.
  ProtocolBase* protocol = nullptr;
  uint32_t value = 0;  // 402 and 403: round-trip time in ms
  // 402: the source of a datagram from a peer on the UDP point; 0 for messages from the proxy.
  uint32_t fromIp = 0;
  uint16_t fromPort = 0;
};

enum MediaLinkState : int32_t {
  kLinkStateIdle = 0,
  kLinkStateTCPWaitRetry = 1,
  kLinkStateTCPConnecting = 2,
  kLinkStateTCPConnected = 3,
  kLinkStateTCPLogining = 4,
  kLinkStateTCPLogined = 5,
  kLinkStateUDPStart = 6,
  kLinkStateUDPLogining = 7,
  kLinkStateUDPLogined = 8,
};

// The per-application peer-to-peer manager as the link uses it.
class MediaLinkP2PManager {
 public:
  virtual ~MediaLinkP2PManager() = default;
  virtual void OnOwnAddressReported(uint32_t ip, uint16_t port) = 0;
  virtual void ClearPeerNodes() = 0;
  virtual void RequestPeersFromProxy() = 0;
  virtual void SetPeerType(uint8_t peerType) = 0;
};

// The owning channel media session as the link uses it. Links of the call job and the audio link have none.
class MediaLinkOwner {
 public:
  virtual ~MediaLinkOwner() = default;
  virtual bool IsP2PFlagOn() = 0;
  virtual bool IsP2PAllowed() = 0;
  virtual void ResubscribeStream(uint32_t appId, int32_t flag) = 0;
  // Made on first use for a non-zero application id; null for 0.
  virtual MediaLinkP2PManager* GetAppP2PManager(uint32_t appId) = 0;
  // One video ping answer for the session's time synchronisation with the proxy.
  virtual void FinishTimeSync(uint32_t uid, uint32_t proxyTime, uint32_t echoedSendTime, uint32_t now) = 0;
};

// The peer ping record the session data keeps per application id.
struct MediaLinkPingRecord {
  uint32_t first = 0;
  uint32_t second = 0;
  bool flag = false;
};

// The process-wide session data as the link uses it. The session installs it; without one the link reads
// zeros and stores nothing.
class MediaLinkSessionStore {
 public:
  virtual ~MediaLinkSessionStore() = default;
  virtual MediaLinkPingRecord GetPeerPingInfo(uint32_t key) = 0;
  virtual void SetPluginPingValue(uint32_t key, uint32_t value) = 0;
  virtual uint32_t GetPluginValue(uint32_t key) = 0;
  virtual void SetVideoLoginTime(uint32_t value) = 0;
  virtual void ClearForegroundTick() = 0;
  virtual void SetOwnWanIp(uint32_t ip) = 0;
  virtual void SetOwnWanPort(uint16_t port) = 0;
};

// Installs the store every link uses (null: none). The store must outlive the links that use it.
void SetMediaLinkSessionStore(MediaLinkSessionStore* store);
MediaLinkSessionStore* GetMediaLinkSessionStore();
