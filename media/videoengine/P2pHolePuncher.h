#pragma once
// Opens a direct UDP path to the call's peer beside the path through the video proxy. The proxy introduces
// the two ends (punch request, forward with the peer's addresses); each end then probes the peer's addresses,
// answers the peer's probes, and once a probe is answered exchanges heartbeats over that path. The path is
// taken only when its round trip is clearly shorter than the one through the proxy. Everything runs on the
// engine's network loop, driven by a one-second tick.
#include <cstdint>
#include <memory>
#include <set>

#include "media/runtime/IntAverage.h"
#include "media/runtime/KivomobileSox.h"
#include "media/runtime/SocketBase.h"
#include "media/runtime/TimerHandler.h"
#include "media/videoengine/MediaTransmissionHandler.h"

namespace kivomobile_network {
class UdpSocket;
}

namespace videosdk {

class INetStatProvider;
class MsgListener;
class VideoId;

// An IPv4 address in network byte order and a port in host order; 0 when unset.
struct SockAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
};

// A heartbeat over the direct path and its answer.
class PPeerKeepAlive : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 21006 << 8 | 2;
  void marshal(kivomobile::sox::Pack& p) const override { p << uid << stamp; }
  void unmarshal(const kivomobile::sox::Unpack& p) override { p >> uid >> stamp; }
  uint32_t uid = 0;
  uint32_t stamp = 0;  // sender's clock, ms
};

class PPeerKeepAliveAck : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 21007 << 8 | 2;
  void marshal(kivomobile::sox::Pack& p) const override { p << uid << stamp << rtt; }
  void unmarshal(const kivomobile::sox::Unpack& p) override { p >> uid >> stamp >> rtt; }
  uint32_t uid = 0;
  uint32_t stamp = 0;  // echoed
  uint32_t rtt = 0;    // the answering side's round trip to its video proxy, ms
};

class IP2pPuncher;

// The owner of the direct path (the connection to the video proxy).
class IP2pPunchListener {
 public:
  virtual ~IP2pPunchListener() = default;
  // Give the puncher its socket, the proxy's address, and run its timer once a second.
  virtual void onPunchInit(IP2pPuncher* puncher) = 0;
  virtual void onPunchStarted() {}
  virtual void onPunchFailed(IP2pPuncher* puncher) = 0;
  // Send over the puncher's socket from now on.
  virtual void onPunchSucceed(IP2pPuncher* puncher) = 0;
  // A media datagram that arrived on the puncher's socket.
  virtual void onPunchData(const char* data, int length, kivomobile_network::SocketBase* socket) = 0;
};

class IP2pPuncher {
 public:
  virtual ~IP2pPuncher() = default;
  virtual kivomobile_network::UdpSocket* socket() = 0;
  virtual kivomobile_network::TimerHandler* timeHandler() = 0;
  virtual IUriHandler* uriHandler() = 0;
  virtual kivomobile_network::SocketHandler* socketHandler() = 0;
  // Takes an opened socket (owned from now on) and binds it to any local port.
  virtual void createUdpSocket(kivomobile_network::UdpSocket* socket) = 0;
  virtual void setVsAddress(uint32_t ip, uint16_t port) = 0;
  // The owner found the direct path broken.
  virtual void onP2pBroken() = 0;
};

