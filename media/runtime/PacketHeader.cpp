#include "media/runtime/PacketHeader.h"

#include <cstring>

namespace kivomobile {
namespace {

inline uint32_t le32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline uint32_t le16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8;
}

// The smallest compact packet: the marker sits in its fourth byte.
constexpr uint32_t kCompactMinLength = 4;

}  // namespace

uint32_t peekLen(const void* p) { return le32(p); }

uint32_t peekUri(const void* p) { return le32(static_cast<const uint8_t*>(p) + 4); }

bool peekCompactHeader(const void* p) { return (static_cast<const uint8_t*>(p)[3] & 0x80) != 0; }

uint32_t peekCompactLen(const void* p) { return le16(p) >> 4; }

uint32_t peekCompactUri(const void* p) { return le16(p) & 0x0F; }

uint32_t readUint32Unaligned(const void* p) {
  uint8_t bytes[4];
  std::memcpy(bytes, p, 4);
  return le32(bytes);
}

int peekFrameLength(const void* p, uint32_t available) {
  if (available < 4) return 0;
  uint32_t length;
  if (peekCompactHeader(p)) {
    length = peekCompactLen(p);
    if (length < kCompactMinLength) return -1;
  } else {
    length = peekLen(p);  // the marker bit is clear, so this stays below 2^31
    if (length < kPacketHeaderLength) return -1;
  }
  if (length > available) return 0;
  return int(length);
}

}  // namespace kivomobile
