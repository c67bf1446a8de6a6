#pragma once
// The dynamic value (none, null, number, text, bytes, array, dictionary, object) and its JSON text: what launch
// options, notices' user info, the servers' JSON answers and stored settings are held in.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Types.h"

namespace platform {

class Object;

// One dynamic value: what the phone kept in dictionaries, arrays and numbers. `None` is an absent value
// (nil); `Null` is the explicit null marker that JSON null and NSNull stand for.
class Value {
 public:
  enum class Kind { None, Null, Bool, Int, Double, String, Bytes, Array, Dictionary, Object };
  using Array = std::vector<Value>;
  using Dictionary = std::map<std::string, Value>;

  Value() = default;
  static Value null();
  Value(bool v) : data_(v) {}
  Value(int v) : data_(static_cast<int64_t>(v)) {}
  Value(unsigned v) : data_(static_cast<int64_t>(v)) {}
  Value(long v) : data_(static_cast<int64_t>(v)) {}
  Value(unsigned long v) : data_(static_cast<int64_t>(v)) {}
  Value(long long v) : data_(static_cast<int64_t>(v)) {}
  Value(unsigned long long v) : data_(static_cast<int64_t>(v)) {}
  Value(double v) : data_(v) {}
  Value(const char* v) : data_(std::string(v ? v : "")) {}
  Value(std::string v) : data_(std::move(v)) {}
  Value(Bytes v) : data_(std::move(v)) {}
  Value(Array v) : data_(std::move(v)) {}
  Value(Dictionary v) : data_(std::move(v)) {}
  Value(std::shared_ptr<Object> v) : data_(std::move(v)) {}

  Kind kind() const;
  bool isNone() const { return kind() == Kind::None; }
  bool isNull() const { return kind() == Kind::Null; }
  bool isNoneOrNull() const { return isNone() || isNull(); }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isInt() const { return kind() == Kind::Int; }
  bool isDouble() const { return kind() == Kind::Double; }
  bool isNumber() const { return isBool() || isInt() || isDouble(); }
  bool isString() const { return kind() == Kind::String; }
  bool isBytes() const { return kind() == Kind::Bytes; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isDictionary() const { return kind() == Kind::Dictionary; }
  bool isObject() const { return kind() == Kind::Object; }

  // Number reads convert among bool, integer and double; anything else answers the default.
  bool asBool(bool def = false) const;
  int64_t asInt(int64_t def = 0) const;
  double asDouble(double def = 0) const;
  // The text of a string; empty for anything else.
  const std::string& asString() const;
  const Bytes& asBytes() const;
  const Array& asArray() const;
  const Dictionary& asDictionary() const;
  std::shared_ptr<Object> asObject() const;

  // Mutable access; converts a None value into an empty container first.
  Array& array();
  Dictionary& dictionary();

  // Dictionary lookup; None when this is no dictionary or the key is missing.
  const Value& operator[](const std::string& key) const;
  bool has(const std::string& key) const;
  // Array element; None when out of range.
  const Value& at(size_t index) const;
  size_t size() const;  // elements of an array or dictionary, else 0

  void set(const std::string& key, Value v) { dictionary()[key] = std::move(v); }
  void push(Value v) { array().push_back(std::move(v)); }

  bool operator==(const Value& other) const;
  bool operator!=(const Value& other) const { return !(*this == other); }

  // JSON. Bytes become Base64 text; objects become null. With `tagged`, bytes are written as
  // {"$bytes": "<base64>"} and read back as bytes, so a file keeps every kind.
  std::string toJson(bool pretty = false, bool tagged = false) const;
  static std::optional<Value> fromJson(const std::string& text, bool tagged = false);

  std::string debugDescription() const;

 private:
  struct NullMarker {
    bool operator==(const NullMarker&) const { return true; }
  };
  std::variant<std::monostate, NullMarker, bool, int64_t, double, std::string, Bytes, Array, Dictionary,
               std::shared_ptr<Object>>
      data_;
};

}  // namespace platform
