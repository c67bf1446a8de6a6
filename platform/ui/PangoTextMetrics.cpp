/*
 * Measures text and places carets with pango layouts built through textlayout. Sizes go through
 * one cache, looked up by a key made of everything that was measured, so a layout is built only on
 * a miss. Carets are not cached: the text is first mapped from UTF-16 indices to byte offsets,
 * then a layout of it is asked for positions. Layout work and the cache both run under
 * textlayout::lock().
 */
#include "platform/ui/PangoTextMetrics.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/ui/TextLayout.h"

namespace platform {

// The numbers go in as raw bytes, so sizes that differ at all get separate entries. The zero byte
// after the font name keeps name and text apart: "Ab" with "c" must not equal "A" with "bc".
// Anything else that comes to affect a measure must join the key, or different texts would share a
// size.
std::string PangoTextMetrics::keyOf(char kind, const Font& font, Size box, LineBreakMode mode, const std::string& text) {
  std::string key(1, kind);
  const float numbers[] = {font.pointSize, box.width, box.height};
  key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  key.push_back(font.bold ? 'b' : 'r');
  key.push_back(char(int(mode)));
  key += font.name;
  key.push_back('\0');
  key += text;
  return key;
}

// Runs measure only on a miss. A full cache is emptied before the new size goes in, so it never
// exceeds kKeptSizes; sizes are returned by value and survive that.
template <class Measure>
Size PangoTextMetrics::kept(std::string key, Measure measure) {
  auto found = sizes_.find(key);
  if (found != sizes_.end()) return found->second;
  if (sizes_.size() >= kKeptSizes) sizes_.clear();
  const Size size = measure();
  sizes_.emplace(std::move(key), size);
  return size;
}

Size PangoTextMetrics::sizeOfText(const std::string& text, const Font& font) {
  platform::MutexLock guard(textlayout::lock());
  // The zero box and WordWrap only fill the key; a single-line measure uses neither.
  return kept(keyOf('s', font, Size{0, 0}, LineBreakMode::WordWrap, text), [&] {
    textlayout::Spec spec;
    spec.text = text;
    spec.font = font;
    spec.singleLine = true;
    auto layout = textlayout::makeLayout(nullptr, spec);
    Size s = textlayout::layoutSize(layout.get(), 0);
    // Rounds up so that a box of this size still holds the text: 41.2 becomes 42.
    return Size{std::ceil(s.width), std::ceil(s.height)};
  });
}

Size PangoTextMetrics::sizeOfTextInBox(const std::string& text, const Font& font, Size box, LineBreakMode mode) {
  platform::MutexLock guard(textlayout::lock());
  return kept(keyOf('b', font, box, mode, text), [&] {
    textlayout::Spec spec;
    spec.text = text;
    spec.font = font;
    spec.width = box.width;
    spec.mode = mode;
    auto layout = textlayout::makeLayout(nullptr, spec);
    Size s = textlayout::layoutSize(layout.get(), box.height);
    // Caps the width at the box: 103.4 in a box 100 wide gives 100. A box width of zero or less
    // sets no cap.
    if (box.width > 0) s.width = std::min(s.width, box.width);
    return Size{std::ceil(s.width), std::ceil(s.height)};
  });
}

float PangoTextMetrics::lineHeight(const Font& font) {
  platform::MutexLock guard(textlayout::lock());
  // The kind 'l' keeps this entry apart from the size of an empty text. Only the height is used,
  // and unlike the other sizes it is not rounded up.
  return kept(keyOf('l', font, Size{0, 0}, LineBreakMode::WordWrap, ""), [&] {
           textlayout::Spec spec;
           spec.text = "M";
           spec.font = font;
           spec.singleLine = true;
           auto layout = textlayout::makeLayout(nullptr, spec);
           return Size{0, textlayout::layoutSize(layout.get(), 0).height};
         })
      .height;
}

namespace {

// A text as a caret's layout holds it (on one line without its line feeds), with the byte in it that the
// caret before each UTF-16 unit (and at the end) stands at: between the two units of a pair, after them.
struct CaretText {
  std::string set;
  // One entry per UTF-16 unit plus one for the end, so it is never empty; the offsets never
  // decrease.
  std::vector<int> byteOfIndex;
};

// Expects well-formed UTF-8, as the lead byte alone gives the length. A letter, a four-byte
// character and a letter give {0, 1, 5, 5, 6}. On one line, "a\nb" gives {0, 1, 1, 2}: the line
// feed keeps its index but adds no bytes.
CaretText caretText(const std::string& text, float width) {
  CaretText out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.byteOfIndex.push_back(static_cast<int>(out.set.size()));
    if (!(width <= 0 && (text[i] == '\n' || text[i] == '\r'))) out.set.append(text, i, n);
    if (n == 4) out.byteOfIndex.push_back(static_cast<int>(out.set.size()));
    i += n;
  }
  out.byteOfIndex.push_back(static_cast<int>(out.set.size()));
  return out;
}

// With textlayout::lock() held.
textlayout::LayoutPtr caretLayout(const std::string& set, const Font& font, float width, LineBreakMode mode,
                                  TextAlignment alignment) {
  textlayout::Spec spec;
  spec.text = set;
  spec.font = font;
  spec.width = width;
  spec.mode = mode;
  spec.alignment = alignment;
  // Must stay the same test as in caretText, which drops line feeds for exactly these widths.
  spec.singleLine = width <= 0;
  return textlayout::makeLayout(nullptr, spec);
}

// Pango answers in units of 1/PANGO_SCALE, so 2048 is 2 points.
Point cursorAt(PangoLayout* layout, int byte) {
  PangoRectangle strong;
  pango_layout_get_cursor_pos(layout, byte, &strong, nullptr);
  return Point{static_cast<float>(strong.x) / PANGO_SCALE, static_cast<float>(strong.y) / PANGO_SCALE};
}

}  // namespace

