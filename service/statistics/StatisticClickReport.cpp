#include "service/statistics/StatisticClickReport.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/ThreadAnnotations.h"
#include "service/statistics/StatisticConfig.h"
#include "utils/codec/HashUtils.h"

std::string ReportData::url() const {
  platform::MutexLock lock(mutex_);
  return url_;
}

void ReportData::setUrl(std::string v) {
  platform::MutexLock lock(mutex_);
  url_ = std::move(v);
}

platform::Bytes ReportData::postData() const {
  platform::MutexLock lock(mutex_);
  return postData_;
}

void ReportData::setPostData(platform::Bytes v) {
  platform::MutexLock lock(mutex_);
  postData_ = std::move(v);
}

uint32_t TLVDataReq::keyValue(const std::string& key) {
  errno = 0;
  const unsigned long long v = std::strtoull(key.c_str(), nullptr, 16);
  return static_cast<uint32_t>(v);
}

uint16_t TLVDataReq::wireValue(const TLVParam& param) {
  if (param.type != 5 || param.divisor == 0) return param.value;
  return static_cast<uint16_t>(static_cast<int32_t>(param.value) / param.divisor);
}

void TLVDataReq::marshal(sox::Pack& p) const {
  p.push_uint32(kMagic);
  p.push_uint32(uid);
  p.push_varstr(version);
  p.push_varstr(machineCode);
  p.push_uint8(byteA);
  p.push_uint32(wordA);
  p.push_varstr(text);
  p.push_uint8(byteB);
  p.push_uint8(byteC);
  p.push_uint32(wordB);
  p.push_uint16(paramCount);
  const size_t n = std::min<size_t>(paramCount, params.size());
  for (size_t i = 0; i < n; ++i) {
    const TLVParam& param = params[i];
    p.push_uint32(keyValue(param.key));
    p.push_uint8(param.type);
    p.push_varstr(param.textA);
    p.push_varstr(param.textB);
    p.push_uint16(wireValue(param));
  }
}

RsaKeyContext::~RsaKeyContext() {
  if (key) EVP_PKEY_free(key);
}

std::string StatisticClickReport::toLengthHex(const uint8_t* cipher, size_t cipherLength,
                                              size_t plainLength) {
  char head[32];
  std::snprintf(head, sizeof head, "%08d", static_cast<int>(plainLength));
  std::string text = head;
  text.reserve(text.size() + cipherLength * 2);
  static const char* kHex = "0123456789abcdef";
  for (size_t i = 0; i < cipherLength; ++i) {
    text.push_back(kHex[cipher[i] >> 4]);
    text.push_back(kHex[cipher[i] & 0x0F]);
  }
  return text;
}

bool StatisticClickReport::loadRsaPublicKey(RsaKeyContext& ctx, const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return false;
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    if (key) EVP_PKEY_free(key);
    return false;
  }
  if (ctx.key) EVP_PKEY_free(ctx.key);
  ctx.key = key;
  ctx.keySize = EVP_PKEY_get_size(key);
  ctx.blockSize = ctx.keySize - 11;
  return true;
}

std::string StatisticClickReport::rsaEncryptToHex(const RsaKeyContext& ctx, const uint8_t* data, size_t len) {
  if (!ctx.key || ctx.blockSize <= 0 || ctx.blockSize >= 256) return std::string();
  const size_t block = static_cast<size_t>(ctx.blockSize);
  const size_t keySize = static_cast<size_t>(ctx.keySize);
  const size_t rounded = (len + block - 1) / block * block;
  platform::Bytes plain(rounded, 0);
  if (len > 0) std::copy(data, data + len, plain.begin());
  const size_t remainder = len % block;
  // A short last block carries the count of its padding bytes in its last byte.
  if (remainder != 0) plain[rounded - 1] = static_cast<uint8_t>(block - remainder);
  platform::Bytes cipher(rounded / block * keySize, 0);

  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(ctx.key, nullptr);
  bool ok =
      pctx && EVP_PKEY_encrypt_init(pctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) > 0;
  for (size_t i = 0; ok && i < rounded / block; ++i) {
    size_t outLen = keySize;
    ok = EVP_PKEY_encrypt(pctx, cipher.data() + i * keySize, &outLen, plain.data() + i * block, block) > 0 &&
         outLen == keySize;
  }
  if (pctx) EVP_PKEY_CTX_free(pctx);
  if (!ok) return std::string();
  return toLengthHex(cipher.data(), cipher.size(), len);
}

void StatisticClickReport::initAesKey(AesKeyContext& ctx, const uint8_t* seed, size_t len) {
  ctx.keyText.assign(seed, seed + len);
  const platform::Bytes digest = dataForMD5(ctx.keyText);
  std::copy(digest.begin(), digest.begin() + 16, ctx.digest);
}

