#pragma once
// The localized texts of the shared widgets (pickers, refresh header, top bar, browser, recording overlay).
#include <string>

#include "platform/foundation/Bundle.h"

// The text of a widget's localized-string key in the language in use; `fallback` when no table has it.
inline std::string widgetTextOr(const std::string& key, const std::string& fallback) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, fallback);
}
