#pragma once
// Small account-side helpers: the carrier's short English name for statistics and feedback, and the spans
// between start and end tags of a text, as the community messages use for their picture tags.
#include <optional>
#include <string>
#include <vector>

#include "utils/text/TextRange.h"

class MiscUtils {
 public:
  // The carrier's short English name: 0 "cmnet", 1 "uninet", 2 "ctl", anything else "unknown".
  static std::string spEnglishName(int carrierType);
  // The spans between each start tag and the next end tag, in order (with the tags when includeTag), in
  // UTF-16 units; tags are matched literally and do not nest. nullopt for an absent text, an empty tag, or
  // when no pair is found.
  static std::optional<std::vector<TextRange>> parseText(const std::optional<std::string>& text,
                                                         const std::string& startTag,
                                                         const std::string& endTag, bool includeTag);
};
