#include "platform/foundation/Date.h"

#include <cmath>

namespace platform {

Date Date::dateWithTimeIntervalSince1970(double seconds) {
  return fromMicros(static_cast<int64_t>(std::llround(seconds * 1e6)));
}

Date Date::dateWithTimeIntervalSinceReferenceDate(double seconds) {
  return dateWithTimeIntervalSince1970(seconds + Clock::kReferenceDateUnix);
}

Date Date::dateByAddingTimeInterval(double seconds) const {
  return fromMicros(micros_ + static_cast<int64_t>(std::llround(seconds * 1e6)));
}

}  // namespace platform
