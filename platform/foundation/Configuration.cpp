#include "platform/foundation/Configuration.h"

#include <cstdlib>
#include <filesystem>

#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Paths.h"

namespace platform {

Configuration& Configuration::sharedObject() { return SharedObject<Configuration>::get("Configuration"); }
void Configuration::resetSharedObject() { SharedObject<Configuration>::reset(); }

Configuration::Configuration() { reload(); }

Configuration::Configuration(Value root) { setRoot(std::move(root)); }

std::string Configuration::path() {
  if (const char* env = std::getenv("KIVO_CONFIG"); env && *env) return env;
  return Paths::join(Paths::home(), "config.json");
}

Value Configuration::root() const {
  platform::MutexLock lock(mutex_);
  return root_;
}

Value Configuration::section(const std::string& name) const {
  platform::MutexLock lock(mutex_);
  const Value& v = root_[name];
  return v.isDictionary() ? v : Value();
}

bool Configuration::reload() {
  const std::string file = path();
  std::string text;
  Value parsed = Value(Value::Dictionary{});
  bool ok = true;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    if (!readFile(file, &text)) {
      logError(__func__, "Cannot read the configuration file %s; using defaults", file.c_str());
      ok = false;
    } else if (auto v = Value::fromJson(text); v && v->isDictionary()) {
      parsed = std::move(*v);
    } else {
      logError(__func__, "The configuration file %s is not a JSON object; using defaults", file.c_str());
      ok = false;
    }
  }
  platform::MutexLock lock(mutex_);
  root_ = std::move(parsed);
  return ok;
}

void Configuration::setRoot(Value root) {
  platform::MutexLock lock(mutex_);
  root_ = root.isDictionary() ? std::move(root) : Value(Value::Dictionary{});
}

}  // namespace platform
