#pragma once
// The ciphers of the media proxies' key exchange: the library sends an RSA-512 public key (exponent 3), the
// proxy answers with an RC4 key enciphered under it, and the link's bytes then pass through RC4. Both are
// weak by today's standards; they are kept only because the proxies speak them.
#include <cstdint>

#include "media/base/BaseResult.h"

namespace MediaLibrary {

class RSAHelper {
 public:
  virtual int32_t GetNSize() = 0;
  virtual int32_t GetESize() = 0;
  // Modulus / public exponent, unsigned big-endian without leading zeros; -999 for no buffer or a buffer
  // smaller than GetNSize() / GetESize().
  virtual int32_t GetN(uint8_t* buffer, uint32_t capacity) = 0;
  virtual int32_t GetE(uint8_t* buffer, uint32_t capacity) = 0;
  // PKCS #1 v1.5 decryption with the private key: the plaintext length; 0 for empty input; -999 for no
  // output; -969 when decryption fails or the plaintext exceeds the capacity.
  virtual int32_t Decrypt(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity) = 0;
  virtual ~RSAHelper() = default;
};

class RC4Helper {
 public:
  // Enciphers or deciphers in place, continuing the key stream.
  virtual void Crypt(uint8_t* data, uint32_t length) = 0;
  virtual ~RC4Helper() = default;
};

}  // namespace MediaLibrary

// The process-wide key pair, generated on first use.
MediaLibrary::RSAHelper* GetRSAHelper();
// A stream cipher over the key; null for no key or an empty one.
MediaLibrary::RC4Helper* CreateRC4Helper(const uint8_t* key, uint32_t length);
void ReleaseRC4Helper(MediaLibrary::RC4Helper* helper);
