#pragma once
// A moment in time as whole microseconds since 1970, read from platform::Clock, that messages, records and
// date texts carry; it follows the manual clock in tests.
#include <compare>
#include <cstdint>

#include "platform/core/Clock.h"

namespace platform {

// A moment in time, kept as whole microseconds since 1970-01-01 00:00:00 UTC. now() reads
// platform::Clock, so dates follow the manual clock in tests.
class Date {
 public:
  constexpr Date() = default;  // the Unix epoch
  static Date now() { return fromMicros(Clock::current().wallMicros()); }
  static Date dateWithTimeIntervalSince1970(double seconds);
  static Date dateWithTimeIntervalSinceReferenceDate(double seconds);
  static constexpr Date fromMicros(int64_t micros) {
    Date d;
    d.micros_ = micros;
    return d;
  }

  double timeIntervalSince1970() const { return static_cast<double>(micros_) / 1e6; }
  double timeIntervalSinceReferenceDate() const {
    return timeIntervalSince1970() - Clock::kReferenceDateUnix;
  }
  double timeIntervalSinceDate(const Date& other) const {
    return static_cast<double>(micros_ - other.micros_) / 1e6;
  }
  double timeIntervalSinceNow() const { return timeIntervalSinceDate(now()); }
  Date dateByAddingTimeInterval(double seconds) const;

  int64_t micros() const { return micros_; }
  // Whole seconds since 1970, rounded toward the past.
  int64_t floorSeconds() const { return micros_ >= 0 ? micros_ / 1000000 : -((-micros_ + 999999) / 1000000); }

  auto operator<=>(const Date&) const = default;

 private:
  int64_t micros_ = 0;
};

}  // namespace platform
