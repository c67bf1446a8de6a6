#pragma once
// The call engines' datagram socket on a network loop: it reads every queued datagram when readable and
// hands each to its owner, and sends datagrams or packets to any IPv4 address. No connection, no idle
// time-out, no ciphering.
#include <cstdint>

#include "media/runtime/SelectorEPoll.h"
#include "media/runtime/SocketBase.h"

namespace kivomobile_network {

class UdpSocket : public SocketBase {
 public:
  static constexpr uint32_t kMaxDatagram = 12288;

  explicit UdpSocket(SelectorEPoll* selector);
  ~UdpSocket() override;

  // ip in network byte order, port in host order: kept in the base until the first datagram arrives. The
  // flag has no effect. The socket is not bound: the system picks its port at the first send (or the owner
  // binds fd()).
  bool open(uint32_t ip, uint16_t port, bool flag);

  void checkTimeout(uint32_t) override {}
  // Delivers every queued datagram; the base's ip and port hold each one's source during its onSocketData.
  int onReadable() override;
  int onWritable() override { return 0; }
  void onError() override;
  int close() override;
  // port in host order; answers the bytes sent, or -1 (port 0, or the send failed).
  int sendPacket(uint32_t ip, uint16_t port, const kivomobile::sox::Marshallable& body,
                 uint32_t uri) override;
  int sendBin(uint32_t ip, uint16_t port, const void* data, uint32_t length) override;
  UserConnData* getParamData() override { return nullptr; }
  void setTimeout(uint32_t) override {}

  uint32_t lastLength() const { return lastLength_; }

 private:
  SelectorEPoll* selector_;
  char buffer_[kMaxDatagram];
  uint32_t lastLength_ = 0;
};

}  // namespace kivomobile_network
