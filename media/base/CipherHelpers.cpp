// RSA-512 with exponent 3 and RC4 are what the media proxies speak in their key exchange; nothing else in the
// code should use them. RC4 needs OpenSSL's deprecated RC4_* interface (the EVP route wants the legacy
// provider), so deprecation warnings are switched off in this file.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "media/base/CipherHelpers.h"

#include <openssl/crypto.h>
#include <openssl/rc4.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/MediaMutex.h"
#include "media/base/PooledBuffer.h"
#include "utils/codec/WireRsaKey.h"

namespace {

constexpr const char* kPath = "media/base/CipherHelpers";

// The key pair itself is the one the front-end link uses too (utils/codec/WireRsaKey).
class RSAHelperImpl : public MediaLibrary::RSAHelper {
 public:
  RSAHelperImpl() : iKey(WireRsaKey::generate()) {
    LibAssert(iKey != nullptr, kPath, "RSAHelperImpl", "rsa");
  }

  int32_t GetNSize() override { return iKey ? static_cast<int32_t>(iKey->modulus().size()) : 0; }
  int32_t GetESize() override { return iKey ? static_cast<int32_t>(iKey->exponent().size()) : 0; }
  int32_t GetN(uint8_t* buffer, uint32_t capacity) override {
    return iKey ? copyOut(iKey->modulus(), buffer, capacity) : kCipherBadArgument;
  }
  int32_t GetE(uint8_t* buffer, uint32_t capacity) override {
    return iKey ? copyOut(iKey->exponent(), buffer, capacity) : kCipherBadArgument;
  }

  int32_t Decrypt(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity) override {
    if (!output) return kCipherBadArgument;
    if (!input || length == 0) return 0;
    if (!iKey) return kCipherBadArgument;
    std::optional<std::vector<uint8_t>> plain = iKey->decrypt(input, length);
    int32_t result = kCipherOutputTooSmall;
    if (plain && plain->size() <= capacity) {
      memcpy(output, plain->data(), plain->size());
      result = static_cast<int32_t>(plain->size());
    }
    if (plain) OPENSSL_cleanse(plain->data(), plain->size());
    return result;
  }

 private:
  static int32_t copyOut(const std::vector<uint8_t>& number, uint8_t* buffer, uint32_t capacity) {
    if (!buffer || number.empty() || capacity < number.size()) return kCipherBadArgument;
    memcpy(buffer, number.data(), number.size());
    return static_cast<int32_t>(number.size());
  }

  std::unique_ptr<WireRsaKey> iKey;  // lives as long as the process; null when none could be made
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
