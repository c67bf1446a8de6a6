#pragma once
// The call engines' non-blocking TCP connection on a network loop. Received bytes stay in the input buffer
// until the owner has consumed them (the owner cuts packets by their length words); what the kernel does not
// take at once waits in the output buffer. Once keyed, both directions run RC4.
// Everything runs on the loop's thread except sendBin/sendPacket, which the engines' host and timer threads
// call as well: the send path, close and the loop's flush share one lock, so a send never writes to a closed
// (and perhaps reused) descriptor and concurrent senders keep the RC4 keystream in step with the peer.
#include <cstdint>

#include "media/runtime/SelectorEPoll.h"
#include "media/runtime/SockBuffer.h"
#include "media/runtime/SocketBase.h"
#include "platform/core/ThreadAnnotations.h"

namespace kivomobile_network {

class TcpSocket : public SocketBase {
 public:
  explicit TcpSocket(SelectorEPoll* selector);
  ~TcpSocket() override;

  // ip in network byte order, port in host order. Answers true when connected or pending (the owner then
  // gets onConnected, or onClose when the connection fails); false when the connect failed at once.
  bool connect(uint32_t ip, uint16_t port, bool nonBlocking);
  // Keys the output and the input filter with the same bytes; each direction keeps its own stream.
  void setRC4Key(const unsigned char* key, int length) EXCLUDES(sendMutex_);

  UserConnData* getParamData() override { return &paramData_; }
  void setTimeout(uint32_t seconds) override { timeout = seconds; }
  void onError() override;
  void checkTimeout(uint32_t nowSeconds) override;
  int onReadable() override EXCLUDES(sendMutex_);
  int onWritable() override EXCLUDES(sendMutex_);
  int close() override EXCLUDES(sendMutex_);
  // Answers the bytes taken (queued or sent), 0 when they were dropped. ip and port are not used.
  int sendPacket(uint32_t ip, uint16_t port, const kivomobile::sox::Marshallable& body, uint32_t uri) override
      EXCLUDES(sendMutex_);
  int sendBin(uint32_t ip, uint16_t port, const void* data, uint32_t length) override EXCLUDES(sendMutex_);

  bool isConnected() EXCLUDES(sendMutex_);

 private:
  // For a pending connection: 1 connected, 0 still pending, -1 failed.
  int connectionState() const;
  void becomeConnected() EXCLUDES(sendMutex_);

  SockBuffer input_;  // the loop's thread only
  SelectorEPoll* selector_;
  UserConnData paramData_;
  // A leaf: nothing is called out and no other lock is taken under it.
  platform::Mutex sendMutex_;
  SockBuffer output_ GUARDED_BY(sendMutex_);
  bool connected_ GUARDED_BY(sendMutex_) = false;
  uint32_t lastRecvTime_ = 0;  // seconds of currentTimeSec
};

}  // namespace kivomobile_network
