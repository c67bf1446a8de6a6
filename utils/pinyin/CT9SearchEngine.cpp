#include "utils/pinyin/CT9SearchEngine.h"

#include <algorithm>

#include "utils/pinyin/PinyinTable.h"

namespace {

constexpr char kAlphaT9Table[] = "22233344455566677778889999";

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool isUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isLetter(char16_t c) { return isLower(c) || isUpper(c); }

// One sentence match: the key, its length, the sentence and the keypad switch, with a table of word/key
// positions already found not to match, so that a long name cannot make the search take exponential time.
class WordMatcher {
 public:
  WordMatcher(const char* key, size_t keyLength, const CT9SearchEngine::SENTENCE_ITEM& sentence, bool t9)
      : key_(key),
        length_(keyLength),
        sentence_(sentence),
        t9_(t9),
        failed_((sentence.words.size() + 1) * (keyLength + 1), false) {}

  bool match(size_t pos, size_t wordIndex) {
    const auto& words = sentence_.words;
    if (wordIndex >= words.size() || pos >= length_) return false;
    const size_t slot = wordIndex * (length_ + 1) + pos;
    if (failed_[slot]) return false;
    const bool found = tryWord(pos, wordIndex);
    if (!found) failed_[slot] = true;
    return found;
  }

 private:
  bool same(char spelled, char typed) const {
    return spelled == typed ||
           (t9_ && CT9SearchEngine::_convAbcCharToT9(static_cast<unsigned char>(spelled)) == typed);
  }

  bool tryWord(size_t pos, size_t wordIndex) {
    const auto& word = *sentence_.words[wordIndex];
    const char k = key_[pos];
    const size_t rem = length_ - pos;
    const auto& flags = t9_ ? word.t9Flags : word.letterFlags;
    const int index = CT9SearchEngine::charIndex(static_cast<unsigned char>(k));
    if (index >= 0 && flags.hasBit(static_cast<unsigned>(index))) {
      if (rem == 1) return true;
      CT9SearchEngine::FIRST_CHAR_MATCH_FLAGS triedInitials;
      for (const std::string& p : word.spellings) {
        if (p.empty() || !same(p[0], k)) continue;
        if (p.size() > 1) {
          const size_t n = std::min(p.size(), rem);
          bool agree = true;
          for (size_t j = 0; j < n && agree; ++j) agree = same(p[j], key_[pos + j]);
          if (agree) {
            if (rem <= p.size()) return true;
            if (match(pos + p.size(), wordIndex + 1)) return true;
          }
        }
        const char16_t initial =
            t9_ ? static_cast<char16_t>(CT9SearchEngine::_convAbcCharToT9(static_cast<unsigned char>(p[0])))
                : static_cast<char16_t>(static_cast<unsigned char>(p[0]));
        const int t = CT9SearchEngine::charIndex(initial);
        if (t < 0 || triedInitials.hasBit(static_cast<unsigned>(t))) continue;
        triedInitials.setBit(static_cast<unsigned>(t));
        if (match(pos + 1, wordIndex + 1)) return true;
      }
    }
    if (sentence_.flag & CT9SearchEngine::kFlagSkipWords) return match(pos, wordIndex + 1);
    return false;
  }

  const char* key_;
  size_t length_;
  const CT9SearchEngine::SENTENCE_ITEM& sentence_;
  bool t9_;
  std::vector<bool> failed_;
};

}  // namespace

void CT9SearchEngine::FIRST_CHAR_MATCH_FLAGS::setBit(unsigned index) {
  if (index < 10)
    digits = static_cast<uint16_t>(digits | (1u << index));
  else if (index < 36)
    letters |= 1u << (index - 10);
}

bool CT9SearchEngine::FIRST_CHAR_MATCH_FLAGS::hasBit(unsigned index) const {
  if (index < 10) return (digits >> index) & 1u;
  if (index < 36) return (letters >> (index - 10)) & 1u;
  return false;
}

int CT9SearchEngine::charIndex(char16_t c) {
  if (isDigit(c)) return c - u'0';
  if (isLower(c)) return 10 + (c - u'a');
  if (isUpper(c)) return 10 + (c - u'A');
  return -1;
}

char CT9SearchEngine::_convAbcCharToT9(char16_t c) {
  if (isLower(c)) return kAlphaT9Table[c - u'a'];
  if (isUpper(c)) return kAlphaT9Table[c - u'A'];
  if (isDigit(c)) return static_cast<char>(c);
  return '\0';
}

void CT9SearchEngine::_doTransWordToAbc_Alpha(const char16_t* letters, size_t length,
                                              std::vector<std::string>& spellings) {
  if (length == 0) return;
  std::string s(length, '\0');
  for (size_t i = 0; i < length; ++i) {
    char c = static_cast<char>(letters[i] & 0xFF);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    s[i] = c;
  }
  spellings.push_back(std::move(s));
}

void CT9SearchEngine::_convertHanziCharToPinyinList(char16_t c, std::vector<std::string>& spellings) {
  const uint32_t entry = pinyinEntryOfHanzi(c);
  for (int shift = 0; shift < 30; shift += 10) {
    const char* s = pinyinSyllable((entry >> shift) & 0x3FF);
    if (s && *s) spellings.emplace_back(s);
  }
}

