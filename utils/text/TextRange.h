#pragma once
// A span of a text in UTF-16 units, as the chat markup, message attachments and tag searches count it.
#include <cstdint>

// A span of a text, in UTF-16 units, as the chat markup and the phone's text ranges count them.
struct TextRange {
  uint32_t location = 0;
  uint32_t length = 0;

  bool operator==(const TextRange&) const = default;
};
