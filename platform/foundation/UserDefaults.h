#pragma once
// The settings and small state that screens and services keep between runs (guides already shown, the last gift
// chosen, first-run marks), in a JSON file under the app home's preferences.
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Value.h"

namespace platform {

// Settings and small state, kept in a file under the app home. An absent key is distinct from false or 0:
// objectForKey answers nullopt.
class UserDefaults {
 public:
  static UserDefaults& standard();
  static void resetSharedObject();

  UserDefaults();  // <preferences>/defaults.json
  explicit UserDefaults(std::string path);
  ~UserDefaults();

  std::optional<Value> objectForKey(const std::string& key) const;
  std::string stringForKey(const std::string& key) const;  // empty when absent or no string
  int64_t integerForKey(const std::string& key) const;      // 0 when absent
  bool boolForKey(const std::string& key) const;            // false when absent
  double doubleForKey(const std::string& key) const;        // 0 when absent
  Bytes dataForKey(const std::string& key) const;           // empty when absent
  bool hasKey(const std::string& key) const { return objectForKey(key).has_value(); }

  // Setting a None value removes the key.
  void setObject(const std::string& key, Value value);
  void setString(const std::string& key, const std::string& v) { setObject(key, Value(v)); }
  void setInteger(const std::string& key, int64_t v) { setObject(key, Value(v)); }
  void setBool(const std::string& key, bool v) { setObject(key, Value(v)); }
  void setDouble(const std::string& key, double v) { setObject(key, Value(v)); }
  void removeObject(const std::string& key);

  // Writes pending changes to the file; true on success.
  bool synchronize();
  const std::string& path() const { return path_; }

 private:
  void load() REQUIRES(mutex_);
  std::string path_;
  mutable platform::Mutex mutex_;
  Value::Dictionary values_ GUARDED_BY(mutex_);
  bool dirty_ GUARDED_BY(mutex_) = false;
};

}  // namespace platform
