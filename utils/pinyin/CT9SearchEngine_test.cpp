/*
 * Tests the contact search index by feeding it short texts with tokens and comparing the tokens
 * that typed keys bring back. Most tests go through a fixture whose helpers turn UTF-8 literals
 * into UTF-16 and pass the search mode as a plain sum of bits: 1 for substring, 2 for letters, 4
 * for keypad digits. A second group calls the word matcher directly, checking it against a simple
 * recursive version of the same rules on random input. The remaining tests push sizes and odd
 * characters to their limits, two of them with long inputs that would expose slow or deeply
 * recursive matching.
 */
#include "utils/pinyin/CT9SearchEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "utils/text/Utf16.h"

namespace {

using Tokens = std::deque<int32_t>;

const std::string kZhangSanFeng = "\xE5\xBC\xA0\xE4\xB8\x89\xE4\xB8\xB0";  // 张三丰: zhang san feng

// GoogleTest builds a new fixture for each test, so the index starts empty and tokens can be
// reused from test to test.
class T9Test : public ::testing::Test {
 protected:
  void add(const std::string& text, uint32_t flag, int32_t token) {
    const std::u16string u = utf16FromUtf8(text);
    engine_.addSentence(u.c_str(), flag, token);
  }
  // Returns the tokens in the order the search appended them, so comparing with a Tokens list
  // checks order as well as content.
  Tokens find(const std::string& key, unsigned mode) const {
    Tokens out;
    const std::u16string u = utf16FromUtf8(key);
    engine_.search(u.c_str(), mode, out);
    return out;
  }
  bool matches(const std::string& key, unsigned mode) const { return !find(key, mode).empty(); }

