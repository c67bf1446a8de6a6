#pragma once
#include <cstdint>

// A span of a message text, in UTF-16 units as the chat markup counts them.
struct TextRange {
  uint32_t location = 0;
  uint32_t length = 0;

  bool operator==(const TextRange&) const = default;
};
