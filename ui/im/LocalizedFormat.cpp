/*
 * Fills a localized text's placeholder by plain search and replace, trying %s, then %@, then %d,
 * and changing one occurrence.
 */
#include "ui/im/LocalizedFormat.h"

#include "platform/foundation/Bundle.h"

std::string localizedFormat(const std::string& key, const std::string& value) {
  std::string text = platform::Bundle::mainBundle().localizedStringForKey(key, "");
  for (const char* mark : {"%s", "%@", "%d"}) {
    const auto at = text.find(mark);
    if (at != std::string::npos) return text.replace(at, 2, value);
  }
  return text;
}
