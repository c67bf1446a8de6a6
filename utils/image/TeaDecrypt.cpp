#include "utils/image/TeaDecrypt.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

uint32_t readLE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void appendLE(platform::Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void TEADecryptImpl(platform::Bytes& output, const uint8_t* input, size_t remaining, const std::string& key,
                    int cycles) {
  if (remaining < 8) {
    output.insert(output.end(), input, input + remaining);
    return;
  }
  if (cycles != 16 && cycles != 32 && cycles != 64) {
    std::fputs("Assertion failed: false\n", stderr);
    std::abort();
  }
  uint8_t k[16] = {};
  for (size_t i = 0; i < 16 && i < key.size(); ++i) k[i] = static_cast<uint8_t>(key[i]);
  const uint32_t k0 = readLE(k), k1 = readLE(k + 4), k2 = readLE(k + 8), k3 = readLE(k + 12);
  uint32_t y = readLE(input);
  uint32_t z = readLE(input + 4);
  uint32_t sum = kDelta * static_cast<uint32_t>(cycles);
  for (int i = 0; i < cycles; ++i) {
    z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
    sum -= kDelta;
  }
  appendLE(output, y);
  appendLE(output, z);
}

void TEADecryptBuffer(const uint8_t* input, size_t length, const std::string& key, platform::Bytes& output,
                      int cycles) {
  for (size_t offset = 0; offset < length; offset += 8)
    TEADecryptImpl(output, input + offset, length - offset, key, cycles);
}
