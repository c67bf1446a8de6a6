#pragma once
// A localized string with its one placeholder filled in, as the IM screens show their texts.
#include <string>

// The localized text of `key` with its one placeholder ("%s", "%@" or "%d") replaced by `value`. The
// strings table is data: it never reaches a printf-style call, and a text without a placeholder is
// shown as it stands.
std::string localizedFormat(const std::string& key, const std::string& value);
