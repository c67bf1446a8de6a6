#include "platform/ui/TextMetrics.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/text/Utf16.h"

namespace platform {

namespace {
platform::Mutex gMetricsMutex;
std::shared_ptr<TextMetrics>& slot() REQUIRES(gMetricsMutex) {
  static std::shared_ptr<TextMetrics> metrics;
  return metrics;
}
}  // namespace

float Font::lineHeight() const { return TextMetrics::current().lineHeight(*this); }

TextMetrics& TextMetrics::current() {
  platform::MutexLock lock(gMetricsMutex);
  if (!slot()) slot() = std::make_shared<FixedTextMetrics>();
  return *slot();
}

void TextMetrics::install(std::shared_ptr<TextMetrics> metrics) {
  {
    platform::MutexLock lock(gMetricsMutex);
    slot() = std::move(metrics);
  }
  // Tests that install metrics get the fixed ones back with the other shared objects.
  Singletons::add("platform.TextMetrics", [] {
    platform::MutexLock lock(gMetricsMutex);
    slot().reset();
  });
}

std::u32string utf32FromUtf8(const std::string& text) {
  std::u16string u = utf16FromUtf8(text);
  std::u32string out;
  for (size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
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
  if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' || c == '!' || c == '|' || c == '\'' ||
      c == 'i' || c == 'l' || c == 'j')
    return size * 0.25f;
  if (c < 0x80) return size * 0.5f;
  if (c < 0x2E80) return size * 0.6f;  // other alphabets
  return size;                         // ideographs, kana, hangul, symbols and emoji
}

void FixedTextMetrics::setWidth(const std::string& text, float pointSize, float width) {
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
  if (t.empty()) return Size{0, 0};
  return Size{std::ceil(widthOf(t, font.pointSize)), lineHeight(font)};
}

Size FixedTextMetrics::sizeOfTextInBox(const std::string& text, const Font& font, Size box, LineBreakMode mode) {
  const std::u32string all = utf32FromUtf8(text);
  if (all.empty()) return Size{0, 0};
  const float size = font.pointSize;
  const float lh = lineHeight(font);
  const bool wraps = mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap;
  std::vector<std::u32string> lines;
  std::u32string paragraph;
  auto flushParagraph = [&](const std::u32string& p) {
    if (!wraps || box.width <= 0) {
      lines.push_back(p);
      return;
    }
    std::u32string line;
    size_t i = 0;
    while (i < p.size()) {
      // Next piece: a word with its following spaces (word wrap) or one character.
      size_t j = i + 1;
      if (mode == LineBreakMode::WordWrap && p[i] != ' ' && p[i] < 0x2E80) {
        while (j < p.size() && p[j] != ' ' && p[j] < 0x2E80) ++j;
      }
      while (j < p.size() && p[j] == ' ') ++j;
      std::u32string piece = p.substr(i, j - i);
      std::u32string trimmedPiece = piece;
      while (!trimmedPiece.empty() && trimmedPiece.back() == ' ') trimmedPiece.pop_back();
      if (widthOf(line + trimmedPiece, size) <= box.width || line.empty()) {
        if (line.empty() && widthOf(trimmedPiece, size) > box.width && trimmedPiece.size() > 1) {
          // A word wider than the box breaks between characters.
          piece = piece.substr(0, 1);
          j = i + 1;
          while (j < p.size() && widthOf(p.substr(i, j - i + 1), size) <= box.width) ++j;
          piece = p.substr(i, j - i);
        }
        line += piece;
        i = j;
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
    lines.push_back(line);
  };
  for (char32_t c : all) {
    if (c == '\n') {
      flushParagraph(paragraph);
      paragraph.clear();
    } else if (c != '\r') {
      paragraph.push_back(c);
    }
  }
  flushParagraph(paragraph);
  size_t maxLines = lines.size();
  if (box.height > 0) maxLines = std::max<size_t>(1, static_cast<size_t>(std::floor(box.height / lh)));
  if (lines.size() > maxLines) lines.resize(maxLines);
  float w = 0;
  for (auto& l : lines) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    w = std::max(w, widthOf(l, size));
  }
  if (box.width > 0) w = std::min(w, box.width);
  return Size{std::ceil(w), lh * static_cast<float>(lines.size())};
}

}  // namespace platform
