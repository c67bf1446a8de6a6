#pragma once
// A media link: the engine's connection to one media server address over UDP or TCP. The base owns the byte
// channel under it, the table of packet handlers by uri, the traffic counters, the label its log lines
// carry, its link quality checker and the task that reports a failed channel to the connection unit from
// the loop's timer pass. Everything runs on the network loop thread; other threads only read the counters.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/EngineTimers.h"
#include "media/audioengine/LinkQualityChecker.h"
#include "media/audioengine/NetworkLooper.h"
#include "media/runtime/UdpSocket.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

class MediaLink;

// The byte channel under a link.
class AbstractChannel {
 public:
  virtual bool connect() = 0;
  virtual void close() = 0;
  virtual bool send(const char* data, int len) = 0;
  virtual ~AbstractChannel() = default;
};

// How a channel reports to its owner.
class ILinkHandler {
 public:
  virtual void onConnected() = 0;
  virtual void onError() = 0;
  // One complete packet; answers the bytes consumed.
  virtual int onData(const char* data, int len) = 0;
  virtual void onRelayedData(int uri, const char* data, int len) = 0;
  virtual ~ILinkHandler() = default;
};

class ILinkDataHandler {
 public:
  virtual void onLinkData(int uri, const char* data, int len, MediaLink* link) = 0;
  virtual ~ILinkDataHandler() = default;
};

class ILastRttListener {
 public:
  virtual void onLastRtt(MediaLink* link, int rttMs) = 0;
  virtual ~ILastRttListener() = default;
};

// The connection unit, as the links report to it.
class IConnectListener {
 public:
  virtual void onCheckSuccess(MediaLink* link) = 0;
  virtual void onLoginSuccess(MediaLink* link) = 0;
  virtual void onDisconnected(MediaLink* link) = 0;
  virtual void onLoginFailed(MediaLink* link, bool keepAddress) = 0;
  virtual ~IConnectListener() = default;
};

class MediaLink : public ILinkHandler {
 public:
  MediaLink(NetworkLooper* looper, int groupCode, uint32_t ip, uint16_t port, bool isTcp,
            IConnectListener* listener);
  ~MediaLink() override;
  MediaLink(const MediaLink&) = delete;
  MediaLink& operator=(const MediaLink&) = delete;

  void onConnected() override { handleConnectedEvent(); }
  void onError() override;
  int onData(const char* data, int len) override;
  void onRelayedData(int uri, const char* data, int len) override;

  virtual void checkConnection() = 0;
  virtual void login() = 0;
  virtual void logout(bool keepAlive) = 0;
  virtual void startSlave() = 0;
  virtual bool isLogined() = 0;
  virtual void handleConnectedEvent() = 0;
  virtual void stop() = 0;
  virtual int getRttMS() = 0;
  virtual int getLatestRttMS() = 0;
  virtual int getRttRS() = 0;
  virtual void getP2pRttStat(P2pRttResult& result) = 0;

  bool connect();
  bool send(const char* data, int len);
  // Closes the channel, stops every task and drops every handler; a closed link only waits to be deleted.
  void close();

  void setDataHandler(int uri, ILinkDataHandler* handler);
  void setExtraDataHandler(ILinkDataHandler* handler) { extraDataHandler_ = handler; }
  void setLastRttListener(ILastRttListener* listener) { lastRttListener_ = listener; }
  LinkQualityChecker* getLinkQualityChecker() { return linkQualityChecker_; }

  const char* info() const { return info_; }
  uint64_t addrKey() const { return uint64_t(port_) << 32 | ip_; }
  bool isTcp() const { return isTcp_; }
  uint32_t ip() const { return ip_; }
  uint16_t port() const { return port_; }
  int groupCode() const { return groupCode_; }
  uint64_t bytesRead() const { return bytesRead_; }
  uint64_t bytesWrite() const { return bytesWrite_; }
  uint32_t pktsRecv() const { return pktsRecv_; }
  uint32_t pktsSend() const { return pktsSend_; }
  NetworkLooper* looper() const { return looper_; }
  IConnectListener* connectListener() const { return connectListener_; }
  ILastRttListener* lastRttListener() const { return lastRttListener_; }

 protected:
  void scheduleTask(kivomobile_network::TimerHandler* task);
  void unscheduleTask(kivomobile_network::TimerHandler* task);

  bool isTcp_;
  uint32_t ip_;
  uint16_t port_;
  int groupCode_;
  NetworkLooper* looper_;
  std::map<int, ILinkDataHandler*> handlers_;
  ILinkDataHandler* extraDataHandler_ = nullptr;
  ILastRttListener* lastRttListener_ = nullptr;
  IConnectListener* connectListener_;
  LinkQualityChecker* linkQualityChecker_ = nullptr;
  int missedCount_ = 0;
  AbstractChannel* channel_ = nullptr;
  std::atomic<uint64_t> bytesRead_{0};
  std::atomic<uint64_t> bytesWrite_{0};
  std::atomic<uint32_t> pktsRecv_{0};
  std::atomic<uint32_t> pktsSend_{0};
  char info_[32] = {};
  FunctionTimer<0> notifyDisconnectTask_;

 private:
  void dispatch(const char* data, int len);
};

// The UDP channel: one datagram is one packet.
class UDPLink : public AbstractChannel, public kivomobile_network::SocketHandler {
 public:
  UDPLink(NetworkLooper* looper, ILinkHandler* handler, uint32_t ip, uint16_t port);
  ~UDPLink() override;
  bool connect() override;
  void close() override;
  bool send(const char* data, int len) override;

  int SocketRead(kivomobile_network::SocketBase*) override { return 0; }
  int SocketWrite(kivomobile_network::SocketBase*) override { return 0; }
  int onSocketData(const char* data, int len, kivomobile_network::SocketBase* socket) override;
  void onClose(kivomobile_network::SocketBase*) override {}
  void onConnected(kivomobile_network::SocketBase*) override;

 private:
  NetworkLooper* looper_;
  ILinkHandler* handler_;
  uint32_t ip_;
  uint16_t port_;
  kivomobile_network::UdpSocket* socket_;
  // Senders on other threads against close on the loop thread, so that a datagram never goes out on a
  // descriptor number that was closed (and maybe reused) meanwhile. A leaf: nothing is locked under it.
  // (Opening needs no lock: it runs on the loop thread before anything is sent.)
  platform::Mutex socketMutex_;
};

}  // namespace audiosdk
