/*
 * Makes RSA key pairs through OpenSSL's EVP interface and decrypts with their private half.
 * generate() repeats an attempt that builds a key, checks it and copies out its public numbers; a
 * key failing any step is dropped. The Impl then owns the OpenSSL key for the object's lifetime,
 * and decrypt() builds a fresh context on it for each call.
 */
#include "utils/codec/WireRsaKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "platform/core/Log.h"

// Sole owner of the OpenSSL key once built; until then the bare pointer must be freed by hand, as
// generateOnce() does after a failed check.
struct WireRsaKey::Impl {
  explicit Impl(EVP_PKEY* k) : key(k) {}
  ~Impl() { EVP_PKEY_free(key); }
  EVP_PKEY* key;
};

namespace {

platform::Bytes bignumParam(const EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  platform::Bytes out;
  if (EVP_PKEY_get_bn_param(key, name, &bn) == 1 && bn) {
    // BN_num_bytes counts only the bytes the number needs, so exponent 3 gives one byte.
    out.resize(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
  }
  BN_free(bn);
  return out;
}

EVP_PKEY* generateKey() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  BIGNUM* e = BN_new();
  EVP_PKEY* key = nullptr;
  const bool ready = ctx && e && BN_set_word(e, WireRsaKey::kPublicExponent) == 1 &&
                     EVP_PKEY_keygen_init(ctx) == 1 &&
                     EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, WireRsaKey::kModulusBits) == 1 &&
                     EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) == 1;
  // A false `ready` skips the generation, and both frees below accept null, so one exit serves
  // every failure.
  if (!ready || EVP_PKEY_generate(ctx, &key) != 1) key = nullptr;
  BN_free(e);
  EVP_PKEY_CTX_free(ctx);
  return key;
}

bool keyPassesCheck(EVP_PKEY* key) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  if (!ctx) return false;
  const bool ok = EVP_PKEY_private_check(ctx) == 1 && EVP_PKEY_pairwise_check(ctx) == 1;
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

}  // namespace

// impl_ is declared first and so is initialised first; the other two must read impl_, because
// `impl` has been moved from.
WireRsaKey::WireRsaKey(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)),
      modulus_(bignumParam(impl_->key, OSSL_PKEY_PARAM_RSA_N)),
      exponent_(bignumParam(impl_->key, OSSL_PKEY_PARAM_RSA_E)) {}

WireRsaKey::~WireRsaKey() = default;

std::unique_ptr<WireRsaKey> WireRsaKey::generateOnce() {
  EVP_PKEY* key = generateKey();
  if (!key) return nullptr;
  if (!keyPassesCheck(key)) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  auto made = std::unique_ptr<WireRsaKey>(new WireRsaKey(std::make_unique<Impl>(key)));
  // An empty number means the export failed; `made` frees the key on this return.
  if (made->modulus_.empty() || made->exponent_.empty()) return nullptr;
  return made;
}

std::unique_ptr<WireRsaKey> WireRsaKey::generate(const Generator& generator) {
  for (int attempt = 0; attempt < kGenerateAttempts; ++attempt) {
    auto key = generator ? generator() : generateOnce();
    if (key) return key;
  }
  logError("WireRsaKey::generate", "Failed to generate an RSA-%d key with exponent %u in %d attempts",
           kModulusBits, kPublicExponent, kGenerateAttempts);
  return nullptr;
}

std::optional<platform::Bytes> WireRsaKey::decrypt(const uint8_t* data, size_t length) const {
  if (!data || length == 0) return std::nullopt;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->key, nullptr);
  if (!ctx) return std::nullopt;
  std::optional<platform::Bytes> result;
  size_t outLength = 0;
  if (EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_decrypt(ctx, nullptr, &outLength, data, length) == 1) {
    // The first call only gives an upper bound for the plaintext, the second the true length. A
    // 16-byte message thus needs the resize to 16.
    platform::Bytes out(outLength);
    if (EVP_PKEY_decrypt(ctx, out.data(), &outLength, data, length) == 1) {
      out.resize(outLength);
      result = std::move(out);
    } else {
      // A failed decryption may have left bytes in the buffer, so they are wiped before it is
      // freed.
      OPENSSL_cleanse(out.data(), out.size());
    }
  }
  EVP_PKEY_CTX_free(ctx);
  return result;
}
