#pragma once
// The Gregorian calendar in a time zone: calendar fields of a moment, the moment of given fields and the start
// of a day, for the date utilities and the statistics' day boundaries.
#include <optional>

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

namespace platform {

// Calendar fields of a moment in some time zone.
struct DateComponents {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  int nanosecond = 0;
  int weekday = 0;  // 1 = Sunday ... 7 = Saturday; filled by components(), ignored by dateFromComponents()
};

// The Gregorian calendar in a time zone: the default time zone (followed as it changes) unless one is set.
class Calendar {
 public:
  Calendar() = default;
  explicit Calendar(const TimeZone& zone) : zone_(zone) {}
  static Calendar currentCalendar() { return Calendar(); }

  TimeZone timeZone() const { return zone_ ? *zone_ : TimeZone::defaultTimeZone(); }
  void setTimeZone(const TimeZone& zone) { zone_ = zone; }

  DateComponents components(const Date& date) const;
  // The moment the components name in this calendar's zone (years within ±200000). Fields beyond their range
  // carry over (month 13 is January of the next year, day 0 the last day of the month before).
  Date dateFromComponents(const DateComponents& components) const;
  // The first moment of the date's day in this calendar's zone.
  Date startOfDayForDate(const Date& date) const;

 private:
  std::optional<TimeZone> zone_;
};

}  // namespace platform
