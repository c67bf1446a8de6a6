/*
 * Copies records to and from dictionaries by running each listed property's accessor on an untyped
 * record pointer, which must point to the type the list was built for.
 */
#include "platform/foundation/PropertyList.h"

namespace platform {

const PropertyList::Property* PropertyList::find(const std::string& name) const {
  for (auto& p : properties_)
    if (p.name == name) return &p;
  return nullptr;
}

Value::Dictionary PropertyList::toDictionary(const void* record) const {
  Value::Dictionary d;
  for (auto& p : properties_) d[p.name] = p.get(record);
  return d;
}

void PropertyList::fromDictionary(void* record, const Value::Dictionary& dict) const {
  for (auto& p : properties_) {
    auto it = dict.find(p.name);
    // A None or null entry counts as absent, so the field keeps its value.
    if (it != dict.end() && !it->second.isNoneOrNull()) p.set(record, it->second);
  }
}

}  // namespace platform
