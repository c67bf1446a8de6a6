/*
 * Measures text without any font and finds the places of carets in it. One slot under a mutex
 * holds the process-wide metrics, which current() fills with the fixed ones when it is empty. The
 * fixed metrics decode the text to code points, break it into spans with lines(), and add up
 * widths through widthOf(), so sizes and carets rest on the same line breaks. caretIndex() is the
 * inverse of caretPoint(): it asks for the caret of each position and lets nearestCaret() choose.
 */
#include "platform/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/text/Utf16.h"

namespace platform {

namespace {
platform::Mutex gMetricsMutex;
// A static inside the function is built on first use, so the order of static initialisation does
// not matter. Callers must hold the mutex, as the annotation demands.
std::shared_ptr<TextMetrics>& slot() REQUIRES(gMetricsMutex) {
  static std::shared_ptr<TextMetrics> metrics;
  return metrics;
}
}  // namespace

float Font::lineHeight() const { return TextMetrics::current().lineHeight(*this); }

// The reference is used after the lock is given up, so it holds only while the slot keeps that
// object, that is until the next install or reset.
TextMetrics& TextMetrics::current() {
  platform::MutexLock lock(gMetricsMutex);
  if (!slot()) slot() = std::make_shared<FixedTextMetrics>();
  return *slot();
}

void TextMetrics::install(std::shared_ptr<TextMetrics> metrics) {
  {
    // The inner block ends the lock before the registry is called, so Singletons::add never runs
    // with this mutex held.
    platform::MutexLock lock(gMetricsMutex);
    slot() = std::move(metrics);
  }
  // Tests that install metrics get the fixed ones back with the other shared objects.
  Singletons::add("platform.TextMetrics", [] {
    platform::MutexLock lock(gMetricsMutex);
    slot().reset();
  });
}

uint32_t TextMetrics::nearestCaret(const std::vector<CaretPosition>& positions, const std::vector<LineBand>& lines,
                                  Point point) {
  // The line the point is on, or the nearest one; the first of equals.
  size_t line = 0;
  // Pairs compare by their first member, and false sorts before true: a line that holds the point
  // beats a line that does not, whatever the distances.
  std::pair<bool, float> lineDistance{true, 0};
  for (size_t k = 0; k < lines.size(); ++k) {
    const bool outside = point.y < lines[k].top || point.y >= lines[k].bottom;
    // Inside a line both differences are at most 0. With bands 0 to 14 and 14 to 28 and y = 20,
    // the first gives {true, 6} and the second {false, -6}, so the second wins. The bottom is
    // exclusive: y = 14 belongs to the second.
    const std::pair<bool, float> d{outside, std::max(lines[k].top - point.y, point.y - lines[k].bottom)};
    if (k > 0 && !(d < lineDistance)) continue;
    line = k;
    lineDistance = d;
  }
  // On it, the caret that stands nearest to the point's x.
  const CaretPosition* best = nullptr;
  for (const CaretPosition& p : positions) {
    if (p.line != line) continue;
    if (!best || std::fabs(point.x - p.x) < std::fabs(point.x - best->x)) best = &p;
  }
  return best ? best->index : 0;
}

uint32_t TextMetrics::caretIndex(const std::string& text, const Font& font, float width, LineBreakMode mode,
                                 TextAlignment alignment, Point point) {
  const std::u16string units = utf16FromUtf8(text);
  const float height = lineHeight(font);
  std::vector<CaretPosition> positions;
  std::vector<LineBand> lines;
  // Runs one past the last unit for the caret at the end; an empty text gives the single position
  // 0. Each round sets the whole text again, so the cost climbs steeply with its length.
  for (uint32_t i = 0; i <= units.size(); ++i) {
    // No caret between the two units of a pair.
    if (i > 0 && i < units.size() && units[i] >= 0xDC00 && units[i] < 0xE000 && units[i - 1] >= 0xD800 &&
        units[i - 1] < 0xDC00)
      continue;
    const Point at = caretPoint(text, font, width, mode, alignment, i);
    // The lines come one after another, each caret's top that of its line.
    if (lines.empty() || at.y != lines.back().top) lines.push_back({at.y, at.y + height});
    positions.push_back({i, lines.size() - 1, at.x});
  }
  return nearestCaret(positions, lines, point);
}

std::u32string utf32FromUtf8(const std::string& text) {
  std::u16string u = utf16FromUtf8(text);
  std::u32string out;
  for (size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
      // partner is passed on as it is.
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

std::string utf8FromUtf32(const std::u32string& text) {
  std::u16string u;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      c -= 0x10000;
      u.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      u.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      u.push_back(static_cast<char16_t>(c));
    }
  }
  return utf8FromUtf16(u);
}

float FixedTextMetrics::advance(char32_t c, float size) {
  // Tested first because these characters are also below 0x80. At size 10 an 'i' advances 2.5, an
  // 'a' 5 and an ideograph 10.
  if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' || c == '!' || c == '|' || c == '\'' ||
      c == 'i' || c == 'l' || c == 'j')
    return size * 0.25f;
  if (c < 0x80) return size * 0.5f;
  if (c < 0x2E80) return size * 0.6f;  // other alphabets
  return size;                         // ideographs, kana, hangul, symbols and emoji
}

