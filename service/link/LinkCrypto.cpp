// The 512-bit RSA key with exponent 3 is weak and its low-level calls deprecated in OpenSSL 3, but the front
// end requires it on the wire, so those calls are kept to this file.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "service/link/LinkCrypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include "platform/core/Log.h"

namespace {

// Mixed into the random pool before key generation; it adds no secrecy.
constexpr char kSeedPhrase[] = "Kivo front-end link key exchange, RSA-512 e=3 then RC4 each way";
static_assert(sizeof(kSeedPhrase) - 1 == 63, "the seed phrase is 63 bytes");

platform::Bytes bignumParam(const EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  platform::Bytes out;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1 || !bn) return out;
  out.resize(static_cast<size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, out.data());
  BN_free(bn);
  return out;
}

EVP_PKEY* generateKey() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  if (!ctx) return nullptr;
  EVP_PKEY* key = nullptr;
  BIGNUM* e = BN_new();
  if (e && BN_set_word(e, RSA_Helper::kPublicExponent) == 1 && EVP_PKEY_keygen_init(ctx) == 1 &&
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, RSA_Helper::kModulusBits) == 1 &&
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) == 1) {
    if (EVP_PKEY_generate(ctx, &key) != 1) key = nullptr;
  }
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

struct RSA_Helper::Impl {
  EVP_PKEY* key = nullptr;
};

RSA_Helper::RSA_Helper() : impl_(std::make_unique<Impl>()) {
  RAND_seed(kSeedPhrase, static_cast<int>(sizeof(kSeedPhrase) - 1));
  while (!impl_->key) {
    EVP_PKEY* key = generateKey();
    if (!key) {
      logError(__func__, "Failed to generate the link's RSA key");
      continue;
    }
    if (keyPassesCheck(key)) {
      impl_->key = key;
    } else {
      EVP_PKEY_free(key);
    }
  }
}

RSA_Helper::~RSA_Helper() { EVP_PKEY_free(impl_->key); }

RSA_Helper::PublicKey RSA_Helper::exportPublicKey() const {
  PublicKey out;
  out.modulus = bignumParam(impl_->key, OSSL_PKEY_PARAM_RSA_N);
  out.exponent = bignumParam(impl_->key, OSSL_PKEY_PARAM_RSA_E);
  return out;
}

std::optional<platform::Bytes> RSA_Helper::decryptSessionKey(const platform::Bytes& encrypted) const {
  if (encrypted.empty()) return std::nullopt;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->key, nullptr);
  if (!ctx) return std::nullopt;
  std::optional<platform::Bytes> result;
  size_t outLength = 0;
  if (EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_decrypt(ctx, nullptr, &outLength, encrypted.data(), encrypted.size()) == 1) {
    platform::Bytes out(outLength);
    if (EVP_PKEY_decrypt(ctx, out.data(), &outLength, encrypted.data(), encrypted.size()) == 1 &&
        outLength == kSessionKeyLength) {
      out.resize(outLength);
      result = std::move(out);
    } else {
      OPENSSL_cleanse(out.data(), out.size());
    }
  }
  EVP_PKEY_CTX_free(ctx);
  return result;
}
