#pragma once
// The colour (components or a repeated pattern image) and the font (face and point size) that views draw and
// measure their texts with.
#include <memory>
#include <string>

#include "platform/graphics/Image.h"

namespace platform {

// A colour with components from 0 to 1, or a pattern image repeated over the area it fills.
struct Color {
  float red = 0, green = 0, blue = 0, alpha = 0;
  std::shared_ptr<Image> pattern;

  static Color rgba(float r, float g, float b, float a = 1) { return Color{r, g, b, a, nullptr}; }
  static Color white(float w, float a = 1) { return Color{w, w, w, a, nullptr}; }
  static Color withPatternImage(std::shared_ptr<Image> image) { return Color{0, 0, 0, 1, std::move(image)}; }
  static Color clear() { return Color{}; }
  static Color black() { return white(0); }
  static Color whiteColor() { return white(1); }
  static Color gray() { return white(0.5f); }
  static Color lightGray() { return white(2.0f / 3); }
  static Color darkGray() { return white(1.0f / 3); }
  static Color redColor() { return rgba(1, 0, 0); }
  static Color greenColor() { return rgba(0, 1, 0); }
  static Color blueColor() { return rgba(0, 0, 1); }

  Color withAlpha(float a) const { Color c = *this; c.alpha = a; return c; }
  bool isClear() const { return !pattern && alpha <= 0; }
  bool operator==(const Color& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha && pattern == o.pattern;
  }
};

// A face name and a point size; the metrics service measures text set in it.
struct Font {
  std::string name = "Helvetica";
  float pointSize = 17;
  bool bold = false;

  static Font systemFontOfSize(float size) { return Font{"Helvetica", size, false}; }
  static Font boldSystemFontOfSize(float size) { return Font{"Helvetica-Bold", size, true}; }
  static Font fontWithName(std::string name, float size) {
    bool bold = name.find("Bold") != std::string::npos;
    return Font{std::move(name), size, bold};
  }
  // The height of one line: ascender plus descender, about 1.2 times the size for the fonts used here.
  float lineHeight() const;
  bool operator==(const Font& o) const = default;
};

}  // namespace platform
