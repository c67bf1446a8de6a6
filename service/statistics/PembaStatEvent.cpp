#include "service/statistics/PembaStatEvent.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/ThreadAnnotations.h"
#include "service/statistics/DeviceInfoHelper.h"
#include "service/statistics/PembaStatUserBehaviorEvent.h"
#include "service/statistics/StatisticConfig.h"
#include "service/statistics/StatisticInfo.h"
#include "utils/codec/HashUtils.h"

// ---- array value -------------------------------------------------------------------------------------

std::shared_ptr<PembaStatEventArrayValue> asArrayValue(const platform::Value& value) {
  return std::dynamic_pointer_cast<PembaStatEventArrayValue>(value.asObject());
}

bool isEventList(const platform::Value& value) {
  return value.isArray() || platform::asMutableArray(value) != nullptr;
}

const platform::Value::Array& eventListItems(const platform::Value& value) {
  static const platform::Value::Array kEmpty;
  if (value.isArray()) return value.asArray();
  if (auto m = platform::asMutableArray(value)) return m->items;  // `value` keeps the list alive
  return kEmpty;
}

namespace {

// Every element is a valid single value and no array value.
bool areValidElements(const platform::Value::Array& list) {
  for (const auto& v : list)
    if (asArrayValue(v) || !PembaStatEventValueValidator::isValidSingleValue(v)) return false;
  return true;
}

// The immutable copies of decoded mutable lists, by list, while a value still uses them: a list that many
// archived values refer to is copied and checked once, not once per value.
class SharedListCopies {
 public:
  struct Copy {
    std::shared_ptr<const platform::Value::Array> items;
    bool valid = false;
  };

  Copy copyOf(const std::shared_ptr<platform::MutableArray>& list) {
    platform::MutexLock lock(mutex_);
    auto it = copies_.find(list);
    if (it != copies_.end()) {
      if (auto items = it->second.items.lock()) return {std::move(items), it->second.valid};
    }
    Copy copy{std::make_shared<const platform::Value::Array>(list->items), false};
    copy.valid = areValidElements(*copy.items);
    if (copies_.size() >= pruneAt_) {
      std::erase_if(copies_, [](const auto& entry) { return entry.first.expired() || entry.second.items.expired(); });
      pruneAt_ = std::max<size_t>(64, copies_.size() * 2);
    }
    copies_[list] = {copy.items, copy.valid};
    return copy;
  }

 private:
  struct Held {
    std::weak_ptr<const platform::Value::Array> items;
    bool valid = false;
  };
  platform::Mutex mutex_;
  // Weak keys compare by owner, so a released list is never mistaken for a new one at the same address.
  std::map<std::weak_ptr<platform::MutableArray>, Held, std::owner_less<>> copies_ GUARDED_BY(mutex_);
  size_t pruneAt_ GUARDED_BY(mutex_) = 64;
};

SharedListCopies& sharedListCopies() {
  static SharedListCopies copies;
  return copies;
}

}  // namespace

std::shared_ptr<PembaStatEventArrayValue> PembaStatEventArrayValue::initWithArray(
    const std::optional<platform::Value::Array>& fields,
    const std::optional<platform::Value::Array>& parameters) {
  platform::Value::Array f = fields.value_or(platform::Value::Array());
  platform::Value::Array p = parameters.value_or(platform::Value::Array());
  if (!validateFields(f, p)) return nullptr;
  return std::shared_ptr<PembaStatEventArrayValue>(
      new PembaStatEventArrayValue(std::make_shared<const platform::Value::Array>(std::move(f)),
                                   std::make_shared<const platform::Value::Array>(std::move(p))));
}

std::shared_ptr<platform::Object> PembaStatEventArrayValue::decodeWithCoder(platform::KeyedUnarchiver& coder) {
  // An entry that is not a list counts as no list.
  const auto list = [&](const char* key) -> SharedListCopies::Copy {
    const platform::Value v = coder.decodeObjectForKey(key);
    if (auto m = platform::asMutableArray(v)) return sharedListCopies().copyOf(m);
    auto items = std::make_shared<const platform::Value::Array>(v.isArray() ? v.asArray() : platform::Value::Array());
    const bool valid = areValidElements(*items);
    return {std::move(items), valid};
  };
  SharedListCopies::Copy fields = list("fields");
  SharedListCopies::Copy parameters = list("parameters");
  if ((fields.items->empty() && parameters.items->empty()) || !fields.valid || !parameters.valid) return nullptr;
  return std::shared_ptr<PembaStatEventArrayValue>(
      new PembaStatEventArrayValue(std::move(fields.items), std::move(parameters.items)));
}

bool PembaStatEventArrayValue::validateFields(const platform::Value::Array& fields,
                                              const platform::Value::Array& parameters) {
  if (fields.empty() && parameters.empty()) return false;
  return areValidElements(fields) && areValidElements(parameters);
}

