#pragma once
// Date texts by Unicode pattern ("yyyy-MM-dd HH:mm:ss", "MM月d日", ...) written and read in a time zone and
// locale, for the times screens show and the dates the services send and store.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace platform {

// Writes and reads dates with a Unicode date pattern ("yyyy-MM-dd HH:mm:ss", "MM月d日", "EEEE", ...) in a
// time zone and locale. Without a zone or locale of its own it follows the current default ones.
//
// Pattern letters: G era; y year (yy two digits); M/L month (M, MM numbers, MMM short name, MMMM full name,
// MMMMM narrow); d day; D day of year; E weekday (E..EEE short, EEEE full, EEEEE narrow, EEEEEE shortest);
// a AM/PM; H 0-23, h 1-12, K 0-11, k 1-24; m minute; s second; S fraction of a second; Z offset (Z +0800,
// ZZZZ GMT+08:00, ZZZZZ +08:00); z zone abbreviation. Text in single quotes is literal, '' is a quote; other
// letters are written as they are. Month and weekday names and the AM/PM marks come in English and Chinese.
//
// Parsing needs the whole text to match the pattern. Fields not in the pattern default to 1970-01-01
// 00:00:00; numeric fields followed directly by another numeric field take exactly their pattern width;
// two-digit years ("yy") fall within 80 years before and 20 years after the current date. A date that does
// not exist (February 30, hour 24 with H) answers nullopt.
class DateFormatter {
 public:
  struct Token {
    char letter = 0;  // 0 for literal text
    int count = 0;
    std::string text;
  };

  DateFormatter() = default;
  explicit DateFormatter(const std::string& format) { setDateFormat(format); }

  const std::string& dateFormat() const { return format_; }
  void setDateFormat(const std::string& format);

  TimeZone timeZone() const { return zone_ ? *zone_ : TimeZone::defaultTimeZone(); }
  void setTimeZone(const TimeZone& zone) { zone_ = zone; }
  Locale locale() const { return locale_ ? *locale_ : Locale::currentLocale(); }
  void setLocale(const Locale& locale) { locale_ = locale; }

  std::string stringFromDate(const Date& date) const;
  std::optional<Date> dateFromString(const std::string& text) const;

 private:
  std::string format_;
  std::vector<Token> tokens_;
  std::optional<TimeZone> zone_;
  std::optional<Locale> locale_;
};

}  // namespace platform
