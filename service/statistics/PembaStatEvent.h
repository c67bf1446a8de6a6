#pragma once
// An event of the statistics uploader (named properties sent as one signed query, archivable) and its
// compound values and value checks.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

// A compound event value: fields and optional parameters (numbers or texts), sent as "f1:f2:p1;p2".
// Immutable; made only by initWithArray, which refuses a pair that fails validateFields.
class PembaStatEventArrayValue : public platform::Object, public platform::Coding {
 public:
  static std::shared_ptr<PembaStatEventArrayValue> initWithArray(
      const std::optional<platform::Value::Array>& fields,
      const std::optional<platform::Value::Array>& parameters);
  std::string className() const override { return "PembaStatEventArrayValue"; }

  const platform::Value::Array& fields() const { return *fields_; }
  const platform::Value::Array& parameters() const { return *parameters_; }
  // Each field's text followed by ":", each parameter's followed by ";", the last separator removed; no text
  // when both lists are empty or an element is neither number nor text.
  std::optional<std::string> textValue() const;

  // At least one list has elements, and every element is a valid single value that is no array value.
  static bool validateFields(const platform::Value::Array& fields, const platform::Value::Array& parameters);
  // A number's decimal text, a text itself, anything else nothing.
  static std::optional<std::string> stringValueForObject(const platform::Value& value);

  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  // Decodes an archived value; nullptr when its lists fail validateFields. A mutable list that the archive
  // shares among several values is copied once and that copy is shared by all of them.
  static std::shared_ptr<platform::Object> decodeWithCoder(platform::KeyedUnarchiver& coder);

 private:
  using SharedList = std::shared_ptr<const platform::Value::Array>;
  PembaStatEventArrayValue(SharedList fields, SharedList parameters)
      : fields_(std::move(fields)), parameters_(std::move(parameters)) {}
  // Both lists are never changed once made, so values may share them.
  SharedList fields_;
  SharedList parameters_;
};

// The array value a value holds, or nullptr.
std::shared_ptr<PembaStatEventArrayValue> asArrayValue(const platform::Value& value);
// Whether a value is a list (an immutable array or a mutable one), and its elements.
bool isEventList(const platform::Value& value);
// The elements of a list (valid while `value` is), or an empty array for anything else.
const platform::Value::Array& eventListItems(const platform::Value& value);

// The rules on event values and their text forms. "," ";" and "|" separate parts of the text forms, so
// no text may hold them.
class PembaStatEventValueValidator {
 public:
  static bool validateStringValue(const std::string& text);
  static bool isValidSingleValue(const platform::Value& value);
  static bool isValidValue(const platform::Value& value);
  static std::optional<std::string> stringFromSingleValue(const platform::Value& value);
  // A list joins its elements' texts with "|"; no text for an empty list or an element without one.
  static std::optional<std::string> stringFromValue(const platform::Value& value);
};

// An event of the statistics uploader: a bag of named properties sent as one query. A new event carries
// "mac" (when the device has one) and "time"; setting "act" signs it ("key"). Archivable (only the
// properties) and copyable. Safe to touch from one thread at a time; the property map is locked so that
// a late change by its maker cannot tear a copy being taken on the uploader queue.
class PembaStatEvent : public platform::Object, public platform::Coding {
 public:
  static constexpr const char* kBeginCommitEventTimestampKey = "kBeginCommitEventTimestampKey";
  static constexpr const char* kLastMarkEventTimestampKey = "kLastMarkEventTimestampKey";

  PembaStatEvent();
  ~PembaStatEvent() override = default;
  std::string className() const override { return "PembaStatEvent"; }

  // A new event of the same class with every property copied (mutable lists become immutable ones); the
  // internal user info is not copied.
  std::shared_ptr<PembaStatEvent> copy() const;

  void setObject(const platform::Value& value, const std::string& key);
  void addObject(const platform::Value& value, const std::string& key);
  void addObjects(const platform::Value::Array& values, const std::string& key);
  void removeObjectForKey(const std::string& key);
  platform::Value objectForKey(const std::string& key) const;

  std::optional<std::string> act() const;
  void setAct(const std::string& act) { setObject(platform::Value(act), "act"); }

  // A snapshot of the property map, and its replacement without validation.
  platform::Value::Dictionary properties() const;
  void setProperties(platform::Value::Dictionary properties);

  // Transient timing stamps of the facade; never archived, copied or sent.
  std::map<std::string, platform::Date>& internalUserInfo() { return internalUserInfo_; }

  // The properties as "key=value&..." (escaped), or nothing for an empty map.
  std::optional<std::string> httpPostForm() const;

  bool writeToFile(const std::string& path) const;
  static std::shared_ptr<PembaStatEvent> eventWithContentsOfFile(const std::string& path);

  // UTF-8 percent-escaping that keeps only letters, digits and "-._~+" as they are.
  static std::string stringByFormURLEncoding(const std::string& text);
  static std::string md5HexStringForData(const platform::Bytes& data, bool upperCase);
  static bool validateKey(const std::string& key) { return !key.empty(); }
  static bool validateValue(const platform::Value& value, const std::string& key);
  static bool validateSingleValue(const platform::Value& value, const std::string& key);

  // Stores the signing key of the act (with the event's "time") under "key"; nothing without a time.
  void generateKeyWithAct(const std::string& act);

  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  // Makes the event classes decodable (done by the uploader before it reads its cache).
  static void registerArchiveClasses();

 protected:
  struct Blank {};
  explicit PembaStatEvent(Blank) {}
  // A new event of this class, as plain construction makes it.
  virtual std::shared_ptr<PembaStatEvent> makeNew() const;
  // Under the property lock: the value stored under the key, for subclasses that bind lists in place.
  platform::Value& slot(const std::string& key) REQUIRES(mutex_);
  mutable platform::Mutex mutex_;

 private:
  void initProperties();
  void generateKeyWithActLocked(const std::string& act) REQUIRES(mutex_);
  platform::Value::Dictionary properties_ GUARDED_BY(mutex_);
  std::map<std::string, platform::Date> internalUserInfo_;
};
