#pragma once
// Wire helpers of the proxy protocol family as the loopback servers read and write it: little-endian
// words, the compact-packet flag, stream framing and packets with the standard header.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/runtime/KivomobileSox.h"

namespace kivotest::proxywire {

constexpr size_t kMaxPacket = 65536;

inline uint32_t le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
  return v;
}

inline uint16_t le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

inline void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

inline bool isCompact(const std::string& p) { return p.size() >= 4 && (uint8_t(p[3]) & 0x80); }

// Length of the packet at the head of a stream; 0 when more bytes are needed, -1 when it cannot be one.
inline long frameLength(const std::string& s) {
  if (s.size() < 4) return 0;
  const long n = isCompact(s) ? long(le16(s, 0) >> 4) : long(le32(s, 0));
  if (n < 4 || size_t(n) > kMaxPacket) return -1;
  return size_t(n) <= s.size() ? n : 0;
}

// A packet with the standard header (length, uri, result 200) and a body written by fill.
template <class Fill>
std::string packet(uint32_t uri, Fill fill) {
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack p(buffer);
  p.push_uint32(0).push_uint32(uri).push_uint16(200);
  fill(p);
  p.replace_uint32(0, p.size());
  return std::string(p.data(), p.size());
}

}  // namespace kivotest::proxywire
