/*
 * Carries the peer's side of the wire format: an RC4 stream, frames with a 4-byte header, zlib
 * bodies and RSA encryption to a key given as raw numbers. PeerFrameReader deciphers incoming
 * bytes only as a frame needs them and hands out the body as it came, with a flag. Inflating a
 * flagged body is left to the caller, just as peerFrame expects a body that is already deflated.
 */
#include "testing/peers/frontend/FrontendFrames.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <utility>

namespace kivotest {

PeerRc4::PeerRc4(const std::string& key) {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<uint8_t>(k);
  // Leaves the table in its initial order and keeps the modulo below from dividing by zero.
  if (key.empty()) return;
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<uint8_t>(j + s_[k] + static_cast<uint8_t>(key[static_cast<size_t>(k) % key.size()]));
    std::swap(s_[k], s_[j]);
  }
}

// Works in place, and the same call enciphers and deciphers because it only XORs. The position
// carries over between calls, so each byte must pass through exactly once and in stream order, in
// pieces of any size.
void PeerRc4::process(char* data, size_t length) {
  for (size_t n = 0; n < length; ++n) {
    i_ = static_cast<uint8_t>(i_ + 1);
    j_ = static_cast<uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    data[n] = static_cast<char>(static_cast<uint8_t>(data[n]) ^ s_[static_cast<uint8_t>(s_[i_] + s_[j_])]);
  }
}

// Moves no more than is asked for; the rest stays in raw_ undeciphered and meets whatever cipher
// is set when its turn comes. A partial move is kept, so a later call goes on from there.
bool PeerFrameReader::ensure(size_t n) {
  if (plain_.size() < n && !raw_.empty()) {
    const size_t take = std::min(n - plain_.size(), raw_.size());
    std::string piece = raw_.substr(0, take);
    raw_.erase(0, take);
    if (cipher_) cipher_->process(piece);
    plain_ += piece;
  }
  return plain_.size() >= n;
}

PeerFrameReader::Result PeerFrameReader::next(PeerFrame* frame) {
  if (!ensure(4)) return Result::NeedMore;
  const auto b = [this](int k) {
    return static_cast<uint32_t>(static_cast<uint8_t>(plain_[static_cast<size_t>(k)]));
  };
  // The low 31 bits are the length and the top bit marks compression: 05 00 00 80 announces a
  // compressed body of 5 bytes.
  const uint32_t word = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
  const uint32_t length = word & 0x7fffffffu;
  // Checked before any of the body is gathered. Nothing is consumed, so the next call meets the
  // same header again.
  if (length > maxBody_) return Result::TooLong;
  // The header stays in plain_ while the body is incomplete and is simply parsed again next time.
  if (!ensure(4 + static_cast<size_t>(length))) return Result::NeedMore;
  frame->compressed = (word & 0x80000000u) != 0;
  frame->body = plain_.substr(4, length);
  plain_.erase(0, 4 + static_cast<size_t>(length));
  return Result::Frame;
}

// An empty result means failure, since even empty input deflates to a few bytes.
std::string peerDeflate(const std::string& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return std::string();
  out.resize(size);
  return out;
}

std::optional<std::string> peerInflate(const std::string& zipped, size_t maxOutput) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zipped.data()));
  zs.avail_in = static_cast<uInt>(zipped.size());
  std::string out;
  char buf[8192];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = sizeof buf - zs.avail_out;
    // The limit is tested before appending, so `out` never exceeds it: with 10,000 allowed, a
    // 12,000-byte text passes 8,192 and fails on the second piece. A stream that stops early ends
    // here too, as an error code or as a pass without output.
    if ((rc != Z_OK && rc != Z_STREAM_END) || out.size() + got > maxOutput || (rc == Z_OK && got == 0)) {
      inflateEnd(&zs);
      return std::nullopt;
    }
    out.append(buf, got);
  } while (rc != Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}

std::string peerFrame(const std::string& body, bool compressed) {
  const uint32_t word = static_cast<uint32_t>(body.size()) | (compressed ? 0x80000000u : 0u);
  std::string out;
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((word >> (8 * k)) & 0xff));
  return out + body;
}

// Both numbers are read as unsigned big-endian bytes. The result is empty if any step fails, such
// as a text longer than the modulus size less 11 bytes (117 for a 1024-bit key).
std::optional<std::string> peerEncryptToKey(const std::string& modulus, const std::string& exponent,
                                            const std::string& plain) {
  std::optional<std::string> result;
  BIGNUM* n = BN_bin2bn(reinterpret_cast<const unsigned char*>(modulus.data()),
                        static_cast<int>(modulus.size()), nullptr);
  BIGNUM* e = BN_bin2bn(reinterpret_cast<const unsigned char*>(exponent.data()),
                        static_cast<int>(exponent.size()), nullptr);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* fromCtx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* encCtx = nullptr;
  // The order matters: the builder only refers to n and e until the parameters are made from it,
  // and each later step needs the object the one before it created.
  if (n && e && bld && fromCtx && !BN_is_zero(n) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e) == 1 && (params = OSSL_PARAM_BLD_to_param(bld)) &&
      EVP_PKEY_fromdata_init(fromCtx) == 1 &&
      EVP_PKEY_fromdata(fromCtx, &key, EVP_PKEY_PUBLIC_KEY, params) == 1 &&
      (encCtx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr)) && EVP_PKEY_encrypt_init(encCtx) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(encCtx, RSA_PKCS1_PADDING) == 1) {
    size_t size = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(plain.data());
    // With no output buffer the call only reports the room needed; the second call writes the data
    // and sets the final size.
    if (EVP_PKEY_encrypt(encCtx, nullptr, &size, in, plain.size()) == 1) {
      std::string out(size, '\0');
      if (EVP_PKEY_encrypt(encCtx, reinterpret_cast<unsigned char*>(out.data()), &size, in, plain.size()) ==
          1) {
        out.resize(size);
        result = std::move(out);
      }
    }
  }
  // Reached on success and failure alike. Pointers that were never filled are still null, which
  // these functions accept.
  EVP_PKEY_CTX_free(encCtx);
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(fromCtx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(e);
  BN_free(n);
  return result;
}

}  // namespace kivotest
