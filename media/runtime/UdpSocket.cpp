#include "media/runtime/UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"

namespace kivomobile_network {
namespace {

constexpr int kKernelBufferBytes = 524288;

}  // namespace

UdpSocket::UdpSocket(SelectorEPoll* selector) : SocketBase(0), selector_(selector) {}

UdpSocket::~UdpSocket() {
  if (selector_) selector_->record_removed(this);
  close();
}

bool UdpSocket::open(uint32_t ip, uint16_t port, bool /*flag*/) {
  close();
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ == -1) return false;
  this->ip = ip;
  this->port = port;
#ifdef SO_NOSIGPIPE
  int one = 1;
  setsockopt(fd_, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  const int flags = fcntl(fd_, F_GETFL, 0);
  if (flags != -1) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  const int size = kKernelBufferBytes;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  if (selector_) selector_->SetEvent(this, 0, kEventRead);
  return true;
}

int UdpSocket::onReadable() {
  SelectorEPoll* selector = selector_;
  for (;;) {
    if (fd_ == -1) return 0;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n =
        ::recvfrom(fd_, buffer_, sizeof buffer_, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n == 0) return 0;
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    ip = from.sin_addr.s_addr;
    port = ntohs(from.sin_port);
    lastLength_ = uint32_t(n);
    if (handler) handler->onSocketData(buffer_, int(n), this);
    // The owner may have closed or destroyed the socket from its callback.
    if (selector && selector->isRemoved(this)) return 0;
  }
}

void UdpSocket::onError() {
  // Nothing to report, but the pending error is read so that it does not stay signalled.
  int err = 0;
  socklen_t len = sizeof err;
  if (fd_ != -1) getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
}

int UdpSocket::close() {
  if (fd_ != -1) {
    ::close(fd_);
    fd_ = -1;
  }
  return 0;
}

int UdpSocket::sendBin(uint32_t ip, uint16_t port, const void* data, uint32_t length) {
  if (port == 0 || fd_ == -1) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ip;
  to.sin_port = htons(port);
  const ssize_t n =
      ::sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return n < 0 ? -1 : int(n);
}

int UdpSocket::sendPacket(uint32_t ip, uint16_t port, const kivomobile::sox::Marshallable& body,
                          uint32_t uri) {
  if (port == 0) return -1;
  try {
    kivomobile::core::Sender sender(uri, body);
    sender.finish();
    return sendBin(ip, port, sender.packetData(), sender.packetLength());
  } catch (const kivomobile::sox::PacketError& e) {
    KIVO_RT_LOG('E', "packet of uri %u not sent: %s", uri, e.what());
    return -1;
  }
}

}  // namespace kivomobile_network
