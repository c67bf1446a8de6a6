// RC4 is deprecated in OpenSSL 3, but the photo server deciphers the uid list of its requests with RC4, so
// the deprecated calls are confined to this file.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "utils/image/PhotoUidCipher.h"

#include <openssl/rc4.h>

platform::Bytes rc4EncipherPhotoUids(const std::string& text, const platform::Bytes& key) {
  if (key.empty()) return {};
  RC4_KEY state;
  RC4_set_key(&state, static_cast<int>(key.size()), key.data());
  platform::Bytes out(text.size());
  if (!text.empty())
    RC4(&state, text.size(), reinterpret_cast<const unsigned char*>(text.data()), out.data());
  return out;
}