void FixedTextMetrics::setWidth(const std::string& text, float pointSize, float width) {
  // The key is the whole decoded text and the exact size. A width given for "abc" does not count
  // towards "abcd", but it does count when a wrapped line or a caret's prefix is exactly "abc".
  given_[{utf32FromUtf8(text), pointSize}] = width;
}

float FixedTextMetrics::widthOf(const std::u32string& text, float size) const {
  auto it = given_.find({text, size});
  if (it != given_.end()) return it->second;
  float w = 0;
  for (char32_t c : text) w += advance(c, size);
  return w;
}

float FixedTextMetrics::lineHeight(const Font& font) { return std::round(font.pointSize * 1.2f); }

Size FixedTextMetrics::sizeOfText(const std::string& text, const Font& font) {
  std::u32string t;
  for (char32_t c : utf32FromUtf8(text))
    if (c != '\n' && c != '\r') t.push_back(c);
  // A text of nothing but line feeds and carriage returns has no height either, unlike in
  // sizeOfTextInBox.
  if (t.empty()) return Size{0, 0};
  return Size{std::ceil(widthOf(t, font.pointSize)), lineHeight(font)};
}

std::vector<FixedTextMetrics::Span> FixedTextMetrics::lines(const std::u32string& all, float size, float width,
                                                            LineBreakMode mode) const {
  // The answer has at least one span, since the last paragraph is flushed even when empty;
  // caretPoint relies on that. Spaces at a line's end stay in its span.
  const bool wraps = (mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap) && width > 0;
  std::vector<Span> out;
  // Breaks the paragraph all[from, to) into lines.
  auto flushParagraph = [&](size_t from, size_t to) {
    if (!wraps) {
      out.push_back({from, to});
      return;
    }
    const std::u32string p = all.substr(from, to - from);
    size_t lineStart = 0;
    size_t i = 0;
    while (i < p.size()) {
      // Next piece: a word with its following spaces (word wrap) or one character.
      size_t j = i + 1;
      if (mode == LineBreakMode::WordWrap && p[i] != ' ' && p[i] < 0x2E80) {
        while (j < p.size() && p[j] != ' ' && p[j] < 0x2E80) ++j;
      }
      while (j < p.size() && p[j] == ' ') ++j;
      // Spaces after a word do not count against the width, so a word that just fits is not pushed
      // down by the space behind it.
      std::u32string trimmedPiece = p.substr(i, j - i);
      while (!trimmedPiece.empty() && trimmedPiece.back() == ' ') trimmedPiece.pop_back();
      const bool lineEmpty = lineStart == i;
      // At size 10 and width 16, "ab cd" takes "ab" (10), then finds "ab cd" at 22.5 too wide: the
      // spans are [0, 3) and [3, 5). The first piece of a line is accepted at any width, which
      // keeps the loop moving.
      if (widthOf(p.substr(lineStart, i - lineStart) + trimmedPiece, size) <= width || lineEmpty) {
        if (lineEmpty && widthOf(trimmedPiece, size) > width && trimmedPiece.size() > 1) {
          // A word wider than the box breaks between characters.
          j = i + 1;
          while (j < p.size() && widthOf(p.substr(i, j - i + 1), size) <= width) ++j;
        }
        i = j;
      } else {
        // Here i stays where it is: the same piece is tried again as the first of the next line.
        out.push_back({from + lineStart, from + i});
        lineStart = i;
      }
    }
    out.push_back({from + lineStart, from + p.size()});
  };
  size_t paragraph = 0;
  for (size_t k = 0; k < all.size(); ++k) {
    if (all[k] != '\n') continue;
    flushParagraph(paragraph, k);
    paragraph = k + 1;
  }
  flushParagraph(paragraph, all.size());
  return out;
}

