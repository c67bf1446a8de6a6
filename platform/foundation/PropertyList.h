#pragma once
// The properties of a stored record listed once, from which the storage layer makes its dictionaries,
// archives and statement bindings.
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

namespace property_detail {
template <class M>
constexpr Value::Kind kindOf() {
  if constexpr (std::is_same_v<M, bool>) return Value::Kind::Bool;
  else if constexpr (std::is_integral_v<M> || std::is_enum_v<M>) return Value::Kind::Int;
  else if constexpr (std::is_floating_point_v<M>) return Value::Kind::Double;
  else if constexpr (std::is_same_v<M, std::string>) return Value::Kind::String;
  else if constexpr (std::is_same_v<M, Bytes>) return Value::Kind::Bytes;
  else return Value::Kind::Object;
}
template <class M>
Value toValue(const M& m) {
  if constexpr (std::is_enum_v<M>) return Value(static_cast<int64_t>(m));
  else return Value(m);
}
template <class M>
void fromValue(const Value& v, M& m) {
  if constexpr (std::is_same_v<M, bool>) m = v.asBool();
  else if constexpr (std::is_enum_v<M>) m = static_cast<M>(v.asInt());
  else if constexpr (std::is_integral_v<M>) m = static_cast<M>(v.asInt());
  else if constexpr (std::is_floating_point_v<M>) m = static_cast<M>(v.asDouble());
  else if constexpr (std::is_same_v<M, std::string>) m = v.asString();
  else if constexpr (std::is_same_v<M, Bytes>) m = v.asBytes();
  else if constexpr (std::is_same_v<M, Value>) m = v;
  else static_assert(sizeof(M) == 0, "unsupported property type");
}
}  // namespace property_detail

// The properties of a record, listed once. Dictionaries, archives and statement bindings are made from it:
//
//   static const platform::PropertyList& properties() {
//     static const platform::PropertyList list = platform::PropertyList::of<ChannelRecord>()
//         .add("sid", &ChannelRecord::sid)
//         .add("name", &ChannelRecord::name);
//     return list;
//   }
class PropertyList {
 public:
  struct Property {
    std::string name;
    Value::Kind kind;
    std::function<Value(const void*)> get;
    std::function<void(void*, const Value&)> set;
  };

  template <class T>
  class Builder;
  template <class T>
  static Builder<T> of();

  const std::vector<Property>& properties() const { return properties_; }
  const Property* find(const std::string& name) const;

  // Reads every listed property of `record` into a dictionary.
  Value::Dictionary toDictionary(const void* record) const;
  // Writes the listed properties present in `dict` into `record`; absent keys leave fields unchanged.
  void fromDictionary(void* record, const Value::Dictionary& dict) const;

  void append(Property p) { properties_.push_back(std::move(p)); }

 private:
  std::vector<Property> properties_;
};

template <class T>
class PropertyList::Builder {
 public:
  template <class M>
  Builder& add(const std::string& name, M T::*member) {
    Property p;
    p.name = name;
    p.kind = property_detail::kindOf<M>();
    p.get = [member](const void* r) { return property_detail::toValue(static_cast<const T*>(r)->*member); };
    p.set = [member](void* r, const Value& v) { property_detail::fromValue(v, static_cast<T*>(r)->*member); };
    list_.append(std::move(p));
    return *this;
  }
  operator PropertyList() const { return list_; }

 private:
  PropertyList list_;
};

template <class T>
PropertyList::Builder<T> PropertyList::of() {
  return Builder<T>{};
}

}  // namespace platform
