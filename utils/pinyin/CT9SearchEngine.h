#pragma once
// The search index behind the contact search: finds buddies' names and remarks by substring, by pinyin of
// the Chinese characters or by telephone-keypad digits.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A search index of short texts (nicknames, remarks, names), each carrying an integer token. A typed key
// finds the tokens of the texts that match it: as a plain substring; by letters and digits against the
// pinyin of Chinese characters (whole syllables, initials, a prefix of the last syllable used), English
// words and digit runs; or by telephone-keypad digits against the same spellings.
//
// Not thread-safe: additions, removal and searches run one at a time.
class CT9SearchEngine {
 public:
  // Sentence flag bits.
  static constexpr uint32_t kFlagSkipWords = 0x1;      // capitals start words; matching may skip words
  static constexpr uint32_t kFlagSingleChars = 0x2;    // every letter and digit is a word of its own
  static constexpr uint32_t kFlagNoSubstring = 0x100;  // bits 8-15 switch off search-mode bits 0-7
  static constexpr uint32_t kFlagNoAbc = 0x200;
  static constexpr uint32_t kFlagNoT9 = 0x400;
  // Search mode bits.
  static constexpr unsigned kModeSubstring = 0x1;
  static constexpr unsigned kModeAbc = 0x2;
  static constexpr unsigned kModeT9 = 0x4;

  // First characters of spellings: digits 0-9 (index 0-9) and letters a-z (index 10-35).
  struct FIRST_CHAR_MATCH_FLAGS {
    uint16_t digits = 0;
    uint32_t letters = 0;

    void setBit(unsigned index);
    bool hasBit(unsigned index) const;
    bool isEmpty() const { return digits == 0 && letters == 0; }
    void add(const FIRST_CHAR_MATCH_FLAGS& other) {
      digits |= other.digits;
      letters |= other.letters;
    }
  };

  struct WORD_ITEM {
    std::vector<std::string> spellings;
    FIRST_CHAR_MATCH_FLAGS letterFlags;
    FIRST_CHAR_MATCH_FLAGS t9Flags;  // keypad forms of the first characters: digit bits only
  };

  struct SENTENCE_ITEM {
    std::u16string text;  // as added, with A-Z turned into a-z
    uint32_t flag = 0;
    int32_t token = 0;
    std::vector<std::shared_ptr<WORD_ITEM>> words;
    FIRST_CHAR_MATCH_FLAGS letterFlags;
    FIRST_CHAR_MATCH_FLAGS t9Flags;
    bool digitsOnly = true;
  };

  // Appends one sentence (even one without words). A null text counts as empty.
  void addSentence(const char16_t* text, uint32_t flag, const int32_t& token);
  void removeAllSentences();
  // Appends the tokens of the matching sentences, each once, in the order the sentences were added.
  void search(const char16_t* key, unsigned mode, std::deque<int32_t>& result) const;
  // The same, limited to tokens in `include` (when given) and not in `exclude` (when given).
  void search(const char16_t* key, unsigned mode, std::deque<int32_t>& result,
              const std::set<int32_t>* include, const std::set<int32_t>* exclude) const;

  size_t sentenceCount() const { return sentences_.size(); }
  const std::deque<std::shared_ptr<SENTENCE_ITEM>>& sentences() const { return sentences_; }

  // The longest key matched by letters or keypad digits: far beyond anything typed into a search field. A
  // longer key can still match as a substring. Bounds the work of a match to words x this length.
  static constexpr size_t kMaxLetterKeyLength = 256;

  // Whether an ASCII key (digits and lower-case letters, or keypad digits with `t9`) matches the words; never
  // for a key longer than kMaxLetterKeyLength.
  static bool _isAbcOrT9MatchSentence(const char* key, size_t keyLength, const SENTENCE_ITEM& sentence,
                                      bool t9);
  // Appends the letters narrowed to 8 bits and lower-cased, when there is at least one.
  static void _doTransWordToAbc_Alpha(const char16_t* letters, size_t length,
                                      std::vector<std::string>& spellings);
  // Appends every reading of a Chinese character in stored order.
  static void _convertHanziCharToPinyinList(char16_t c, std::vector<std::string>& spellings);
  // The keypad digit of a letter of either case, a digit itself, '\0' for anything else.
  static char _convAbcCharToT9(char16_t c);
  // 0-9 for digits, 10-35 for letters of either case, -1 for anything else.
  static int charIndex(char16_t c);

 private:
  std::deque<std::shared_ptr<SENTENCE_ITEM>> sentences_;
};
