#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A span of a text: byte offset and byte length in its UTF-8 encoding.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
  bool operator==(const TextRange&) const = default;
};

class MiscUtils {
 public:
  // The carrier's short English name: 0 "cmnet", 1 "uninet", 2 "ctl", anything else "unknown".
  static std::string spEnglishName(int carrierType);
  // The spans between each start tag and the next end tag, in order (with the tags when includeTag);
  // tags are matched literally and do not nest. nullopt for an absent text or when no pair is found.
  static std::optional<std::vector<TextRange>> parseText(const std::optional<std::string>& text,
                                                         const std::string& startTag,
                                                         const std::string& endTag, bool includeTag);
};
