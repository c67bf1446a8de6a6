// The photo server deciphers the uid list of its requests with RC4.
#include "utils/image/PhotoUidCipher.h"

#include "utils/codec/Rc4Stream.h"

platform::Bytes rc4EncipherPhotoUids(const std::string& text, const platform::Bytes& key) {
  if (key.empty()) return {};
  Rc4Stream state;  // a fresh keystream per call: the server deciphers each request on its own
  state.setKey(key.data(), static_cast<int>(key.size()));
  platform::Bytes out(text.size());
  state.process(text.data(), out.data(), static_cast<uint32_t>(text.size()));
  return out;
}
