#pragma once
// Equality of two stored or received numbers by value, exact for integers.
#include "platform/foundation/Value.h"

// Equality of two numbers by value (an integer 1 equals a double 1.0). False when either side is absent or
// no number; integers are compared exactly, never through a rounded double.
// No caller yet; it stays as the value utilities' one exact number comparison, for stored or received values.
bool isSafeEqualToNumber(const platform::Value& number, const platform::Value& other);
