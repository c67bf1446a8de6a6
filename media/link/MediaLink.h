#pragma once
// The media library's connection to one media proxy (application id 0, audio) or video proxy (any other
// application id, protocol version 1 or 2). It races TCP connections to several proxy ports, exchanges a
// key on the first that answers and ciphers that TCP point with RC4, logs in over TCP, then starts and logs
// in a UDP point on the same server, keeps both alive with pings and restarts them by a state machine driven
// by socket events and a one-second tick. It posts login changes, lost connections, round-trip samples and
// every received message it does not consume itself to its owner's anchor (events 400 to 403).
//
// The link lives from construction until the anchor registry destroys it after Release; socket events and
// ticks reach it only through its own anchor, so it is never destroyed while one of them runs on it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "media/base/AsyncSocket.h"
#include "media/base/CipherHelpers.h"
#include "media/base/MediaMutex.h"
#include "media/link/LinkStatics.h"
#include "media/link/MLSocketBuffer.h"
#include "media/link/MediaLinkTypes.h"
#include "media/protocol/ProtocolBase.h"

// A send that wrote nothing because the message marshals to no bytes (the socket is not at fault).
inline constexpr int32_t kMediaLinkSendNothing = -999;

class MediaLink {
 public:
  struct ConnectingSocketInfo {
    uint32_t startTime = 0;  // 0 until the connection completes
    MediaLibrary::AsyncSocket* socket = nullptr;
    MLSocketBuffer* buffer = nullptr;
  };

  MediaLink(uint32_t uid, uint32_t appId, uint32_t sid, uint32_t ssid, uint32_t joinedTime, const void* cookie,
            uint32_t cookieLen, uint32_t videoProtocolVersion, int32_t ownerAnchor, MediaLinkOwner* owner);
  MediaLink(const MediaLink&) = delete;
  MediaLink& operator=(const MediaLink&) = delete;

  // Stops the link and hands it to deferred destruction; the caller must not use it afterwards.
  void Release();

  void UpdateSrvAddrs(const std::vector<MediaLibrary::MediaSrvAddr>& addrs);
  bool EnableLogin(bool toEnable, bool onlyTcp);
  void SetUploading(bool on, uint32_t intervalMs);

  bool IsLinkReady(int32_t kind) const;
  bool IsLoggedIn() const { return state_.load() > kLinkStateUDPLogining; }
  bool GetLoginAddr(int32_t kind, uint32_t* address, uint16_t* port);
  int32_t GetLinkState() const { return state_.load(); }

  uint32_t GetAppId() const { return iAppId; }
  uint32_t GetJoinedTime() const { return joinedTime_; }
  uint32_t GetVideoProtocolVersion() const { return videoProtocolVersion_; }
  uint16_t GetRecorderListenPort() const { return recorderListenPort_; }
  uint32_t GetServerRTT() const { return serverRtt_; }
  uint32_t GetSentProtocolCnt() const { return sentProtocolCnt_; }
  uint32_t GetAverageServerRTT() const { return rttCount_ ? rttSum_ / rttCount_ : 0; }
  void GetAccumulatedNetworkTraffic(uint32_t* sent, uint32_t* received, bool reset);
  LinkStatics* GetAttachedObject() const { return linkStatics_.get(); }
  void GetLocalP2PAddr(uint32_t* address, uint16_t* port) const;
  void GetOwnWanAddr(uint32_t* address, uint16_t* port) const;
  uint32_t GetUdpPointIp() const { return udpPointIp_; }
  uint16_t GetUdpPointPort() const { return udpPointPort_; }
  void GetLinkLossCounts(uint32_t* tcp, uint32_t* udp) const;
  void ResetLinkLossCounts();
  uint32_t GetUdpSentCount() const { return udpSentCount_; }
  void GetDownlinkCounts(uint32_t* packets, uint32_t* lastNoticeCount) const;
  void ResetDownlinkCount(uint32_t noticeCount);
  void GetLastUdpSource(uint32_t* address, uint16_t* port);
  int32_t GetNetworkType();
  int32_t GetSignalLevel();

  // The peers (address, port) whose peer-to-peer datagrams the UDP point passes to the owner besides the
  // proxy's; a punch request is passed from any source, since it is how a peer first makes itself known.
  void SetPeerSources(const std::set<std::pair<uint32_t, uint16_t>>& sources);

  // Sending (the caller keeps the message).
  bool SendProtocol(int32_t kind, ProtocolBase* message);
  bool SendProtocolDirect(ProtocolBase* message, uint32_t address, uint16_t port);
  void SendToMediaProxy(ProtocolBase* message);

  static int32_t AnchorCallback(int32_t id, void* owner, void* data, int32_t value, void* buffer, bool final);
  static void OnTickTask(uint64_t taskId, void* context);

 private:
  ~MediaLink();

  struct QueuedEvent {
    int32_t id;
    MediaLinkMsgParam param;
  };
  using EventList = std::vector<QueuedEvent>;
  // Calls into the owning session, queued under the lock and made after it is released: the session calls
  // the link under its own lock, so the link never waits for the session while holding its own.
  using OwnerCalls = std::vector<std::function<void(MediaLinkOwner&)>>;

  // State machine and tick (lock held).
  void SwitchState(int32_t newState);
  void Reset(int32_t reason);
  void ScheduleTick(bool enable, uint32_t delayMs = 0);
  void OnTick(uint64_t taskId);

