#pragma once
// The language the phone's texts are chosen in (its setting, the "device" section or the environment), which
// picks the string tables and says whether the phone's own words are Chinese.
#include <string>

namespace platform {

// The language chosen for the phone's texts, as a locale identifier ("en", "zh_CN"): the phone's own
// setting, the configuration's "device": {"language": "en"}, else a locale set for the process
// (Locale::setCurrentLocale), else the environment's (LC_ALL, LC_MESSAGES, LANG). Empty when none was
// chosen: no setting, and an environment of "C", "POSIX" or nothing; the string tables then show the
// bundle's development region.
std::string preferredLanguage();

// Whether the phone's own words (its keyboard's keys, its search bar's cancel button) are Chinese: they are
// in the language the screens show, the localization of the main bundle's string tables.
bool systemTextsAreChinese();

// Whether a locale identifier names no language ("", "C", "POSIX", "en_US_POSIX", with any encoding).
bool namesNoLanguage(const std::string& identifier);

}  // namespace platform
