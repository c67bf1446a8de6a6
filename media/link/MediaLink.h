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
#include "media/link/LinkResult.h"
#include "media/link/LinkStatics.h"
#include "media/link/MLSocketBuffer.h"
#include "media/link/MediaLinkTypes.h"
#include "media/protocol/ProtocolBase.h"
#include "platform/core/ThreadAnnotations.h"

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
  void Release() EXCLUDES(lock_);

  void UpdateSrvAddrs(const std::vector<MediaLibrary::MediaSrvAddr>& addrs) EXCLUDES(lock_);
  bool EnableLogin(bool toEnable, bool onlyTcp) EXCLUDES(lock_);
  void SetUploading(bool on, uint32_t intervalMs) EXCLUDES(lock_);

  bool IsLinkReady(int32_t kind) const;
  bool IsLoggedIn() const { return state_.load() > kLinkStateUDPLogining; }
  bool GetLoginAddr(int32_t kind, uint32_t* address, uint16_t* port) EXCLUDES(lock_);
  int32_t GetLinkState() const { return state_.load(); }

  uint32_t GetAppId() const { return iAppId; }
  uint32_t GetJoinedTime() const { return joinedTime_; }
  uint32_t GetVideoProtocolVersion() const { return videoProtocolVersion_; }
  uint16_t GetRecorderListenPort() const EXCLUDES(lock_);
  uint32_t GetServerRTT() const EXCLUDES(lock_);
  uint32_t GetSentProtocolCnt() const { return sentProtocolCnt_; }
  uint32_t GetAverageServerRTT() const EXCLUDES(lock_);
  void GetAccumulatedNetworkTraffic(uint32_t* sent, uint32_t* received, bool reset) EXCLUDES(lock_);
  LinkStatics* GetAttachedObject() const { return linkStatics_.get(); }
  void GetLocalP2PAddr(uint32_t* address, uint16_t* port) const EXCLUDES(lock_);
  void GetOwnWanAddr(uint32_t* address, uint16_t* port) const EXCLUDES(lock_);
  uint32_t GetUdpPointIp() const EXCLUDES(lock_);
  uint16_t GetUdpPointPort() const EXCLUDES(lock_);
  void GetLinkLossCounts(uint32_t* tcp, uint32_t* udp) const EXCLUDES(lock_);
  void ResetLinkLossCounts() EXCLUDES(lock_);
  uint32_t GetUdpSentCount() const EXCLUDES(lock_);
  // Pings on the TCP point not yet followed by anything from the server (four drop the point).
  uint32_t GetTcpPingMisses() const EXCLUDES(lock_);
  // Pings on the UDP point not yet answered (four send the point back to its login).
  uint32_t GetUdpPingMisses() const EXCLUDES(lock_);
  void GetDownlinkCounts(uint32_t* packets, uint32_t* lastNoticeCount) const EXCLUDES(lock_);
  void ResetDownlinkCount(uint32_t noticeCount) EXCLUDES(lock_);
  void GetLastUdpSource(uint32_t* address, uint16_t* port) EXCLUDES(lock_);
  int32_t GetNetworkType() EXCLUDES(lock_);
  int32_t GetSignalLevel() EXCLUDES(lock_);

  // The peers (address, port) whose peer-to-peer datagrams the UDP point passes to the owner besides the
  // proxy's; a punch request is passed from any source, since it is how a peer first makes itself known.
  void SetPeerSources(const std::set<std::pair<uint32_t, uint16_t>>& sources) EXCLUDES(lock_);

  // Sending (the caller keeps the message).
  bool SendProtocol(int32_t kind, ProtocolBase* message) EXCLUDES(lock_);
  bool SendProtocolDirect(ProtocolBase* message, uint32_t address, uint16_t port) EXCLUDES(lock_);
  void SendToMediaProxy(ProtocolBase* message) EXCLUDES(lock_);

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
  void SwitchState(int32_t newState) REQUIRES(lock_);
  // What entering each state does, once SwitchState has checked the state it comes from.
  void EnterTcpWaitRetry() REQUIRES(lock_);
  void EnterTcpConnecting() REQUIRES(lock_);
  void EnterTcpConnected() REQUIRES(lock_);
  void EnterTcpLogined(uint32_t now) REQUIRES(lock_);
  void EnterUdpStart(uint32_t now) REQUIRES(lock_);
  void EnterUdpLogined(uint32_t now) REQUIRES(lock_);
  void Reset(int32_t reason) REQUIRES(lock_);
  void ScheduleTick(bool enable, uint32_t delayMs = 0) REQUIRES(lock_);
  void OnTick(uint64_t taskId) EXCLUDES(lock_);

  // Connect points.
  void SelectTCPConnectPoints(std::vector<std::pair<uint32_t, uint32_t>>& points) REQUIRES(lock_);
  void StartTCPConnection(const std::vector<std::pair<uint32_t, uint32_t>>& points) REQUIRES(lock_);
  void OnConnectFinished(MediaLibrary::AsyncSocket* socket, int32_t error) EXCLUDES(lock_);
  void OnSocketError(MediaLibrary::AsyncSocket* socket, int32_t error) EXCLUDES(lock_);
  void SelectUDPPoint(uint32_t* address, uint16_t* port) REQUIRES(lock_);
  void StartUDPConnection(bool create, uint32_t address, uint16_t port) REQUIRES(lock_);
  uint16_t SelectP2PLocalPort(MediaLibrary::AsyncSocket* socket) REQUIRES(lock_);
  void DropConnectingSocket(MediaLibrary::AsyncSocket* socket) REQUIRES(lock_);

  // Sending (lock held for the link's own messages).
  int32_t SendProtocolHelper(MediaLibrary::AsyncSocket* socket, ProtocolBase* message) REQUIRES(lock_);
  void SendOwnMessage(MediaLibrary::AsyncSocket* socket, ProtocolBase* message) REQUIRES(lock_);
  void SendExchangeKey(MediaLibrary::AsyncSocket* socket) REQUIRES(lock_);
  bool InstallKeys(const ProtocolBase* answer) REQUIRES(lock_);
  void SendLogin(MediaLibrary::AsyncSocket* socket) REQUIRES(lock_);
  void SendLeave(bool udp) REQUIRES(lock_);
  void SendPing(MediaLibrary::AsyncSocket* socket) REQUIRES(lock_);
  void SendPing3() REQUIRES(lock_);
  void ReportVideoRtt(MediaLibrary::AsyncSocket* socket, uint32_t rtt) REQUIRES(lock_);

  // Receiving.
  void OnSocketData(MediaLibrary::AsyncSocket* socket, const uint8_t* data, int32_t length) EXCLUDES(lock_);
  // The steps of OnSocketData. The messages of data on a socket still racing to connect; false when its
  // stream cannot be framed (the socket is dropped and nothing of the data is taken).
  bool FrameConnectingSocketData(MediaLibrary::AsyncSocket* socket, const uint8_t* data, uint32_t size,
                                 ProtocolList& messages) REQUIRES(lock_);
  // The messages of data on the TCP point, deciphered; true when its stream is broken.
  bool FrameTcpData(const uint8_t* data, uint32_t size, ProtocolList& messages) REQUIRES(lock_);
  // The messages of a datagram on the UDP point: the proxy's, or a known peer's (peerIp and peerPort then
  // say whose); false when it comes from anyone else and is dropped.
  bool FrameUdpData(MediaLibrary::AsyncSocket* socket, const uint8_t* data, uint32_t size, ProtocolList& messages,
                    uint32_t* peerIp, uint16_t* peerPort) REQUIRES(lock_);
  // The link's own handling of the proxy's messages; those it took (and any after one that dropped the socket
  // they came on) are reset.
  void HandleOwnMessages(MediaLibrary::AsyncSocket* socket, ProtocolList& messages, EventList& events)
      REQUIRES(lock_);
  // The calls queued for the owner, made while its link handler is pinned.
  void RunOwnerCalls(OwnerCalls& ownerCalls, int32_t ownerAnchor) EXCLUDES(lock_);
  void CountDownlinkPackets(const ProtocolList& messages) REQUIRES(lock_);
  bool HandleInternalProtocols(MediaLibrary::AsyncSocket* socket, ProtocolBase* message, EventList& events) REQUIRES(lock_);
  // The proxy's messages HandleInternalProtocols hands on: a peer's ping (its measured round trips kept), the
  // audio and the video proxy's ping answers (a round-trip sample, reported; the video one also syncs the time).
  void NotePeerPing3(const ProtocolBase* message) REQUIRES(lock_);
  void OnMediaProxyPingRes(MediaLibrary::AsyncSocket* socket, const ProtocolBase* message, EventList& events)
      REQUIRES(lock_);
  void OnVideoProxyPingRes(MediaLibrary::AsyncSocket* socket, const ProtocolBase* message, EventList& events)
      REQUIRES(lock_);
  void HandleExchangeKeyRes(MediaLibrary::AsyncSocket* socket, ProtocolBase* message) REQUIRES(lock_);
  void HandleLoginRes(MediaLibrary::AsyncSocket* socket, ProtocolBase* message, EventList& events) REQUIRES(lock_);
  uint32_t TakeRttSample(uint32_t echoedSendTime) REQUIRES(lock_);
  static void DeliverToOwner(int32_t ownerAnchor, MediaLink* link, int32_t socketType, uint32_t rtt,
                             EventList& events, ProtocolList& messages, uint32_t fromIp = 0, uint16_t fromPort = 0);
  // A datagram on the UDP point from a peer: its peer-to-peer messages, when the peer may speak.
  bool ParsePeerDatagram(uint32_t from, uint16_t fromPort, const uint8_t* data, uint32_t size,
                         ProtocolList& messages) REQUIRES(lock_);
  void PostEvent(int32_t id, const MediaLinkMsgParam& param) EXCLUDES(lock_);

  bool HasUdpPorts(uint32_t address) const REQUIRES(lock_);

  // Guards the link's state. Not recursive: the owner and the socket thread enter through the public calls
  // and the socket callbacks, which take it once; the helpers below them require it held, and the owner
  // is called only after it is released.
  mutable platform::Mutex lock_;
  std::atomic<int32_t> state_{kLinkStateIdle};
  int32_t ownerAnchor_;
  std::atomic<int32_t> selfAnchor_{-1};
  MediaLinkOwner* owner_;
  OwnerCalls ownerCalls_ GUARDED_BY(lock_);
  uint32_t uid_;
  uint32_t iAppId;
  uint32_t sid_;
  uint32_t ssid_;
  uint32_t joinedTime_;
  uint8_t* cookie_ GUARDED_BY(lock_) = nullptr;
  uint32_t cookieLen GUARDED_BY(lock_) = 0;
  uint32_t videoProtocolVersion_;
  uint16_t recorderListenPort_ GUARDED_BY(lock_) = 0;
  uint32_t bytesSent_ GUARDED_BY(lock_) = 0;
  uint32_t bytesReceived_ GUARDED_BY(lock_) = 0;
  uint32_t rttSum_ GUARDED_BY(lock_) = 0;
  uint32_t rttCount_ GUARDED_BY(lock_) = 0;
  uint32_t serverRtt_ GUARDED_BY(lock_) = 0;
  std::map<uint32_t, uint32_t> peerPing3Rtt_ GUARDED_BY(lock_);
  std::atomic<uint32_t> sentProtocolCnt_{0};  // counted under lock_, read by the owner without it
  uint32_t maxConnectPoints_ GUARDED_BY(lock_) = 6;
  bool iUDPLinkEnabled GUARDED_BY(lock_) = true;
  bool uploading_ GUARDED_BY(lock_) = false;
  uint32_t ping3IntervalMs_ GUARDED_BY(lock_) = 0;
  uint32_t lastPing3Time_ GUARDED_BY(lock_) = 0;
  uint32_t lastUdpPingTime_ GUARDED_BY(lock_) = 0;
  uint32_t lastTcpPingTime_ GUARDED_BY(lock_) = 0;
  uint32_t udpPingMisses_ GUARDED_BY(lock_) = 0;
  uint32_t tcpPingMisses_ GUARDED_BY(lock_) = 0;
  uint32_t lastTcpPointIp_ GUARDED_BY(lock_) = 0;
  uint32_t tcpRetryCount_ GUARDED_BY(lock_) = 0;
  uint16_t lastTcpPointPort_ GUARDED_BY(lock_) = 0;
  uint16_t lastUdpPointPort_ GUARDED_BY(lock_) = 0;
  uint32_t udpStartTime_ GUARDED_BY(lock_) = 0;
  MediaLibrary::AsyncSocket* tcpSocket_ GUARDED_BY(lock_) = nullptr;
  MediaLibrary::AsyncSocket* udpSocket_ GUARDED_BY(lock_) = nullptr;
  std::vector<ConnectingSocketInfo> connectingSockets_ GUARDED_BY(lock_);
  uint64_t tickTaskId_ GUARDED_BY(lock_) = 0;
  std::map<uint32_t, MediaLibrary::MediaSrvAddr> srvAddrs_ GUARDED_BY(lock_);
  MLSocketBuffer* tcpBuffer_ GUARDED_BY(lock_) = nullptr;
  MediaLibrary::RC4Helper* rc4Recv_ GUARDED_BY(lock_) = nullptr;
  MediaLibrary::RC4Helper* rc4Send_ GUARDED_BY(lock_) = nullptr;
  std::unique_ptr<LinkStatics> linkStatics_;  // made once at construction; locks itself
  uint16_t p2pLocalPort_ GUARDED_BY(lock_) = 0;
  uint32_t localIp_ GUARDED_BY(lock_) = 0;
  uint16_t localP2PPort_ GUARDED_BY(lock_) = 0;
  uint32_t ownWanIp_ GUARDED_BY(lock_) = 0;
  uint16_t ownWanPort_ GUARDED_BY(lock_) = 0;
  uint32_t udpPointIp_ GUARDED_BY(lock_) = 0;
  uint16_t udpPointPort_ GUARDED_BY(lock_) = 0;
  uint32_t tcpLossCount_ GUARDED_BY(lock_) = 0;
  uint32_t udpLossCount_ GUARDED_BY(lock_) = 0;
  uint32_t udpSentCount_ GUARDED_BY(lock_) = 0;
  uint32_t pkgNumNotifyCount_ GUARDED_BY(lock_) = 0;
  uint32_t downlinkPackets_ GUARDED_BY(lock_) = 0;
  std::minstd_rand random_ GUARDED_BY(lock_);
  std::set<std::pair<uint32_t, uint16_t>> peerSources_ GUARDED_BY(lock_);
};

// The uris of the peer-to-peer control messages SendToMediaProxy lets through.
bool IsMediaProxyP2PControlUri(ProtocolUri uri);
