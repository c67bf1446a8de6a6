#include "utils/pinyin/PinyingUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(PinyingUtils, SortingKeyWritesReadingUnderscoreLowByteAndBackquote) {
  // 李 U+674E, 明 U+660E
  EXPECT_EQ(PinyingUtils::getPinyinSortingKeyOfHanziString(std::string("\xE6\x9D\x8E\xE6\x98\x8E")),
            std::string("li_N`ming_\x0E`"));
  EXPECT_EQ(PinyingUtils::getPinyinSortingKeyOfHanziString(std::string("Ab 1")), std::string(" A` b`  ` 1`"));
  EXPECT_EQ(PinyingUtils::getPinyinSortingKeyOfHanziString(std::string("")), std::string(""));
  EXPECT_EQ(PinyingUtils::getPinyinSortingKeyOfHanziString(std::nullopt), std::nullopt);
}

TEST(PinyingUtils, HighLowBytesStayOneCharacterInPlace) {
  // 张 U+5F20 has low byte 0x20; 中 U+4E2D 0x2D; 长 U+957F 0x7F; 说 U+8BF4 0xF4 (written as U+00F4).
  EXPECT_EQ(PinyingUtils::getPinyinSortingKeyOfHanziString(std::string("\xE8\xAF\xB4\xE5\xBC\xA0")),
            std::string("shuo_\xC3\xB4`zhang_ `"));
  // A character outside the table (한, U+D55C) takes the piece without reading.
  EXPECT_EQ(PinyingUtils::getPinyinSortingKeyOfHanziString(std::string("\xED\x95\x9C")), std::string(" \\`"));
}

TEST(PinyingUtils, FirstCharacterKey) {
  EXPECT_EQ(PinyingUtils::getFirstPinyinSortingKeyOfHanziString(std::string("\xE6\x9D\x8E\xE6\x98\x8E")),
            "li_N`");
  EXPECT_EQ(PinyingUtils::getFirstPinyinSortingKeyOfHanziString(std::string("xy")), " x`");
  EXPECT_EQ(PinyingUtils::getFirstPinyinSortingKeyOfHanziString(std::string()), "");
  EXPECT_EQ(PinyingUtils::getFirstPinyinSortingKeyOfHanziString(std::nullopt), "");
}

}  // namespace