  CT9SearchEngine engine_;
};

// Without flags a key may begin at any word, as "sanfeng" does, but must then use the following
// words without a gap. "zhangs" is the whole of zhang plus the initial of san, and "fe" is an
// unfinished feng.
TEST_F(T9Test, ChineseNameByLetters) {
  add(kZhangSanFeng, 0, 7);
  for (const char* key : {"zsf", "zs", "z", "zhangs", "zhangsanf", "zhangsanfe", "zhangsanfeng", "sanfeng",
                          "sf", "fe", "zhangsan", "san"})
    EXPECT_EQ(find(key, 2), Tokens{7}) << key;
  // A partial syllable that is not the last, a skipped word, the wrong order, a wrong letter.
  for (const char* key : {"zhsf", "zf", "sz", "zhangx", "zsff", "x"})
    EXPECT_TRUE(find(key, 2).empty()) << key;
}

// Here "zf" takes z from zhang, leaves out san and takes f from feng. Skipping only moves forward,
// so "fz" still fails.
TEST_F(T9Test, SkipFlagLetsWordsBeLeftOut) {
  add(kZhangSanFeng, CT9SearchEngine::kFlagSkipWords, 1);
  for (const char* key : {"zf", "sf", "zsf", "zhangfeng", "zfeng"}) EXPECT_TRUE(matches(key, 2)) << key;
  EXPECT_FALSE(matches("fz", 2));
}

TEST_F(T9Test, ChineseNameByKeypadDigits) {
  add(kZhangSanFeng, 0, 3);
  EXPECT_EQ(find("973", 4), Tokens{3});      // z s f
  EXPECT_EQ(find("94264", 4), Tokens{3});    // zhang
  EXPECT_EQ(find("9426472", 4), Tokens{3});  // zhang + sa
  EXPECT_EQ(find("726", 4), Tokens{3});      // san
  EXPECT_TRUE(find("93", 4).empty());        // z then f skips san
  // A key with 0 or 1 loses the keypad mode.
  EXPECT_TRUE(find("9731", 4).empty());
  EXPECT_TRUE(find("0", 4).empty());
}

// A character with several readings is one word with several spellings, and any one of them may
// satisfy the key.
TEST_F(T9Test, SeveralReadingsEachMatch) {
  add("\xE9\x95\xBF", 0, 1);  // 长: zhang, chang
  EXPECT_TRUE(matches("z", 2));
  EXPECT_TRUE(matches("chang", 2));
  EXPECT_TRUE(matches("zhang", 2));
  EXPECT_TRUE(matches("242", 4));  // cha
  EXPECT_FALSE(matches("s", 2));
}

// Capitals split words only under the skip flag. Token 2 therefore holds the single word
// "johnsmith": "js" misses it, while "johnsm" hits it as a prefix and hits tokens 1 and 3 as john
// plus sm.
TEST_F(T9Test, EnglishWords) {
  add("John Smith", 0, 1);
  add("JohnSmith", 0, 2);
  add("JohnSmith", CT9SearchEngine::kFlagSkipWords, 3);
  EXPECT_EQ(engine_.sentences()[0]->words.size(), 2u);
  EXPECT_EQ(engine_.sentences()[1]->words.size(), 1u);
  EXPECT_EQ(engine_.sentences()[2]->words.size(), 2u);
  EXPECT_EQ(engine_.sentences()[2]->words[1]->spellings, std::vector<std::string>{"smith"});
  EXPECT_EQ(find("js", 2), (Tokens{1, 3}));
  EXPECT_EQ(find("jsmi", 2), (Tokens{1, 3}));
  EXPECT_EQ(find("john", 2), (Tokens{1, 2, 3}));
  EXPECT_EQ(find("smith", 2), (Tokens{1, 3}));
  EXPECT_EQ(find("johnsm", 2), (Tokens{1, 2, 3}));
  EXPECT_TRUE(find("ohn", 2).empty());
  EXPECT_EQ(find("ohn", 1), (Tokens{1, 2, 3}));
  EXPECT_EQ(find("5646", 4), (Tokens{1, 2, 3}));  // john on the keypad
}

// The flag turns "ab12" into the four words a, b, 1 and 2; without it the same text gives the two
// words ab and 12.
TEST_F(T9Test, SingleCharacterWords) {
  add("ab12", CT9SearchEngine::kFlagSingleChars, 1);
  ASSERT_EQ(engine_.sentences()[0]->words.size(), 4u);
  EXPECT_TRUE(matches("ab1", 2));
  EXPECT_FALSE(matches("ab12x", 2));
  add("ab12", 0, 2);
  EXPECT_EQ(engine_.sentences()[1]->words.size(), 2u);
}

TEST_F(T9Test, DigitRuns) {
  add("123", 0, 1);
  EXPECT_TRUE(engine_.sentences()[0]->digitsOnly);
  for (const char* key : {"1", "12", "123"}) EXPECT_EQ(find(key, 2), Tokens{1}) << key;
  // Letter matching compares a spelling from its first character, so the middle of a run is found
  // only as a substring.
  EXPECT_TRUE(find("23", 2).empty());
  EXPECT_TRUE(find("1234", 2).empty());
  EXPECT_EQ(find("23", 1), Tokens{1});
  add("abc123", 0, 2);
  EXPECT_FALSE(engine_.sentences()[1]->digitsOnly);
  EXPECT_EQ(find("a1", 6), Tokens{2});  // a key with 1 keeps the letter mode
  EXPECT_TRUE(find("a1", 4).empty());
  EXPECT_EQ(find("a12", 2), Tokens{2});
  EXPECT_EQ(find("222", 4), Tokens{2});  // abc on the keypad
  // Neither split works: "22" fits ab but 3 is not the key of c, and a alone leaves "23" for a
  // word that starts with 1.
  EXPECT_TRUE(find("223", 4).empty());
}

TEST_F(T9Test, KeyScanLowerCasesUntilLetterModeIsLost) {
  add("zhang san", 0, 1);
  add("Li Lei", 0, 2);
  EXPECT_EQ(find("Zs", 3), Tokens{1});
  EXPECT_EQ(find("ZHANGSAN", 2), Tokens{1});
  // The space drops the letter mode, so "Li Lei" stays "li Lei" and misses the stored "li lei".
  EXPECT_TRUE(find("Li Lei", 3).empty());
  // Already in lower case, this key equals the stored text and is found by the substring mode,
  // although its space rules out the letter mode.
  EXPECT_EQ(find("li lei", 3), Tokens{2});
  EXPECT_EQ(find("LI", 3), Tokens{2});
}

// With the substring bit absent, a key of Chinese characters finds nothing, even in texts that
// contain it.
TEST_F(T9Test, ChineseKeysMatchOnlyAsSubstrings) {
  add(kZhangSanFeng, 0, 1);
  EXPECT_EQ(find("\xE4\xB8\x89\xE4\xB8\xB0", 3), Tokens{1});  // 三丰
  EXPECT_TRUE(find("\xE4\xB8\x89\xE4\xB8\xB0", 2).empty());
  EXPECT_TRUE(find("\xE4\xB8\x89", 6).empty());
}

// An empty key ignores the sentence flags as long as some mode is given. In mode 4 token 5 still
// comes first, although its first sentence has the keypad switched off; honouring that flag would
// give 3, 5, 9. A null key finds nothing, unlike an empty one.
TEST_F(T9Test, EmptyKeyListsEveryTokenOnceInOrder) {
  add("b", 0x600, 5);
  add("a", 0, 3);
  add("c", 0x100, 5);
  add("", 0, 9);
  EXPECT_EQ(find("", 1), (Tokens{5, 3, 9}));
  EXPECT_EQ(find("", 4), (Tokens{5, 3, 9}));
  EXPECT_TRUE(find("", 0).empty());
  Tokens out;
  engine_.search(nullptr, 3, out);
  EXPECT_TRUE(out.empty());
}

// Token 2 is reached through either of its texts: "zh" finds it by zhao, "w" by wang.
TEST_F(T9Test, SharedTokenIsListedOnceAtItsFirstMatch) {
  add("zhou", 0, 1);
  add("wang", 0, 2);  // nickname of 2
  add("zhao", 0, 2);  // remark of 2
  add("zhu", 0, 3);
  EXPECT_EQ(find("zh", 2), (Tokens{1, 2, 3}));
  EXPECT_EQ(find("w", 2), (Tokens{2}));
}

TEST_F(T9Test, SentenceFlagsSwitchOffModes) {
  add("alpha", CT9SearchEngine::kFlagNoSubstring, 1);
  // 0x600 joins the no-letters and no-keypad bits. With both modes off the sentence gets no words
  // at all and can be found only as a substring.
  add("alpha", 0x600, 2);
  add("alpha", CT9SearchEngine::kFlagNoT9, 3);
  EXPECT_TRUE(engine_.sentences()[1]->words.empty());
  EXPECT_EQ(find("lph", 1), (Tokens{2, 3}));
  EXPECT_EQ(find("al", 2), (Tokens{1, 3}));
  EXPECT_EQ(find("25", 4), (Tokens{1}));
  // With all three modes requested, each sentence is found through whichever its own flag leaves
  // on.
  EXPECT_EQ(find("al", 7), (Tokens{1, 2, 3}));
}

TEST_F(T9Test, IncludeAndExcludeSets) {
  add("aa", 0, 1);
  add("ab", 0, 2);
  add("ac", 0, 3);
  const std::u16string key = u"a";
  std::set<int32_t> include{1, 3}, exclude{3}, none;
  Tokens out;
  engine_.search(key.c_str(), 2, out, &include, &exclude);
  EXPECT_EQ(out, Tokens{1});
  out.clear();
  // An empty include set admits no token, whereas a null pointer means no limit.
  engine_.search(key.c_str(), 2, out, &none, nullptr);
  EXPECT_TRUE(out.empty());
}

// The hyphen and the Hangul character end the word before them and add none of their own, which
// leaves zhang, x and y. The key "zxy" can therefore run across them.
TEST_F(T9Test, SeparatorsAndCharactersWithoutReadingSplitWords) {
  add("\xE5\xBC\xA0-x\xED\x95\x9C"
      "y",
      0, 1);  // 张 - x 한 y
  const auto& words = engine_.sentences()[0]->words;
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0]->spellings, std::vector<std::string>{"zhang"});
  EXPECT_TRUE(matches("zxy", 2));
  EXPECT_FALSE(engine_.sentences()[0]->digitsOnly);
  engine_.removeAllSentences();
  EXPECT_EQ(engine_.sentenceCount(), 0u);
  EXPECT_TRUE(find("", 1).empty());
}

