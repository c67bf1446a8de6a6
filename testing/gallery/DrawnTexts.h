#pragma once
// What of its texts a view draws, for the gallery's texts files: a label's text as far as its box shows it
// (cut where the text ends in an ellipsis, without the lines below the box), any other view's texts whole.
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/View.h"

namespace kivotest {

// The part of `text` that a box of this size draws in the font and mode: the text itself when it fits,
// else the lines that fit with "…" where an ellipsis stands for what is left out.
std::string drawnPart(const std::string& text, const platform::Font& font, platform::Size box,
                      platform::LineBreakMode mode, platform::TextAlignment alignment);

// The texts the view draws: a label's drawn part, any other view's visible texts.
std::vector<std::string> drawnTextsOf(platform::View& view);

}  // namespace kivotest
