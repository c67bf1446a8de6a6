#include "media/audioengine/TCPSecureLink.h"

#include "media/audioengine/MediaMessages.h"
#include "media/audioengine/VoicePackets.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/UdpSocket.h"

namespace audiosdk {
namespace {

// The stream carries the messages the UDP link carries as datagrams, so no standard packet is longer than a
// datagram the engine reads; compact packets are voice packets.
constexpr uint32_t kMaxStreamPacketLength = kivomobile_network::UdpSocket::kMaxDatagram;
// The compact marker sits in the fourth byte.
constexpr uint32_t kMinCompactLength = 4;

// The length of the packet at p when it is one this link can carry, else 0.
uint32_t carriedPacketLength(const char* p) {
  if (kivomobile::peekCompactHeader(p)) {
    const uint32_t n = kivomobile::peekCompactLen(p);
    return n >= kMinCompactLength && n <= kMaxVoicePacketLength ? n : 0;
  }
  const uint32_t n = kivomobile::peekLen(p);
  return n >= kivomobile::kPacketHeaderLength && n <= kMaxStreamPacketLength ? n : 0;
}

}  // namespace

TCPSecureLink::TCPSecureLink(NetworkLooper* looper, ILinkHandler* handler, uint32_t ip, uint16_t port)
    : looper_(looper),
      handler_(handler),
      ip_(ip),
      port_(port),
      socket_(new kivomobile_network::TcpSocket(looper ? looper->epollInst() : nullptr)),
      rsaKey_(WireRsaKey::generate()) {
  connectTimeoutTimer_.setValid(false);
  connectTimeoutTimer_.setBody([this] {
    connectTimeoutTimer_.setValid(false);
    if (state_ == 0)
      KIVO_RT_LOG('E', "[tcp-link]connecting timeout for link %u:%d", ip_, int(port_));
    else
      KIVO_RT_LOG('E', "[tcp-link]key exchange timeout for link %u:%d", ip_, int(port_));
    fail(nullptr);
  });
}

TCPSecureLink::~TCPSecureLink() {
  if (looper_) looper_->removeTimer(&connectTimeoutTimer_);
  delete socket_;
}

bool TCPSecureLink::connect() {
  socket_->handler = this;
  // The socket's own idle time-out is not used: the TCP link's pings find a silent server.
  connectTimeoutTimer_.setValid(true);
  if (looper_) looper_->addTimer(&connectTimeoutTimer_);
  if (!rsaKey_) {
    KIVO_RT_LOG('E', "[tcp-link]no RSA key for the key exchange");
    return false;
  }
  return socket_->connect(ip_, port_, true);
}

void TCPSecureLink::stopTimer() {
  connectTimeoutTimer_.setValid(false);
  if (looper_) looper_->removeTimer(&connectTimeoutTimer_);
}

void TCPSecureLink::close() {
  if (socket_) socket_->close();
  stopTimer();
}

bool TCPSecureLink::send(const char* data, int len) {
  if (!socket_) return false;
  return socket_->sendBin(0, 0, data, uint32_t(len)) > 0;
}

void TCPSecureLink::fail(const char* why) {
  stopTimer();
  if (failed_) return;
  failed_ = true;
  if (why) KIVO_RT_LOG('E', "[tcp-link]%s", why);
  handler_->onError();
}

int TCPSecureLink::onSocketData(const char* data, int len, kivomobile_network::SocketBase*) {
  return onStreamData(data, len);
}

void TCPSecureLink::onClose(kivomobile_network::SocketBase* socket) {
  if (socket != socket_) return;
  socket_->close();
  KIVO_RT_LOG('E', "[tcp-link]tcp on close:%p", static_cast<void*>(socket));
  // Once the TCP connect completed nothing more can come: report it now rather than after the pings fail.
  if (state_ == 1) fail("server closed during key exchange");
  if (state_ == 2) fail("server closed the connection");
}

void TCPSecureLink::onConnected(kivomobile_network::SocketBase*) { onTransportConnected(); }

void TCPSecureLink::onTransportConnected() {
  // The time-out keeps running: it covers the key exchange as well.
  if (state_ != 0 || !rsaKey_) return;
  PExchangeKey req;
  req.publicKey.assign(rsaKey_->modulus().begin(), rsaKey_->modulus().end());
  req.rsaE.assign(rsaKey_->exponent().begin(), rsaKey_->exponent().end());
  std::string out;
  req.marshal(out);
  send(out.data(), int(out.size()));
  state_ = 1;
}

int TCPSecureLink::onStreamData(const char* data, int len) {
  if (state_ == 0) return len;
  int used = 0;
  // Bytes that follow the key answer in the same read came before the cipher was keyed; the server sends
  // nothing before the login, so they are left to the next read.
  if (state_ == 1) return onKeyAnswer(data, len);
  if (failed_) return len;  // the connection was given up: nothing more is delivered
  while (len - used > 3) {
    const char* p = data + used;
    const uint32_t n = carriedPacketLength(p);
    if (n == 0) {
      // The stream can no longer be cut into packets: waiting would only stall the link.
      KIVO_RT_LOG('E', "[tcp-link]bad packet length word %u from %u:%d, connection dropped",
                  kivomobile::peekLen(p), ip_, int(port_));
      socket_->close();
      fail(nullptr);
      return len;
    }
    if (uint64_t(used) + n > uint64_t(len)) break;
    handler_->onData(p, int(n));
    used += int(n);
    if (failed_) break;
  }
  return used;
}

// The key answer is cut by its length word like any packet: a partial answer waits for more bytes.
int TCPSecureLink::onKeyAnswer(const char* data, int len) {
  if (len < 4) return 0;
  const uint32_t n = kivomobile::peekLen(data);
  if (n < kivomobile::kPacketHeaderLength || n > 4096) {
    fail("bad key answer length");
    return len;
  }
  if (uint32_t(len) < n) return 0;
  PExchangeKeyRes res;
  if (!parsePacket(res, data, int(n))) {
    fail("malformed key answer");
    return len;
  }
  if (kivomobile::peekUri(data) != PExchangeKeyRes::uri) {
    KIVO_RT_LOG('E', "[tcp-link]recv unknown uri:%u in exchanging key.", kivomobile::peekUri(data));
    return int(n);
  }
  KIVO_RT_LOG('I', "[tcp-link]recv PExchangeKeyRes.");
  auto key = rsaKey_->decrypt(reinterpret_cast<const uint8_t*>(res.encSessionKey.data()),
                              res.encSessionKey.size());
  if (!key || key->empty()) {
    KIVO_RT_LOG('E', "rsaDecodeRc4 num == -1, error");
    fail("session key not usable");
    return len;
  }
  socket_->setRC4Key(key->data(), int(key->size()));
  state_ = 2;
  stopTimer();
  handler_->onConnected();
  return int(n);
}

}  // namespace audiosdk
