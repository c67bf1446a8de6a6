#include "utils/values/NumberCompare.h"

#include <cmath>

namespace {

// An integer and a double are equal only when the double is that integer exactly.
bool intEqualsDouble(int64_t i, double d) {
  if (!std::isfinite(d) || d != std::trunc(d)) return false;
  if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
  return static_cast<int64_t>(d) == i;
}

}  // namespace

bool isSafeEqualToNumber(const platform::Value& number, const platform::Value& other) {
  if (!number.isNumber() || !other.isNumber()) return false;
  const bool aDouble = number.isDouble();
  const bool bDouble = other.isDouble();
  if (aDouble && bDouble) return number.asDouble() == other.asDouble();
  if (aDouble) return intEqualsDouble(other.asInt(), number.asDouble());
  if (bDouble) return intEqualsDouble(number.asInt(), other.asDouble());
  return number.asInt() == other.asInt();
}