TEST_F(T9Test, LongNamesStayFast) {
  // Forty characters of 行 (xing, hang, heng) and a key that fails only at its very end: without
  // remembering failed positions this search would try every way of spreading 19 initials over 40 words.
  std::string name;
  for (int i = 0; i < 40; ++i) name += "\xE8\xA1\x8C";
  add(name, CT9SearchEngine::kFlagSkipWords, 1);
  std::string key;
  for (int i = 0; i < 19; ++i) key += (i % 2) ? "h" : "x";
  // No reading contains q, so the match must fail, but the key starts with x, so a check of the
  // first character alone cannot refuse it early.
  key += "q";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(find(key, 6).empty());
  EXPECT_TRUE(matches(key.substr(0, 19), 6));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// The word match written straight from its rules, recursively, for small sentences.
bool referenceWordMatch(const std::string& key, size_t pos, size_t w, const CT9SearchEngine::SENTENCE_ITEM& s,
                        bool t9) {
  // Callers recurse only while key characters remain, so running out of words here means that part
  // of the key is unmatched.
  if (w >= s.words.size()) return false;
  const auto same = [&](char spelled, char typed) {
    return spelled == typed || (t9 && CT9SearchEngine::_convAbcCharToT9(static_cast<unsigned char>(spelled)) == typed);
  };
  const auto& word = *s.words[w];
  const char k = key[pos];
  const size_t rem = key.size() - pos;
  const int index = CT9SearchEngine::charIndex(static_cast<unsigned char>(k));
  if (index >= 0 && (t9 ? word.t9Flags : word.letterFlags).hasBit(static_cast<unsigned>(index))) {
    // The last key character needs only to be the initial of some reading, which the flag test has
    // just shown.
    if (rem == 1) return true;
    for (const std::string& p : word.spellings) {
      if (!same(p[0], k)) continue;
      // A one-letter spelling is covered by the initial step below, which advances by the same one
      // character.
      if (p.size() > 1) {
        bool agree = true;
        // The comparison stops at the shorter of the two, so a key that ends inside a syllable
        // counts as a match. For "zhangsa" at position 5, two characters remain and agree with
        // san, and the match succeeds.
        for (size_t j = 0; j < std::min(p.size(), rem); ++j) agree = agree && same(p[j], key[pos + j]);
        if (agree && (rem <= p.size() || referenceWordMatch(key, pos + p.size(), w + 1, s, t9))) return true;
      }
      if (referenceWordMatch(key, pos + 1, w + 1, s, t9)) return true;
    }
  }
  // The word is left out with the key position unchanged, which only the skip flag permits.
  return (s.flag & CT9SearchEngine::kFlagSkipWords) && referenceWordMatch(key, pos, w + 1, s, t9);
}

bool referenceMatch(const std::string& key, const CT9SearchEngine::SENTENCE_ITEM& s, bool t9) {
  const auto& flags = t9 ? s.t9Flags : s.letterFlags;
  const int index = key.empty() ? -1 : CT9SearchEngine::charIndex(static_cast<unsigned char>(key[0]));
  if (index < 0 || !flags.hasBit(static_cast<unsigned>(index))) return false;
  // One start at word 0 is enough here, because skipping already reaches every later start;
  // without the flag each word has to be tried as the first.
  if (s.flag & CT9SearchEngine::kFlagSkipWords) return referenceWordMatch(key, 0, 0, s, t9);
  for (size_t w = 0; w < s.words.size(); ++w)
    if (referenceWordMatch(key, 0, w, s, t9)) return true;
  return false;
}

TEST_F(T9Test, MatchAgreesWithTheWordRulesOnRandomSentences) {
  // Short random names of letters, digits and Chinese characters with one to three readings, keys longer
  // than 64 characters included, so that position sets span several blocks.
  std::mt19937 rng(5);
  const char16_t alphabet[] = {u'a', u'b', u'h', u'Z', u'x', u'2', u'4', u' ', 0x884C, 0x957F, 0x4E2D, 0x8BF4};
  const char keys[] = "abhzxingchangzhongshuo24926";
  for (int i = 0; i < 1000; ++i) {
    // Every tenth sentence may reach 60 units and the others 10; likewise the first of each eight
    // keys may reach 130 characters.
    std::u16string text(1 + rng() % (i % 10 == 0 ? 60 : 10), u'a');
    for (auto& c : text) c = alphabet[rng() % std::size(alphabet)];
    CT9SearchEngine engine;
    // The mask covers the four combinations of word skipping and single-character words, and
    // leaves all modes on.
    engine.addSentence(text.c_str(), rng() & 0x3, 1);
    const auto& sentence = *engine.sentences()[0];
    for (int k = 0; k < 8; ++k) {
      std::string key(1 + rng() % (k == 0 ? 130 : 8), 'a');
      for (auto& c : key) c = keys[rng() % (sizeof keys - 1)];
      // The letter pass has to come first, because the keypad pass converts the key in place.
      for (bool t9 : {false, true}) {
        if (t9)
          for (auto& c : key) c = CT9SearchEngine::_convAbcCharToT9(static_cast<unsigned char>(c));
        ASSERT_EQ(CT9SearchEngine::_isAbcOrT9MatchSentence(key.data(), key.size(), sentence, t9),
                  referenceMatch(key, sentence, t9))
            << "key " << key << " flag " << sentence.flag << " t9 " << t9 << " words " << sentence.words.size();
      }
    }
  }
}

// The key begins heng, zhong, z, h, z, zhong and repeats every six words, 17 characters a round.
// Ten rounds make 170 characters, within the length limit for letter keys.
TEST_F(T9Test, MatchesOfTheWholeKeyAcrossManyWords) {
  // A key that uses every one of 60 words, in initials and whole syllables, crossing block boundaries.
  std::string name, key;
  for (int i = 0; i < 60; ++i) {
    name += (i % 3) ? "\xE4\xB8\xAD" : "\xE8\xA1\x8C";  // 中 zhong, 行 xing/hang/heng
    key += (i % 3) ? ((i % 2) ? "zhong" : "z") : ((i % 2) ? "h" : "heng");
  }
  add(name, 0, 1);
  EXPECT_TRUE(matches(key, 2));
  // The last piece is zhong, so dropping two characters leaves "zho", still a valid prefix.
  EXPECT_TRUE(matches(key.substr(0, key.size() - 2), 2));
  // One more initial would need a 61st word.
  EXPECT_FALSE(matches(key + "z", 2));
  key[key.size() / 2] = 'q';
  EXPECT_FALSE(matches(key, 2));
}

TEST_F(T9Test, HugeSentencesAndKeysNeitherOverflowTheStackNorTakeLong) {
  // 65,535 one-letter words, each its own word, and skipping allowed: the key "a" and the longest key
  // matched by letters are found; keys that fail at their second or their last letter are refused.
  const std::u16string words(65535, u'a');
  // Without the single-character flag the text would be one word of 65,535 letters instead of that
  // many words.
  engine_.addSentence(words.c_str(), CT9SearchEngine::kFlagSkipWords | CT9SearchEngine::kFlagSingleChars, 1);
  const auto& sentence = *engine_.sentences()[0];
  ASSERT_EQ(sentence.words.size(), 65535u);
  const auto matchesLetters = [&](const std::string& key, bool t9) {
    return CT9SearchEngine::_isAbcOrT9MatchSentence(key.data(), key.size(), sentence, t9);
  };
  const size_t longest = CT9SearchEngine::kMaxLetterKeyLength;
  EXPECT_TRUE(matchesLetters("a", false));
  EXPECT_TRUE(matchesLetters(std::string(longest, 'a'), false));
  EXPECT_TRUE(matchesLetters(std::string(longest, '2'), true));
  EXPECT_FALSE(matchesLetters("ab" + std::string(longest - 2, 'a'), false));
  EXPECT_FALSE(matchesLetters(std::string(longest - 1, 'a') + "b", false));
  EXPECT_FALSE(matchesLetters(std::string(longest - 1, '2') + "3", true));
  // A longer key is beyond any typed key: only a substring can match it.
  const std::string longer(longest + 1, 'a');
  EXPECT_FALSE(matchesLetters(longer, false));
  EXPECT_EQ(find(longer, 3), Tokens{1});
  EXPECT_TRUE(find(longer, 2).empty());
}

TEST_F(T9Test, RandomSentencesAndKeysNeverBreak) {
  std::mt19937 rng(11);
  const char16_t alphabet[] = {u'a',   u'z',   u'H',   u'1',   u'2',   u'9', u' ',
                               0x5F20, 0x884C, 0x957F, 0xD800, 0xFFFF, u'0'};
  const auto randomText = [&](size_t max) {
    // Lengths run from 0 to max - 1, so empty texts and keys occur too. The alphabet also holds an
    // unpaired surrogate and 0xFFFF.
    std::u16string s(rng() % max, u'a');
    for (auto& c : s) c = alphabet[rng() % std::size(alphabet)];
    return s;
  };
  for (int i = 0; i < 200; ++i) {
    // The mask 0x703 mixes both word flags with the three mode switches, and 200 sentences share
    // 50 tokens, four to each.
    const std::u16string t = randomText(16);
    engine_.addSentence(t.c_str(), rng() & 0x703, static_cast<int32_t>(i % 50));
  }
  for (int i = 0; i < 5000; ++i) {
    const std::u16string k = randomText(8);
    Tokens out;
    engine_.search(k.c_str(), rng() % 8, out);
    // Each token may be listed once at most, so 50 bounds the result whatever the key.
    ASSERT_LE(out.size(), 50u);
  }
}

}  // namespace
