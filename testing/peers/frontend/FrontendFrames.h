#pragma once
// The front end's side of the link's wire: frames, compression, RC4 and the enciphering of session keys.
// Written independently of the client's link code, so that a mistake shared by both sides cannot pass.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kivotest {

// RC4, written out by hand (the client uses OpenSSL's): one keystream.
class PeerRc4 {
 public:
  explicit PeerRc4(const std::string& key);
  void process(char* data, size_t length);
  void process(std::string& data) { process(data.data(), data.size()); }

 private:
  uint8_t s_[256];
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};

struct PeerFrame {
  bool compressed = false;
  std::string body;
};

// Splits a byte stream into frames. Bytes are deciphered only as a frame needs them, so a cipher set
// after a frame applies exactly from the next frame's first byte.
class PeerFrameReader {
 public:
  enum class Result { NeedMore, Frame, TooLong };

  explicit PeerFrameReader(uint32_t maxBody) : maxBody_(maxBody) {}
  void feed(const char* data, size_t length) { raw_.append(data, length); }
  void setCipher(PeerRc4* cipher) { cipher_ = cipher; }
  Result next(PeerFrame* frame);

 private:
  bool ensure(size_t n);

  uint32_t maxBody_;
  PeerRc4* cipher_ = nullptr;
  std::string raw_;    // not yet deciphered
  std::string plain_;  // deciphered, not yet consumed
};

// zlib (RFC 1950) out; in, a zlib stream of at most maxOutput bytes.
std::string peerDeflate(const std::string& plain);
std::optional<std::string> peerInflate(const std::string& zipped, size_t maxOutput);

// Length word (little-endian, bit 31 = compressed) followed by the body.
std::string peerFrame(const std::string& body, bool compressed);

// RSA public encryption with PKCS #1 v1.5 padding under the key (big-endian modulus and exponent).
std::optional<std::string> peerEncryptToKey(const std::string& modulus, const std::string& exponent,
                                            const std::string& plain);

}  // namespace kivotest