class P2pHolePuncher : public IP2pPuncher,
                       private kivomobile_network::TimerHandler,
                       private kivomobile_network::SocketHandler,
                       private IUriHandler {
 public:
  static constexpr int kRequestTries = 20;
  static constexpr int kTryPunchTries = 20;
  static constexpr uint32_t kMaxMessageLength = 100000;

  // None of the three is owned.
  P2pHolePuncher(IP2pPunchListener* listener, const VideoId* videoId, MsgListener* msgListener);
  ~P2pHolePuncher() override;
  P2pHolePuncher(const P2pHolePuncher&) = delete;
  P2pHolePuncher& operator=(const P2pHolePuncher&) = delete;

  kivomobile_network::UdpSocket* socket() override { return peerSocket_.get(); }
  kivomobile_network::TimerHandler* timeHandler() override { return this; }
  IUriHandler* uriHandler() override { return this; }
  kivomobile_network::SocketHandler* socketHandler() override { return this; }
  void createUdpSocket(kivomobile_network::UdpSocket* socket) override;
  void setVsAddress(uint32_t ip, uint16_t port) override;
  void onP2pBroken() override;

  // The source of this side's round trip to the video proxy.
  void setRttProvider(INetStatProvider* provider) { rttProvider_ = provider; }
  bool isStarted() const { return started_; }
  // Once per call: a stopped puncher is not started again.
  void start();
  void stop();

  bool isEstablished() const { return established_; }
  uint16_t localPort() const { return localPort_; }
  const SockAddress& peerAddress() const { return peerAddr_; }

  // The one-second tick (also reached through timeHandler()).
  bool Timer() override;

 private:
  struct IPunchCommand {
    virtual ~IPunchCommand() = default;
    virtual void execute(P2pHolePuncher& puncher) = 0;
    bool active = true;
  };
  struct RequestPunchCmd : IPunchCommand {
    void execute(P2pHolePuncher& puncher) override;
    int32_t remained = kRequestTries;
  };
  struct TryPunchCmd : IPunchCommand {
    explicit TryPunchCmd(const SockAddress* target) : target(target) {}
    void execute(P2pHolePuncher& puncher) override;
    int32_t remained = kTryPunchTries;
    uint32_t curSeq = 0;
    const SockAddress* target;
  };
  struct HeartBeatCmd : IPunchCommand {
    explicit HeartBeatCmd(const SockAddress* target) : target(target) {}
    void execute(P2pHolePuncher& puncher) override;
    const SockAddress* target;
    uint32_t hbSendBalance = 0;
    uint32_t hbRecvBalance = 0;
    uint32_t hbRecvCount = 0;
    uint32_t hbAckCount = 0;
  };

  // SocketHandler
  int SocketRead(kivomobile_network::SocketBase*) override { return 0; }
  int SocketWrite(kivomobile_network::SocketBase*) override { return 0; }
  int onSocketData(const char* data, int len, kivomobile_network::SocketBase* socket) override;
  void onClose(kivomobile_network::SocketBase* socket) override;
  void onConnected(kivomobile_network::SocketBase*) override {}
  // IUriHandler: a forward from the video proxy through the relay.
  bool onData(int uri, const char* data, uint32_t length) override;

  void activate(IPunchCommand* command);
  void fail();
  void send(const SockAddress& to, const kivomobile::sox::Marshallable& message, uint32_t uri);
  uint32_t myRttMs() const;
  void onTryPunch(const kivomobile::sox::Unpack& body, const SockAddress& from);
  void onTryPunchAck(const kivomobile::sox::Unpack& body, const SockAddress& from);
  void onHeartBeat(const kivomobile::sox::Unpack& body, const SockAddress& from);
  void onHeartBeatAck(const kivomobile::sox::Unpack& body);

  IP2pPunchListener* listener_;
  const VideoId* videoId_;
  MsgListener* msgListener_;
  INetStatProvider* rttProvider_ = nullptr;
  std::unique_ptr<kivomobile_network::UdpSocket> peerSocket_;
  uint16_t localPort_ = 0;

  SockAddress vsAddr_;
  SockAddress peerAddr1_;
  SockAddress peerAddr2_;
  SockAddress reverseAddr_;
  SockAddress peerAddr_;

  IntAverage directRtt_{10};
  IntAverage serverRtt_{10};

  bool started_ = false;
  bool stopped_ = false;
  bool punching_ = false;
  bool tryPunchRecv_ = false;
  bool tryPunchAckRecv_ = false;
  bool established_ = false;

  RequestPunchCmd requestCmd_;
  TryPunchCmd tryPunch1_{&peerAddr1_};
  TryPunchCmd tryPunch2_{&peerAddr2_};
  TryPunchCmd tryPunchReverse_{&reverseAddr_};
  HeartBeatCmd heartBeat_{&peerAddr_};
  std::set<IPunchCommand*> activeSet_;
};

}  // namespace videosdk
