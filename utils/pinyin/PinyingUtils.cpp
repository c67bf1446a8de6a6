/*
 * Builds pinyin sorting keys by converting UTF-8 text to UTF-16 and appending one piece per unit,
 * either for the whole text or for its first unit alone.
 */
#include "utils/pinyin/PinyingUtils.h"

#include "utils/pinyin/PinyinTable.h"
#include "utils/text/Utf16.h"

namespace {

// The low byte of a unit as one character, as "%c" writes it.
void appendLowByte(std::string& out, char16_t unit) {
  const unsigned char byte = static_cast<unsigned char>(unit & 0xFF);
  if (byte < 0x80) {
    // Values from 0x80 up take two UTF-8 bytes: 0xF4 gives 0xC3 and 0xB4.
    out += static_cast<char>(byte);
  } else {
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
  }
}

void appendKeyPiece(std::string& out, char16_t unit) {
  if (const char* reading = pinyinOfHanziChar(unit)) {
    out += reading;
    out += '_';
  } else {
    // A space is lower than any letter, so in byte order units without a reading come before those
    // with one.
    out += ' ';
  }
  appendLowByte(out, unit);
  out += '`';
}

}  // namespace

std::optional<std::string> PinyingUtils::getPinyinSortingKeyOfHanziString(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string key;
  for (char16_t unit : utf16FromUtf8(*text)) appendKeyPiece(key, unit);
  return key;
}

std::string PinyingUtils::getFirstPinyinSortingKeyOfHanziString(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::string();
  std::string key;
  appendKeyPiece(key, utf16FromUtf8(*text).front());
  return key;
}
