#pragma once
// Times as the chat, profile, live and channel screens show them: today, yesterday, so long ago, birthdays
// and elapsed minutes and seconds.
#include <cstdint>
#include <string>

#include "platform/foundation/Date.h"

// Times as screens show them. Times are signed 32-bit counts of whole seconds since 1970 (0 means no time);
// texts come from the bundle's "Localizable" strings: "today", "yesterday", "the_day_before_yesterday",
// "year", "month", "day", "hour", "minute", "second", "before" and "birthday_date_fmt".
class DateUtils {
 public:
  // Now, truncated to whole seconds.
  static int32_t getCurrentTime();
  // Today's local midnight.
  static int32_t getCurrentDayStartBoundTime();
  // The localized birthday format filled with the date's year, month and day (integers, in that order).
  static std::string getBirthdayString(const platform::Date& date);
  // "%02d:%02d" of minutes and seconds; minutes are not limited to two digits (3725 gives 62:05).
  static std::string getDisplayElappsedTime(int32_t seconds);
  // So many seconds, minutes or hours ago, today, yesterday, the day before yesterday, month and day, or
  // year and month; the long form adds the HH:mm time where it has a day. Empty for 0.
  static std::string getDisplayTime(int32_t time, bool useShortFormat);

  // Fills a localized format holding integer conversions ("%d", "%i", "%ld", widths such as "%02d",
  // positions such as "%2$d", "%%") with `values`; any other conversion is copied as it stands, so a
  // translation can never make the formatting read what is not there.
  static std::string formatIntegers(const std::string& format, const int* values, int count);
};
