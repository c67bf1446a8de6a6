#pragma once
// The truth of a stored text ("Y", "t", "1" ...), as the phone-book flags in the user defaults and the
// account preferences are read.
#include <cctype>
#include <string>

// The truth of a stored text as the phone's string reading gives it: "Y", "y", "T", "t" or a digit 1 to 9
// after leading blanks, a sign and zeros.
inline bool textBool(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i >= text.size()) return false;
  const char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}
