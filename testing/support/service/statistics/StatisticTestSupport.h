#pragma once
// Test support for the statistics tests: a fixed application bundle, hosts pointed at a loopback server,
// fake account and network facts, and an RSA key pair made from fixed primes for a test collector.
// Included by *_test.cpp only.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "service/types/account/UserInfo.h"
#include "service/statistics/StatisticSources.h"
#include "testing/net/RefusedPort.h"
#include "utils/codec/HashUtils.h"

namespace stattest {

inline constexpr const char* kTestVersion = "2.3.1";
inline constexpr const char* kTestBundleId = "com.kivo.stattest";

// A main bundle holding only the Info list, under the test's home.
inline void useTestBundle(const std::string& home, const std::string& version = kTestVersion,
                          const std::string& identifier = kTestBundleId) {
  const std::string root = home + "/bundle";
  platform::Paths::ensureDirectory(root);
  platform::Value info;
  if (!version.empty()) info.set("CFBundleVersion", version);
  if (!identifier.empty()) info.set("CFBundleIdentifier", identifier);
  platform::writeFileAtomically(root + "/Info.json", info.toJson());
  platform::Bundle::setMainBundlePath(root);
}

// Every statistics host at one loopback server; the collector's fallbacks as given.
inline void pointStatisticsAt(const std::string& hostPort, const std::vector<std::string>& fallbacks = {},
                              const std::string& publicKeyPem = std::string()) {
  platform::Value root = platform::Configuration::sharedObject().root();
  platform::Value section;
  section.set("reportHost", hostPort);
  section.set("collectorHost", hostPort);
  platform::Value list;
  list.array();
  for (const auto& f : fallbacks) list.push(f);
  section.set("collectorFallbackAddresses", list);
  section.set("clickCollectorHost", hostPort);
  section.set("uploaderCollectorHost", hostPort);
  if (!publicKeyPem.empty()) section.set("clickReportPublicKey", publicKeyPem);
  root.set("statistics", section);
  platform::Configuration::sharedObject().setRoot(root);
}

// A port on 127.0.0.1 that refuses connections (held bound, never listened on, for the whole process).
inline std::string refusingHostPort() { return "127.0.0.1:" + std::to_string(kivotest::refusedPort()); }

// Account, network and IM facts a test controls.
struct FakeFacts {
  uint32_t uid = 0;
  int32_t loginType = 0;
  bool phoneRegister = false;
  std::optional<std::string> passport;
  int32_t networkState = 1;
  std::shared_ptr<UserInfo> myInfo;
  std::vector<std::pair<std::string, platform::Bytes>> posted;

  // The IM information of a user with a status network value.
  void setMyInfo(uint32_t myUid, int32_t network) {
    myInfo = std::make_shared<UserInfo>();
    myInfo->setUid(myUid);
    auto status = std::make_shared<UserStatus>();
    status->setNetwork(network);
    myInfo->setStatus(status);
  }

