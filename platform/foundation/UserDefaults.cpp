/*
 * Holds settings in a dictionary that is read from a JSON file once, at construction, and written
 * back whole by synchronize or the destructor. Setters change only memory and mark it dirty. The
 * typed getters go through objectForKey, which takes the lock, and then convert the copy they
 * receive.
 */
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Paths.h"

namespace platform {

UserDefaults& UserDefaults::standard() { return SharedObject<UserDefaults>::get("UserDefaults"); }
void UserDefaults::resetSharedObject() { SharedObject<UserDefaults>::reset(); }

UserDefaults::UserDefaults() : UserDefaults(Paths::join(Paths::preferencesDirectory(), "defaults.json")) {}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

UserDefaults::~UserDefaults() { synchronize(); }

// A file that is missing, unparsable or not a dictionary leaves the values empty. Tagged reading
// must match the tagged writing in synchronize, or stored bytes would come back as dictionaries.
void UserDefaults::load() {
  std::string text;
  if (!readFile(path_, &text)) return;
  auto v = Value::fromJson(text, /*tagged=*/true);
  if (v && v->isDictionary()) values_ = v->asDictionary();
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
  platform::MutexLock lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string UserDefaults::stringForKey(const std::string& key) const {
  auto v = objectForKey(key);
  return v ? v->asString() : std::string();
}

// Text is read up to its first non-digit: "12abc" gives 12 and "abc" gives 0. A stored double is
// truncated.
int64_t UserDefaults::integerForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (v->isString()) return std::strtoll(v->asString().c_str(), nullptr, 10);
  return v->asInt();
}

bool UserDefaults::boolForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return false;
  if (v->isString()) {
    const auto& s = v->asString();
    // Only these spellings count as words; other text is true when it starts with a nonzero
    // number, so "1" is true but "True" and "0" are false.
    return s == "YES" || s == "yes" || s == "true" || std::strtoll(s.c_str(), nullptr, 10) != 0;
  }
  return v->asBool();
}

double UserDefaults::doubleForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (v->isString()) return std::strtod(v->asString().c_str(), nullptr);
  return v->asDouble();
}

Bytes UserDefaults::dataForKey(const std::string& key) const {
  auto v = objectForKey(key);
  return v ? v->asBytes() : Bytes();
}

void UserDefaults::setObject(const std::string& key, Value value) {
  // removeObject takes the lock itself, so this runs before locking here. An explicit Null is not
  // None and is stored.
  if (value.isNone()) {
    removeObject(key);
    return;
  }
  platform::MutexLock lock(mutex_);
  values_[key] = std::move(value);
  dirty_ = true;
}

void UserDefaults::removeObject(const std::string& key) {
  platform::MutexLock lock(mutex_);
  if (values_.erase(key)) dirty_ = true;
}

bool UserDefaults::synchronize() {
  platform::MutexLock lock(mutex_);
  if (!dirty_) return true;
  Paths::ensureDirectory(path_.substr(0, path_.find_last_of('/')));
  // The defaults hold remembered passwords and tokens: readable by the user alone.
  if (!writeFileAtomically(path_, Value(values_).toJson(true, /*tagged=*/true), 0600)) return false;
  // Cleared only after a successful write, so a failed one is tried again by the next call. The
  // lock is held throughout, so no change can slip in between.
  dirty_ = false;
  return true;
}

}  // namespace platform
