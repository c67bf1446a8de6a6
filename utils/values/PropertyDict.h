#pragma once
// The property dictionary of a record (its class's properties with their present values), which the public
// channel store binds as named statement parameters.
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

// The properties a record's class lists, by name, with their current values. Absent values (a None value or
// an empty object reference) are left out; scalars are present even when zero. A derived class's list holds
// the properties that class declares itself.
platform::Value::Dictionary getPropertyDict(const platform::PropertyList& properties, const void* record);

template <class T>
platform::Value::Dictionary getPropertyDict(const T& record) {
  return getPropertyDict(T::properties(), &record);
}
