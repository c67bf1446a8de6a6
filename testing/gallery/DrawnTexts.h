#pragma once
// What of its texts a view draws, for the gallery's texts files: a label's text as far as its box shows it
// (cut where the text ends in an ellipsis, without the lines below the box), any other view's texts whole;
// and of those the texts a reader can read on the screen.
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/View.h"
#include "testing/screen/ScreenDriver.h"

namespace kivotest {

// The part of `text` that a box of this size draws in the font and mode: the text itself when it fits,
// else the lines that fit with "…" where an ellipsis stands for what is left out.
std::string drawnPart(const std::string& text, const platform::Font& font, platform::Size box,
                      platform::LineBreakMode mode, platform::TextAlignment alignment);

// The texts the view draws: a label's drawn part, any other view's visible texts.
std::vector<std::string> drawnTextsOf(platform::View& view);

// The share of a label's ink that must show for its text to be read: with less than half of the glyphs'
// height (or width) in sight, a line cannot be read, and a sliver left at the edge of what covers it or
// holds it is no text to a reader.
inline constexpr float kReadableShare = 0.5f;

// The same, less a label's text when under kReadableShare of its ink's box shows on the screen: what holds
// the label or the screen cuts the rest off, or opaque views drawn after it cover it, together or each a
// part (ScreenDriver::shownParts). Any other view's texts, as screenText judges them.
std::vector<std::string> readableTextsOf(platform::View& view, const ScreenDriver& driver);

// The screen's texts a reader can read, in reading order: screenText with readableTextsOf.
std::vector<std::string> readableScreenTexts(const ScreenDriver& driver);

}  // namespace kivotest
