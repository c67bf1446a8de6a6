#pragma once
// Device and text helpers: hardware address, application version, carrier, device model and system, version
// numbers, sensitive words and the texts between a text's tags.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

// A span of a text in UTF-16 code units.
struct TagRange {
  uint32_t location = 0;
  uint32_t length = 0;
  bool operator==(const TagRange&) const = default;
};

// One piece cut out of a text: the text strictly between an opening and its balancing closing tag, and the
// span of the whole piece, both tags included.
class TagContent : public platform::Object {
 public:
  std::string className() const override { return "TagContent"; }

  std::string content() const;
  void setContent(const std::string& content);
  TagRange range() const;
  void setRange(TagRange range);

 private:
  mutable platform::Mutex mutex_;
  std::string content_ GUARDED_BY(mutex_);
  TagRange range_ GUARDED_BY(mutex_);
};

// Carrier classes.
enum CarrierType : int {
  kCarrierChinaMobile = 0,
  kCarrierChinaUnicom = 1,
  kCarrierChinaTelecom = 2,
  kCarrierOther = 3,
};

// Facts about the phone and the application that requests, statistics and feedback carry, values of the
// application's property lists, comparable version numbers, and pieces cut out of tagged texts.
class CoreUtils {
 public:
  // The hardware address of "en0" as lowercase hex without separators, held for the process once found
  // (the phone stand-in always gives en0 one); empty when no such interface exists, nullopt when the
  // interfaces cannot be listed.
  static std::optional<std::string> getMacAddress();
  // The value of `key` in the bundle's property list `name`; None when the list or the key is missing.
  static platform::Value readPList(const std::string& name, const std::string& key);
  // "CFBundleVersion" of the "Info" list, held once found; empty when missing.
  static std::string getAppVersion();

  // The pieces between balanced tag pairs, in text order; nullopt when there is none or a tag is empty.
  static std::optional<std::vector<std::shared_ptr<TagContent>>> extractContentsBetweenTags(
      const std::string& text, const std::string& openingTag, const std::string& closingTag);
  // No text counts as sensitive.
  static bool hasSensitiveText(const std::string& text);

  // The SIM carrier's name, mobile network code and mobile country code; nullopt without a SIM (or when
  // the carrier lacks the fact).
  static std::optional<std::string> getCarrierName();
  static std::optional<std::string> SPCode();
  static std::optional<std::string> CountryCode();
  // kCarrierChinaMobile .. kCarrierOther.
  static int getCarrierType();

  // The hardware machine identifier with every "," replaced by ".": "iPhone5.2".
  static std::string getDeviceModel();
  static std::string getOSVersion();

  // "a.b.c" as the number a * 10^12 + b * 10^6 + c (each part's leading integer); 0 unless there are
  // exactly three parts.
  static int64_t convertVersionToInt(const std::string& version);
  // The text between the first start tag and the first end tag; nullopt when either is missing, the end
  // tag comes first, or nothing lies between them.
  static std::optional<std::string> findXmlTag(const std::string& text, const std::string& startTag,
                                               const std::string& endTag);
};