std::optional<std::string> PembaStatEventArrayValue::stringValueForObject(const platform::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isBool() || value.isInt()) return std::to_string(value.asInt());
  if (value.isDouble()) return StatisticInfo::decimalText(value.asDouble());
  return std::nullopt;
}

std::optional<std::string> PembaStatEventArrayValue::textValue() const {
  if (fields_->empty() && parameters_->empty()) return std::nullopt;
  std::string text;
  for (const auto& f : *fields_) {
    auto s = stringValueForObject(f);
    if (!s) return std::nullopt;
    text += *s + ":";
  }
  for (const auto& p : *parameters_) {
    auto s = stringValueForObject(p);
    if (!s) return std::nullopt;
    text += *s + ";";
  }
  text.pop_back();
  return text;
}

void PembaStatEventArrayValue::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeObject(platform::Value(*fields_), "fields");
  coder.encodeObject(platform::Value(*parameters_), "parameters");
}

// ---- validator ---------------------------------------------------------------------------------------

bool PembaStatEventValueValidator::validateStringValue(const std::string& text) {
  return text.find_first_of(",;|") == std::string::npos;
}

bool PembaStatEventValueValidator::isValidSingleValue(const platform::Value& value) {
  if (value.isNoneOrNull()) return false;
  if (value.isNumber()) return true;
  if (value.isString()) return validateStringValue(value.asString());
  if (auto array = asArrayValue(value)) {
    if (array->fields().empty())
      logAssert("PembaStatEventValueValidator::isValidSingleValue", "The fields should NOT be empty");
    return true;
  }
  return false;
}

bool PembaStatEventValueValidator::isValidValue(const platform::Value& value) {
  if (value.isNoneOrNull()) return false;
  if (isEventList(value)) {
    const auto& items = eventListItems(value);
    if (items.empty()) return false;
    for (const auto& v : items) {
      if (!isValidSingleValue(v)) return false;
    }
    return true;
  }
  return isValidSingleValue(value);
}

std::optional<std::string> PembaStatEventValueValidator::stringFromSingleValue(const platform::Value& value) {
  if (auto array = asArrayValue(value)) return array->textValue();
  if (value.isNumber() || value.isString()) return PembaStatEventArrayValue::stringValueForObject(value);
  return std::nullopt;
}

std::optional<std::string> PembaStatEventValueValidator::stringFromValue(const platform::Value& value) {
  if (!isEventList(value)) return stringFromSingleValue(value);
  const auto& items = eventListItems(value);
  if (items.empty()) return std::nullopt;
  std::string text;
  for (const auto& v : items) {
    auto s = stringFromSingleValue(v);
    if (!s) return std::nullopt;
    text += *s + "|";
  }
  text.pop_back();
  return text;
}

// ---- event -------------------------------------------------------------------------------------------

PembaStatEvent::PembaStatEvent() { initProperties(); }

void PembaStatEvent::initProperties() {
  const auto mac = DeviceInfoHelper::sharedObject().MAC();
  const auto now = static_cast<int64_t>(static_cast<int32_t>(platform::Clock::current().nowSeconds()));
  platform::MutexLock lock(mutex_);
  if (mac) properties_["mac"] = platform::Value(*mac);
  properties_["time"] = platform::Value(now);
}

std::shared_ptr<PembaStatEvent> PembaStatEvent::makeNew() const { return std::make_shared<PembaStatEvent>(); }

std::shared_ptr<PembaStatEvent> PembaStatEvent::copy() const {
  auto event = makeNew();
  platform::MutexLock lock(mutex_);
  platform::MutexLock made(event->mutex_);
  for (const auto& [key, value] : properties_) {
    if (auto list = platform::asMutableArray(value)) {
      event->properties_[key] = platform::Value(list->items);
    } else if (auto dict = platform::asMutableDictionary(value)) {
      event->properties_[key] = platform::Value(dict->entries);
    } else {
      event->properties_[key] = value;
    }
  }
  return event;
}

bool PembaStatEvent::validateValue(const platform::Value& value, const std::string& key) {
  return PembaStatEventValueValidator::isValidValue(value) && validateKey(key);
}

bool PembaStatEvent::validateSingleValue(const platform::Value& value, const std::string& key) {
  return PembaStatEventValueValidator::isValidSingleValue(value) && validateKey(key);
}

void PembaStatEvent::setObject(const platform::Value& value, const std::string& key) {
  if (!validateValue(value, key)) return;
  platform::MutexLock lock(mutex_);
  if (key == "act") {
    if (!value.isString()) return;
    generateKeyWithActLocked(value.asString());
  }
  properties_[key] = value;
}

void PembaStatEvent::addObject(const platform::Value& value, const std::string& key) {
  if (!validateSingleValue(value, key)) return;
  platform::MutexLock lock(mutex_);
  auto it = properties_.find(key);
  if (it == properties_.end()) {
    properties_[key] =
        platform::Value(std::make_shared<platform::MutableArray>(platform::Value::Array{value}));
  } else if (auto list = platform::asMutableArray(it->second)) {
    list->items.push_back(value);
  } else {
    it->second =
        platform::Value(std::make_shared<platform::MutableArray>(platform::Value::Array{it->second, value}));
  }
}

