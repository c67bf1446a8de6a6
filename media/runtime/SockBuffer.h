#pragma once
// The TCP socket's input and output buffers: a block buffer of 8192-byte blocks (at most 1024, 8 MiB) with an
// RC4 filter that, once keyed, deciphers what is received and enciphers what is sent.
#include <cstdint>
#include <vector>

#include "media/runtime/KivomobileSox.h"
#include "utils/codec/Rc4Stream.h"

namespace kivomobile_network {

// Scratch space for enciphered output, grown only when a larger send comes.
class RC4Alloc {
 public:
  RC4Alloc() : buffer_(10240) {}
  char* getWriteBuffer() { return buffer_.data(); }
  uint32_t getCurSize() const { return uint32_t(buffer_.size()); }
  char* reserve(uint32_t n) {
    if (n > buffer_.size()) buffer_.assign(n, 0);
    return buffer_.data();
  }

 private:
  std::vector<char> buffer_;
};

class RC4Filter {
 public:
  // Keys this direction's RC4 stream and enables it; an empty key changes nothing.
  void setRC4Key(const unsigned char* key, int length);
  bool isEnabled() const { return enabled_; }

 protected:
  void decipherInPlace(char* data, uint32_t n) {
    if (enabled_) key_.process(data, data, n);
  }
  // The bytes to send: the caller's own when the filter is off, else their enciphered copy.
  const char* encipher(const char* data, uint32_t n);

 private:
  bool enabled_ = false;
  Rc4Stream key_;
  RC4Alloc scratch_;
};

using SockBlockBuffer =
    kivomobile::sox::BlockBuffer<kivomobile::sox::default_block_allocator_malloc_free<8192>, 1024>;

class SockBuffer : public SockBlockBuffer, public RC4Filter {
 public:
  // Receives at most `maximum` bytes into the free space (grown by a block when less than half a block is
  // free). Answers recv()'s result, or -1 when the buffer is full.
  int pump(int fd, uint32_t maximum);
  // Enciphers and sends the bytes, queueing what the kernel does not take. A send that could not be queued
  // whole is refused before it is enciphered, so the keystream stays in step with the peer. Answers whether
  // the bytes were taken.
  bool write(int fd, const void* data, uint32_t length);
  // Sends queued bytes from the front; answers send()'s result.
  int flush(int fd, uint32_t maximum);
};

}  // namespace kivomobile_network
