#pragma once
// The channel under the TCP media link: a non-blocking TCP connection whose first exchange is the RSA key
// exchange in the clear (the client's fresh 512-bit public key, the server's RC4 session key enciphered to
// it), after which both directions run RC4 and the stream is cut into packets. The link above is told
// onConnected() only once the channel is secure. Connecting and the key exchange together must finish
// within 5 s. A failure, a close by the server once the TCP connect completed, or a length word that no
// packet of this link can have (the connection is then dropped) is reported as an error at once.
#include <cstdint>
#include <memory>

#include "media/audioengine/EngineTimers.h"
#include "media/audioengine/MediaLink.h"
#include "media/runtime/TcpSocket.h"
#include "utils/codec/WireRsaKey.h"

namespace audiosdk {

class TCPSecureLink : public AbstractChannel, public kivomobile_network::SocketHandler {
 public:
  TCPSecureLink(NetworkLooper* looper, ILinkHandler* handler, uint32_t ip, uint16_t port);
  ~TCPSecureLink() override;

  bool connect() override;
  void close() override;
  bool send(const char* data, int len) override;

  int SocketRead(kivomobile_network::SocketBase*) override { return 0; }
  int SocketWrite(kivomobile_network::SocketBase*) override { return 0; }
  int onSocketData(const char* data, int len, kivomobile_network::SocketBase* socket) override;
  void onClose(kivomobile_network::SocketBase* socket) override;
  void onConnected(kivomobile_network::SocketBase* socket) override;

  // 0 not started, 1 key request sent, 2 secure.
  int state() const { return state_; }
  // The key request's bytes are made from this key.
  const WireRsaKey* rsaKey() const { return rsaKey_.get(); }
  // Receive path, answering the bytes consumed (public for tests that feed bytes without a socket).
  int onStreamData(const char* data, int len);
  void onTransportConnected();

 private:
  int onKeyAnswer(const char* data, int len);
  void fail(const char* why);
  void stopTimer();

  NetworkLooper* looper_;
  ILinkHandler* handler_;
  FunctionTimer<5> connectTimeoutTimer_;
  uint32_t ip_;
  uint16_t port_;
  kivomobile_network::TcpSocket* socket_;
  int state_ = 0;
  bool failed_ = false;
  std::unique_ptr<WireRsaKey> rsaKey_;
};

}  // namespace audiosdk
