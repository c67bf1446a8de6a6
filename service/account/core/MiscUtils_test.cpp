#include "service/account/core/MiscUtils.h"

#include <gtest/gtest.h>

TEST(MiscUtilsTest, CarrierNames) {
  EXPECT_EQ("cmnet", MiscUtils::spEnglishName(0));
  EXPECT_EQ("uninet", MiscUtils::spEnglishName(1));
  EXPECT_EQ("ctl", MiscUtils::spEnglishName(2));
  EXPECT_EQ("unknown", MiscUtils::spEnglishName(3));
  EXPECT_EQ("unknown", MiscUtils::spEnglishName(-1));
}

TEST(MiscUtilsTest, FindsTaggedSpansInOrder) {
  std::string text = "a[img]x.jpg[/img]b[img]yy[/img]";
  auto inner = MiscUtils::parseText(text, "[img]", "[/img]", false);
  ASSERT_TRUE(inner);
  EXPECT_EQ((std::vector<TextRange>{{6, 5}, {23, 2}}), *inner);
  EXPECT_EQ("x.jpg", text.substr(6, 5));
  auto whole = MiscUtils::parseText(text, "[img]", "[/img]", true);
  ASSERT_TRUE(whole);
  EXPECT_EQ((std::vector<TextRange>{{1, 16}, {18, 13}}), *whole);
  EXPECT_EQ("[img]yy[/img]", text.substr(18, 13));
}

TEST(MiscUtilsTest, NoPairGivesNothing) {
  EXPECT_FALSE(MiscUtils::parseText(std::nullopt, "[a]", "[/a]", false));
  EXPECT_FALSE(MiscUtils::parseText(std::string("x[a]never closed"), "[a]", "[/a]", false));
  EXPECT_FALSE(MiscUtils::parseText(std::string(""), "[a]", "[/a]", true));
  // Matching is literal and case-sensitive.
  EXPECT_FALSE(MiscUtils::parseText(std::string("[A]x[/A]"), "[a]", "[/a]", false));
}

TEST(MiscUtilsTest, TagsDoNotNest) {
  std::string text = "[a]1[a]2[/a]3[/a]";
  auto r = MiscUtils::parseText(text, "[a]", "[/a]", false);
  ASSERT_TRUE(r);
  ASSERT_EQ(1u, r->size());
  EXPECT_EQ("1[a]2", text.substr((*r)[0].location, (*r)[0].length));
}

TEST(MiscUtilsTest, AnEmptySpanCounts) {
  auto r = MiscUtils::parseText(std::string("[a][/a]"), "[a]", "[/a]", false);
  ASSERT_TRUE(r);
  EXPECT_EQ((std::vector<TextRange>{{3, 0}}), *r);
}

TEST(MiscUtilsTest, SpansCountUtf16UnitsAndEmptyTagsFindNothing) {
  // "é" is one unit, "😀" two.
  auto r = MiscUtils::parseText(std::string("é😀[a]x[/a]"), "[a]", "[/a]", false);
  ASSERT_TRUE(r);
  EXPECT_EQ((std::vector<TextRange>{{6, 1}}), *r);
  EXPECT_FALSE(MiscUtils::parseText(std::string("[a]x[/a]"), "", "[/a]", false));
  EXPECT_FALSE(MiscUtils::parseText(std::string("[a]x[/a]"), "[a]", "", false));
}
