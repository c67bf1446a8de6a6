/*
 * Checks the generated pinyin table both through its lookup functions and through the search
 * engine's list of readings. Some tests pin the syllable numbering and a few well-known
 * characters, others try the edges of the range, and the last one walks every entry to check its
 * packing.
 */
#include "utils/pinyin/PinyinTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/pinyin/CT9SearchEngine.h"

namespace {

std::vector<std::string> readings(char16_t c) {
  std::vector<std::string> out;
  CT9SearchEngine::_convertHanziCharToPinyinList(c, out);
  return out;
}

TEST(PinyinTable, SyllableListIsNumberedFromOneInAsciiOrder) {
  ASSERT_EQ(pinyinSyllableCount(), 416);
  EXPECT_STREQ(pinyinSyllable(1), "a");
  EXPECT_STREQ(pinyinSyllable(416), "zuo");
  EXPECT_EQ(pinyinSyllable(0), nullptr);
  EXPECT_EQ(pinyinSyllable(417), nullptr);
  // 1023 is the largest number a 10-bit field can hold, so a lookup with it must be refused rather
  // than read past the list.
  EXPECT_EQ(pinyinSyllable(1023), nullptr);
  // The strings are needed because comparing the char pointers would order addresses, not text.
  for (int i = 1; i < 416; ++i) EXPECT_LT(std::string(pinyinSyllable(i)), std::string(pinyinSyllable(i + 1)));
}

TEST(PinyinTable, TellingCharacters) {
  const struct {
    char16_t c;
    std::vector<std::string> first;  // leading readings, in stored order
  } rows[] = {
      {0x4E00, {"yi"}},                    // 一
      {0x4E2D, {"zhong"}},                 // 中
      {0x5F20, {"zhang"}},                 // 张
      {0x91CD, {"zhong", "chong"}},        // 重
      {0x957F, {"zhang", "chang"}},        // 长
      {0x4E50, {"le", "yue"}},             // 乐
      {0x884C, {"xing", "hang", "heng"}},  // 行
      {0x8BF4, {"shuo", "shui", "yue"}},   // 说
      {0x7EFF, {"lv"}},                    // 绿: u-umlaut is written v
  };
  for (const auto& row : rows) {
    const auto all = readings(row.c);
    // Must stop the test on failure, since the comparison below takes that many readings from the
    // front of the list.
    ASSERT_GE(all.size(), row.first.size()) << std::hex << int(row.c);
    EXPECT_LE(all.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(row.first.size())),
              row.first)
        << std::hex << int(row.c);
    EXPECT_EQ(pinyinOfHanziChar(row.c), row.first[0]);
  }
}

TEST(PinyinTable, CharactersOutsideTheRangeHaveNoReading) {
  // 0x4DFF and 0x9FBF lie directly before and after the table's range.
  for (char16_t c : {u'a', u'1', u' ', char16_t(0x4DFF), char16_t(0x9FBF), char16_t(0xAC00), char16_t(0xD83D),
                     char16_t(0xFFFF), char16_t(0)}) {
    EXPECT_EQ(pinyinOfHanziChar(c), nullptr) << std::hex << int(c);
    EXPECT_EQ(pinyinEntryOfHanzi(c), 0u);
    EXPECT_TRUE(readings(c).empty());
  }
  EXPECT_NE(pinyinOfHanziChar(kPinyinFirstHanzi), nullptr);
}

TEST(PinyinTable, EveryEntryPacksValidSyllablesFromTheLowestField) {
  int withReading = 0;
  for (char32_t c = kPinyinFirstHanzi; c <= kPinyinLastHanzi; ++c) {
    const uint32_t entry = pinyinEntryOfHanzi(static_cast<char16_t>(c));
    // Three 10-bit fields fill bits 0 to 29, so the top two bits have to stay clear.
    ASSERT_EQ(entry >> 30, 0u);
    for (int shift = 0; shift < 30; shift += 10) {
      const uint32_t n = (entry >> shift) & 0x3FF;
      ASSERT_LE(n, 416u);
    }
    if (entry) ++withReading;
  }
  // Nearly every character of the block has a Mandarin reading.
  EXPECT_GT(withReading, 20000);
}

}  // namespace