  // Connect points.
  void SelectTCPConnectPoints(std::vector<std::pair<uint32_t, uint32_t>>& points);
  void StartTCPConnection(const std::vector<std::pair<uint32_t, uint32_t>>& points);
  void OnConnectFinished(MediaLibrary::AsyncSocket* socket, int32_t error);
  void OnSocketError(MediaLibrary::AsyncSocket* socket, int32_t error);
  void SelectUDPPoint(uint32_t* address, uint16_t* port);
  void StartUDPConnection(bool create, uint32_t address, uint16_t port);
  uint16_t SelectP2PLocalPort(MediaLibrary::AsyncSocket* socket);
  void DropConnectingSocket(MediaLibrary::AsyncSocket* socket);

  // Sending (lock held for the link's own messages).
  int32_t SendProtocolHelper(MediaLibrary::AsyncSocket* socket, ProtocolBase* message);
  void SendOwnMessage(MediaLibrary::AsyncSocket* socket, ProtocolBase* message);
  void SendExchangeKey(MediaLibrary::AsyncSocket* socket);
  bool InstallKeys(const ProtocolBase* answer);
  void SendLogin(MediaLibrary::AsyncSocket* socket);
  void SendLeave(bool udp);
  void SendPing(MediaLibrary::AsyncSocket* socket);
  void SendPing3();
  void ReportVideoRtt(MediaLibrary::AsyncSocket* socket, uint32_t rtt);

  // Receiving.
  void OnSocketData(MediaLibrary::AsyncSocket* socket, const uint8_t* data, int32_t length);
  void CountDownlinkPackets(const ProtocolList& messages);
  bool HandleInternalProtocols(MediaLibrary::AsyncSocket* socket, ProtocolBase* message, EventList& events);
  void HandleExchangeKeyRes(MediaLibrary::AsyncSocket* socket, ProtocolBase* message);
  void HandleLoginRes(MediaLibrary::AsyncSocket* socket, ProtocolBase* message, EventList& events);
  uint32_t TakeRttSample(uint32_t echoedSendTime);
  static void DeliverToOwner(int32_t ownerAnchor, MediaLink* link, int32_t socketType, uint32_t rtt,
                             EventList& events, ProtocolList& messages, uint32_t fromIp = 0, uint16_t fromPort = 0);
  // A datagram on the UDP point from a peer: its peer-to-peer messages, when the peer may speak.
  bool ParsePeerDatagram(uint32_t from, uint16_t fromPort, const uint8_t* data, uint32_t size,
                         ProtocolList& messages);
  void PostEvent(int32_t id, const MediaLinkMsgParam& param);

  bool LockHeld() const { return lock_.LockDepth() > 0; }
  bool HasUdpPorts(uint32_t address) const;

  mutable MediaLibrary::RecursiveMutex lock_;
  std::atomic<int32_t> state_{kLinkStateIdle};
  int32_t ownerAnchor_;
  std::atomic<int32_t> selfAnchor_{-1};
  MediaLinkOwner* owner_;
  OwnerCalls ownerCalls_;  // lock_
  uint32_t uid_;
  uint32_t iAppId;
  uint32_t sid_;
  uint32_t ssid_;
  uint32_t joinedTime_;
  uint8_t* cookie_ = nullptr;
  uint32_t cookieLen = 0;
  uint32_t videoProtocolVersion_;
  uint16_t recorderListenPort_ = 0;
  uint32_t bytesSent_ = 0;
  uint32_t bytesReceived_ = 0;
  uint32_t rttSum_ = 0;
  uint32_t rttCount_ = 0;
  uint32_t serverRtt_ = 0;
  std::map<uint32_t, uint32_t> peerPing3Rtt_;
  std::atomic<uint32_t> sentProtocolCnt_{0};  // counted under lock_, read by the owner without it
  uint32_t maxConnectPoints_ = 6;
  bool iUDPLinkEnabled = true;
  bool uploading_ = false;
  uint32_t ping3IntervalMs_ = 0;
  uint32_t lastPing3Time_ = 0;
  uint32_t lastUdpPingTime_ = 0;
  uint32_t lastTcpPingTime_ = 0;
  uint32_t udpPingMisses_ = 0;
  uint32_t tcpPingMisses_ = 0;
  uint32_t lastTcpPointIp_ = 0;
  uint32_t tcpRetryCount_ = 0;
  uint16_t lastTcpPointPort_ = 0;
  uint16_t lastUdpPointPort_ = 0;
  uint32_t udpStartTime_ = 0;
  MediaLibrary::AsyncSocket* tcpSocket_ = nullptr;
  MediaLibrary::AsyncSocket* udpSocket_ = nullptr;
  std::vector<ConnectingSocketInfo> connectingSockets_;
  uint64_t tickTaskId_ = 0;
  std::map<uint32_t, MediaLibrary::MediaSrvAddr> srvAddrs_;
  MLSocketBuffer* tcpBuffer_ = nullptr;
  MediaLibrary::RC4Helper* rc4Recv_ = nullptr;
  MediaLibrary::RC4Helper* rc4Send_ = nullptr;
  std::unique_ptr<LinkStatics> linkStatics_;
  uint16_t p2pLocalPort_ = 0;
  uint32_t localIp_ = 0;
  uint16_t localP2PPort_ = 0;
  uint32_t ownWanIp_ = 0;
  uint16_t ownWanPort_ = 0;
  uint32_t udpPointIp_ = 0;
  uint16_t udpPointPort_ = 0;
  uint32_t tcpLossCount_ = 0;
  uint32_t udpLossCount_ = 0;
  uint32_t udpSentCount_ = 0;
  uint32_t pkgNumNotifyCount_ = 0;
  uint32_t downlinkPackets_ = 0;
  std::minstd_rand random_;
  std::set<std::pair<uint32_t, uint16_t>> peerSources_;
};

// The uris of the peer-to-peer control messages SendToMediaProxy lets through.
bool IsMediaProxyP2PControlUri(ProtocolUri uri);