Point PangoTextMetrics::caretPoint(const std::string& text, const Font& font, float width, LineBreakMode mode,
                                   TextAlignment alignment, uint32_t index) {
  const CaretText caret = caretText(text, width);
  // An index past the end falls back to the last entry, the caret after the text.
  const int byte = caret.byteOfIndex[std::min<size_t>(index, caret.byteOfIndex.size() - 1)];
  platform::MutexLock guard(textlayout::lock());
  auto layout = caretLayout(caret.set, font, width, mode, alignment);
  return cursorAt(layout.get(), byte);
}

uint32_t PangoTextMetrics::caretIndex(const std::string& text, const Font& font, float width, LineBreakMode mode,
                                      TextAlignment alignment, Point point) {
  const CaretText caret = caretText(text, width);
  platform::MutexLock guard(textlayout::lock());
  auto layout = caretLayout(caret.set, font, width, mode, alignment);
  std::vector<LineBand> lines;
  PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    lines.push_back({static_cast<float>(logical.y) / PANGO_SCALE,
                     static_cast<float>(logical.y + logical.height) / PANGO_SCALE});
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  // Where the layout lets a caret stand: one position a place (not between the units of a pair, nor
  // before a line feed it does not set), and not inside a cluster of characters drawn as one.
  int attributes = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout.get(), &attributes);
  const char* bytes = caret.set.c_str();
  std::vector<CaretPosition> positions;
  int character = 0, counted = 0;  // the character at the byte counted up to
  for (size_t index = 0; index < caret.byteOfIndex.size(); ++index) {
    const int byte = caret.byteOfIndex[index];
    // Of several indices at one byte the last is kept: in {0, 1, 5, 5, 6} index 2 gives way to
    // index 3.
    if (index + 1 < caret.byteOfIndex.size() && caret.byteOfIndex[index + 1] == byte) continue;
    // Counts on from the previous byte instead of from the start. This comes before the cluster
    // check, so skipped positions still count.
    character += static_cast<int>(g_utf8_pointer_to_offset(bytes + counted, bytes + byte));
    counted = byte;
    if (attrs && character < attributes && !attrs[character].is_cursor_position) continue;
    int line = 0;
    pango_layout_index_to_line_x(layout.get(), byte, FALSE, &line, nullptr);
    // The line number indexes the bands collected above, so both must follow the layout's order of
    // lines.
    positions.push_back({static_cast<uint32_t>(index), static_cast<size_t>(std::max(0, line)),
                         cursorAt(layout.get(), byte).x});
  }
  return nearestCaret(positions, lines, point);
}

}  // namespace platform
