/*
 * Checks date formatting and parsing against fixed instants, then the calendar and locale types on
 * their own. The zone() and formatter() helpers give a formatter its own zone and locale, so that
 * expected texts don't depend on the current defaults; one test leaves them unset to check that
 * the defaults are followed. Tables of patterns cover the ordinary fields, and further tests cover
 * clock changes, two-digit years and refused texts. Two loops with fixed random seeds try round
 * trips and damaged texts, so a failure repeats on the next run.
 */
#include "platform/foundation/DateFormatter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>

#include "platform/foundation/Calendar.h"
#include "testing/fixture/KivoTest.h"

using platform::Calendar;
using platform::Date;
using platform::DateComponents;
using platform::DateFormatter;
using platform::Locale;
using platform::TimeZone;

namespace {

// 2013-06-20 08:05:09.123 UTC, a Thursday: 16:05 in Shanghai, 04:05 in New York.
const Date kSample = Date::fromMicros(1371715509123000LL);

// An unknown name is recorded as a failure but doesn't stop the test: UTC stands in, so the
// remaining checks still run and the message tells which name was missing.
TimeZone zone(const std::string& name) {
  auto z = TimeZone::timeZoneWithName(name);
  EXPECT_TRUE(z.has_value()) << name;
  return z.value_or(TimeZone::utc());
}

// Sets both the zone and the locale, which takes the current defaults out of play; a test about
// the defaults has to construct DateFormatter directly.
DateFormatter formatter(const std::string& pattern, const std::string& zoneName,
                        const std::string& locale = "en_US") {
  DateFormatter f(pattern);
  f.setTimeZone(zone(zoneName));
  f.setLocale(Locale(locale));
  return f;
}

class DateFormatterTest : public kivotest::KivoTest {};

TEST_F(DateFormatterTest, FormatsPatternsInZoneAndLocale) {
  struct Case {
    const char* pattern;
    const char* zone;
    const char* locale;
    const char* expected;
  };
  // The rows share one instant, so differences come from pattern, zone and locale alone. At
  // 16:05:09.123 in Shanghai, K and h both give 4, k and H both give 16, S keeps the first digit
  // of the fraction (1) and SSS gives 123. D is 171 because January to May 2013 have 151 days and
  // 20 more follow.
  const Case cases[] = {
      {"yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", "zh_CN", "2013-06-20 16:05:09"},
      {"yyyy-MM-dd HH:mm:ss", "America/New_York", "en_US", "2013-06-20 04:05:09"},
      {"yyyy-MM-dd HH:mm:ss.SSS", "UTC", "en_US", "2013-06-20 08:05:09.123"},
      {"yyyy'-'MM'-'dd' 'HH':'mm':'ss", "Asia/Shanghai", "zh_CN", "2013-06-20 16:05:09"},
      {"MM月d日", "Asia/Shanghai", "zh_CN", "06月20日"},
      {"MM-dd HH:mm", "Asia/Shanghai", "zh_CN", "06-20 16:05"},
      {"yyyy|MM|dd|yy|D|H|h|K|k|m|s|S", "Asia/Shanghai", "en_US", "2013|06|20|13|171|16|4|4|16|5|9|1"},
      {"EEEE EEE EEEEE", "Asia/Shanghai", "en_US", "Thursday Thu T"},
      {"EEEE EEE EEEEE", "Asia/Shanghai", "zh_CN", "星期四 周四 四"},
      {"MMMM MMM", "Asia/Shanghai", "en_US", "June Jun"},
      {"MMMM MMM", "Asia/Shanghai", "zh_Hans_CN", "六月 6月"},
      {"MMM d, yyyy h:mm a", "Asia/Shanghai", "en_US", "Jun 20, 2013 4:05 PM"},
      {"a h:mm", "America/New_York", "zh_CN", "上午 4:05"},
      {"G yyyy", "UTC", "en_US", "AD 2013"},
      {"Z|ZZZZ|ZZZZZ|z", "Asia/Shanghai", "en_US", "+0800|GMT+08:00|+08:00|CST"},
      {"Z|ZZZZ|ZZZZZ|z", "America/New_York", "en_US", "-0400|GMT-04:00|-04:00|EDT"},
      {"Z|ZZZZ|ZZZZZ", "UTC", "en_US", "+0000|GMT|Z"},
      {"'o''clock' HH ''", "Asia/Shanghai", "en_US", "o'clock 16 '"},
      {"yyyy年MM月dd日 HH时", "Asia/Shanghai", "zh_CN", "2013年06月20日 16时"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatter(c.pattern, c.zone, c.locale).stringFromDate(kSample), c.expected) << c.pattern;
}

TEST_F(DateFormatterTest, TheSameInstantFallsOnDifferentDaysInDifferentZones) {
  // At 20:00 UTC it is already 04:00 on the 21st in Shanghai (+8) but still 16:00 on the 20th in
  // New York (-4), so the day must be worked out after the offset is applied.
  const Date evening = Date::dateWithTimeIntervalSince1970(1371758400);  // 2013-06-20 20:00 UTC
  EXPECT_EQ(formatter("yyyy-MM-dd", "Asia/Shanghai").stringFromDate(evening), "2013-06-21");
  EXPECT_EQ(formatter("yyyy-MM-dd", "America/New_York").stringFromDate(evening), "2013-06-20");
  // An elapsed time shown as a date after 2001-01-01 in GMT: 1 day 1 h 1 min 1 s.
  const Date elapsed = Date::dateWithTimeIntervalSinceReferenceDate(90061);
  // One elapsed day reads as 02 because the count starts at January 1, which is day 01; the hours
  // and minutes start from zero and read as they are.
  EXPECT_EQ(formatter("dd天HH小时mm分钟", "GMT", "zh_CN").stringFromDate(elapsed), "02天01小时01分钟");
}

TEST_F(DateFormatterTest, FollowsTheDefaultZoneAndLocaleUnlessSet) {
  // Constructed before the defaults change, so the expectations below hold only if the zone and
  // locale are looked up when a date is written and not remembered from construction.
  DateFormatter f("HH EEEE");
  TimeZone::setDefaultTimeZone(zone("Asia/Shanghai"));
  Locale::setCurrentLocale(Locale("zh_CN"));
  EXPECT_EQ(f.stringFromDate(kSample), "16 星期四");
  TimeZone::setDefaultTimeZone(zone("America/New_York"));
  Locale::setCurrentLocale(Locale("en_US"));
  EXPECT_EQ(f.stringFromDate(kSample), "04 Thursday");
  // From here the zone is fixed while the locale still follows the default. The change of default
  // zone on the next line must therefore leave the hour at 08, the UTC hour of the sample.
  f.setTimeZone(TimeZone::utc());
  TimeZone::setDefaultTimeZone(zone("Asia/Shanghai"));
  EXPECT_EQ(f.stringFromDate(kSample), "08 Thursday");
}

TEST_F(DateFormatterTest, ParsesInTheFormattersZone) {
  EXPECT_EQ(formatter("yyyy-MM-dd HH:mm:ss", "Asia/Shanghai").dateFromString("2013-06-20 16:05:09"),
            Date::dateWithTimeIntervalSince1970(1371715509));
  // The same wall-clock text names a later instant in New York: that zone is at -4 in June and
  // Shanghai at +8, so the result moves by 12 hours.
  EXPECT_EQ(formatter("yyyy-MM-dd HH:mm:ss", "America/New_York").dateFromString("2013-06-20 16:05:09"),
            Date::dateWithTimeIntervalSince1970(1371715509 + 12 * 3600));
  EXPECT_EQ(formatter("yyyy-MM-dd HH:mm:ss.SSS", "UTC").dateFromString("2013-06-20 08:05:09.123"), kSample);
  // With no separators the digits can be told apart only by pattern width: 4 for the year, then 2
  // for each further field.
  EXPECT_EQ(formatter("yyyyMMddHHmmss", "Asia/Shanghai").dateFromString("20130620160509"),
            Date::dateWithTimeIntervalSince1970(1371715509));
  EXPECT_EQ(formatter("yyyy'-'MM'-'dd' 'HH':'mm':'ss", "Asia/Shanghai").dateFromString("2013-06-20 16:05:09"),
            Date::dateWithTimeIntervalSince1970(1371715509));
  // Fields the pattern lacks start from 1970-01-01 00:00:00 in the zone.
  EXPECT_EQ(formatter("HH:mm", "Asia/Shanghai").dateFromString("12:30"),
            Date::dateWithTimeIntervalSince1970(4 * 3600 + 30 * 60));
  // Names and AM/PM, in any case.
  EXPECT_EQ(formatter("MMM d, yyyy h:mm a", "Asia/Shanghai").dateFromString("jun 20, 2013 4:05 pm"),
            Date::dateWithTimeIntervalSince1970(1371715500));
  // 12 AM is hour 0. With the missing fields at 1970-01-01 in UTC the result is the epoch itself,
  // which a default Date must equal.
  EXPECT_EQ(formatter("hh:mm a", "UTC").dateFromString("12:00 AM"), Date());
  // Midnight in Shanghai is 16:00 UTC of the day before, so the expected value is 28800 seconds
  // less than midnight UTC of June 20.
  EXPECT_EQ(formatter("EEEE yyyy年M月d日", "Asia/Shanghai", "zh_CN").dateFromString("星期四 2013年6月20日"),
            Date::dateWithTimeIntervalSince1970(1371657600));
  // An offset in the text wins over the formatter's zone.
  for (const char* text : {"2013-06-20 16:05:09 +08:00", "2013-06-20 16:05:09 +0800", "2013-06-20 08:05:09 Z",
                           "2013-06-20 08:05:09 GMT", "2013-06-20 16:05:09 GMT+08:00"})
    EXPECT_EQ(formatter("yyyy-MM-dd HH:mm:ss ZZZZZ", "America/New_York").dateFromString(text),
              Date::dateWithTimeIntervalSince1970(1371715509))
        << text;
}

TEST_F(DateFormatterTest, DaylightSavingGapsAndRepeatsWhenParsing) {
  DateFormatter f = formatter("yyyy-MM-dd HH:mm:ss", "America/New_York");
  // Clocks jump from 02:00 to 03:00 on this day, so 02:30 never occurs. It is read as the time one
  // hour later instead of being refused.
  EXPECT_EQ(f.dateFromString("2026-03-08 02:30:00"), f.dateFromString("2026-03-08 03:30:00"));
  // 01:30 occurs twice on this day, first at -4 and then at -5. The expected value is 05:30 UTC,
  // which is the first of the two.
  EXPECT_EQ(f.dateFromString("2026-11-01 01:30:00"), Date::dateWithTimeIntervalSince1970(1793511000));
}

// Covers the letters whose value is checked against or combined with other fields. Everything is
// read in UTC, so the expected seconds can be worked out from the text without an offset.
TEST_F(DateFormatterTest, DayOfYearEraWeekdayAndEveryHourLetterParse) {
  constexpr int64_t kJune20 = 1371686400;  // 2013-06-20 00:00 UTC
  struct Case {
    const char* pattern;
    const char* text;
    std::optional<int64_t> seconds;  // since 1970 (UTC); nullopt: refused
  } cases[] = {
      {"yyyy D", "2013 171", kJune20},
      {"yyyy D", "2012 366", 1356912000},  // 2012-12-31
      {"yyyy D", "2013 366", std::nullopt},
      {"yyyy-MM-dd D", "2013-06-20 1", kJune20},  // a month or day wins over the day of the year
      {"G yyyy-MM-dd", "AD 2013-06-20", kJune20},
      {"G yyyy-MM-dd", "Anno Domini 2013-06-20", kJune20},
      {"G yyyy-MM-dd", "BC 0001-01-01", -62167219200},  // the year 0
      {"G yyyy-MM-dd", "XX 2013-06-20", std::nullopt},
      {"EEE, d MMM yyyy", "Thu, 20 Jun 2013", kJune20},
      {"EEEE, d MMMM yyyy", "Thursday, 20 June 2013", kJune20},
      {"EEE, d MMM yyyy", "Thx, 20 Jun 2013", std::nullopt},
      {"H:mm", "23:30", 23 * 3600 + 1800},
      {"K:mm a", "11:30 PM", 23 * 3600 + 1800},
      {"K:mm a", "0:30 AM", 1800},
      {"K:mm a", "12:00 AM", std::nullopt},
      {"k:mm", "24:00", 0},
      {"k:mm", "0:00", std::nullopt},
      {"h:mm a", "12:30 PM", 12 * 3600 + 1800},
      {"h:mm a", "0:30 AM", std::nullopt},
      {"HH:mm:ss", "12:00:60", std::nullopt},
  };
  // The pattern and the text are both printed on failure, since several rows share a pattern and
  // differ only in the text.
  for (const Case& c : cases) {
    const std::optional<Date> got = formatter(c.pattern, "UTC").dateFromString(c.text);
    if (c.seconds)
      EXPECT_EQ(got, Date::dateWithTimeIntervalSince1970(*c.seconds)) << c.pattern << " / " << c.text;
    else
      EXPECT_FALSE(got.has_value()) << c.pattern << " / " << c.text;
  }
}

TEST_F(DateFormatterTest, TwoDigitYearsFallWithinEightyYearsBeforeNow) {
  // The manual clock stands at 2026-01-01.
  DateFormatter f = formatter("yy-MM-dd", "UTC");
  // Reads the year back through a calendar in UTC, the formatter's own zone. Another zone could
  // move January 1 into the neighbouring year.
  auto yearOf = [&](const char* text) {
    return Calendar(TimeZone::utc()).components(*f.dateFromString(text)).year;
  };
  EXPECT_EQ(yearOf("13-06-20"), 2013);
  EXPECT_EQ(yearOf("45-01-01"), 2045);
  // 2046-01-01 would lie exactly 20 years after the clock's date, and the text goes to 1946
  // instead. The window therefore ends just before that day, while 2045 is still inside it.
  EXPECT_EQ(yearOf("46-01-01"), 1946);
  EXPECT_EQ(yearOf("99-01-01"), 1999);
}

TEST_F(DateFormatterTest, RefusesTextsThatDoNotMatchOrNameNoDate) {
  DateFormatter f = formatter("yyyy-MM-dd HH:mm:ss", "Asia/Shanghai");
  // The list mixes impossible dates and times with texts that break the pattern: leading space,
  // trailing letter, wrong separators, letters for digits. February 29 is refused for 2013 and
  // accepted below for 2012, a leap year.
  for (const char* bad :
       {"", "2013-02-30 00:00:00", "2013-02-29 00:00:00", "2013-13-01 00:00:00", "2013-00-10 00:00:00",
        "2013-06-20 24:00:00", "2013-06-20 23:60:00", "2013-06-20 16:05:09x", " 2013-06-20 16:05:09",
        "2013/06/20 16:05:09", "abcd-06-20 16:05:09", "2013-06-20T16:05:09"})
    EXPECT_FALSE(f.dateFromString(bad).has_value()) << bad;
  EXPECT_TRUE(f.dateFromString("2012-02-29 00:00:00").has_value());
  // A field cut short still reads ("16:05:0" has 0 seconds); a missing field does not.
  const std::string good = "2013-06-20 16:05:09";
  // The bound stops one cut early on purpose. The text has 19 characters, so n runs from 0 to 17;
  // a cut at 18 would leave "16:05:0", which parses.
  for (size_t n = 0; n + 1 < good.size(); ++n)
    EXPECT_FALSE(f.dateFromString(good.substr(0, n)).has_value()) << n;
  EXPECT_FALSE(formatter("hh:mm a", "UTC").dateFromString("13:00 PM").has_value());
  // "Jun" matches the month but "eau" is left over, and a text must be used up completely.
  EXPECT_FALSE(formatter("MMM", "UTC").dateFromString("Juneau").has_value());
}

TEST_F(DateFormatterTest, FormatThenParseReturnsTheInstantEverywhere) {
  std::mt19937_64 rng(42);
  const char* zones[] = {"UTC", "Asia/Shanghai", "America/New_York", "Australia/Sydney", "America/Sao_Paulo"};
  for (const char* z : zones) {
    // The offset at the end of the pattern is what makes the round trip exact. Without it the two
    // passes through a repeated autumn hour would give the same text and one of them would come
    // back an hour off.
    DateFormatter f = formatter("yyyy-MM-dd HH:mm:ss.SSS Z", z);
    for (int i = 0; i < 2000; ++i) {
      // 1970 to 2099 in millisecond steps (older local mean times have offsets in odd seconds).
      const int64_t ms = static_cast<int64_t>(rng() % 4102444800000ULL);
      // Whole milliseconds, because SSS writes three digits of the fraction; finer microseconds
      // would be lost in the text and the comparison would fail.
      const Date d = Date::fromMicros(ms * 1000);
      auto back = f.dateFromString(f.stringFromDate(d));
      ASSERT_TRUE(back.has_value()) << f.stringFromDate(d);
      ASSERT_EQ(*back, d) << z << " " << f.stringFromDate(d);
    }
  }
}

// Covers a midnight that doesn't exist: Sao Paulo skips it on 2018-11-04, and there parsing
// "00:00:00" has to give the same 01:00 that the calendar gives.
TEST_F(DateFormatterTest, DayTextPlusMidnightParsesToTheStartOfTheDay) {
  // Today's midnight the long way round, as the date utilities compute it, agrees with the calendar.
  for (const char* z : {"Asia/Shanghai", "America/New_York", "America/Sao_Paulo"}) {
    DateFormatter day = formatter("yyyy-MM-dd", z);
    DateFormatter full = formatter("yyyy-MM-dd HH:mm:ss", z);
    Calendar calendar(zone(z));
    // The step is 28800 + 1111 = 29911 seconds, a little over 8 hours. No day is passed over, and
    // the time of day shifts from one step to the next.
    for (int64_t t = 1514764800; t < 1577836800; t += 86400 / 3 + 1111) {  // 2018 and 2019
      const Date d = Date::dateWithTimeIntervalSince1970(static_cast<double>(t));
      ASSERT_EQ(full.dateFromString(day.stringFromDate(d) + " 00:00:00"), calendar.startOfDayForDate(d))
          << z << t;
    }
  }
}

TEST_F(DateFormatterTest, GeneratedTextsNeverCrashTheParser) {
  std::mt19937 rng(99);
  // Edits pick single bytes from this string, so the Chinese characters at its end are inserted in
  // pieces and the parser also meets broken UTF-8.
  const std::string alphabet = "0123456789-: .+ZGMTAPapJunThursday年月日";
  DateFormatter plain = formatter("yyyy-MM-dd HH:mm:ss", "Asia/Shanghai");
  DateFormatter rich = formatter("EEE MMM d yy h:mm a ZZZZZ", "America/New_York");
  // Each seed fits one formatter, chosen by the same parity of i below: even for plain, odd for
  // rich. Starting from valid texts gets the edits deep into the parser.
  const std::string seeds[] = {"2013-06-20 16:05:09", "Thu Jun 20 13 4:05 PM -04:00"};
  int parsed = 0;
  for (int i = 0; i < 100000; ++i) {
    std::string text = seeds[i % 2];
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      // The check for an empty text avoids a remainder by zero. Position 0 is still valid for the
      // insertion.
      const size_t pos = text.empty() ? 0 : rng() % text.size();
      switch (rng() % 3) {
        case 0:
          if (!text.empty()) text[pos] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          if (!text.empty()) text.erase(pos, 1);
          break;
        case 2:
          text.insert(pos, 1, alphabet[rng() % alphabet.size()]);
          break;
      }
    }
    if ((i % 2 ? rich : plain).dateFromString(text)) ++parsed;
  }
  // Guards the test itself: if no edited text parsed any more, the loop would be exercising
  // nothing but early refusals.
  EXPECT_GT(parsed, 0);
}

TEST(CalendarTest, FieldsStartOfDayAndCarryOver) {
  Calendar shanghai(zone("Asia/Shanghai"));
  const DateComponents c = shanghai.components(kSample);
  EXPECT_EQ(c.year, 2013);
  EXPECT_EQ(c.month, 6);
  EXPECT_EQ(c.day, 20);
  EXPECT_EQ(c.hour, 16);
  EXPECT_EQ(c.minute, 5);
  EXPECT_EQ(c.second, 9);
  EXPECT_EQ(c.nanosecond, 123000000);
  // Weekdays count from Sunday as 1, which makes Thursday 5.
  EXPECT_EQ(c.weekday, 5);  // Thursday
  EXPECT_EQ(shanghai.startOfDayForDate(kSample), Date::dateWithTimeIntervalSince1970(1371657600));
  // One second before the epoch lies in 1969, so negative times must round down to the earlier day
  // and not towards zero.
  EXPECT_EQ(Calendar(TimeZone::utc()).components(Date::dateWithTimeIntervalSince1970(-1)).year, 1969);

  // A day whose midnight never happened (clocks went forward at 00:00) starts at 01:00.
  Calendar saoPaulo(zone("America/Sao_Paulo"));
  EXPECT_EQ(saoPaulo.startOfDayForDate(Date::dateWithTimeIntervalSince1970(1541343600)),  // 2018-11-04 12:00
            Date::dateWithTimeIntervalSince1970(1541300400));                             // 01:00 -02

  // Out-of-range fields carry over instead of failing: month 13 of 2013 is January 2014, and day 0
  // of that is the day before its first, 2013-12-31.
  DateComponents over;
  over.year = 2013;
  over.month = 13;
  over.day = 0;
  const DateComponents back =
      Calendar(TimeZone::utc()).components(Calendar(TimeZone::utc()).dateFromComponents(over));
  EXPECT_EQ(back.year, 2013);
  EXPECT_EQ(back.month, 12);
  EXPECT_EQ(back.day, 31);
}

TEST(LocaleTest, IdentifiersAreSplitIntoTheirParts) {
  // The encoding suffix is dropped from the identifier. The next case accepts hyphens as
  // separators and turns a lower-case country into upper case.
  Locale zh("zh_CN.UTF-8");
  EXPECT_EQ(zh.localeIdentifier(), "zh_CN");
  EXPECT_EQ(zh.languageCode(), "zh");
  EXPECT_EQ(zh.countryCode(), "CN");
  Locale hans("zh-Hans-cn");
  EXPECT_EQ(hans.scriptCode(), "Hans");
  EXPECT_EQ(hans.countryCode(), "CN");
  EXPECT_EQ(Locale("C").localeIdentifier(), "en_US_POSIX");
  EXPECT_EQ(Locale("POSIX").languageCode(), "en");
}

}  // namespace
