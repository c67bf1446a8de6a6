#pragma once
// The text metrics of real fonts (set by pango as they are drawn) that the application, the display, the
// gallery and the benches install in place of the fixed metrics of tests.
#include <string>
#include <unordered_map>

#include "platform/ui/TextMetrics.h"

namespace platform {

// Text metrics of real fonts, set by pango as the drawing context draws them. The application and
// screenshots install it (TextMetrics::install(std::make_shared<PangoTextMetrics>())).
class PangoTextMetrics : public TextMetrics {
 public:
  Size sizeOfText(const std::string& text, const Font& font) override;
  // Lines wrap at words (between characters for CharacterWrap and for words wider than the box); the
  // truncating and clipping modes wrap the same way and only differ when drawn.
  Size sizeOfTextInBox(const std::string& text, const Font& font, Size box, LineBreakMode mode) override;
  float lineHeight(const Font& font) override;
  Point caretPoint(const std::string& text, const Font& font, float width, LineBreakMode mode,
                   TextAlignment alignment, uint32_t index) override;
  // From one layout of the text, at the places where it lets a caret stand.
  uint32_t caretIndex(const std::string& text, const Font& font, float width, LineBreakMode mode,
                      TextAlignment alignment, Point point) override;

  // Sizes measured, kept by what was measured: a screen measures the same texts again at every layout and
  // drawing. Emptied when it holds this many.
  static constexpr size_t kKeptSizes = 4096;

 private:
  // What was measured, in a key of its own: the kind of measure, the font, the box and mode, the text.
  static std::string keyOf(char kind, const Font& font, Size box, LineBreakMode mode, const std::string& text);
  template <class Measure>
  Size kept(std::string key, Measure measure);  // with textlayout::lock() held
  std::unordered_map<std::string, Size> sizes_;  // guarded by textlayout::lock()
};

}  // namespace platform
