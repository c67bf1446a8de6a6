#include "testing/gallery/TableTexts.h"

#include <cctype>

namespace kivotest {
namespace {

bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The entry's text cut at its format marks.
std::vector<std::string> piecesOf(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      size_t j = i + 1;
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
      if (j < text.size() && (text[j] == 'd' || text[j] == 's' || text[j] == '@' || text[j] == 'u')) {
        pieces.emplace_back();
        i = j;
        continue;
      }
    }
    pieces.back() += text[i];
  }
  return pieces;
}

// The text without what surrounds its letters and digits: spaces, ASCII punctuation and symbols written
// beside a title ("☆ ", "| ").
std::string core(const std::string& text) {
  auto marks = [](const std::string& s, size_t at) -> size_t {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) return std::isalnum(c) ? 0 : 1;
    // The stars and bullets of the titles: ☆ ★ • ·
    for (const char* mark : {"\xe2\x98\x86", "\xe2\x98\x85", "\xe2\x80\xa2", "\xc2\xb7"})
      if (s.compare(at, std::char_traits<char>::length(mark), mark) == 0) return std::char_traits<char>::length(mark);
    return 0;
  };
  size_t b = 0;
  while (b < text.size()) {
    const size_t n = marks(text, b);
    if (!n) break;
    b += n;
  }
  size_t e = text.size();
  while (e > b && static_cast<unsigned char>(text[e - 1]) < 0x80 && !std::isalnum(static_cast<unsigned char>(text[e - 1])))
    --e;
  return text.substr(b, e - b);
}

size_t wordsIn(const std::string& text) {
  size_t words = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (isLetter(text[i]) && (i == 0 || !isLetter(text[i - 1]))) ++words;
  return words;
}

// Whether `piece` occurs in `text` at or after `from` with no letter glued to either end; its end in `end`.
bool findWord(const std::string& text, const std::string& piece, size_t from, size_t* at, size_t* end) {
  for (size_t p = text.find(piece, from); p != std::string::npos; p = text.find(piece, p + 1)) {
    const bool before = p == 0 || !isLetter(text[p - 1]) || !isLetter(piece.front());
    const size_t e = p + piece.size();
    const bool after = e >= text.size() || !isLetter(text[e]) || !isLetter(piece.back());
    if (before && after) {
      *at = p;
      *end = e;
      return true;
    }
  }
  return false;
}

bool shows(const std::string& screenText, const std::vector<std::string>& pieces, bool inside) {
  const std::string text = inside ? screenText : core(screenText);
  size_t from = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string piece = i == 0 && !inside ? core(pieces[i]) : pieces[i];
    if (piece.empty()) continue;
    size_t at = 0, end = 0;
    if (!findWord(text, piece, from, &at, &end)) return false;
    // A whole text starts with its first piece and ends with its last.
    if (!inside && i == 0 && at != 0) return false;
    from = end;
  }
  if (!inside) {
    const std::string last = core(pieces.back());
    if (!last.empty() && text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) != 0)
      return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> tableTextsShown(const std::vector<std::string>& screen, const platform::Value::Dictionary& table,
                                         const platform::Value::Dictionary& own) {
  std::vector<std::string> found;
  for (const auto& [key, value] : table) {
    if (!value.isString()) continue;
    const std::string& text = value.asString();
    const auto mine = own.find(key);
    if (mine != own.end() && mine->second.isString() && mine->second.asString() == text) continue;
    // A word of three letters or more: two ("OK", "PC") are the screens' own fixed texts as often.
    bool word = false;
    for (size_t i = 0; i + 2 < text.size() && !word; ++i)
      word = isLetter(text[i]) && isLetter(text[i + 1]) && isLetter(text[i + 2]);
    if (!word) continue;
    const auto pieces = piecesOf(text);
    std::string literal;
    for (const auto& p : pieces) literal += p;
    const bool inside = wordsIn(literal) >= 2;
    for (const auto& s : screen) {
      if (shows(s, pieces, false) || (inside && shows(s, pieces, true))) {
        found.push_back(text);
        break;
      }
    }
  }
  return found;
}

}  // namespace kivotest
