/*
 * Parses locale identifiers into language, script and country, and keeps one process-wide override
 * behind a mutex. Without an override, currentLocale reads the environment again on each call.
 * Setting one also registers a reset with Singletons that removes it.
 */
#include "platform/foundation/Locale.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform {
namespace {

struct CurrentLocale {
  platform::Mutex mutex;
  std::optional<Locale> override GUARDED_BY(mutex);
  bool registered GUARDED_BY(mutex) = false;
};

CurrentLocale& current() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static auto* c = new CurrentLocale;
  return *c;
}

std::vector<std::string> splitParts(const std::string& id) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : id) {
    if (c == '_' || c == '-') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Pushed even when empty, so the constructor can rely on parts[0].
  parts.push_back(part);
  return parts;
}

}  // namespace

Locale::Locale(const std::string& identifier) {
  // Drop a POSIX encoding or modifier ("zh_CN.UTF-8", "de_DE@euro").
  identifier_ = identifier.substr(0, identifier.find_first_of(".@"));
  if (identifier_.empty() || identifier_ == "C" || identifier_ == "POSIX") identifier_ = "en_US_POSIX";
  auto parts = splitParts(identifier_);
  for (char& c : parts[0]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  language_ = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    // A four-letter part is a script just before any country: "zh-Hant-TW" gives zh, Hant and TW.
    // Parts that fit neither rule are ignored.
    if (p.size() == 4 && script_.empty() && country_.empty()) {
      script_ = p;
    } else if ((p.size() == 2 || p.size() == 3) && country_.empty()) {
      country_ = p;
      for (char& c : country_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
}

Locale Locale::systemLocale() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return Locale(v);
  }
  return Locale("en_US_POSIX");
}

Locale Locale::currentLocale() {
  auto& c = current();
  platform::MutexLock lock(c.mutex);
  if (c.override) return *c.override;
  return systemLocale();
}

void Locale::setCurrentLocale(const Locale& locale) {
  auto& c = current();
  platform::MutexLock lock(c.mutex);
  c.override = locale;
  // Keeps repeated calls from adding the reset twice; the reset clears the flag, so a later call
  // registers it again.
  if (!c.registered) {
    c.registered = true;
    Singletons::add("Locale", [] {
      auto& cur = current();
      platform::MutexLock l(cur.mutex);
      cur.override.reset();
      cur.registered = false;
    });
  }
}

}  // namespace platform
