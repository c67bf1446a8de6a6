#pragma once
// ASCII case-insensitive equality of user names and passports, for the account model and the login screen.
#include <algorithm>
#include <cctype>
#include <string_view>

// Two texts equal when compared letter by letter without regard to ASCII case (user names and passports).
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}
