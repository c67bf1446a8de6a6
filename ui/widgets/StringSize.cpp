/*
 * Measures one-line text with unusable widths turned into 0, and picks resource names by screen
 * size.
 */
#include "ui/widgets/StringSize.h"

#include <cmath>

#include "platform/ui/Layouts.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/View.h"

// isnormal rejects NaN, infinities and subnormals, any of which would upset layout sums; zero is
// rejected too but comes back as 0.
float safeTextWidth(float width) { return std::isnormal(width) ? width : 0; }

platform::Size safeSizeWithFont(const std::optional<std::string>& text, const platform::Font& font) {
  if (!text) return platform::Size{0, 0};
  platform::Size size = platform::TextMetrics::current().sizeOfText(*text, font);
  size.width = safeTextWidth(size.width);
  return size;
}

std::string stringByAppendingResolution(const std::string& name) {
  platform::Rect screen = platform::Screen::mainScreen().bounds();
  // Both sides must match exactly, so a 320 by 480 screen keeps the plain name.
  if (screen.width() == 320 && screen.height() == 568) return name + platform::kTallScreenLayoutSuffix;
  return name;
}
