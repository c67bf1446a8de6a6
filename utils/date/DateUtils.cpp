/*
 * Turns second counts and dates into the short texts screens show, using the default time zone and
 * the bundle's localized strings. getDisplayTime picks its wording first by the number of local
 * calendar days passed, then by elapsed seconds within today, and by the year for older dates.
 * Birthdays go through formatIntegers, which parses translated formats itself instead of giving
 * them to printf.
 */
#include "utils/date/DateUtils.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"

namespace {

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, "", ""); }

// The display-time formatters, made on first use; they follow the default time zone and locale.
struct DisplayFormatters {
  platform::DateFormatter year{"yyyy"};
  platform::DateFormatter month{"MM"};
  platform::DateFormatter day{"dd"};
  platform::DateFormatter hourMinute{"HH:mm"};
};

const DisplayFormatters& formatters() {
  static const DisplayFormatters f;
  return f;
}

int number(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

platform::Date dateOf(int64_t seconds) { return platform::Date::fromMicros(seconds * 1000000); }

}  // namespace

int32_t DateUtils::getCurrentTime() {
  return static_cast<int32_t>(platform::Clock::current().wallMicros() / 1000000);
}

int32_t DateUtils::getCurrentDayStartBoundTime() {
  const platform::DateFormatter day("yyyy-MM-dd");
  const platform::DateFormatter full("yyyy-MM-dd HH:mm:ss");
  const platform::Date now = platform::Date::now();
  // Formatting today's date and parsing it back with 00:00:00 gives local midnight: a moment on
  // 2026-03-15 yields 2026-03-15 00:00:00.
  if (auto midnight = full.dateFromString(day.stringFromDate(now) + " 00:00:00"))
    return static_cast<int32_t>(midnight->micros() / 1000000);
  // A zone whose clocks skip midnight: the first moment of the day instead.
  return static_cast<int32_t>(platform::Calendar::currentCalendar().startOfDayForDate(now).micros() /
                              1000000);
}

std::string DateUtils::getBirthdayString(const platform::Date& date) {
  const platform::DateComponents c = platform::Calendar::currentCalendar().components(date);
  const int values[3] = {c.year, c.month, c.day};
  return formatIntegers(L("birthday_date_fmt"), values, 3);
}

std::string DateUtils::getDisplayElappsedTime(int32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

std::string DateUtils::getDisplayTime(int32_t time, bool useShortFormat) {
  if (time == 0) return std::string();
  const int64_t now = getCurrentTime();
  const int64_t z = platform::TimeZone::defaultTimeZone().secondsFromGMT();
  int64_t elapsed = now - time;
  // The current second and future times count as one second ago, so the text never says 0 or a
  // negative number.
  if (elapsed <= 0) elapsed = 1;
  // Adding the zone offset before dividing makes the days change at local midnight: with GMT+8,
  // 23:40 and 00:30 are 50 minutes but one day apart.
  int64_t days = (now + z) / 86400 - (time + z) / 86400;
  if (days < 0) days = 0;

  const DisplayFormatters& f = formatters();
  const platform::Date then = dateOf(time);
  const int currentYear = number(f.year.stringFromDate(dateOf(now)));
  const int year = number(f.year.stringFromDate(then));
  const int month = number(f.month.stringFromDate(then));
  const int day = number(f.day.stringFromDate(then));
  const std::string hm = f.hourMinute.stringFromDate(then);

  if (days == 0) {
    if (elapsed < 60) return std::to_string(elapsed) + L("second") + L("before");
    // Whole units are rounded down: 3599 seconds give 59 minutes, 7199 give 1 hour.
    if (elapsed < 3600) return std::to_string(elapsed / 60) + L("minute") + L("before");
    if (useShortFormat) return std::to_string(elapsed / 3600) + L("hour") + L("before");
    return L("today") + " " + hm;
  }
  if (days == 1) return L("yesterday") + " " + hm;
  if (days == 2) return L("the_day_before_yesterday") + " " + hm;
  const std::string monthDay = std::to_string(month) + L("month") + std::to_string(day) + L("day");
  // Yesterday and the two-day case have returned above, so 31 December seen on 1 January never
  // reaches the year test.
  if (currentYear - year <= 0) return useShortFormat ? monthDay : monthDay + " " + hm;
  const std::string yearText = std::to_string(year) + L("year");
  if (useShortFormat) return yearText + std::to_string(month) + L("month");
  return yearText + monthDay + " " + hm;
}

std::string DateUtils::formatIntegers(const std::string& format, const int* values, int count) {
  std::string out;
  int next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[n$][0][width][l|ll]d
    size_t j = i + 1;
    int position = -1;
    size_t k = j;
    while (k < format.size() && format[k] >= '0' && format[k] <= '9') ++k;
    // Digits are a position only when a $ follows; in "%02d" j stays put and the same digits are
    // read again below as zero flag and width. Positions count from 1, the array from 0.
    if (k < format.size() && format[k] == '$' && k > j) {
      position = std::atoi(format.substr(j, k - j).c_str()) - 1;
      j = k + 1;
    }
    bool zero = false;
    if (j < format.size() && format[j] == '0') zero = true, ++j;
    int width = 0;
    // No digit is taken once the width has reached 100, so it ends at 999 at most and cannot
    // overflow; snprintf cuts the result to fit piece.
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 100)
      width = width * 10 + (format[j++] - '0');
    while (j < format.size() && format[j] == 'l') ++j;
    if (j >= format.size() || (format[j] != 'd' && format[j] != 'i')) {
      out += '%';  // not an integer conversion: kept as text
      // i still stands on the percent sign, so the characters after it are copied by the next
      // rounds as plain text.
      continue;
    }
    // Only conversions without a position advance next; an index outside the array prints 0 rather
    // than reading past it.
    const int index = position >= 0 ? position : next++;
    const int value = index >= 0 && index < count ? values[index] : 0;
    char piece[128];
    std::snprintf(piece, sizeof piece, zero ? "%0*d" : "%*d", width, value);
    out += piece;
    i = j;
  }
  return out;
}
