#pragma once
// Opens a direct UDP path between the two phones of a call (hole punching through the media server's
// introduction), keeps it alive and measured, and moves the call's voice onto it when both sides agree.
// The raw UDP link under it reaches the media server (punch requests) and the peer (everything else).
// Only the addresses the server's introduction announced may become the peer, and only a peer that echoes
// this side's user id in its answer; once the peer is fixed, nothing else is heard on the direct path.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/EngineTimers.h"
#include "media/audioengine/LinkQualityChecker.h"
#include "media/audioengine/MediaLink.h"
#include "media/runtime/UdpSocket.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

class P2pPuncher;

class IPunchListener {
 public:
  virtual void onPuncherStarted(P2pPuncher* puncher) = 0;
  virtual void onP2pStopped(P2pPuncher* puncher, bool notifyPeer) = 0;
  virtual void onP2pStarted(P2pPuncher* puncher) = 0;
  virtual bool onAskUseP2p(P2pPuncher* puncher) = 0;

 protected:
  ~IPunchListener() = default;
};

class IRawLinkHandler {
 public:
  virtual void onRawData(const char* data, int len, const SockAddress& from) = 0;
  virtual void onRawLinkError() = 0;

 protected:
  ~IRawLinkHandler() = default;
};

// A bare UDP socket on the network loop with an ephemeral local port.
class RawUDPLink : public kivomobile_network::SocketHandler {
 public:
  RawUDPLink(NetworkLooper* looper, IRawLinkHandler* handler);
  ~RawUDPLink() override;
  bool open(const SockAddress& addr);
  bool connect(const SockAddress& addr);
  bool send(const char* data, int len);
  bool sendTo(const char* data, int len, const SockAddress& addr);
  void close();
  bool isConnected() const { return connected_; }
  uint16_t getLocalPort() const { return localPort_; }

  int SocketRead(kivomobile_network::SocketBase*) override { return 0; }
  int SocketWrite(kivomobile_network::SocketBase*) override { return 0; }
  int onSocketData(const char* data, int len, kivomobile_network::SocketBase* socket) override;
  void onClose(kivomobile_network::SocketBase*) override { handler_->onRawLinkError(); }
  void onConnected(kivomobile_network::SocketBase*) override { connected_ = true; }

 private:
  NetworkLooper* looper_;
  IRawLinkHandler* handler_;
  kivomobile_network::UdpSocket* socket_ = nullptr;
  std::unique_ptr<SockAddress> targetAddr_;
  uint16_t localPort_ = 0;
  std::atomic<bool> connected_{false};
};

class IPunchCommand {
 public:
  virtual ~IPunchCommand() = default;
  virtual void exec(P2pPuncher* puncher) = 0;
  bool isValid() const { return valid_; }
  void setValid(bool v) { valid_ = v; }

 private:
  bool valid_ = true;
};

class P2pPuncher : public IRawLinkHandler, public UriDataHandler {
 public:
  P2pPuncher(NetworkLooper* looper, uint32_t uid, uint32_t sid, IPunchListener* listener);
  ~P2pPuncher() override;
  P2pPuncher(const P2pPuncher&) = delete;
  P2pPuncher& operator=(const P2pPuncher&) = delete;

  void start(const SockAddress& serverAddr, bool active);
  void stop();
  void punchFailed();
  void remotePunchFailed();
  // The inner packet of a transmission envelope (the server's punch-request forward).
  void onUriData(int uri, const char* data, int len, int flag) override;
  void exchangeP2pLinkInfo(bool useP2pLink);
  void startUsingP2pLink();
  void stopUsingP2pLink();
  bool sendToPeer(const char* data, int len);
  int getP2pRtt();

  void onRawData(const char* data, int len, const SockAddress& from) override;
  void onRawLinkError() override;

  bool isStarted() const { return started_; }
  bool isP2pModeStarted() const { return p2pModeStarted_; }
  void setExtraDataHandler(ILinkDataHandler* h) { extraDataHandler_ = h; }
  uint32_t bytesRead() const { return recvBytes_; }
  uint32_t bytesWrite() const { return sendBytes_; }
  LinkQualityChecker* getLinkQualityChecker() { return linkQualityChecker_.get(); }
  // The loop thread's view of the peer's address.
  const SockAddress* peerAddr() const { return peerAddr_.get(); }
  // A copy of the peer's address, for other threads; false while there is none.
  bool peerAddress(SockAddress* out);
  uint16_t localPort() const { return localPort_; }

  class RequestPunchCmd;
  class TryPunchCmd;
  class HeartBeatCmd2;

 private:
  void sendMessage(const std::string& packet, const SockAddress& to, bool counted = true);
  void insertCommand(const std::shared_ptr<IPunchCommand>& cmd) EXCLUDES(cmdMutex_);
  void runCommands() EXCLUDES(cmdMutex_);
  void onTryPunch(const char* data, int len, const SockAddress& from);
  void onTryPunchAck(const char* data, int len, const SockAddress& from);
  void onKeepAlive(const char* data, int len);
  void onKeepAliveAck(const char* data, int len);
  void onPCanUseP2pLink(const char* data, int len, const SockAddress& from);
  void onPCanUseP2pLinkAck(const char* data, int len);
  bool announced(const SockAddress& a) const;

  bool started_ = false;
  bool forwardRecv_ = false;
  bool tryPunchRecv_ = false;
  bool tryPunchAckRecv_ = false;
  std::atomic<bool> p2pModeStarted_{false};
  uint16_t localPort_ = 0;
  uint32_t uid_;
  uint32_t sid_;
  NetworkLooper* looper_;
  std::unique_ptr<SockAddress> serverAddr_;
  std::unique_ptr<SockAddress> peerAddr_;
  RawUDPLink* rawLink_ = nullptr;
  // sendToPeer (encoding thread) against stop (loop thread); also guards the writes of peerAddr_, which
  // the statistics thread reads through peerAddress(). A leaf: nothing else is locked under it.
  // The loop thread alone changes rawLink_ and peerAddr_ (under this lock) and reads them without it.
  platform::Mutex rawLinkMutex_;
  IPunchListener* listener_;
  ILinkDataHandler* extraDataHandler_ = nullptr;
  std::atomic<uint32_t> recvPkts_{0}, recvBytes_{0}, sendPkts_{0}, sendBytes_{0};
  platform::Mutex cmdMutex_;  // commands run outside it, on a copy of the set
  std::set<std::shared_ptr<IPunchCommand>> commands_ GUARDED_BY(cmdMutex_);
  std::shared_ptr<IPunchCommand> requestPunchCmd_, tryPunchCmd1_, tryPunchBackCmd_, heartBeatCmd_;
  FunctionTimer<1> executeCmdTimer_;
  std::unique_ptr<LinkQualityChecker> linkQualityChecker_;
  // What the server's introduction announced: the peer's user id and its two addresses.
  uint32_t forwardUid_ = 0;
  std::set<std::pair<uint32_t, uint16_t>> announcedAddrs_;
};

}  // namespace audiosdk