void PembaStatEvent::addObjects(const platform::Value::Array& values, const std::string& key) {
  for (const auto& v : values) addObject(v, key);
}

void PembaStatEvent::removeObjectForKey(const std::string& key) {
  if (!validateKey(key)) return;
  platform::MutexLock lock(mutex_);
  properties_.erase(key);
}

platform::Value PembaStatEvent::objectForKey(const std::string& key) const {
  if (key.empty()) {
    logAssert("PembaStatEvent::objectForKey", "aKey should NOT be nil");
    return platform::Value();
  }
  platform::MutexLock lock(mutex_);
  auto it = properties_.find(key);
  return it == properties_.end() ? platform::Value() : it->second;
}

std::optional<std::string> PembaStatEvent::act() const {
  const platform::Value v = objectForKey("act");
  if (!v.isString()) return std::nullopt;
  return v.asString();
}

platform::Value::Dictionary PembaStatEvent::properties() const {
  platform::MutexLock lock(mutex_);
  return properties_;
}

void PembaStatEvent::setProperties(platform::Value::Dictionary properties) {
  platform::MutexLock lock(mutex_);
  properties_ = std::move(properties);
}

platform::Value& PembaStatEvent::slot(const std::string& key) { return properties_[key]; }

void PembaStatEvent::generateKeyWithAct(const std::string& act) {
  platform::MutexLock lock(mutex_);
  generateKeyWithActLocked(act);
}

void PembaStatEvent::generateKeyWithActLocked(const std::string& act) {
  auto it = properties_.find("time");
  if (it == properties_.end() || !it->second.isNumber()) return;
  const std::string time = PembaStatEventArrayValue::stringValueForObject(it->second).value_or("");
  const std::string text = act + time + StatisticConfig::current().signingSalt;
  properties_["key"] = platform::Value(md5HexStringForData(platform::Bytes(text.begin(), text.end()), false));
}

std::string PembaStatEvent::md5HexStringForData(const platform::Bytes& data, bool upperCase) {
  const platform::Bytes digest = dataForMD5(data);
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  for (uint8_t b : digest) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 0x0F]);
  }
  return text;
}

std::string PembaStatEvent::stringByFormURLEncoding(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' || c == '+';
    if (kept) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::optional<std::string> PembaStatEvent::httpPostForm() const {
  platform::MutexLock lock(mutex_);
  if (properties_.empty()) return std::nullopt;
  std::string text;
  for (const auto& [key, value] : properties_) {
    const auto valueText = PembaStatEventValueValidator::stringFromValue(value);
    if (!valueText) continue;
    text += stringByFormURLEncoding(key) + "=" + stringByFormURLEncoding(*valueText) + "&";
  }
  if (!text.empty()) text.pop_back();
  return text;
}

void PembaStatEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
  platform::MutexLock lock(mutex_);
  coder.encodeObject(platform::Value(std::make_shared<platform::MutableDictionary>(properties_)),
                     "properties");
}

bool PembaStatEvent::writeToFile(const std::string& path) const {
  auto self = std::const_pointer_cast<platform::Object>(shared_from_this());
  return platform::KeyedArchiver::archiveRootObject(platform::Value(self), path);
}

std::shared_ptr<PembaStatEvent> PembaStatEvent::eventWithContentsOfFile(const std::string& path) {
  registerArchiveClasses();
  const platform::Value root = platform::KeyedUnarchiver::unarchiveObjectWithFile(path);
  return std::dynamic_pointer_cast<PembaStatEvent>(root.asObject());
}

void PembaStatEvent::registerArchiveClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::KeyedUnarchiver::registerClass(
        "PembaStatEventArrayValue", &PembaStatEventArrayValue::decodeWithCoder);
    auto decodeProperties = [](platform::KeyedUnarchiver& coder, PembaStatEvent& event) {
      auto dict = platform::asMutableDictionary(coder.decodeObjectForKey("properties"));
      if (!dict) return false;
      event.setProperties(dict->entries);
      return true;
    };
    platform::KeyedUnarchiver::registerClass(
        "PembaStatEvent",
        [decodeProperties](platform::KeyedUnarchiver& coder) -> std::shared_ptr<platform::Object> {
          auto event = std::shared_ptr<PembaStatEvent>(new PembaStatEvent(Blank{}));
          if (!decodeProperties(coder, *event)) return nullptr;
          return event;
        });
    platform::KeyedUnarchiver::registerClass(
        "PembaStatUserBehaviorEvent",
        [decodeProperties](platform::KeyedUnarchiver& coder) -> std::shared_ptr<platform::Object> {
          auto event = PembaStatUserBehaviorEvent::decodedEvent();
          if (!decodeProperties(coder, *event)) return nullptr;
          return event;
        });
  });
}
