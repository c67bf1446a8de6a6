// The compression, Base64 and cipher helpers over outside bytes. The first input byte picks the helper; the
// rest is the data. Inflation (zlib or gzip, as the link and downloads use it) is capped; compression and
// Base64 must round-trip exactly; TEA decryption keeps the length.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Value.h"
#include "service/link/ProtoSocket.h"
#include "utils/codec/HashUtils.h"
#include "utils/codec/ZipUtils.h"
#include "utils/image/TeaDecrypt.h"

namespace {

// Bytes read back from the tagged JSON form, where they travel as Base64 text.
std::optional<platform::Bytes> fromBase64(const std::string& text) {
  const std::string json = "{\"$bytes\":" + platform::Value(text).toJson() + "}";
  const auto value = platform::Value::fromJson(json, true);
  if (!value || !value->isBytes()) return std::nullopt;
  return value->asBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t which = in.byte();
  const platform::Bytes bytes = in.rest();
  switch (which % 5) {
    case 0: {  // received compressed data
      const auto plain = protoframe::inflate(bytes.data(), bytes.size(), 1u << 20);
      if (plain && plain->size() > (1u << 20)) __builtin_trap();
      break;
    }
    case 1: {  // compression round trip, in both wrappers
      if (bytes.empty()) break;
      for (const bool gzip : {false, true}) {
        const platform::Bytes packed = ZipUtils::gzipData(bytes, gzip);
        const auto plain = protoframe::inflate(packed.data(), packed.size(), bytes.size());
        if (!plain || platform::Bytes(plain->begin(), plain->end()) != bytes) __builtin_trap();
      }
      break;
    }
    case 2: {  // Base64 round trip
      const auto back = fromBase64(HashUtils::base64Encoding(bytes));
      if (!back || *back != bytes) __builtin_trap();
      break;
    }
    case 3:  // received Base64 text
      (void)fromBase64(std::string(bytes.begin(), bytes.end()));
      break;
    default: {  // a TEA-enciphered file under a key taken from the input
      const size_t keyLength = bytes.empty() ? 0 : bytes[0] % 24;
      const size_t split = std::min(bytes.size(), 1 + keyLength);
      const std::string key(bytes.begin() + long(std::min<size_t>(1, split)), bytes.begin() + long(split));
      platform::Bytes out;
      const int cycles = which & 0x20 ? 16 : which & 0x40 ? 64 : 32;
      TEADecryptBuffer(bytes.data() + split, bytes.size() - split, key, out, cycles);
      if (out.size() != bytes.size() - split) __builtin_trap();
      break;
    }
  }
  return 0;
}
