#include "media/runtime/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"

namespace kivomobile_network {
namespace {

constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

void setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags != -1) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

uint32_t nowSeconds() { return currentTimeSec.load(std::memory_order_relaxed); }

}  // namespace

TcpSocket::TcpSocket(SelectorEPoll* selector) : SocketBase(1), selector_(selector) {}

TcpSocket::~TcpSocket() {
  if (selector_) selector_->record_removed(this);
  close();
  paramData_.reset();
  selector_ = nullptr;
}

bool TcpSocket::connect(uint32_t ip, uint16_t port, bool nonBlocking) {
  close();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd == -1) return false;

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = ip;
  addr.sin_port = htons(port);
  this->ip = ip;
  this->port = htons(port);
  // The idle clock runs from the start of the attempt, so a connection that never completes times out.
  lastRecvTime_ = nowSeconds();

  if (nonBlocking) setNonBlocking(fd);
  {
    platform::MutexLock lock(sendMutex_);
    fd_ = fd;
    connected_ = false;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == EINPROGRESS) {
      if (selector_) selector_->SetEvent(this, 0, kEventRead | kEventWrite);
      return true;
    }
    close();
    return false;
  }
  lastRecvTime_ = nowSeconds();
  setNonBlocking(fd);
  {
    platform::MutexLock lock(sendMutex_);
    connected_ = true;
  }
  if (selector_) selector_->SetEvent(this, 0, kEventRead | kEventWrite);
  return true;
}

void TcpSocket::setRC4Key(const unsigned char* key, int length) {
  {
    platform::MutexLock lock(sendMutex_);
    output_.setRC4Key(key, length);
  }
  input_.setRC4Key(key, length);
}

bool TcpSocket::isConnected() {
  platform::MutexLock lock(sendMutex_);
  return connected_;
}

int TcpSocket::connectionState() const {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
  sockaddr_in peer{};
  socklen_t peerLen = sizeof peer;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0) return 1;
  return errno == ENOTCONN ? 0 : -1;
}

void TcpSocket::becomeConnected() {
  {
    platform::MutexLock lock(sendMutex_);
    alive = true;
    connected_ = true;
  }
  handler->onConnected(this);
}

int TcpSocket::onReadable() {
  lastRecvTime_ = nowSeconds();
  if (!handler) return -1;
  if (!isConnected()) {
    // A pending connection ends with its first readiness; a refused one is reported as closed.
    const int state = connectionState();
    if (state < 0)
      handler->onClose(this);
    else if (state > 0)
      becomeConnected();
    return 0;
  }
  const int n = input_.pump(fd_, kNoLimit);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  if (n < 1) {
    handler->onClose(this);
    return 0;
  }
  SelectorEPoll* selector = selector_;
  const int consumed = handler->onSocketData(input_.data(), int(input_.size()), this);
  // The owner may have destroyed this socket from its callback.
  if (selector && selector->isRemoved(this)) return consumed;
  if (consumed == -1) {
    handler->onClose(this);
    return consumed;
  }
  if (consumed > 0) input_.erase(0, uint32_t(consumed), false);
  return consumed;
}

int TcpSocket::onWritable() {
  if (!isConnected()) {
    const int state = connectionState();
    if (state < 0) {
      if (handler) handler->onClose(this);
    } else if (state > 0) {
      if (handler) becomeConnected();
    }
    return 0;
  }
  // The write interest changes under the send lock, in step with the output: a send that queues bytes
  // after this flush sets it again and is not lost.
  platform::MutexLock lock(sendMutex_);
  output_.flush(fd_, kNoLimit);
  if (output_.empty()) events &= ~kEventWrite;
  return 0;
}

void TcpSocket::onError() {
  if (handler) handler->onClose(this);
}

void TcpSocket::checkTimeout(uint32_t now) {
  if (timeout == 0 || !handler) return;
  if (!alive || now - lastRecvTime_ > timeout) handler->onClose(this);
}

int TcpSocket::close() {
  platform::MutexLock lock(sendMutex_);
  if (fd_ != -1) {
    ::close(fd_);
    fd_ = -1;
  }
  connected_ = false;
  return 0;
}

int TcpSocket::sendBin(uint32_t, uint16_t, const void* data, uint32_t length) {
  platform::MutexLock lock(sendMutex_);
  if (!alive) return 0;
  if (!connected_) {
    // A send before the connection completes (or after a close): the next idle check reports the socket
    // closed.
    alive = false;
    return 0;
  }
  if (!output_.write(fd_, data, length)) return 0;
  // The connect registered the socket with the loop; only its interest in writing changes here. The
  // loop's lock is not taken: the loop holds it while it calls onWritable, which takes this one.
  if (!output_.empty()) events |= kEventWrite;
  return int(length);
}

int TcpSocket::sendPacket(uint32_t ip, uint16_t port, const kivomobile::sox::Marshallable& body,
                          uint32_t uri) {
  try {
    kivomobile::core::Sender sender(uri, body);
    sender.finish();
    return sendBin(ip, port, sender.packetData(), sender.packetLength());
  } catch (const kivomobile::sox::PacketError& e) {
    KIVO_RT_LOG('E', "packet of uri %u not sent: %s", uri, e.what());
    return 0;
  }
}

}  // namespace kivomobile_network
