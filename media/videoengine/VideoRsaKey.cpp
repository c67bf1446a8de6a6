/*
 * Wraps one OpenSSL key pair: generate builds it, modulus and exponent read its public numbers
 * through bnParam, and encrypt and decrypt share crypt. One pair can also be published for the
 * whole process in a slot guarded by a mutex; the pair itself is not changed after generate.
 */
#include "media/videoengine/VideoRsaKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <mutex>

#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

struct VideoRsaKey::Impl {
  // Owned by this struct; EVP_PKEY_free accepts null, so an Impl without a key can be destroyed
  // too.
  EVP_PKEY* key = nullptr;
  ~Impl() { EVP_PKEY_free(key); }
};

namespace {
platform::Mutex g_processKeyMutex;
std::shared_ptr<VideoRsaKey> g_processKey GUARDED_BY(g_processKeyMutex);

std::string bnParam(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  // With bn null on entry OpenSSL allocates the number, so it has to be freed below. BN_num_bytes
  // gives the shortest length: exponent 3 becomes a one-byte string.
  if (!key || EVP_PKEY_get_bn_param(key, name, &bn) != 1) return {};
  std::string out(size_t(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

bool crypt(EVP_PKEY* key, bool decrypt, const std::string& in, std::string& out) {
  if (!key || in.empty()) return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  if (!ctx) return false;
  bool ok = (decrypt ? EVP_PKEY_decrypt_init(ctx) : EVP_PKEY_encrypt_init(ctx)) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1;
  // The first call, without an output buffer, asks for the room needed, 64 bytes for a 512-bit
  // key. For decryption that is an upper bound; the second call puts the real length in n, hence
  // the resize. out is left untouched on failure.
  size_t n = 0;
  const auto* src = reinterpret_cast<const unsigned char*>(in.data());
  if (ok)
    ok = (decrypt ? EVP_PKEY_decrypt(ctx, nullptr, &n, src, in.size())
                  : EVP_PKEY_encrypt(ctx, nullptr, &n, src, in.size())) == 1;
  std::string buffer(n, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(buffer.data());
  if (ok)
    ok = (decrypt ? EVP_PKEY_decrypt(ctx, dst, &n, src, in.size()) : EVP_PKEY_encrypt(ctx, dst, &n, src, in.size())) ==
         1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) return false;
  buffer.resize(n);
  out = std::move(buffer);
  return true;
}
}  // namespace

VideoRsaKey::VideoRsaKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoRsaKey::~VideoRsaKey() = default;

std::shared_ptr<VideoRsaKey> VideoRsaKey::generate() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  if (!ctx) return nullptr;
  BIGNUM* e = BN_new();
  EVP_PKEY* key = nullptr;
  const bool ok = e && BN_set_word(e, 3) == 1 && EVP_PKEY_keygen_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 512) == 1 &&
                  EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) == 1 && EVP_PKEY_keygen(ctx, &key) == 1;
  // The set1 call copied the exponent, so it is freed on success and failure alike.
  BN_free(e);
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->key = key;
  // The constructor is private, so make_shared could not call it.
  return std::shared_ptr<VideoRsaKey>(new VideoRsaKey(std::move(impl)));
}

std::shared_ptr<VideoRsaKey> VideoRsaKey::processKey() {
  platform::MutexLock lock(g_processKeyMutex);
  // The copy is made under the lock, so a caller's pair outlives a later setProcessKey.
  return g_processKey;
}

void VideoRsaKey::setProcessKey(std::shared_ptr<VideoRsaKey> key) {
  platform::MutexLock lock(g_processKeyMutex);
  g_processKey = std::move(key);
}

std::string VideoRsaKey::modulus() const { return bnParam(impl_->key, OSSL_PKEY_PARAM_RSA_N); }
std::string VideoRsaKey::exponent() const { return bnParam(impl_->key, OSSL_PKEY_PARAM_RSA_E); }
bool VideoRsaKey::decrypt(const std::string& in, std::string& out) const { return crypt(impl_->key, true, in, out); }
bool VideoRsaKey::encrypt(const std::string& in, std::string& out) const { return crypt(impl_->key, false, in, out); }

}  // namespace videosdk
