#pragma once
// The RSA pair of the video proxies' key exchange (512 bits, exponent 3: weak, kept because the proxies
// speak it). Shared by reference count: a connector holds the pair it announced for as long as it lives.
#include <memory>
#include <string>

namespace videosdk {

class VideoRsaKey {
 public:
  // A fresh pair; null when the library cannot make one.
  static std::shared_ptr<VideoRsaKey> generate();
  // The pair the newest connector made; a connector's destructor gives up only its own reference.
  static std::shared_ptr<VideoRsaKey> processKey();
  static void setProcessKey(std::shared_ptr<VideoRsaKey> key);

  ~VideoRsaKey();
  VideoRsaKey(const VideoRsaKey&) = delete;
  VideoRsaKey& operator=(const VideoRsaKey&) = delete;

  // Modulus and exponent, big-endian without leading zeros.
  std::string modulus() const;
  std::string exponent() const;
  // PKCS #1 v1.5 decryption with the private key; false when it fails.
  bool decrypt(const std::string& in, std::string& out) const;
  // For tests: encryption to the public key.
  bool encrypt(const std::string& in, std::string& out) const;

 private:
  struct Impl;
  explicit VideoRsaKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace videosdk
