// RSA-512 with exponent 3 and RC4 are what the media proxies speak in their key exchange; nothing else in the
// code should use them. Both come from utils/codec, which keeps OpenSSL's deprecated RC4 to one file.
#include "media/base/CipherHelpers.h"

#include <openssl/crypto.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/MediaMutex.h"
#include "utils/codec/Rc4Stream.h"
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
    return iKey ? copyOut(iKey->modulus(), buffer, capacity) : kBaseBadArgument;
  }
  int32_t GetE(uint8_t* buffer, uint32_t capacity) override {
    return iKey ? copyOut(iKey->exponent(), buffer, capacity) : kBaseBadArgument;
  }

  int32_t Decrypt(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity) override {
    if (!output) return kBaseBadArgument;
    if (!input || length == 0) return 0;
    if (!iKey) return kBaseBadArgument;
    std::optional<std::vector<uint8_t>> plain = iKey->decrypt(input, length);
    int32_t result = kBaseBufferTooSmall;
    if (plain && plain->size() <= capacity) {
      memcpy(output, plain->data(), plain->size());
      result = static_cast<int32_t>(plain->size());
    }
    if (plain) OPENSSL_cleanse(plain->data(), plain->size());
    return result;
  }

 private:
  static int32_t copyOut(const std::vector<uint8_t>& number, uint8_t* buffer, uint32_t capacity) {
    if (!buffer || number.empty() || capacity < number.size()) return kBaseBadArgument;
    memcpy(buffer, number.data(), number.size());
    return static_cast<int32_t>(number.size());
  }

  std::unique_ptr<WireRsaKey> iKey;  // lives as long as the process; null when none could be made
};

// The key stream lives in the Rc4Stream, which wipes its schedule when the helper goes.
class RC4HelperImpl : public MediaLibrary::RC4Helper {
 public:
  void Crypt(uint8_t* data, uint32_t length) override {
    if (data && length) iStream.process(data, data, length);
  }
  bool SetKey(const uint8_t* key, uint32_t length) {
    return length <= uint32_t(INT_MAX) && iStream.setKey(key, static_cast<int>(length));
  }

 private:
  Rc4Stream iStream;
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
  auto helper = std::make_unique<RC4HelperImpl>();
  if (!helper->SetKey(key, length)) return nullptr;
  return helper.release();
}

void ReleaseRC4Helper(MediaLibrary::RC4Helper* helper) { delete helper; }
