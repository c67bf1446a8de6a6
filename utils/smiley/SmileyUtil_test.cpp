/*
 * Covers both directions of smiley conversion, the logical length, the table reader and the
 * rewriting of VIP emotion tags. Tests about real data read the shared table from the bundle,
 * while tests of a matching rule build a small SmileyTable whose entries clash on purpose.
 * Conversion to codes is checked against fixed texts, by a round trip over the whole table, and
 * against a slow reference function on random bracket texts. The VIP test swaps the process-wide
 * provider through VipStatus::install.
 */
#include "utils/smiley/SmileyUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>

#include "testing/fixture/KivoTest.h"

namespace {

class SmileyUtilTest : public kivotest::KivoTest {};

TEST_F(SmileyUtilTest, BundledTableHasDistinctWellFormedEntries) {
  const auto& smileys = SmileyTable::sharedObject().smileys();
  // Stops the test on a table that failed to load: over an empty table the loop below would pass
  // without checking anything.
  ASSERT_GE(smileys.size(), 30u);
  std::set<std::string> images;
  for (const Smiley& s : smileys) {
    EXPECT_EQ(s.code.rfind("/{", 0), 0u) << s.code;
    EXPECT_EQ(s.text.front(), '[') << s.text;
    EXPECT_EQ(s.text.back(), ']') << s.text;
    // insert() answers false in `second` for a name already in the set, so two smileys sharing one
    // picture fail here.
    EXPECT_TRUE(images.insert(s.image).second) << s.image;
  }
}

TEST_F(SmileyUtilTest, ConversionsRoundTripOverTheWholeTable) {
  std::string coded = "x";
  std::string shown = "x";
  for (const Smiley& s : SmileyTable::sharedObject().smileys()) {
    EXPECT_EQ(SmileyUtil::convertSmiley(s.text), s.code);
    EXPECT_EQ(SmileyUtil::convertSmileyToDisplayMode(s.code), s.text);
    EXPECT_EQ(SmileyUtil::logicalLength(s.code), 1u) << s.code;
    // The separator puts a multi-byte character straight after each smiley, so a scan that loses
    // its byte position shows up in the joined texts.
    coded += s.code + "好 ";
    shown += s.text + "好 ";
  }
  EXPECT_EQ(SmileyUtil::convertSmiley(shown), coded);
  EXPECT_EQ(SmileyUtil::convertSmileyToDisplayMode(coded), shown);
  EXPECT_EQ(SmileyUtil::convertSmiley(SmileyUtil::convertSmileyToDisplayMode(coded)), coded);
}

TEST_F(SmileyUtilTest, TextsWithoutKnownSmileysComeBackUnchanged) {
  EXPECT_EQ(SmileyUtil::convertSmiley(std::nullopt), std::nullopt);
  EXPECT_EQ(SmileyUtil::convertSmileyToDisplayMode(std::nullopt), std::nullopt);
  // Covers a missing bracket on either side, brackets in the wrong order, a bracketed text that is
  // not in the table, a bare code marker and an unknown code. "/{wX" shows that codes are matched
  // with regard to case.
  for (const std::string text :
       {"", "plain text", "[微笑", "微笑]", "][微笑", "[不在表里]", "[]", "/{", "/{zz", "a/", "/{wX"}) {
    EXPECT_EQ(SmileyUtil::convertSmiley(text), text);
    EXPECT_EQ(SmileyUtil::convertSmileyToDisplayMode(text), text);
  }
  // A stray opener before a smiley leaves the opener and converts the smiley.
  EXPECT_EQ(SmileyUtil::convertSmiley(std::string("[[微笑]]")), "[/{wx]");
  // No code starts at the first "/{", so it is copied; "/{wx" matches at position 2, and the last
  // "/{" has nothing after it.
  EXPECT_EQ(SmileyUtil::convertSmileyToDisplayMode(std::string("/{/{wx/{")), "/{[微笑]/{");
}

TEST_F(SmileyUtilTest, LogicalLengthCountsEachCodeAsOneUtf16Character) {
  // "😀" is a surrogate pair and counts 2. A display text is not a code, so "[微笑]" counts its four
  // characters, and "/{/{wx" gives 2 for the stray marker plus 1 for the code.
  struct Case {
    const char* text;
    size_t length;
  } cases[] = {
      {"", 0},       {"abc", 3},      {"中文", 2}, {"😀", 2},      {"/{wx", 1},
      {"a/{wxb", 3}, {"/{wx/{wx", 2}, {"/{zz", 4}, {"[微笑]", 4}, {"/{/{wx", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(SmileyUtil::logicalLength(c.text), c.length) << c.text;
}

TEST_F(SmileyUtilTest, LongestCodeWinsWhereOneCodeStartsAnother) {
  SmileyTable table({{"/{a", "[A]", "a"}, {"/{ab", "[AB]", "ab"}});
  // Both codes match at position 0. Taking the shorter one, which is also first in the table,
  // would give "[A]bc[A]".
  EXPECT_EQ(SmileyUtil::convertSmileyToDisplayMode(table, "/{abc/{a"), "[AB]c[A]");
  EXPECT_EQ(SmileyUtil::convertSmiley(table, "[AB]c[A]"), "/{abc/{a");
  EXPECT_EQ(SmileyUtil::logicalLength(table, "/{abc/{a"), 3u);
}

// The conversion as a plain reading of its rule: at each "[" whose next "]" comes before any other "[",
// a bracketed text of the table becomes its code.
std::string convertByRule(const SmileyTable& table, const std::string& text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t close = text.find(']', pos + 1);
    const size_t reopen = text.find('[', pos + 1);
    // With no further "[" `reopen` is npos, the largest size_t, so the comparison still holds.
    if (text[pos] == '[' && close != std::string::npos && reopen > close) {
      if (const Smiley* s = table.smileyForText(std::string_view(text).substr(pos, close - pos + 1))) {
        out += s->code;
        pos = close + 1;
        continue;
      }
    }
    // Only one byte is copied when nothing matches, so "[[A]" keeps its first "[" and still
    // converts "[A]". Searching both brackets anew at each byte is quadratic, which suits only the
    // short texts of the random test.
    out += text[pos++];
  }
  return out;
}

TEST_F(SmileyUtilTest, ConversionFollowsItsRuleOnBracketHeavyTexts) {
  // "[]]" has a "]" inside. For that text the rule ends the span at the first "]" and looks up
  // "[]", so this entry must never be produced.
  SmileyTable table({{"/{a", "[A]", "a"}, {"/{ab", "[AB]", "ab"}, {"/{x", "[]]", "x"}});
  const char alphabet[] = {'[', ']', 'A', 'B', 'c'};
  // The fixed seed yields the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // Lengths run from 0 to 11. The array is not a string literal and has no terminator, so its
    // sizeof is the five characters.
    for (size_t n = random() % 12; n > 0; --n) text += alphabet[random() % sizeof(alphabet)];
    EXPECT_EQ(SmileyUtil::convertSmiley(table, text), convertByRule(table, text)) << text;
  }
}

// A megabyte of openers is read once: a pass per opener took seconds where one pass takes milliseconds.
TEST_F(SmileyUtilTest, MegabyteOfOpenersConvertsInOnePass) {
  const SmileyTable& table = SmileyTable::sharedObject();
  const size_t mb = 1 << 20;
  std::string repeated;
  for (size_t i = 0; i < mb / 2; ++i) repeated += "[a";
  struct Case {
    std::string text;
    std::string converted;
  } cases[] = {
      {std::string(mb, '[') + "]", std::string(mb, '[') + "]"},
      {repeated + "]", repeated + "]"},
      {std::string(mb, '[') + "[微笑]", std::string(mb, '[') + "/{wx"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::string converted = SmileyUtil::convertSmiley(table, c.text);
    const auto took = std::chrono::steady_clock::now() - start;
    // EXPECT_TRUE keeps a mismatch from printing megabytes of text, as EXPECT_EQ would.
    EXPECT_TRUE(converted == c.converted);
    EXPECT_LT(took, std::chrono::seconds(3));
  }
}

TEST_F(SmileyUtilTest, TableReaderSkipsMalformedAndRepeatedEntries) {
  auto table = SmileyTable::parseTable(R"({"smileys": [
      {"code": "/{a", "text": "[A]", "image": "a"},
      {"code": "/{b", "text": "[B]"},
      {"code": "{c", "text": "[C]", "image": "c"},
      {"code": "/{d", "text": "D", "image": "d"},
      {"code": "/{e", "text": "[E]x]", "image": "e"},
      {"code": "/{a", "text": "[F]", "image": "f"},
      {"code": "/{g", "text": "[A]", "image": "g"},
      {"code": 7, "text": "[H]", "image": "h"},
      "junk",
      {"code": "/{i", "text": "[I]", "image": "i"}]})");
  // Only "/{a" and "/{i" survive. The others lack a picture, lack the code marker, lack brackets,
  // hold an inner "]", repeat a code, repeat a display text, have a number as code, or are no
  // object at all.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].code, "/{a");
  EXPECT_EQ(table[1].image, "i");
  // A root that is not an object, cut-off JSON and a "smileys" value that is not an array each
  // give an empty table.
  EXPECT_TRUE(SmileyTable::parseTable("[]").empty());
  EXPECT_TRUE(SmileyTable::parseTable("{\"smileys\": ").empty());
  EXPECT_TRUE(SmileyTable::parseTable("{\"smileys\": 3}").empty());
}

}  // namespace

