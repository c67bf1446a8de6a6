#include "utils/values/PropertyDict.h"

#include "platform/foundation/Object.h"

platform::Value::Dictionary getPropertyDict(const platform::PropertyList& properties, const void* record) {
  platform::Value::Dictionary dict;
  for (const auto& p : properties.properties()) {
    platform::Value v = p.get(record);
    if (v.isNone() || (v.isObject() && !v.asObject())) continue;
    dict.emplace(p.name, std::move(v));
  }
  return dict;
}
