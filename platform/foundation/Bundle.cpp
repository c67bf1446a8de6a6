/*
 * Finds resource files under one root folder and looks up translated texts in JSON tables there.
 * One main instance is built on first use, from a set path or a default one, and lives with that
 * path behind one mutex until a reset or a new path drops it. File lookups by name refuse paths
 * that climb out of the root. A text lookup first picks a folder under strings/ that suits the
 * preferred language, then reads the table from a per-bundle cache, loading it on first need.
 */
#include "platform/foundation/Bundle.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Language.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"

namespace platform {
namespace {

struct MainBundleState {
  platform::Mutex mutex;
  std::shared_ptr<Bundle> bundle GUARDED_BY(mutex);
  std::string path GUARDED_BY(mutex);  // set by setMainBundlePath
  bool registered GUARDED_BY(mutex) = false;
};

// Allocated once and never deleted, so code that runs during static destruction can still lock the
// mutex.
MainBundleState& mainState() {
  static auto* s = new MainBundleState;
  return *s;
}

// The flag keeps one registration per reset cycle; resetSharedObject clears it, so the next use
// registers again.
void registerReset(MainBundleState& s) REQUIRES(s.mutex) {
  if (s.registered) return;
  s.registered = true;
  Singletons::add("Bundle", [] { Bundle::resetSharedObject(); });
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// A relative path that stays inside its folder.
bool staysInside(const std::string& rel) {
  // The check is on the text alone, part by part: "a/../b" is refused although it would end up
  // inside, while "a..b" passes.
  if (rel.empty() || rel.front() == '/') return false;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    if (rel.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

std::string normalized(const std::string& id) {
  std::string s = id;
  // The cast matters because tolower is undefined for negative char values. "zh-Hant" and
  // "ZH_hant" both become "zh_hant".
  for (char& c : s) c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<Value> readJsonDictionary(const std::string& path) {
  std::string text;
  if (!readFile(path, &text)) return std::nullopt;
  auto v = Value::fromJson(text);
  if (!v || !v->isDictionary()) return std::nullopt;
  return v;
}

}  // namespace

Bundle::Bundle(std::string resourcePath) : root_(std::move(resourcePath)) {
  // The lookup reads root_, which is already set here. Without a usable Info.json, info_ is an
  // empty dictionary.
  info_ = propertyListForResource("Info").value_or(Value(Value::Dictionary{}));
}

std::string Bundle::defaultResourcePath() {
  // A non-empty variable wins and is returned without checking that the folder exists.
  if (const char* env = std::getenv("KIVO_RESOURCES"); env && *env) return env;
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    // readlink adds no terminating null, so the string is built from the returned length.
    std::string dir = std::filesystem::path(std::string(buf, static_cast<size_t>(n))).parent_path().string();
    if (fileExists(dir + "/resources/Info.json")) return dir + "/resources";
  }
#ifdef KIVO_SOURCE_RESOURCES_DIR
  return KIVO_SOURCE_RESOURCES_DIR;
#else
  return "resources";
#endif
}

Bundle& Bundle::mainBundle() {
  auto& s = mainState();
  platform::MutexLock lock(s.mutex);
  if (!s.bundle) {
    s.bundle = std::make_shared<Bundle>(s.path.empty() ? defaultResourcePath() : s.path);
    registerReset(s);
  }
  return *s.bundle;
}

void Bundle::resetSharedObject() {
  // Declared before the lock, so it is destroyed after the unlock and a bundle released here is
  // torn down outside the mutex.
  std::shared_ptr<Bundle> old;
  auto& s = mainState();
  platform::MutexLock lock(s.mutex);
  old.swap(s.bundle);
  s.path.clear();
  s.registered = false;
}

void Bundle::setMainBundlePath(const std::string& path) {
  auto& s = mainState();
  platform::MutexLock lock(s.mutex);
  s.path = path;
  s.bundle.reset();
  // Registered even though no bundle exists yet, so that a reset also clears the path.
  registerReset(s);
}

std::optional<Value> Bundle::propertyListForResource(const std::string& name) const {
  std::string path = pathForResource(name, "json");
  if (path.empty()) return std::nullopt;
  return readJsonDictionary(path);
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type,
                                    const std::string& directory) const {
  std::string file = name;
  // "json" and ".json" give the same file name.
  if (!type.empty()) file += type.front() == '.' ? type : "." + type;
  const std::string rel = directory.empty() ? file : Paths::join(directory, file);
  if (name.empty() || !staysInside(rel)) return {};
  std::string path = Paths::join(root_, rel);
  return fileExists(path) ? path : std::string();
}

std::vector<std::string> Bundle::localizations() const {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(Paths::join(root_, "strings"), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) out.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting makes the last fallback in preferredLocalization, the
  // first entry, predictable.
  std::sort(out.begin(), out.end());
  return out;
}

std::string Bundle::preferredLocalization() const {
  const auto available = localizations();
  auto find = [&](const std::string& id) -> std::optional<std::string> {
    if (id.empty()) return std::nullopt;
    // Returns the folder's own spelling, since the result becomes part of a file path.
    for (auto& a : available)
      if (normalized(a) == normalized(id)) return a;
    return std::nullopt;
  };
  // A phone on which no language was chosen shows the development region's texts.
  std::vector<std::string> candidates;
  if (const std::string chosen = preferredLanguage(); !chosen.empty()) {
    const Locale locale(chosen);
    candidates.push_back(locale.localeIdentifier());
    std::string script = locale.scriptCode();
    if (script.empty() && locale.languageCode() == "zh") {
      const std::string& cc = locale.countryCode();
      // With no script given, "zh-TW" adds "zh-Hant" and "zh-CN" adds "zh-Hans", tried before
      // plain "zh".
      script = (cc == "TW" || cc == "HK" || cc == "MO") ? "Hant" : "Hans";
    }
    if (!script.empty()) candidates.push_back(locale.languageCode() + "-" + script);
    candidates.push_back(locale.languageCode());
  }
  candidates.push_back(info_["CFBundleDevelopmentRegion"].asString());
  candidates.push_back("en");
  for (auto& c : candidates)
    if (auto found = find(c)) return *found;
  return available.empty() ? std::string() : available.front();
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& table) const {
  // Worked out on each call, so a changed language takes effect at the next lookup.
  const std::string localization = preferredLocalization();
  const std::string tableName = table.empty() ? "Localizable" : table;
  if (!localization.empty() && staysInside(tableName)) {
    const std::string cacheKey = localization + "/" + tableName;
    platform::MutexLock lock(mutex_);
    auto it = tables_.find(cacheKey);
    if (it == tables_.end()) {
      auto dict = readJsonDictionary(Paths::join(root_, "strings/" + cacheKey + ".json"));
      // A missing or malformed table is cached as an empty dictionary, so the file is not tried
      // again on each lookup.
      it = tables_.emplace(cacheKey, dict ? dict->asDictionary() : Value::Dictionary{}).first;
    }
    auto entry = it->second.find(key);
    if (entry != it->second.end() && entry->second.isString()) return entry->second.asString();
  }
  // A key absent from the chosen table, or whose entry is not a string, is not sought in other
  // localizations.
  return value.empty() ? key : value;
}

}  // namespace platform
