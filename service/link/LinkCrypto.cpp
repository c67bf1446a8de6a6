#include "service/link/LinkCrypto.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "platform/core/Log.h"

namespace {

// Mixed into the random pool before key generation; it adds no secrecy.
constexpr char kSeedPhrase[] = "Kivo front-end link key exchange, RSA-512 e=3 then RC4 each way";
static_assert(sizeof(kSeedPhrase) - 1 == 63, "the seed phrase is 63 bytes");

}  // namespace

std::unique_ptr<RSA_Helper> RSA_Helper::create(const WireRsaKey::Generator& generator) {
  RAND_seed(kSeedPhrase, static_cast<int>(sizeof(kSeedPhrase) - 1));
  auto key = WireRsaKey::generate(generator);
  if (!key) {
    logError("RSA_Helper::create", "Failed to generate the link's RSA key");
    return nullptr;
  }
  return std::unique_ptr<RSA_Helper>(new RSA_Helper(std::move(key)));
}

RSA_Helper::RSA_Helper(std::unique_ptr<WireRsaKey> key) : key_(std::move(key)) {}
RSA_Helper::~RSA_Helper() = default;

RSA_Helper::PublicKey RSA_Helper::exportPublicKey() const { return {key_->modulus(), key_->exponent()}; }

std::optional<platform::Bytes> RSA_Helper::decryptSessionKey(const platform::Bytes& encrypted) const {
  auto key = key_->decrypt(encrypted.data(), encrypted.size());
  if (key && key->size() != kSessionKeyLength) {
    OPENSSL_cleanse(key->data(), key->size());
    return std::nullopt;
  }
  return key;
}
