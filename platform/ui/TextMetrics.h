#pragma once
// How big a text set in a font is, for views that size themselves to their text: the process-wide metrics
// (real fonts in the application, the fixed deterministic ones in tests), with UTF-32 conversions.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform {

enum class LineBreakMode { WordWrap = 0, CharacterWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };
enum class TextAlignment { Left = 0, Center, Right };

// Text measurement for views that size to their text. Process-wide and replaceable: the graphics layer
// installs one backed by real fonts; tests install the fixed one with the widths their examples assume.
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // The size of the text on one line (line feeds ignored).
  virtual Size sizeOfText(const std::string& text, const Font& font) = 0;
  // The size of the text wrapped into `width` (and cut at `maxHeight`, 0 = none), lines broken as the mode
  // says; the width answered is the widest line.
  virtual Size sizeOfTextInBox(const std::string& text, const Font& font, Size box, LineBreakMode mode) = 0;
  virtual float lineHeight(const Font& font) = 0;
  // Where a caret before the UTF-16 unit `index` stands in the text set as drawing sets it in a box
  // `width` wide (0: on one line, line feeds ignored), lines broken by the mode and placed by the alignment:
  // its x and the top of its line, from the box's top left. An index past the text stands at its end.
  virtual Point caretPoint(const std::string& text, const Font& font, float width, LineBreakMode mode,
                           TextAlignment alignment, uint32_t index) = 0;
  // The caret position (a UTF-16 index between characters) nearest to `point`, set as caretPoint sets the
  // text: on the line the point is on (the nearest line when it is above or below them all), the position
  // whose caret stands closest to the point's x. This one asks caretPoint of every position.
  virtual uint32_t caretIndex(const std::string& text, const Font& font, float width, LineBreakMode mode,
                              TextAlignment alignment, Point point);

  static TextMetrics& current();
  // nullptr restores the fixed metrics.
  static void install(std::shared_ptr<TextMetrics> metrics);

 protected:
  // A caret position: its index, the line it stands on and its x there.
  struct CaretPosition {
    uint32_t index;
    size_t line;
    float x;
  };
  // Where a line lies from top to bottom.
  struct LineBand {
    float top;
    float bottom;
  };
  // Of the positions on the lines, the one nearest to `point` as caretIndex chooses it; 0 when none.
  static uint32_t nearestCaret(const std::vector<CaretPosition>& positions, const std::vector<LineBand>& lines,
                               Point point);
};

// Deterministic metrics: every character advances by a fixed fraction of the font size by its class
// (narrow punctuation, digits and Latin letters, wide CJK ideographs and symbols), unless a test has
// given the width of a whole text in a font size; lines are round(1.2 × size) high. Words wrap at spaces
// and, when one word is wider than the box, between characters.
class FixedTextMetrics : public TextMetrics {
 public:
  Size sizeOfText(const std::string& text, const Font& font) override;
  Size sizeOfTextInBox(const std::string& text, const Font& font, Size box, LineBreakMode mode) override;
  float lineHeight(const Font& font) override;
  Point caretPoint(const std::string& text, const Font& font, float width, LineBreakMode mode,
                   TextAlignment alignment, uint32_t index) override;

  // The width of `text` set at `pointSize`, whatever the face.
  void setWidth(const std::string& text, float pointSize, float width);
  // The advance of one character (a UTF-32 code point) at the font's size.
  static float advance(char32_t c, float pointSize);

 private:
  float widthOf(const std::u32string& text, float pointSize) const;
  // The lines of a text without carriage returns, as [start, end) of its characters (a line feed ends a
  // paragraph and belongs to no line); lines wrap into `width` when the mode wraps and a width is given.
  struct Span {
    size_t start, end;
  };
  std::vector<Span> lines(const std::u32string& text, float pointSize, float width, LineBreakMode mode) const;
  std::map<std::pair<std::u32string, float>, float> given_;
};

std::u32string utf32FromUtf8(const std::string& text);
std::string utf8FromUtf32(const std::u32string& text);

}  // namespace platform
