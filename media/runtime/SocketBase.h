#pragma once
// The base of the network loop's TCP and UDP sockets and the owner's callback interface.
#include <atomic>
#include <cstdint>

#include "media/runtime/KivomobileSox.h"

namespace kivomobile_network {

class SocketBase;

// A per-connection record kept in the socket for its owner.
class UserConnData {
 public:
  virtual ~UserConnData() = default;
  void reset() {
    value1 = -1;
    value2 = -1;
    value3 = 0;
  }
  int32_t value1 = -1;
  int32_t value2 = -1;
  int32_t value3 = 0;
};

// What a socket reports to its owner, on the loop's thread.
class SocketHandler {
 public:
  virtual ~SocketHandler() = default;
  // Kept for owners; the network layer does not call them.
  virtual int SocketRead(SocketBase* socket) = 0;
  virtual int SocketWrite(SocketBase* socket) = 0;
  // Received bytes: one datagram (UDP) or everything buffered (TCP). TCP takes the answer as the number of
  // bytes consumed (the rest stays buffered); -1 reports a broken stream and closes.
  virtual int onSocketData(const char* data, int len, SocketBase* socket) = 0;
  // The TCP socket failed, timed out, was closed by the peer or could not connect.
  virtual void onClose(SocketBase* socket) = 0;
  // A pending TCP connection completed.
  virtual void onConnected(SocketBase* socket) = 0;
};

// Interest bits of SocketBase::events.
inline constexpr uint32_t kEventRead = 1;
inline constexpr uint32_t kEventWrite = 2;

class SocketBase {
 public:
  explicit SocketBase(uint8_t type) : type(type) {}
  virtual ~SocketBase() = default;
  SocketBase(const SocketBase&) = delete;
  SocketBase& operator=(const SocketBase&) = delete;

  virtual void checkTimeout(uint32_t nowSeconds) = 0;
  virtual int onReadable() = 0;
  virtual int onWritable() = 0;
  virtual void onError() = 0;
  virtual int close() = 0;
  virtual int sendPacket(uint32_t ip, uint16_t port, const kivomobile::sox::Marshallable& body,
                         uint32_t uri) = 0;
  virtual int sendBin(uint32_t ip, uint16_t port, const void* data, uint32_t length) = 0;
  virtual UserConnData* getParamData() = 0;
  virtual void setTimeout(uint32_t seconds) = 0;
  virtual int fd() const { return fd_; }

  // Counters and answer times kept by the owner (connection checks and pings).
  uint32_t getPingCount() { return pingCount_++; }
  uint32_t getCheckCount() { return checkCount_++; }
  int lastPingResTime() const { return lastPingResTime_; }
  int lastCheckResTime() const { return lastCheckResTime_; }
  void setLastPingResTime(int t) { lastPingResTime_ = t; }
  void setLastCheckResTime(int t) { lastCheckResTime_ = t; }

  uint32_t ip = 0;                   // network byte order
  uint16_t port = 0;                 // TCP: network byte order; UDP: host byte order
  uint8_t type;                      // 1 TCP, 0 UDP
  SocketHandler* handler = nullptr;  // not owned
  uint32_t timeout = 0;              // TCP idle time-out in seconds, 0 for none
  // TCP: cleared by a send from any thread, read by the idle check on the loop's thread.
  std::atomic<bool> alive{true};
  std::atomic<uint32_t> events{0};  // kEventRead | kEventWrite
  int groupId = -1;                 // free for the owner

 protected:
  int fd_ = -1;

 private:
  uint32_t pingCount_ = 0;
  uint32_t checkCount_ = 0;
  int lastPingResTime_ = 0;
  int lastCheckResTime_ = 0;
};

}  // namespace kivomobile_network
