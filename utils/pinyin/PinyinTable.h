#pragma once
// The pinyin readings of the Chinese characters U+4E00 to U+9FBE, generated at build time, for the sorting
// keys and the contact search.
#include <cstdint>

// Readings of the Chinese characters U+4E00 to U+9FBE. Each character has one 32-bit entry packing up to
// three 10-bit syllable numbers (bits 0-9, 10-19, 20-29); a field of 0 is empty and numbers outside the
// syllable list are ignored. The table is generated at build time from the Unihan readings.
inline constexpr char16_t kPinyinFirstHanzi = 0x4E00;
inline constexpr char16_t kPinyinLastHanzi = 0x9FBE;

namespace pinyin_data {
extern const int kSyllableCount;
extern const char* const kSyllables[];  // index 0 is the empty text, then the kSyllableCount syllables
extern const uint32_t kReadings[];      // kPinyinLastHanzi - kPinyinFirstHanzi + 1 entries
}  // namespace pinyin_data

// The number of syllables in the list (numbers 1 to this).
int pinyinSyllableCount();
// The syllable of a number, or nullptr for a number outside the list.
const char* pinyinSyllable(uint32_t number);
// The packed entry of a character; 0 (no reading) outside U+4E00 to U+9FBE.
uint32_t pinyinEntryOfHanzi(char16_t c);
// The first reading of a character (the one sorting keys use), or nullptr when it has none.
const char* pinyinOfHanziChar(char16_t c);
