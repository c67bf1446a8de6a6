/*
 * Turns texts into Base64 of their triple-DES ciphertext and back, reading the key and vector from
 * the configuration anew on each call. The outgoing path enciphers first and encodes afterwards;
 * the incoming path decodes first and deciphers afterwards, both through one routine with a
 * direction flag. A failure on the way ends in an empty string, and no state is kept between
 * calls.
 */
#include "service/shop/DES3Util.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/core/Log.h"
#include "platform/foundation/Configuration.h"

namespace {

// The service's values: the endpoint outside the client enciphers with them.
constexpr const char* kDefaultKey = "k7Rw#2mq-8Tz!pL4$vX9@nGe";
constexpr const char* kDefaultIv = "73920468";

struct CipherParams {
  std::string key = kDefaultKey;
  std::string iv = kDefaultIv;
};

// Each setting stands alone: one that is missing or of the wrong length leaves its default in
// place while the other may still be replaced. The lengths matter because the cipher reads 24 key
// bytes and 8 vector bytes through bare pointers.
CipherParams currentParams() {
  CipherParams params;
  const platform::Value section = platform::Configuration::sharedObject().section("paymentConfirm");
  if (!section.isDictionary()) return params;
  const platform::Value& key = section["cipherKey"];
  if (key.isString()) {
    if (key.asString().size() == 24)
      params.key = key.asString();
    else
      logError("DES3Util", "paymentConfirm.cipherKey must be 24 characters; keeping the default");
  }
  const platform::Value& iv = section["cipherIv"];
  if (iv.isString()) {
    if (iv.asString().size() == 8)
      params.iv = iv.asString();
    else
      logError("DES3Util", "paymentConfirm.cipherIv must be 8 characters; keeping the default");
  }
  return params;
}

std::string run(const std::string& input, bool encipher) {
  const CipherParams params = currentParams();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) return {};
  if (EVP_CipherInit_ex(ctx.get(), EVP_des_ede3_cbc(), nullptr,
                        reinterpret_cast<const unsigned char*>(params.key.data()),
                        reinterpret_cast<const unsigned char*>(params.iv.data()), encipher ? 1 : 0) != 1)
    return {};
  // Padding adds 1 to 8 bytes, so 46 bytes in give 48 out and an empty text gives 8; the spare 16
  // bytes leave room for that last block.
  std::string out(input.size() + 16, '\0');
  int n = 0;
  int tail = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                       reinterpret_cast<const unsigned char*>(input.data()), int(input.size())) != 1)
    return {};
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1) return {};
  out.resize(size_t(n + tail));
  return out;
}

std::string base64Encode(const std::string& bytes) {
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 8 bytes need 12 characters
  // plus 1, and the resize to n drops it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(size_t(n));
  return out;
}

bool base64Decode(const std::string& text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  out.assign(text.size() / 4 * 3 + 1, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts 3 bytes for every 4 characters, padding included: 12 characters ending
  // in one "=" report 9 bytes, of which 8 are real.
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  out.resize(size_t(n) - padding);
  return true;
}

}  // namespace

std::string DES3Util::encrypt(const std::string& text) {
  const std::string ciphered = run(text, true);
  return ciphered.empty() ? std::string() : base64Encode(ciphered);
}

std::string DES3Util::decrypt(const std::string& base64) {
  std::string bytes;
  if (!base64Decode(base64, bytes) || bytes.empty()) return {};
  return run(bytes, false);
}
