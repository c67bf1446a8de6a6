#pragma once
// How the stores' records meet SQLite: column reads as numbers, texts and bytes, NULL for absent values,
// named-parameter updates and the stores' time stamps.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

class FMDatabase;
class FMResultSet;

// How stored records meet SQLite: integer columns read as signed 32-bit numbers (NULL reads as 0), text
// columns as texts (NULL reads as absent), absent values bind NULL.

std::optional<int32_t> intColumn(const FMResultSet& rs, const std::string& name);
std::optional<std::string> textColumn(const FMResultSet& rs, const std::string& name);

// The column's value as an object (number, text, bytes), or None where the column holds NULL.
platform::Value filterNullObjectForColumnIndex(const FMResultSet& rs, int index);
// Number and text reads of the same (absent for NULL and for a value of another kind).
std::optional<int64_t> numberForColumnIndex(const FMResultSet& rs, int index);
std::optional<std::string> textForColumnIndex(const FMResultSet& rs, int index);

// Statement arguments: an absent value binds NULL.
template <class T>
platform::Value bindValue(const std::optional<T>& v) {
  return v ? platform::Value(*v) : platform::Value();
}

// True when the statement gives at least one row (the result is closed before answering).
bool rowExists(FMDatabase& db, const std::string& sql, const std::vector<platform::Value>& arguments);

// Runs an update whose ":name" parameters all come from `parameters`. A parameter without an entry makes the
// statement fail without running: false, with the missing name in *missing.
bool executeUpdateWithRequiredParameters(FMDatabase& db, const std::string& sql,
                                         const platform::Value::Dictionary& parameters, std::string* missing);

// Now in whole seconds since 1970, cut to a signed 32-bit integer.
int32_t storageCurrentTime();
// Now in whole seconds since 2001-01-01 00:00:00 UTC, cut to an unsigned 32-bit integer.
uint32_t storageReferenceDateTime();

// A property-list entry for an optional field of a record: absent values are left out of property
// dictionaries, so named parameters find no entry for them.
template <class T, class M>
platform::PropertyList::Property optionalProperty(const std::string& name, std::optional<M> T::*member) {
  platform::PropertyList::Property p;
  p.name = name;
  if constexpr (std::is_integral_v<M>)
    p.kind = platform::Value::Kind::Int;
  else
    p.kind = platform::Value::Kind::String;
  p.get = [member](const void* r) { return bindValue(static_cast<const T*>(r)->*member); };
  p.set = [member](void* r, const platform::Value& v) {
    auto& field = static_cast<T*>(r)->*member;
    if (v.isNoneOrNull()) {
      field.reset();
    } else if constexpr (std::is_integral_v<M>) {
      field = static_cast<M>(v.asInt());
    } else {
      field = v.asString();
    }
  };
  return p;
}
