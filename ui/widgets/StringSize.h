#pragma once
// The size of a one-line text in a font, as the lists size their rows, and the tall-screen names of layouts and
// pictures.
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

// The size of the string drawn on one line in the font. A width that is not a finite normal number is
// answered as 0; no string measures 0 x 0. Lists size their rows with it.
platform::Size safeSizeWithFont(const std::optional<std::string>& text, const platform::Font& font);
// The width rule alone, for measurements made elsewhere.
float safeTextWidth(float width);

// The name with "_320_568" appended on a 320 by 568 point screen, else the name itself (layouts and
// pictures made for the tall screen).
std::string stringByAppendingResolution(const std::string& name);
