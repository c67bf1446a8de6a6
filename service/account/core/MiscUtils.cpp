#include "service/account/core/MiscUtils.h"

#include "utils/text/Utf16.h"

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
  if (!text || startTag.empty() || endTag.empty()) return std::nullopt;  // an empty tag is never found
  const std::u16string units = utf16FromUtf8(*text);
  const std::u16string open = utf16FromUtf8(startTag);
  const std::u16string close = utf16FromUtf8(endTag);
  std::optional<std::vector<TextRange>> ranges;
  size_t from = 0;
  while (true) {
    const size_t start = units.find(open, from);
    if (start == std::u16string::npos) break;
    const size_t inner = start + open.size();
    const size_t end = units.find(close, inner);
    if (end == std::u16string::npos) break;
    if (!ranges) ranges.emplace();
    if (includeTag)
      ranges->push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end + close.size() - start)});
    else
      ranges->push_back({static_cast<uint32_t>(inner), static_cast<uint32_t>(end - inner)});
    from = end + close.size();
  }
  return ranges;
}