namespace {

// The text without carriage returns.
std::u32string withoutReturns(const std::u32string& text) {
  std::u32string out;
  for (char32_t c : text)
    if (c != '\r') out.push_back(c);
  return out;
}

std::u32string trimmedLine(const std::u32string& text, size_t start, size_t end) {
  std::u32string line = text.substr(start, end - start);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

Size FixedTextMetrics::sizeOfTextInBox(const std::string& text, const Font& font, Size box, LineBreakMode mode) {
  const std::u32string all = withoutReturns(utf32FromUtf8(text));
  // Asks the original text, so one that holds only a carriage return still counts as one line
  // high.
  if (utf32FromUtf8(text).empty()) return Size{0, 0};
  const float size = font.pointSize;
  const float lh = lineHeight(font);
  std::vector<Span> spans = lines(all, size, box.width, mode);
  size_t maxLines = spans.size();
  if (box.height > 0) maxLines = std::max<size_t>(1, static_cast<size_t>(std::floor(box.height / lh)));
  if (spans.size() > maxLines) spans.resize(maxLines);
  float w = 0;
  for (const Span& line : spans) w = std::max(w, widthOf(trimmedLine(all, line.start, line.end), size));
  if (box.width > 0) w = std::min(w, box.width);
  return Size{std::ceil(w), lh * static_cast<float>(spans.size())};
}

Point FixedTextMetrics::caretPoint(const std::string& text, const Font& font, float width, LineBreakMode mode,
                                   TextAlignment alignment, uint32_t index) {
  const std::u32string original = utf32FromUtf8(text);
  // The caret's place among the characters that are set: carriage returns (and on one line, line feeds)
  // take none.
  std::u32string all;
  size_t at = 0;
  uint32_t units = 0;
  for (char32_t c : original) {
    // The index counts UTF-16 units while `at` counts characters that are set. In "a", carriage
    // return, an emoji and "b", index 4 gives at = 2, just before the "b". An index inside a pair
    // lands after its character.
    if (units >= index) break;
    units += c >= 0x10000 ? 2 : 1;
    if (c == '\r' || (width <= 0 && c == '\n')) continue;
    ++at;
  }
  for (char32_t c : original)
    if (c != '\r' && !(width <= 0 && c == '\n')) all.push_back(c);
  const float size = font.pointSize;
  const std::vector<Span> spans = lines(all, size, width, mode);
  size_t line = 0;
  // The last line that starts at or before the caret wins, so at a wrap the caret stands at the
  // start of the next line, not at the end of the one before.
  for (size_t k = 0; k < spans.size(); ++k)
    if (spans[k].start <= at) line = k;
  const Span& span = spans[line];
  float x = widthOf(all.substr(span.start, std::min(at, span.end) - span.start), size);
  if (width > 0 && alignment != TextAlignment::Left) {
    const float room = std::max(0.0f, width - widthOf(trimmedLine(all, span.start, span.end), size));
    x += alignment == TextAlignment::Center ? room / 2 : room;
  }
  return Point{x, lineHeight(font) * static_cast<float>(line)};
}

}  // namespace platform
