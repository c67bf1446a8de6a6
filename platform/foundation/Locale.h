#pragma once
// A locale identifier ("zh_CN", "en_US", "zh-Hans") and its parts, which date texts and the string tables'
// choice of localization follow; the current one comes from the environment unless set.
#include <string>

namespace platform {

// A locale identifier such as "zh_CN", "en_US" or "zh-Hans": what date texts and string tables follow.
// The current locale comes from the environment (LC_ALL, LC_TIME, LANG) unless set; "C" and "POSIX" mean
// "en_US_POSIX". Tests set it explicitly.
class Locale {
 public:
  Locale() : Locale("en_US_POSIX") {}
  explicit Locale(const std::string& identifier);

  static Locale currentLocale();
  // Sets the process's current locale (until the next singleton reset).
  static void setCurrentLocale(const Locale& locale);
  static Locale systemLocale();

  const std::string& localeIdentifier() const { return identifier_; }
  const std::string& languageCode() const { return language_; }  // "zh"
  const std::string& scriptCode() const { return script_; }      // "Hans", or empty
  const std::string& countryCode() const { return country_; }    // "CN", or empty

  bool operator==(const Locale& other) const { return identifier_ == other.identifier_; }

 private:
  std::string identifier_;
  std::string language_;
  std::string script_;
  std::string country_;
};

}  // namespace platform
