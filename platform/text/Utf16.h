#pragma once
// UTF-8 to UTF-16 conversion and UTF-16 lengths, for the text limits, ranges and cursor positions the chat,
// channel and input views count in UTF-16 code units.
#include <cstddef>
#include <string>
#include <string_view>

// Conversions between the UTF-8 texts the code keeps and the UTF-16 code units that the phone's texts
// counted in: ranges, lengths and limits given in UTF-16 units go through these helpers.
//
// Malformed UTF-8 (stray continuation bytes, truncated or overlong sequences, surrogates, values above
// U+10FFFF) decodes as one U+FFFD per bad byte; an unpaired surrogate in UTF-16 encodes as U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);
// The number of UTF-16 code units of a UTF-8 text, without building it.
size_t utf16Length(std::string_view text);
