// The compression, Base64 and cipher helpers over outside bytes. The first input byte picks the helper; the
// rest is the data. The link's inflation of a compressed body is capped; compression and
// Base64 must round-trip exactly; TEA decryption keeps the length.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Value.h"
#include "service/link/LinkFrames.h"
#include "utils/codec/HashUtils.h"
#include "utils/codec/ZipUtils.h"
#include "utils/image/TeaDecrypt.h"

namespace {

// zlib's own inflation of a zlib or gzip stream, to check what our compressor wrote.
std::optional<platform::Bytes> inflateAll(const platform::Bytes& packed, size_t expected) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) return std::nullopt;
  platform::Bytes out(expected + 1);
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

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
      // The link's reader inflates (capped) and parses a compressed body.
      protoframe::FrameReader reader;
      KvProtos::KvProto proto;
      (void)reader.readBody(bytes.data(), bytes.size(), true, nullptr, &proto);
      break;
    }
    case 1: {  // compression round trip, in both wrappers
      if (bytes.empty()) break;
      for (const bool gzip : {false, true}) {
        const platform::Bytes packed = ZipUtils::gzipData(bytes, gzip);
        const auto plain = inflateAll(packed, bytes.size());
        if (!plain || *plain != bytes) __builtin_trap();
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
