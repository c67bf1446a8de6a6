#pragma once
// Text helpers of the screens: percent-escaping a URL component and the display width of a text.
#include <cstddef>
#include <string>

// Percent-escapes a text for use as one URL component: every UTF-8 byte becomes "%" and two upper-case hex
// digits, except ASCII letters, digits, "-", "." and "_". A text that is not valid UTF-8 gives "".
std::string encodeURL(const std::string& text);

// The display width of a text in half-width units: 2 for each UTF-16 code unit above 255, 1 for any other.
size_t fullWidth(const std::string& text);
