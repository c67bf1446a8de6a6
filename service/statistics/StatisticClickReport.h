#pragma once
// The click reports to the statistics collector's "i.gif": the click record and its parameters, marshalled
// and enciphered with AES under a seed sent RSA-enciphered to the collector.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/runtime/Sox.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Types.h"
#include "platform/foundation/Object.h"

typedef struct evp_pkey_st EVP_PKEY;

// A click report ready to post: the collector address (with the enciphered seed) and the enciphered body.
class ReportData : public platform::Object {
 public:
  std::string className() const override { return "ReportData"; }
  std::string url() const;
  void setUrl(std::string v);
  platform::Bytes postData() const;
  void setPostData(platform::Bytes v);

 private:
  mutable platform::Mutex mutex_;
  std::string url_ GUARDED_BY(mutex_);
  platform::Bytes postData_ GUARDED_BY(mutex_);
};

// One parameter of a click record.
struct TLVParam {
  TLVParam() = default;
  TLVParam(std::string key, uint8_t type, std::string textA, std::string textB, uint16_t value,
           int32_t divisor)
      : key(std::move(key)),
        type(type),
        textA(std::move(textA)),
        textB(std::move(textB)),
        value(value),
        divisor(divisor) {}

  std::string key;  // a hexadecimal number as text: the click's big type
  uint8_t type = 0;
  std::string textA;
  std::string textB;
  uint16_t value = 0;
  int32_t divisor = 1;
};

// The click record as the collector reads it (write-only).
class TLVDataReq : public sox::Marshallable {
 public:
  static constexpr uint32_t kMagic = 0xFEFEFEFE;

  TLVDataReq(uint32_t uid, std::string version, std::string machineCode, uint8_t byteA, uint32_t wordA,
             uint8_t byteB, std::string text, uint8_t byteC, uint32_t wordB, uint16_t paramCount)
      : uid(uid),
        version(std::move(version)),
        machineCode(std::move(machineCode)),
        byteA(byteA),
        wordA(wordA),
        byteB(byteB),
        text(std::move(text)),
        byteC(byteC),
        wordB(wordB),
        paramCount(paramCount) {}

  // Writes paramCount parameters; it must not exceed params.size() (fewer held are written as held).
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack&) override {}

  uint32_t uid;
  std::string version;
  std::string machineCode;
  uint8_t byteA;
  uint32_t wordA;
  uint8_t byteB;
  std::string text;
  uint8_t byteC;
  uint32_t wordB;
  uint16_t paramCount;
  std::vector<TLVParam> params;

  // The key text read as an unsigned base-16 number (blanks and "0x" allowed, stops at the first other
  // character, saturates beyond 64 bits), low 32 bits kept.
  static uint32_t keyValue(const std::string& key);
  // The value as written: for type 5 divided by the divisor (truncating; a divisor of 0 leaves it whole).
  static uint16_t wireValue(const TLVParam& param);
};

// The RSA public key of the collector; keySize bytes per cipher block, blockSize = keySize - 11 plain bytes.
struct RsaKeyContext {
  RsaKeyContext() = default;
  RsaKeyContext(const RsaKeyContext&) = delete;
  RsaKeyContext& operator=(const RsaKeyContext&) = delete;
  ~RsaKeyContext();
  EVP_PKEY* key = nullptr;
  int keySize = 0;
  int blockSize = 0;
};

// The AES-128 key of one report: digest (MD5 of the seed) is both key and initial vector.
struct AesKeyContext {
  uint8_t digest[16] = {};
  platform::Bytes keyText;
};

struct ClickReportParts {
  std::string url;
  std::string body;
};

struct EncipheredReport {
  std::string body;  // text form of the AES cipher
  size_t bodyLength = 0;
  std::string seedText;  // text form of the RSA cipher of the seed; empty when that failed
};

// Turns one click into the collector request: the record is marshalled, enciphered with AES-128-CBC under
// a key made from a random 4-byte seed, and the seed enciphered with the collector's RSA public key.
class StatisticClickReport {
 public:
  // nullptr when the report cannot be made (the record cannot be marshalled or enciphered).
  static std::shared_ptr<ReportData> genReportData(uint32_t uid, const std::string& version,
                                                   const std::string& machineCode, const std::string& bigT,
                                                   uint8_t subT, uint16_t value);

  // The steps, each usable alone.
  static std::optional<ClickReportParts> buildClickReport(uint32_t uid, const std::string& version,
                                                          const std::string& machineCode,
                                                          const std::string& bigT, uint8_t subT,
                                                          uint16_t value);
  static platform::Bytes marshalClickRecord(uint32_t uid, const std::string& version,
                                            const std::string& machineCode, const std::string& bigT,
                                            uint8_t subT, uint16_t value);
  static EncipheredReport encipherReport(const platform::Bytes& plain);
  static bool loadRsaPublicKey(RsaKeyContext& ctx, const std::string& pem);
  static std::string rsaEncryptToHex(const RsaKeyContext& ctx, const uint8_t* data, size_t len);
  static void initAesKey(AesKeyContext& ctx, const uint8_t* seed, size_t len);
  static std::string aesEncryptToHex(const AesKeyContext& ctx, const uint8_t* data, size_t len);
  // "%08d" of the plain length, then two lower-case hex digits per cipher byte.
  static std::string toLengthHex(const uint8_t* cipher, size_t cipherLength, size_t plainLength);
};
