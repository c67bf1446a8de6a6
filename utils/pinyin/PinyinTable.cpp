/*
 * Finds a character's packed entry by its offset from the first one, then the syllables its fields
 * number.
 */
#include "utils/pinyin/PinyinTable.h"

int pinyinSyllableCount() { return pinyin_data::kSyllableCount; }

const char* pinyinSyllable(uint32_t number) {
  if (number == 0 || number > static_cast<uint32_t>(pinyinSyllableCount())) return nullptr;
  return pinyin_data::kSyllables[number];
}

uint32_t pinyinEntryOfHanzi(char16_t c) {
  if (c < kPinyinFirstHanzi || c > kPinyinLastHanzi) return 0;
  return pinyin_data::kReadings[c - kPinyinFirstHanzi];
}

const char* pinyinOfHanziChar(char16_t c) {
  const uint32_t entry = pinyinEntryOfHanzi(c);
  // Empty and unlisted fields are passed over, so an entry of 0 ends in nullptr.
  for (int shift = 0; shift < 30; shift += 10)
    if (const char* s = pinyinSyllable((entry >> shift) & 0x3FF)) return s;
  return nullptr;
}
