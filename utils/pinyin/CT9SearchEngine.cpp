#include "utils/pinyin/CT9SearchEngine.h"

#include <algorithm>
#include <array>

#include "utils/pinyin/PinyinTable.h"

namespace {

constexpr char kAlphaT9Table[] = "22233344455566677778889999";

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool isUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isLetter(char16_t c) { return isLower(c) || isUpper(c); }

// One sentence match, run word by word over the set of key positions still reachable before each word. A
// position set is a bit set over the key, so the work is (words) x (key length / 64) x (spelling letters)
// and the memory a few such sets, allocated as they are needed; nothing recurses.
//
// From position `pos` before word w, where the word's first-character flags admit the key character there:
// - a spelling whose first character equals it moves to pos + 1 before the next word (its initial);
// - a spelling of two or more characters that the key follows for its whole length moves to pos + length;
// - the match succeeds when one character of key is left, or when the rest of the key is a prefix of such a
//   spelling.
// With the skip-words flag every position also passes to the next word unchanged. Without it a match may
// start at any word, so position 0 is reachable before every word.
class WordMatcher {
 public:
  WordMatcher(const char* key, size_t keyLength, const CT9SearchEngine::SENTENCE_ITEM& sentence, bool t9)
      : key_(key), length_(keyLength), blocks_((keyLength + 63) / 64), sentence_(sentence), t9_(t9) {}

  bool match() {
    const bool skip = sentence_.flag & CT9SearchEngine::kFlagSkipWords;
    const auto at = [](size_t b) { return static_cast<std::ptrdiff_t>(b); };
    // `reach` holds no bit outside blocks lo to hi; `next` holds none at all when a word starts.
    Bits reach(blocks_, 0), next(blocks_, 0), gate(blocks_, 0), from(blocks_, 0), whole(blocks_, 0);
    reach[0] = 1;
    size_t lo = 0, hi = 0;
    const size_t lastBlock = (length_ - 1) / 64;
    for (const auto& item : sentence_.words) {
      const auto& word = *item;
      if (!skip) reach[0] |= 1;
      size_t nextHi = 0;
      if (skip) {
        std::copy(reach.begin() + at(lo), reach.begin() + at(hi) + 1, next.begin() + at(lo));
        nextHi = hi;
      }

      // Positions whose key character the word's first characters admit.
      const auto& flags = t9_ ? word.t9Flags : word.letterFlags;
      bool any = false;
      std::fill(gate.begin() + at(lo), gate.begin() + at(hi) + 1, 0);
      for (unsigned index = 0; index < 36; ++index) {
        if (!flags.hasBit(index)) continue;
        const Bits& admitted = keyIndexBits(index);
        for (size_t b = lo; b <= hi; ++b) {
          gate[b] |= admitted[b] & reach[b];
          any = any || gate[b];
        }
      }
      if (any && lastBlock >= lo && lastBlock <= hi && bit(gate, length_ - 1)) return true;

      for (size_t s = 0; any && s < word.spellings.size(); ++s) {
        const std::string& p = word.spellings[s];
        if (p.empty()) continue;
        const unsigned char initial = static_cast<unsigned char>(p[0]);
        const Bits& first = sameBits(initial);
        bool found = false;
        for (size_t b = lo; b <= hi; ++b) {
          from[b] = gate[b] & first[b];
          found = found || from[b];
        }
        if (!found) continue;
        const char16_t initialForm = t9_ ? static_cast<char16_t>(static_cast<unsigned char>(
                                               CT9SearchEngine::_convAbcCharToT9(initial)))
                                         : static_cast<char16_t>(initial);
        if (CT9SearchEngine::charIndex(initialForm) >= 0) nextHi = std::max(nextHi, orShifted(next, from, lo, hi, 1));
        if (p.size() < 2) continue;
        // Positions from which the key agrees with the whole spelling, or with a prefix of it up to the key's end.
        std::copy(from.begin() + at(lo), from.begin() + at(hi) + 1, whole.begin() + at(lo));
        for (size_t j = 1; j < p.size() && found; ++j) {
          const Bits& same = sameBits(static_cast<unsigned char>(p[j]));
          found = false;
          for (size_t b = lo; b <= hi; ++b) {
            whole[b] &= bitsFrom(same, b * 64 + j);
            found = found || whole[b];
          }
        }
        if (!found) continue;
        // A position at or after length - |p| uses up the key within this spelling.
        const size_t end = length_ >= p.size() ? length_ - p.size() : 0;
        for (size_t b = lo; b <= hi; ++b)
          if (whole[b] & ~belowMask(b, end)) return true;
        nextHi = std::max(nextHi, orShifted(next, whole, lo, hi, p.size()));
      }

      reach.swap(next);
      std::fill(next.begin() + at(lo), next.begin() + at(hi) + 1, 0);
      hi = std::min(nextHi, blocks_ - 1);
      if (skip)
        while (lo < hi && reach[lo] == 0) ++lo;
      else
        lo = 0;
      hi = std::max(hi, lo);
    }
    return false;
  }

