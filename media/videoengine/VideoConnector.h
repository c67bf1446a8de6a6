#pragma once
// The video engine's connection to the video proxies of a call. It opens a UDP link to every address at
// once, keeps the first that answers as the main link (logged in, with the RSA/RC4 key exchange first on a
// TCP link) and one of another address group as a standby, keeps them alive with pings and checks, measures
// the round trip, reconnects and asks the host for new addresses when every link is lost, dispatches what
// arrives by uri or compact packet type, and carries everything the engine sends: the sender's packets on a
// 5 ms tick, queued resend requests, raw packets, and the direct peer path once the hole puncher found one.
// Everything runs on the engine's network thread except where noted.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "media/runtime/IntAverage.h"
#include "media/runtime/SocketBase.h"
#include "media/runtime/TimerHandler.h"
#include "media/videoengine/CalcRTO.h"
#include "media/videoengine/DownlinkResendController.h"
#include "media/videoengine/MediaTransmissionHandler.h"
#include "media/videoengine/P2pHolePuncher.h"
#include "media/videoengine/VideoConnInterfaces.h"
#include "media/videoengine/VideoIpInfo.h"
#include "platform/core/ThreadAnnotations.h"

namespace kivomobile_network {
class SelectorEPoll;
}

namespace videosdk {

class VideoId;
class VideoRsaKey;

// One candidate address of a video proxy.
class VideoConnIpPort {
 public:
  VideoConnIpPort(int groupId, bool isTcp, uint32_t ip, uint16_t port)
      : groupId(groupId), isTcp(isTcp), ip(ip), port(port) {}
  virtual ~VideoConnIpPort() = default;
  bool isEqual(const VideoConnIpPort& o) const {
    return groupId == o.groupId && isTcp == o.isTcp && ip == o.ip && port == o.port;
  }
  int groupId;
  bool isTcp;
  uint32_t ip;  // network byte order
  uint16_t port;
};

// The login data of the call.
struct videoChannelBaseInfo {
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t localId = 0;
  uint32_t remoteId = 0;
  uint32_t timestamp = 0;
  std::string cookie;
  std::vector<kivomobile::protocol::session::IpInfo> ipInfos;
};

// The proxy's count of packets, received now and then; the engine answers with its own receive count.
struct PNotifyVoicePkgNum {
  static constexpr uint32_t uri = 860 << 8 | 2;
};
struct PNotifyVoicePkgLoss {
  static constexpr uint32_t uri = 861 << 8 | 2;
  static constexpr uint32_t kSize = 36;
};

class VideoConnector : public kivomobile_network::SocketHandler,
                       public kivomobile_network::TimerHandler,
                       public kivomobile_network::TimerHandler2,
                       public IRTOProvider,
                       public INetStatProvider,
                       public IVideoRawSender,
                       public IP2pPunchListener,
                       public IUriHandler,
                       public IResendVideoDataSender {
 public:
  static constexpr uint32_t kMaxPacketLength = 100000;
  static constexpr int kUdpPeriod = 3, kUdpTimeoutMs = 6000;
  static constexpr int kTcpPeriod = 5, kTcpTimeoutMs = 20000;
  static constexpr int kReconnectPeriodS = 5, kReconnectLimitS = 30;
  static constexpr int kSendTickMs = 5;

  // The main link's states.
  enum State { kNoLink = 0, kKeyExchange = 3, kLoginSent = 4, kLoggedIn = 5, kUdpExhausted = 6 };

  class ReConnectFixedTimer : public kivomobile_network::TimerHandler {
   public:
    ReConnectFixedTimer(VideoConnector* connector, int periodS, int limitS)
        : period_(periodS), limit_(limitS), connector_(connector) {}
    bool Timer() override;
    void setValid(bool valid);
    bool isValid() const { return valid_; }
    int periodSeconds() const { return period_; }

   private:
    bool valid_ = false;
    uint32_t startTime_ = 0;
    int period_;
    int limit_;
    VideoConnector* connector_;
  };

  // Made on the host's thread before the network thread runs; registers the connector's timers.
  VideoConnector(kivomobile_network::SelectorEPoll* selector, VideoId* videoId);
  ~VideoConnector() override;
  VideoConnector(const VideoConnector&) = delete;
  VideoConnector& operator=(const VideoConnector&) = delete;

  void setVideoSender(IVideoPacketSource* sender) { videoSender_ = sender; }
  void setVideoReceiver(void* receiver) { videoReceiver_ = receiver; }
  void setConnListener(VideoConnListener* listener) { connListener_ = listener; }
  void clearConnListener() { connListener_ = nullptr; }
  // A later handler for the same uri replaces the earlier one. Filled while the engine is built.
  void addUriHandler(int uri, IUriHandler* handler) { uriHandlers_[uri] = handler; }

  void login(uint32_t uid, uint32_t sid, uint32_t localId, uint32_t remoteId, uint32_t timestamp,
             const std::string& cookie, const std::vector<kivomobile::protocol::session::IpInfo>& ipInfos);
  void saveVideoConnIpPort(const std::vector<kivomobile::protocol::session::IpInfo>& ipInfos);
  // Network thread: drops the unused candidates and opens a UDP link to every address.
  void connect();
  // Host's thread: the network thread connects at its next send tick. The sockets are opened, sent on and
  // closed by the network thread alone, so a link it gives up is never one the host is still sending on.
  void requestConnect() { connectRequested_ = true; }
  bool openUdpChannel(uint32_t ip, uint16_t port, int groupId);
  bool openTcpChannel(uint32_t ip, uint16_t port, int groupId);
  void connectOtherGroups(bool tcp);
  // Host's thread: a reconnect at the next tick unless logged in then.
  void checkConnect();
  // Host's thread: applied by the next tick.
  void onRegetRes(const std::vector<kivomobile::protocol::session::IpInfo>& ipInfos) EXCLUDES(regotMutex_);
  void updateRto(uint32_t sendTime, int32_t extra) { calcRto_.update(sendTime, extra); }

  // SocketHandler
  int SocketRead(kivomobile_network::SocketBase*) override { return 0; }
  int SocketWrite(kivomobile_network::SocketBase*) override { return 0; }
  // One received packet of a link or of the peer path: answers len, or -1 for a malformed packet.
  int onSocketData(const char* data, int len, kivomobile_network::SocketBase* socket) override;
  void onClose(kivomobile_network::SocketBase* socket) override;
  void onConnected(kivomobile_network::SocketBase* socket) override;

  // The one-second tick and the 5 ms send tick.
  bool Timer() override;
  void Timer2() override;

  // IRTOProvider
  int32_t rto() override { return calcRto_.rto(); }
  int32_t maxRto() override { return calcRto_.maxRto(); }
  int32_t minRto() override { return calcRto_.minRto(); }
  void resetMaxMinRto() override { calcRto_.resetMaxMinRto(); }

  // INetStatProvider and the rest of the counters.
  uint32_t bytesRead() override { return bytesRead_; }
  uint32_t bytesWrite() { return bytesWrite_; }
  uint32_t pktsRead() { return pktsRead_; }
  uint32_t pktsWrite() { return pktsWrite_; }
  uint32_t bytesReadInSvr() override { return bytesReadInSvr_; }
  uint32_t bytesWriteInSvr() override { return bytesWriteInSvr_; }
  uint32_t pktsReadInSvr() override { return pktsReadInSvr_; }
  uint32_t pktsWriteInSvr() override { return pktsWriteInSvr_; }
  // Mean of the last six ping round trips in ms, -1 before the first.
  int32_t rttMS() EXCLUDES(rttMutex_);
  uint32_t latestRttMS() override EXCLUDES(rttMutex_);
  int32_t getP2pLastTime() override EXCLUDES(p2pTimeMutex_);

  // IVideoRawSender
  int sendRawData(const char* data, int len) override;
  int sendRawDataPreferP2p(const char* data, int len) override;
  // IRawDataSender, the statistics' and the control hub's send from their own threads: queued and sent on the
  // main link by the next send tick, so that only the network thread touches the links. Answers the length,
  // or -1 without queueing anything while there is no main link.
  int send(const char* data, uint32_t length) override EXCLUDES(rawMutex_);
  // Sends what send() queued: the send tick, or the owner once the network thread has ended.
  void sendQueuedRawData() EXCLUDES(rawMutex_);

  // IP2pPunchListener
  void onPunchInit(IP2pPuncher* puncher) override;
  void onPunchStarted() override;
  void onPunchFailed(IP2pPuncher* puncher) override;
  void onPunchSucceed(IP2pPuncher* puncher) override;
  void onPunchData(const char* data, int len, kivomobile_network::SocketBase* socket) override;

  // IUriHandler: the peer's wrapped close of the direct path (inner uri 4).
  bool onData(int uri, const char* data, uint32_t length) override;

  // IResendVideoDataSender: any thread; sent by the next send tick, oldest first.
  void pushResendVideoData(const uint8_t* data, uint32_t length) override EXCLUDES(resendMutex_);

  // For the client, statistics and tests.
  int state() const { return state_; }
  int secondaryKind() const { return secondaryKind_; }
  kivomobile_network::SocketBase* mainSocket() const { return mVideoSocket_; }
  kivomobile_network::SocketBase* secondarySocket() const { return mVideoSecondarySocket_; }
  bool hasP2pPath() const { return p2pSocket_ && p2pLink_; }
  size_t candidateCount() EXCLUDES(udpMutex_, tcpMutex_);
  const ReConnectFixedTimer& reconnectTimer() const { return *reconnectTimer_; }
  const VideoRsaKey& rsaKey() const { return *rsaKey_; }
  // Decrypts an RC4 session key enciphered to this connector's public key; empty on failure.
  std::string rsaDecodeRc4(const std::string& in);

 private:
  struct SockAddr {
    uint32_t ip = 0;
    uint16_t port = 0;
  };

  // The length of the packet at data: 0 while more bytes are needed, -1 when it cannot be one.
  static int packetLength(const char* data, int avail);
  bool onPacket(const char* data, int len, kivomobile_network::SocketBase* socket);
  bool onUri(uint32_t uri, kivomobile_network::SocketBase* socket, const char* data, int len);
  void selectMainSocket(kivomobile_network::SocketBase* socket);
  void selectSecondarySocket(kivomobile_network::SocketBase* socket);
  int getSocketGroupId(kivomobile_network::SocketBase* socket);
  bool sendRC4Key(kivomobile_network::SocketBase* socket);
  void onRC4KeyRes(kivomobile_network::SocketBase* socket, const char* data, int len);
  bool sendLoginPacket(kivomobile_network::SocketBase* socket);
  void onLoginRes(kivomobile_network::SocketBase* socket, const char* data, int len);
  void ping(kivomobile_network::SocketBase* socket, uint32_t now);
  void check(kivomobile_network::SocketBase* socket, uint32_t now);
  void keepAlive(kivomobile_network::SocketBase* socket, uint32_t now, bool isPing);
  void onPingRes(kivomobile_network::SocketBase* socket, const char* data, int len);
  void onCheckRes(kivomobile_network::SocketBase* socket, const char* data, int len);
  void onP2pPing3(kivomobile_network::SocketBase* socket, const char* data, int len);
  void sendP2pPing3(kivomobile_network::SocketBase* socket, uint32_t now);
  void onVoicePkgNum(kivomobile_network::SocketBase* socket, const char* data, int len);
  void primaryChannelBreak(kivomobile_network::SocketBase* socket);
  void secondaryChannelBreak(kivomobile_network::SocketBase* socket);
  void relUnUsedSockets() EXCLUDES(udpMutex_, tcpMutex_);
  void removeSocketFromSetByGroupId(int groupId) EXCLUDES(udpMutex_, tcpMutex_);
  bool removeSocketFromSet(kivomobile_network::SocketBase* socket) EXCLUDES(udpMutex_, tcpMutex_);
  void giveUp(kivomobile_network::SocketBase* socket);
  void startReconnectTimer();
  void stopReconnectTimer();
  void onReConnectTimerOut(bool expired);
  void notifyRegetVs();
  bool handleRegetRes() EXCLUDES(regotMutex_);
  void reconnectIfNeeded();
  void notifyVSStateChange(int oldState, int newState);
  void sumNetWritten(kivomobile_network::SocketBase* socket, int n);
  void sumNetRead(kivomobile_network::SocketBase* socket, int n);
  int sendOn(kivomobile_network::SocketBase* socket, const std::string& packet);
  void sendVideoData();
  void sendResendVideoData() EXCLUDES(resendMutex_);
  // Ends the running stretch of the direct path, if any, into its total.
  void closeP2pStretch() EXCLUDES(p2pTimeMutex_);
  // Every change of the main link goes through here, so that other threads can tell whether there is one.
  void setMainSocket(kivomobile_network::SocketBase* socket);
  // Step 3 or 4 of a send: the peer path when there is one, else the main link.
  void sendPacketBytes(const char* data, int len);
  void deleteSocket(kivomobile_network::SocketBase* socket);
  static uint32_t now();

  platform::Mutex regotMutex_;
  std::vector<kivomobile::protocol::session::IpInfo> regotIpInfos_ GUARDED_BY(regotMutex_);
  VideoId* videoId_;
  // Written by the network thread, read by the statistics thread.
  std::atomic<uint32_t> bytesReadInSvr_{0}, bytesWriteInSvr_{0}, pktsReadInSvr_{0}, pktsWriteInSvr_{0};
  std::atomic<uint32_t> bytesRead_{0}, bytesWrite_{0}, pktsRead_{0}, pktsWrite_{0};
  uint32_t lastP2pPing3Time_ = 0;
  uint32_t p2pPing3Serial_ = 1;
  platform::Mutex
      p2pTimeMutex_;  // the direct path's times: read by the final statistics on the host's thread
  int32_t p2pStartTime_ GUARDED_BY(p2pTimeMutex_) = -1;
  int32_t p2pTotalTime_ GUARDED_BY(p2pTimeMutex_) = 0;
  platform::Mutex rttMutex_;
  IntAverage rtt_ GUARDED_BY(rttMutex_){6};
  uint32_t lastVoicePkgNum_ = 0, lastSvrRecvPkts_ = 0, svrRecvPkts_ = 0;
  kivomobile_network::SelectorEPoll* selector_;
  IVideoPacketSource* videoSender_ = nullptr;
  void* videoReceiver_ = nullptr;
  VideoConnListener* connListener_ = nullptr;
  kivomobile_network::SocketBase* mVideoSocket_ = nullptr;
  // Whether mVideoSocket_ is set, for the threads that queue raw packets.
  std::atomic<bool> hasMainLink_{false};
  kivomobile_network::SocketBase* mVideoSecondarySocket_ = nullptr;
  kivomobile_network::SocketBase* p2pSocket_ = nullptr;
  IP2pPuncher* p2pLink_ = nullptr;
  int state_ = kNoLink;
  int secondaryKind_ = 0;
  std::unique_ptr<ReConnectFixedTimer> reconnectTimer_;
  std::unique_ptr<videoChannelBaseInfo> channelBaseInfo_;
  std::vector<std::unique_ptr<VideoConnIpPort>> mVideoConnIpPort_;
  // The candidate links; a socket is closed only after it has left its set and the lock is released.
  platform::Mutex tcpMutex_;
  std::set<kivomobile_network::SocketBase*> tcpSockets_ GUARDED_BY(tcpMutex_);
  platform::Mutex udpMutex_;
  std::set<kivomobile_network::SocketBase*> udpSockets_ GUARDED_BY(udpMutex_);
  std::set<kivomobile_network::SocketBase*> removedSockets_;
  // The proxy address each link was opened towards: a datagram from anywhere else is not the proxy's.
  std::map<kivomobile_network::SocketBase*, SockAddr> linkAddress_;
  platform::Mutex resendMutex_;
  std::list<std::string> resendData_ GUARDED_BY(resendMutex_);
  platform::Mutex rawMutex_;
  std::list<std::string> rawData_ GUARDED_BY(rawMutex_);
  std::map<int, IUriHandler*> uriHandlers_;
  CalcRTO calcRto_;
  std::atomic<bool> needConnect_{false};
  std::atomic<bool> connectRequested_{false};
  std::shared_ptr<VideoRsaKey> rsaKey_;
};

}  // namespace videosdk
