#pragma once
// The conversion between the room's UTF-8 chat text and the front end's UTF-16LE channel text bytes, used by
// the channel wrapper and model for published and received text.
#include <string>
#include <string_view>

// The front end's channel text is UTF-16LE: "abc" is 61 00 62 00 63 00.
std::string channelTextBytesFromUtf8(std::string_view text);
// A trailing odd byte is dropped; an unpaired surrogate reads as U+FFFD.
std::string utf8FromChannelTextBytes(std::string_view bytes);
