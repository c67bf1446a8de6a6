#pragma once
// The key exchange and the cipher of the front-end link. The front end speaks only this: a 512-bit RSA
// key with public exponent 3 made by the client, a 16-byte RC4 key enciphered to it by the server, then
// RC4 over every byte in both directions. None of this is sound cryptography today; the weak primitives
// themselves live in utils/codec (WireRsaKey, Rc4Stream), shared with the media proxies' key exchange.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/Types.h"
#include "utils/codec/Rc4Stream.h"
#include "utils/codec/WireRsaKey.h"

// The link's RSA key pair (512 bits, exponent 3), made once per link and lent to each of its sockets.
class RSA_Helper {
 public:
  static constexpr size_t kSessionKeyLength = 16;

  // Makes the key pair with `generator` (the real one when empty), trying a bounded number of times;
  // null, with the reason logged, when no key could be made.
  static std::unique_ptr<RSA_Helper> create(const WireRsaKey::Generator& generator = {});
  ~RSA_Helper();
  RSA_Helper(const RSA_Helper&) = delete;
  RSA_Helper& operator=(const RSA_Helper&) = delete;

  // Big-endian unsigned bytes without leading zeros: 64 bytes of modulus, 1 byte of exponent.
  struct PublicKey {
    platform::Bytes modulus;
    platform::Bytes exponent;
  };
  PublicKey exportPublicKey() const;

  // RSA private decryption with PKCS #1 v1.5 padding; the key only when it is exactly 16 bytes long.
  std::optional<platform::Bytes> decryptSessionKey(const platform::Bytes& encrypted) const;

 private:
  explicit RSA_Helper(std::unique_ptr<WireRsaKey> key);
  std::unique_ptr<WireRsaKey> key_;
};

// The two RC4 states of a keyed connection, keyed alike and then run on independently: the receive state
// deciphers every byte read, the send state enciphers every byte written.
class CSecurityCipher {
 public:
  explicit CSecurityCipher(const platform::Bytes& key) {
    receive_.setKey(key.data(), static_cast<int>(key.size()));
    send_.setKey(key.data(), static_cast<int>(key.size()));
  }

  void decipher(uint8_t* data, size_t length) { receive_.process(data, data, static_cast<uint32_t>(length)); }
  void decipher(const uint8_t* in, uint8_t* out, size_t length) {
    receive_.process(in, out, static_cast<uint32_t>(length));
  }
  void encipher(uint8_t* data, size_t length) { send_.process(data, data, static_cast<uint32_t>(length)); }

 private:
  Rc4Stream receive_;
  Rc4Stream send_;
};
