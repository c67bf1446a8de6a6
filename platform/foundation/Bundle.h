#pragma once
// The application's resources that screens and services read: the "Info" property list, the string tables of
// each localization (the Chinese texts people read) and resource files, all under one folder.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Value.h"

namespace platform {

// The application's resources: the "Info" property list (version, identifier, ...), string tables per
// localization and resource files, all under one folder:
//   <root>/Info.json                        the property list
//   <root>/strings/<localization>/<T>.json  string table T ("Localizable" unless named), key -> text
//   <root>/<name>.<type>                    any other resource, possibly in subfolders
// The main bundle's folder is KIVO_RESOURCES, else "resources" beside the executable, else the source
// tree's own; tests point it elsewhere with setMainBundlePath.
class Bundle {
 public:
  explicit Bundle(std::string resourcePath);

  static Bundle& mainBundle();
  static void resetSharedObject();
  // Sets the main bundle's folder (until the next singleton reset); an empty path restores the default.
  static void setMainBundlePath(const std::string& path);
  static std::string defaultResourcePath();

  const std::string& resourcePath() const { return root_; }

  // The property list "Info"; an empty dictionary when it is missing or unreadable.
  const Value& infoDictionary() const { return info_; }
  Value objectForInfoDictionaryKey(const std::string& key) const { return info_[key]; }
  std::string bundleIdentifier() const { return info_["CFBundleIdentifier"].asString(); }
  std::string bundleVersion() const { return info_["CFBundleVersion"].asString(); }

  // A property list resource "<name>.json" read as a dictionary; nullopt when missing or not a dictionary.
  std::optional<Value> propertyListForResource(const std::string& name) const;

  // The path of resource "<name>.<type>" (type may be empty, or given inside the name) in the folder, or in
  // the subfolder `directory`; empty when there is no such file. Names never reach outside the folder.
  std::string pathForResource(const std::string& name, const std::string& type,
                              const std::string& directory = "") const;

  // The text of `key` in string table `table` ("Localizable" when empty) of the localization in use; when
  // the key is missing: `value` unless empty, else the key itself.
  std::string localizedStringForKey(const std::string& key, const std::string& value,
                                    const std::string& table = "") const;

  // The localizations the bundle has string tables for, and the one in use: the best match for the
  // language chosen (preferredLanguage of Language.h; zh_CN finds zh-Hans), else, also when none was
  // chosen, the development region of the Info list, else "en".
  std::vector<std::string> localizations() const;
  std::string preferredLocalization() const;

 private:
  std::string root_;
  Value info_;
  mutable platform::Mutex mutex_;
  mutable std::map<std::string, Value::Dictionary> tables_ GUARDED_BY(mutex_);  // "<localization>/<table>"
};

}  // namespace platform
