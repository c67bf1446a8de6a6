// RC4 is deprecated in OpenSSL 3, but the media servers' TCP links require it on the wire, so its calls are
// kept to this file (the low-level calls need no legacy provider).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "media/runtime/Rc4Stream.h"

#include <openssl/rc4.h>

namespace kivomobile_network {

struct Rc4Stream::State {
  RC4_KEY key;
};

Rc4Stream::Rc4Stream() = default;
Rc4Stream::~Rc4Stream() = default;

bool Rc4Stream::setKey(const unsigned char* key, int length) {
  if (!key || length <= 0) return false;
  if (!state_) state_ = std::make_unique<State>();
  RC4_set_key(&state_->key, length, key);
  return true;
}

void Rc4Stream::process(const void* in, void* out, uint32_t n) {
  if (!state_ || n == 0) return;
  RC4(&state_->key, n, static_cast<const unsigned char*>(in), static_cast<unsigned char*>(out));
}

}  // namespace kivomobile_network