namespace {

class FixedVipStatus : public VipStatusProvider {
 public:
  explicit FixedVipStatus(bool vip) : vip_(vip) {}
  bool isSignedInUserVip() override { return vip_; }

 private:
  bool vip_;
};

TEST_F(SmileyUtilTest, VipEmotionTagsAreRewrittenOnlyForUsersWhoAreNotVip) {
  const std::string text = "hi [vf101][vf2] and [v f3] /{wx [vf";
  // Nobody is VIP until the user information says so.
  EXPECT_EQ(SmileyUtil::filterOutVipEmotionTagIfNeeded(text), "hi /{101]/{2] and [v f3] /{wx /{");
  VipStatus::install(std::make_shared<FixedVipStatus>(true));
  EXPECT_EQ(SmileyUtil::filterOutVipEmotionTagIfNeeded(text), text);
  // A later install replaces the earlier provider, and the next call already follows it.
  VipStatus::install(std::make_shared<FixedVipStatus>(false));
  EXPECT_EQ(SmileyUtil::filterOutVipEmotionTagIfNeeded(text), "hi /{101]/{2] and [v f3] /{wx /{");
  EXPECT_EQ(SmileyUtil::filterOutVipEmotionTagIfNeeded(std::nullopt), std::nullopt);
}

}  // namespace
