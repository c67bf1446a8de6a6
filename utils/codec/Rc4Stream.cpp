// RC4 is deprecated in OpenSSL 3, but the service's peers require it on the wire, so its calls are kept to
// this file (the low-level calls need no legacy provider).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "utils/codec/Rc4Stream.h"

#include <openssl/crypto.h>
#include <openssl/rc4.h>

struct Rc4Stream::State {
  RC4_KEY key;
};

Rc4Stream::Rc4Stream() = default;
Rc4Stream::~Rc4Stream() {
  if (state_) OPENSSL_cleanse(&state_->key, sizeof state_->key);
}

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