  // Sources reading this object (which must outlive them).
  StatisticSources sources() {
    StatisticSources s;
    s.myUid = [this] { return uid; };
    s.loginType = [this] { return loginType; };
    s.isPhoneRegister = [this] { return phoneRegister; };
    s.passport = [this] { return passport; };
    s.networkState = [this] { return networkState; };
    s.myInfo = [this] { return myInfo; };
    s.postClickReport = [this](const std::string& url, const platform::Bytes& body) {
      posted.emplace_back(url, body);
    };
    return s;
  }
};

// An RSA key with a 128-bit modulus made from two fixed 64-bit primes: OpenSSL uses such a key although
// it will not generate one. The collector's side of the click reports.
class TestRsaKey {
 public:
  TestRsaKey(const char* p = "18446744073709551557", const char* q = "18446744073709551533") {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM *bp = nullptr, *bq = nullptr;
    BN_dec2bn(&bp, p);
    BN_dec2bn(&bq, q);
    BIGNUM* n = BN_new();
    BN_mul(n, bp, bq, ctx);
    BIGNUM* e = BN_new();
    BN_set_word(e, 65537);
    BIGNUM* p1 = BN_dup(bp);
    BIGNUM* q1 = BN_dup(bq);
    BN_sub_word(p1, 1);
    BN_sub_word(q1, 1);
    BIGNUM* phi = BN_new();
    BN_mul(phi, p1, q1, ctx);
    BIGNUM* d = BN_mod_inverse(nullptr, e, phi, ctx);
    BIGNUM* dp = BN_new();
    BN_mod(dp, d, p1, ctx);
    BIGNUM* dq = BN_new();
    BN_mod(dq, d, q1, ctx);
    BIGNUM* qi = BN_mod_inverse(nullptr, bq, bp, ctx);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, bp);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, bq);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qi);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY_fromdata_init(kctx);
    EVP_PKEY_fromdata(kctx, &key_, EVP_PKEY_KEYPAIR, params);
    EVP_PKEY_CTX_free(kctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    for (BIGNUM* b : {bp, bq, n, e, p1, q1, phi, d, dp, dq, qi}) BN_free(b);
    BN_CTX_free(ctx);
  }
  ~TestRsaKey() { EVP_PKEY_free(key_); }
  TestRsaKey(const TestRsaKey&) = delete;
  TestRsaKey& operator=(const TestRsaKey&) = delete;

  bool valid() const { return key_ != nullptr; }
  std::string publicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(len));
    BIO_free(bio);
    return pem;
  }
  // PKCS #1 v1.5 decryption of one block; nothing when it fails.
  std::optional<platform::Bytes> decrypt(const platform::Bytes& block) const {
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(key_, nullptr);
    platform::Bytes out(64);
    size_t outLen = out.size();
    const bool ok = EVP_PKEY_decrypt_init(c) > 0 && EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) > 0 &&
                    EVP_PKEY_decrypt(c, out.data(), &outLen, block.data(), block.size()) > 0;
    EVP_PKEY_CTX_free(c);
    if (!ok) return std::nullopt;
    out.resize(outLen);
    return out;
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

// The cipher bytes and plain length of the "%08d" + hex text form.
inline bool parseLengthHex(const std::string& text, size_t* plainLength, platform::Bytes* cipher) {
  if (text.size() < 8 || (text.size() - 8) % 2 != 0) return false;
  *plainLength = static_cast<size_t>(std::stoul(text.substr(0, 8)));
  cipher->clear();
  for (size_t i = 8; i < text.size(); i += 2) {
    cipher->push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return true;
}

// AES-128-CBC decryption without padding, key and vector MD5 of the seed.
inline platform::Bytes aesDecrypt(const platform::Bytes& seed, const platform::Bytes& cipher) {
  const platform::Bytes key = dataForMD5(seed);
  platform::Bytes plain(cipher.size() + 16);
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  int n = 0, f = 0;
  EVP_DecryptInit_ex(c, EVP_aes_128_cbc(), nullptr, key.data(), key.data());
  EVP_CIPHER_CTX_set_padding(c, 0);
  EVP_DecryptUpdate(c, plain.data(), &n, cipher.data(), static_cast<int>(cipher.size()));
  EVP_DecryptFinal_ex(c, plain.data() + n, &f);
  EVP_CIPHER_CTX_free(c);
  plain.resize(static_cast<size_t>(n + f));
  return plain;
}

// What a collector holding the private key reads from a report: the record's bytes, or nothing.
inline std::optional<platform::Bytes> readReport(const stattest::TestRsaKey& key, const std::string& seedText,
                                                 const std::string& body) {
  size_t seedLength = 0, bodyLength = 0;
  platform::Bytes seedCipher, bodyCipher;
  if (!parseLengthHex(seedText, &seedLength, &seedCipher) || seedLength != 4 || seedCipher.size() != 16) {
    return std::nullopt;
  }
  if (!parseLengthHex(body, &bodyLength, &bodyCipher) || bodyCipher.size() % 16 != 0) return std::nullopt;
  const auto block = key.decrypt(seedCipher);
  if (!block || block->size() != 5 || (*block)[4] != 1) return std::nullopt;
  platform::Bytes plain = aesDecrypt(platform::Bytes(block->begin(), block->begin() + 4), bodyCipher);
  if (plain.size() < bodyLength) return std::nullopt;
  for (size_t i = bodyLength; i < plain.size(); ++i) {
    if (plain[i] != 0) return std::nullopt;  // zero padding
  }
  plain.resize(bodyLength);
  return plain;
}

}  // namespace stattest