 private:
  using Bits = std::vector<uint64_t>;

  static bool bit(const Bits& bits, size_t pos) { return (bits[pos / 64] >> (pos % 64)) & 1u; }

  // The bits of block b below position `end`.
  static uint64_t belowMask(size_t b, size_t end) {
    if (end <= b * 64) return 0;
    if (end >= b * 64 + 64) return ~uint64_t{0};
    return (uint64_t{1} << (end - b * 64)) - 1;
  }

  // Sixty-four bits starting at position `from`; positions past the key's end read as set, so a spelling
  // that runs past the end of the key agrees there.
  uint64_t bitsFrom(const Bits& bits, size_t from) const {
    const size_t b = from / 64, shift = from % 64;
    const uint64_t low = b < blocks_ ? bits[b] | ~belowMask(b, length_) : ~uint64_t{0};
    if (shift == 0) return low;
    const uint64_t high = b + 1 < blocks_ ? bits[b + 1] | ~belowMask(b + 1, length_) : ~uint64_t{0};
    return (low >> shift) | (high << (64 - shift));
  }

  // next |= bits << by, over the key positions only; answers the last block written.
  size_t orShifted(Bits& next, const Bits& bits, size_t lo, size_t hi, size_t by) const {
    const size_t whole = by / 64, shift = by % 64;
    size_t last = 0;
    for (size_t b = lo; b <= hi; ++b) {
      if (!bits[b]) continue;
      const size_t to = b + whole;
      if (to >= blocks_) break;
      next[to] |= bits[b] << shift;
      last = std::max(last, to);
      if (shift && to + 1 < blocks_) {
        next[to + 1] |= bits[b] >> (64 - shift);
        last = to + 1;
      }
    }
    if (blocks_) next[blocks_ - 1] &= belowMask(blocks_ - 1, length_);
    return last;
  }

  // Key positions holding a character of the given index.
  const Bits& keyIndexBits(unsigned index) {
    Bits& bits = byIndex_[index];
    if (bits.empty()) {
      bits.assign(blocks_, 0);
      for (size_t i = 0; i < length_; ++i)
        if (CT9SearchEngine::charIndex(static_cast<unsigned char>(key_[i])) == static_cast<int>(index))
          bits[i / 64] |= uint64_t{1} << (i % 64);
    }
    return bits;
  }

  // Key positions whose character a spelled character equals (or, with the keypad, stands on).
  const Bits& sameBits(unsigned char spelled) {
    Bits& bits = bySpelled_[spelled];
    if (bits.empty()) {
      bits.assign(blocks_, 0);
      const char keypad = t9_ ? CT9SearchEngine::_convAbcCharToT9(spelled) : '\0';
      for (size_t i = 0; i < length_; ++i)
        if (key_[i] == static_cast<char>(spelled) || (t9_ && keypad == key_[i]))
          bits[i / 64] |= uint64_t{1} << (i % 64);
    }
    return bits;
  }

  const char* key_;
  size_t length_;
  size_t blocks_;
  const CT9SearchEngine::SENTENCE_ITEM& sentence_;
  bool t9_;
  std::array<Bits, 36> byIndex_;
  std::array<Bits, 256> bySpelled_;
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
  if (!key || keyLength == 0 || keyLength > kMaxLetterKeyLength) return false;
  const FIRST_CHAR_MATCH_FLAGS& flags = t9 ? sentence.t9Flags : sentence.letterFlags;
  if (flags.isEmpty()) return false;
  const int index = charIndex(static_cast<unsigned char>(key[0]));
  if (index < 0 || !flags.hasBit(static_cast<unsigned>(index))) return false;
  return WordMatcher(key, keyLength, sentence, t9).match();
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
