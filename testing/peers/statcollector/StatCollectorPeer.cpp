/*
 * Listens on loopback and cuts each client's byte stream into length-prefixed packets. The
 * constructor binds and sets the port before it starts the thread; from then on run() alone
 * handles the client sockets. Other threads read the packets under the lock and the counts through
 * atomics. The destructor wakes the poll through a pipe and joins the thread before closing the
 * descriptors it polls.
 */
#include "testing/peers/statcollector/StatCollectorPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

namespace kivotest {

StatCollectorPeer::StatCollectorPeer(uint16_t port) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listenFd_, 8) == 0 &&
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port_ = ntohs(addr.sin_port);
  } else {
    ::close(listenFd_);  // a closed listener: poll skips it
    listenFd_ = -1;
  }
  if (::pipe(wakeFd_) != 0) wakeFd_[0] = wakeFd_[1] = -1;
  thread_ = std::thread([this] { run(); });
}

StatCollectorPeer::~StatCollectorPeer() {
  if (wakeFd_[1] >= 0) (void)!::write(wakeFd_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (wakeFd_[0] >= 0) ::close(wakeFd_[0]);
  if (wakeFd_[1] >= 0) ::close(wakeFd_[1]);
}

std::vector<std::vector<uint8_t>> StatCollectorPeer::packets() const {
  platform::MutexLock lock(mutex_);
  return packets_;
}

void StatCollectorPeer::run() {
  std::map<int, std::vector<uint8_t>> clients;
  for (;;) {
    // Rebuilt on each pass: slot 0 is the wake pipe, slot 1 the listener, and clients start at 2,
    // so a client accepted below is first read on the next pass.
    std::vector<pollfd> fds = {{wakeFd_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
    for (const auto& [fd, buf] : clients) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      const int fd = ::accept(listenFd_, nullptr, nullptr);
      if (fd >= 0) {
        clients[fd];
        ++connections_;
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      uint8_t chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      auto& buf = clients[fd];
      // Zero is the client's close and a negative value an error; both count as closed, and an
      // unfinished packet in the buffer is lost.
      if (n <= 0) {
        ::close(fd);
        clients.erase(fd);
        ++closed_;
        continue;
      }
      buf.insert(buf.end(), chunk, chunk + n);
      while (buf.size() >= 4) {
        // Bytes 0a 01 00 00 give 10 + 256 = 266. The cast keeps a top byte of 0x80 or more out of
        // an int's sign bit.
        const uint32_t length = buf[0] | (buf[1] << 8) | (buf[2] << 16) | (static_cast<uint32_t>(buf[3]) << 24);
        if (length < 10 || length > kMaxPacket) {  // not our stream: drop the connection's bytes
          buf.clear();
          break;
        }
        if (buf.size() < length) break;
        platform::MutexLock lock(mutex_);
        packets_.emplace_back(buf.begin(), buf.begin() + length);
        buf.erase(buf.begin(), buf.begin() + length);
      }
    }
  }
  for (const auto& [fd, buf] : clients) ::close(fd);
}

}  // namespace kivotest
