#pragma once
// The RSA key pair of the service's key exchanges: the client makes a 512-bit key with public exponent 3,
// sends the public half, and the peer answers with an RC4 key enciphered to it (PKCS #1 v1.5). The front-end
// link and the media proxies both speak this. Such a key is no protection today; it is kept, here and
// nowhere else, only because those peers require it on the wire.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/core/Types.h"

class WireRsaKey {
 public:
  static constexpr int kModulusBits = 512;
  static constexpr unsigned kPublicExponent = 3;
  // How often generate() tries before it gives up.
  static constexpr int kGenerateAttempts = 5;

  // One attempt at a key pair: a key that passed the key check, or null.
  using Generator = std::function<std::unique_ptr<WireRsaKey>()>;
  static std::unique_ptr<WireRsaKey> generateOnce();
  // Tries `generator` (generateOnce when empty) up to kGenerateAttempts times; null when every attempt
  // failed, which happens where the crypto library refuses such keys.
  static std::unique_ptr<WireRsaKey> generate(const Generator& generator = {});

  ~WireRsaKey();
  WireRsaKey(const WireRsaKey&) = delete;
  WireRsaKey& operator=(const WireRsaKey&) = delete;

  // Big-endian unsigned bytes without leading zeros: 64 bytes of modulus, one byte of exponent.
  const platform::Bytes& modulus() const { return modulus_; }
  const platform::Bytes& exponent() const { return exponent_; }

  // Private decryption with PKCS #1 v1.5 padding; nullopt when the input does not decrypt.
  std::optional<platform::Bytes> decrypt(const uint8_t* data, size_t length) const;

 private:
  struct Impl;
  explicit WireRsaKey(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
  platform::Bytes modulus_;
  platform::Bytes exponent_;
};
