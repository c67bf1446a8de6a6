/*
 * Percent-escapes text byte by byte and adds up display widths over UTF-16 units, both by way of
 * the conversions in Utf16.h.
 */
#include "ui/shell/TextHelpers.h"

#include "utils/text/Utf16.h"

namespace {

bool isValidUtf8(const std::string& text) {
  // Decoding replaces every malformed byte, so only a valid text survives the round trip unchanged.
  return utf8FromUtf16(utf16FromUtf8(text)) == text;
}

bool staysAsIs(unsigned char c) {
  // Plain ASCII ranges do not depend on the locale as isalnum can.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

std::string encodeURL(const std::string& text) {
  if (!isValidUtf8(text)) return std::string();
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that c >> 4 stays within 0 to 15: 0xE4 gives 14 and 4, hence "%E4".
  for (unsigned char c : text) {
    if (staysAsIs(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

size_t fullWidth(const std::string& text) {
  size_t width = 0;
  for (char16_t unit : utf16FromUtf8(text)) width += unit > 255 ? 2 : 1;
  return width;
}
