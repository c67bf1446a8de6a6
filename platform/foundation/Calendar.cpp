#include "platform/foundation/Calendar.h"

#include "platform/foundation/CivilTime.h"

namespace platform {

DateComponents Calendar::components(const Date& date) const {
  const TimeZone zone = timeZone();
  const int64_t seconds = date.floorSeconds();
  const int64_t local = seconds + zone.secondsFromGMTForDate(date);
  const int64_t days = civil::floorDiv(local, 86400);
  const int64_t secondOfDay = local - days * 86400;
  const auto ymd = civil::civilFromDays(days);
  DateComponents c;
  c.year = static_cast<int>(ymd.year);
  c.month = ymd.month;
  c.day = ymd.day;
  c.hour = static_cast<int>(secondOfDay / 3600);
  c.minute = static_cast<int>(secondOfDay / 60 % 60);
  c.second = static_cast<int>(secondOfDay % 60);
  c.nanosecond = static_cast<int>((date.micros() - seconds * 1000000) * 1000);
  c.weekday = civil::weekdayFromDays(days) + 1;
  return c;
}

Date Calendar::dateFromComponents(const DateComponents& c) const {
  const int64_t month0 = static_cast<int64_t>(c.month) - 1;
  const int64_t year = c.year + civil::floorDiv(month0, 12);
  const int month = static_cast<int>(civil::floorMod(month0, 12)) + 1;
  const int64_t days = civil::daysFromCivil(year, month, 1) + c.day - 1;
  const int64_t local =
      days * 86400 + static_cast<int64_t>(c.hour) * 3600 + static_cast<int64_t>(c.minute) * 60 + c.second;
  const int64_t utc = timeZone().utcSecondsForLocalSeconds(local);
  return Date::fromMicros(utc * 1000000 + c.nanosecond / 1000);
}

Date Calendar::startOfDayForDate(const Date& date) const {
  DateComponents c = components(date);
  c.hour = c.minute = c.second = c.nanosecond = 0;
  return dateFromComponents(c);
}

}  // namespace platform
