// RSA-512 with exponent 3 and RC4 are what the media proxies speak in their key exchange; nothing else in the
// code should use them. RC4 needs OpenSSL's deprecated RC4_* interface (the EVP route wants the legacy
// provider), so deprecation warnings are switched off in this one file and nowhere else.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "media/base/CipherHelpers.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>
#include <openssl/rsa.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/MediaMutex.h"
#include "media/base/PooledBuffer.h"

namespace {

constexpr const char* kPath = "media/base/CipherHelpers";
constexpr int kRsaBits = 512;
constexpr unsigned kRsaExponent = 3;
constexpr size_t kDecryptScratch = 1024;

std::vector<uint8_t> exportNumber(EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  std::vector<uint8_t> bytes;
  if (EVP_PKEY_get_bn_param(key, name, &number) == 1) {
    bytes.resize(static_cast<size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
  }
  BN_free(number);
  return bytes;
}

EVP_PKEY* generateKey() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  BIGNUM* e = BN_new();
  const bool ready = ctx && e && BN_set_word(e, kRsaExponent) == 1 && EVP_PKEY_keygen_init(ctx) == 1 &&
                     EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, kRsaBits) == 1 &&
                     EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) == 1;
  if (!ready || EVP_PKEY_keygen(ctx, &key) != 1) key = nullptr;
  BN_free(e);
  EVP_PKEY_CTX_free(ctx);
  return key;
}

class RSAHelperImpl : public MediaLibrary::RSAHelper {
 public:
  RSAHelperImpl() : iKey(generateKey()) {
    LibAssert(iKey != nullptr, kPath, "RSAHelperImpl", "rsa");
    if (iKey) {
      iN = exportNumber(iKey, OSSL_PKEY_PARAM_RSA_N);
      iE = exportNumber(iKey, OSSL_PKEY_PARAM_RSA_E);
    }
  }

  int32_t GetNSize() override { return static_cast<int32_t>(iN.size()); }
  int32_t GetESize() override { return static_cast<int32_t>(iE.size()); }
  int32_t GetN(uint8_t* buffer, uint32_t capacity) override { return copyOut(iN, buffer, capacity); }
  int32_t GetE(uint8_t* buffer, uint32_t capacity) override { return copyOut(iE, buffer, capacity); }

  int32_t Decrypt(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity) override {
    if (!output) return kCipherBadArgument;
    if (!input || length == 0) return 0;
    if (!iKey) return kCipherBadArgument;
    uint8_t plain[kDecryptScratch];
    size_t plainLength = sizeof plain;
    int result = -1;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(iKey, nullptr);
    if (ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_decrypt(ctx, plain, &plainLength, input, length) == 1)
      result = static_cast<int>(plainLength);
    EVP_PKEY_CTX_free(ctx);
    LibAssert(result <= static_cast<int>(kDecryptScratch), kPath, "Decrypt", "leng");
    if (result < 0 || static_cast<uint32_t>(result) > capacity) {
      OPENSSL_cleanse(plain, sizeof plain);
      return kCipherOutputTooSmall;
    }
    memcpy(output, plain, static_cast<size_t>(result));
    OPENSSL_cleanse(plain, sizeof plain);
    return result;
  }

 private:
  static int32_t copyOut(const std::vector<uint8_t>& number, uint8_t* buffer, uint32_t capacity) {
    if (!buffer || number.empty() || capacity < number.size()) return kCipherBadArgument;
    memcpy(buffer, number.data(), number.size());
    return static_cast<int32_t>(number.size());
  }

  EVP_PKEY* iKey;  // lives as long as the process
  std::vector<uint8_t> iN;
  std::vector<uint8_t> iE;
};

class RC4HelperImpl : public MediaLibrary::RC4Helper {
 public:
  explicit RC4HelperImpl(RC4_KEY* schedule) : iSchedule(schedule) {}
  ~RC4HelperImpl() override {
    OPENSSL_cleanse(iSchedule, sizeof(RC4_KEY));
    FreeBuffer(iSchedule);
  }

  void Crypt(uint8_t* data, uint32_t length) override {
    if (data && length) RC4(iSchedule, length, data, data);
  }

 private:
  RC4_KEY* iSchedule;
};

std::atomic<RSAHelperImpl*> g_rsaHelper{nullptr};

MediaMutex& rsaMutex() {
  static auto* m = new MediaMutex;
  return *m;
}

}  // namespace

MediaLibrary::RSAHelper* GetRSAHelper() {
  if (RSAHelperImpl* helper = g_rsaHelper.load(std::memory_order_acquire)) return helper;
  MediaLibrary::ScopedLock lock(rsaMutex());
  if (!g_rsaHelper.load()) g_rsaHelper.store(new RSAHelperImpl, std::memory_order_release);
  return g_rsaHelper.load();
}

MediaLibrary::RC4Helper* CreateRC4Helper(const uint8_t* key, uint32_t length) {
  if (!key || length == 0) return nullptr;
  auto* schedule = static_cast<RC4_KEY*>(AllocBuffer(sizeof(RC4_KEY), false, 0));
  if (!schedule) return nullptr;
  memset(schedule, 0, sizeof(RC4_KEY));
  RC4_set_key(schedule, static_cast<int>(length), key);
  return new RC4HelperImpl(schedule);
}

void ReleaseRC4Helper(MediaLibrary::RC4Helper* helper) { delete helper; }
