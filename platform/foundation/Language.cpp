/*
 * Chooses the language of texts by falling through the device setting, the process locale and the
 * environment, and treats identifiers such as "C" as no choice.
 */
#include "platform/foundation/Language.h"

#include <cstdlib>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Locale.h"

namespace platform {
namespace {

// The environment's choice for messages, as POSIX orders it.
std::string environmentLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // The first non-empty variable decides even if it names no language: LC_ALL=C with LANG=de_DE
    // gives an empty string.
    if (v && *v) return namesNoLanguage(v) ? std::string() : Locale(v).localeIdentifier();
  }
  return {};
}

}  // namespace

bool namesNoLanguage(const std::string& identifier) {
  // Cuts the encoding first, so "C.UTF-8" counts as "C"; without one, find_first_of gives npos and
  // the whole text stays.
  const std::string id = identifier.substr(0, identifier.find_first_of(".@"));
  return id.empty() || id == "C" || id == "POSIX" || id == "en_US_POSIX";
}

std::string preferredLanguage() {
  const Value setting = Configuration::sharedObject().section("device")["language"];
  if (setting.isString() && !namesNoLanguage(setting.asString())) return setting.asString();
  // A locale set for the process differs from the environment's own.
  const Locale current = Locale::currentLocale();
  if (!(current == Locale::systemLocale()))
    return namesNoLanguage(current.localeIdentifier()) ? std::string() : current.localeIdentifier();
  return environmentLanguage();
}

bool systemTextsAreChinese() {
  return Locale(Bundle::mainBundle().preferredLocalization()).languageCode() == "zh";
}

}  // namespace platform
