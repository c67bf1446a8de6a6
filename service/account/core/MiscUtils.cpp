#include "service/account/core/MiscUtils.h"

std::string MiscUtils::spEnglishName(int carrierType) {
  switch (carrierType) {
    case 0:
      return "cmnet";
    case 1:
      return "uninet";
    case 2:
      return "ctl";
    default:
      return "unknown";
  }
}

std::optional<std::vector<TextRange>> MiscUtils::parseText(const std::optional<std::string>& text,
                                                           const std::string& startTag,
                                                           const std::string& endTag, bool includeTag) {
  if (!text) return std::nullopt;
  std::optional<std::vector<TextRange>> ranges;
  size_t from = 0;
  while (from <= text->size()) {
    size_t start = text->find(startTag, from);
    if (start == std::string::npos) break;
    size_t inner = start + startTag.size();
    size_t end = text->find(endTag, inner);
    if (end == std::string::npos) break;
    if (!ranges) ranges.emplace();
    if (includeTag) {
      ranges->push_back({start, end + endTag.size() - start});
    } else {
      ranges->push_back({inner, end - inner});
    }
    from = end + endTag.size();
    if (startTag.empty() && endTag.empty()) break;  // nothing would ever advance
  }
  return ranges;
}
