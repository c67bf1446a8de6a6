#include "media/runtime/SockBuffer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "media/runtime/RuntimeLog.h"

namespace kivomobile_network {

void RC4Filter::setRC4Key(const unsigned char* key, int length) {
  if (key_.setKey(key, length)) enabled_ = true;
}

const char* RC4Filter::encipher(const char* data, uint32_t n) {
  if (!enabled_) return data;
  char* out = scratch_.reserve(n);
  key_.process(data, out, n);
  return out;
}

int SockBuffer::pump(int fd, uint32_t maximum) {
  if (freespace() < blocksize() / 2 && block() < kMaxBlocks) increase_capacity(freespace() + blocksize());
  if (freespace() == 0) {
    KIVO_RT_LOG('E', "no more buffer!");
    errno = ENOBUFS;
    return -1;
  }
  const uint32_t want = std::min(maximum, freespace());
  const ssize_t n = ::recv(fd, tail(), want, 0);
  if (n > 0) {
    decipherInPlace(tail(), uint32_t(n));
    size(size() + uint32_t(n));
  } else if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
    KIVO_RT_LOG('E', "error when recv!, ret %d", int(n));
  }
  return int(n);
}

bool SockBuffer::write(int fd, const void* data, uint32_t length) {
  if (length == 0) return true;
  if (uint64_t(size()) + length > kMaxBytes) {
    KIVO_RT_LOG('E', "output buffer overflow [all]");
    return false;
  }
  const char* bytes = encipher(static_cast<const char*>(data), length);
  uint32_t sent = 0;
  if (empty()) {
    const ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
    if (n > 0) sent = uint32_t(n);
  }
  if (sent < length && !append(bytes + sent, length - sent)) {
    // Only an allocation failure gets here: the limit was checked above.
    KIVO_RT_LOG('E', sent ? "output buffer overflow" : "output buffer overflow [all]");
    return false;
  }
  return true;
}

int SockBuffer::flush(int fd, uint32_t maximum) {
  if (empty()) return 0;
  const ssize_t n = ::send(fd, data(), std::min(maximum, size()), MSG_NOSIGNAL);
  if (n > 0) erase(0, uint32_t(n), false);
  return int(n);
}

}  // namespace kivomobile_network
