#pragma once
// Time zones from the system's database, POSIX rules or fixed offsets, and the process's default zone that
// calendars and date formatters use.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace platform {

struct ZoneRules;

// A time zone of the system's time-zone database (read from its TZif files, TZDIR or /usr/share/zoneinfo),
// or a fixed offset from GMT. Immutable and cheap to copy; safe to share between threads.
//
// The default time zone is what calendars and date formatters use unless told otherwise: the system's
// zone (TZ, else /etc/localtime) until setDefaultTimeZone is called.
class TimeZone {
 public:
  TimeZone();  // UTC

  // A zone of the database by name ("Asia/Shanghai", "UTC", "GMT"); nullopt for an unknown or unreadable
  // zone.
  static std::optional<TimeZone> timeZoneWithName(const std::string& name);
  // A fixed offset east of GMT, named like "GMT+0800"; nullopt beyond ±18 hours.
  static std::optional<TimeZone> timeZoneForSecondsFromGMT(int32_t seconds);
  // A zone from a POSIX TZ rule such as "CST-8" or "EST5EDT,M3.2.0,M11.1.0"; nullopt when malformed.
  static std::optional<TimeZone> timeZoneWithPosixRule(const std::string& rule);
  static TimeZone utc();

  static TimeZone systemTimeZone();
  static TimeZone defaultTimeZone();
  // Sets the process's default zone (until the next singleton reset).
  static void setDefaultTimeZone(const TimeZone& zone);

  const std::string& name() const;
  int32_t secondsFromGMTForDate(const Date& date) const;
  int32_t secondsFromGMT() const { return secondsFromGMTForDate(Date::now()); }
  std::string abbreviationForDate(const Date& date) const;
  bool isDaylightSavingTimeForDate(const Date& date) const;

  // The instant at which this zone's clocks show `localSeconds` (a wall-clock reading counted like seconds
  // since 1970). A reading that occurs twice (clocks turned back) gives the earlier instant; one that never
  // occurs (clocks turned forward) is moved forward by the length of the gap.
  int64_t utcSecondsForLocalSeconds(int64_t localSeconds) const;

  bool operator==(const TimeZone& other) const { return name() == other.name(); }

 private:
  explicit TimeZone(std::shared_ptr<const ZoneRules> rules) : rules_(std::move(rules)) {}
  std::shared_ptr<const ZoneRules> rules_;
};

}  // namespace platform
