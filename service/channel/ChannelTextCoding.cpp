/*
 * Turns UTF-8 into little-endian UTF-16 bytes and back, each way through a string of UTF-16 units.
 */
#include "service/channel/ChannelTextCoding.h"

#include "platform/text/Utf16.h"

std::string channelTextBytesFromUtf8(std::string_view text) {
  const std::u16string units = utf16FromUtf8(text);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t unit : units) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
  }
  return out;
}

std::string utf8FromChannelTextBytes(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Going through unsigned char stops a byte such as 0xE9 from sign-extending into the other
    // half of the unit.
    const auto lo = static_cast<unsigned char>(bytes[i]);
    const auto hi = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  return utf8FromUtf16(units);
}