void CT9SearchEngine::addSentence(const char16_t* text, uint32_t flag, const int32_t& token) {
  auto sentence = std::make_shared<SENTENCE_ITEM>();
  const std::u16string added = text ? std::u16string(text) : std::u16string();
  sentence->text = added;
  for (char16_t& c : sentence->text)
    if (isUpper(c)) c = static_cast<char16_t>(c - u'A' + u'a');
  sentence->flag = flag;
  sentence->token = token;

  if ((flag & (kFlagNoAbc | kFlagNoT9)) != (kFlagNoAbc | kFlagNoT9)) {
    const size_t n = added.size();
    size_t i = 0;
    while (i < n) {
      const char16_t c = added[i];
      auto word = std::make_shared<WORD_ITEM>();
      size_t end = i + 1;
      bool digitRun = false;
      if (isDigit(c)) {
        digitRun = true;
        if (!(flag & kFlagSingleChars))
          while (end < n && isDigit(added[end])) ++end;
        word->spellings.emplace_back(added.begin() + static_cast<std::ptrdiff_t>(i),
                                     added.begin() + static_cast<std::ptrdiff_t>(end));
      } else if (isLetter(c)) {
        if (!(flag & kFlagSingleChars)) {
          if (flag & kFlagSkipWords)
            while (end < n && isLower(added[end])) ++end;
          else
            while (end < n && isLetter(added[end])) ++end;
        }
        _doTransWordToAbc_Alpha(added.data() + i, end - i, word->spellings);
      } else if (pinyinEntryOfHanzi(c) != 0) {
        _convertHanziCharToPinyinList(c, word->spellings);
      } else {
        ++i;  // separates words
        continue;
      }
      for (const std::string& p : word->spellings) {
        const char16_t first = static_cast<unsigned char>(p[0]);
        const int index = charIndex(first);
        if (index >= 0) word->letterFlags.setBit(static_cast<unsigned>(index));
        const int t9 = charIndex(static_cast<char16_t>(_convAbcCharToT9(first)));
        if (t9 >= 0) word->t9Flags.setBit(static_cast<unsigned>(t9));
      }
      if (!word->spellings.empty()) {
        sentence->letterFlags.add(word->letterFlags);
        sentence->t9Flags.add(word->t9Flags);
        if (!digitRun) sentence->digitsOnly = false;
        sentence->words.push_back(std::move(word));
      }
      i = end;
    }
  }
  sentences_.push_back(std::move(sentence));
}

void CT9SearchEngine::removeAllSentences() { sentences_.clear(); }

bool CT9SearchEngine::_isAbcOrT9MatchSentence(const char* key, size_t keyLength,
                                              const SENTENCE_ITEM& sentence, bool t9) {
  if (!key || keyLength == 0) return false;
  const FIRST_CHAR_MATCH_FLAGS& flags = t9 ? sentence.t9Flags : sentence.letterFlags;
  if (flags.isEmpty()) return false;
  const int index = charIndex(static_cast<unsigned char>(key[0]));
  if (index < 0 || !flags.hasBit(static_cast<unsigned>(index))) return false;
  WordMatcher matcher(key, keyLength, sentence, t9);
  if (sentence.flag & kFlagSkipWords) return matcher.match(0, 0);
  for (size_t w = 0; w < sentence.words.size(); ++w)
    if (matcher.match(0, w)) return true;
  return false;
}

void CT9SearchEngine::search(const char16_t* key, unsigned mode, std::deque<int32_t>& result) const {
  search(key, mode, result, nullptr, nullptr);
}

void CT9SearchEngine::search(const char16_t* key, unsigned mode, std::deque<int32_t>& result,
                             const std::set<int32_t>* include, const std::set<int32_t>* exclude) const {
  if (!key || sentences_.empty() || (include && include->empty())) return;
  std::u16string typed(key);
  unsigned m = mode;
  for (char16_t& c : typed) {
    if ((m & kModeT9) && !(c >= u'2' && c <= u'9')) m &= ~kModeT9;
    if ((m & kModeAbc) && !isDigit(c) && !isLower(c)) {
      if (isUpper(c))
        c = static_cast<char16_t>(c - u'A' + u'a');
      else
        m &= ~kModeAbc;
    }
  }
  if (m == 0) return;

  std::set<int32_t> taken;
  const auto allowed = [&](int32_t token) {
    return (!include || include->count(token)) && (!exclude || !exclude->count(token)) && !taken.count(token);
  };
  if (typed.empty()) {
    for (const auto& sentence : sentences_) {
      if (!allowed(sentence->token)) continue;
      taken.insert(sentence->token);
      result.push_back(sentence->token);
    }
    return;
  }

  std::string narrow;
  if (m & (kModeAbc | kModeT9)) {
    narrow.resize(typed.size());
    for (size_t i = 0; i < typed.size(); ++i) narrow[i] = static_cast<char>(typed[i] & 0xFF);
  }
  for (const auto& sentence : sentences_) {
    const unsigned s = m & ~((sentence->flag >> 8) & 0xFFu);
    if (s == 0 || !allowed(sentence->token)) continue;
    bool take = false;
    if ((s & kModeSubstring) && sentence->text.find(typed) != std::u16string::npos) {
      take = true;
    } else if ((s & kModeAbc) && _isAbcOrT9MatchSentence(narrow.data(), narrow.size(), *sentence, false)) {
      take = true;
    } else if ((s & kModeT9) && !((s & kModeAbc) && sentence->digitsOnly) &&
               _isAbcOrT9MatchSentence(narrow.data(), narrow.size(), *sentence, true)) {
      take = true;
    }
    if (take) {
      taken.insert(sentence->token);
      result.push_back(sentence->token);
    }
  }
}