std::string StatisticClickReport::aesEncryptToHex(const AesKeyContext& ctx, const uint8_t* data, size_t len) {
  const size_t rounded = (len + 15) / 16 * 16;
  platform::Bytes plain(rounded, 0);
  if (len > 0) std::copy(data, data + len, plain.begin());
  platform::Bytes cipher(rounded + 16, 0);
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  int outLen = 0;
  bool ok = c && EVP_EncryptInit_ex(c, EVP_aes_128_cbc(), nullptr, ctx.digest, ctx.digest) > 0 &&
            EVP_CIPHER_CTX_set_padding(c, 0) > 0 &&
            EVP_EncryptUpdate(c, cipher.data(), &outLen, plain.data(), static_cast<int>(rounded)) > 0;
  int finalLen = 0;
  ok = ok && EVP_EncryptFinal_ex(c, cipher.data() + outLen, &finalLen) > 0;
  if (c) EVP_CIPHER_CTX_free(c);
  if (!ok || static_cast<size_t>(outLen + finalLen) != rounded) return std::string();
  return toLengthHex(cipher.data(), rounded, len);
}

EncipheredReport StatisticClickReport::encipherReport(const platform::Bytes& plain) {
  EncipheredReport out;
  uint32_t random = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random) != 1) return out;
  random &= 0x7FFFFFFF;
  const auto now = static_cast<uint32_t>(platform::Clock::current().nowSeconds());
  const uint32_t seed = (random + 2011u) * now;
  const uint8_t seedBytes[4] = {static_cast<uint8_t>(seed), static_cast<uint8_t>(seed >> 8),
                                static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 24)};

  RsaKeyContext rsa;
  if (loadRsaPublicKey(rsa, StatisticConfig::current().clickReportPublicKey)) {
    out.seedText = rsaEncryptToHex(rsa, seedBytes, sizeof seedBytes);
  }
  AesKeyContext aes;
  initAesKey(aes, seedBytes, sizeof seedBytes);
  out.body = aesEncryptToHex(aes, plain.data(), plain.size());
  out.bodyLength = out.body.size();
  return out;
}

platform::Bytes StatisticClickReport::marshalClickRecord(uint32_t uid, const std::string& version,
                                                         const std::string& machineCode,
                                                         const std::string& bigT, uint8_t subT,
                                                         uint16_t value) {
  sox::PackBuffer buffer;
  buffer.resize(0);
  sox::Pack pack(buffer, 0);
  TLVDataReq req(uid, version, machineCode, 1, 2052, 1, "", 1, 0, 1);
  req.params.push_back(TLVParam(bigT, subT, "", "", value, 1));
  req.marshal(pack);
  const auto* p = reinterpret_cast<const uint8_t*>(pack.data());
  return p ? platform::Bytes(p, p + pack.size()) : platform::Bytes();
}

std::optional<ClickReportParts> StatisticClickReport::buildClickReport(uint32_t uid,
                                                                       const std::string& version,
                                                                       const std::string& machineCode,
                                                                       const std::string& bigT, uint8_t subT,
                                                                       uint16_t value) {
  platform::Bytes record;
  try {
    record = marshalClickRecord(uid, version, machineCode, bigT, subT, value);
  } catch (const sox::PackError& e) {
    logError("StatisticClickReport::buildClickReport", "click record cannot be marshalled: %s", e.what());
    return std::nullopt;
  }
  const EncipheredReport enciphered = encipherReport(record);
  // A report whose seed or body could not be enciphered would reach the collector unreadable: not sent.
  if (enciphered.seedText.empty() || enciphered.body.empty()) {
    logError("StatisticClickReport::buildClickReport", "click report could not be enciphered");
    return std::nullopt;
  }
  ClickReportParts parts;
  parts.url = StatisticConfig::current().clickCollectorBaseUrl() +
              "/i.gif?act=DRS&smkdata=" + enciphered.seedText + "&EC=1";
  parts.body = enciphered.body;
  return parts;
}

std::shared_ptr<ReportData> StatisticClickReport::genReportData(uint32_t uid, const std::string& version,
                                                                const std::string& machineCode,
                                                                const std::string& bigT, uint8_t subT,
                                                                uint16_t value) {
  const auto parts = buildClickReport(uid, version, machineCode, bigT, subT, value);
  if (!parts || parts->url.empty() || parts->body.empty()) return nullptr;
  auto data = std::make_shared<ReportData>();
  data->setUrl(parts->url);
  data->setPostData(platform::Bytes(parts->body.begin(), parts->body.end()));
  return data;
}
