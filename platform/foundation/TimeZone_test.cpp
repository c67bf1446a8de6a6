/*
 * Checks time zones three ways: against the system's zoneinfo database, against POSIX rules and
 * fixed offsets, and against deliberately damaged zone files. Expected instants are built with a
 * UTC calendar, so they don't shift with the zone under test. The database tests need tzdata on
 * the machine. Two tests change state of the whole process, the default zone and the TZDIR
 * variable, and put it back at their end.
 */
#include "platform/foundation/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/core/Singletons.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"

using platform::Calendar;
using platform::Date;
using platform::DateComponents;
using platform::TimeZone;

namespace {

// The calendar is given UTC explicitly; Calendar() would follow the default zone, which one test
// below changes.
Date utcDate(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  DateComponents c;
  c.year = y;
  c.month = mo;
  c.day = d;
  c.hour = h;
  c.minute = mi;
  c.second = s;
  return Calendar(TimeZone::utc()).dateFromComponents(c);
}

// A missing zone is recorded as a failure and UTC stands in for it, so the caller still has a zone
// to query. EXPECT is used because ASSERT can't return from a function that yields a value.
TimeZone zone(const std::string& name) {
  auto z = TimeZone::timeZoneWithName(name);
  EXPECT_TRUE(z.has_value()) << name << " (is tzdata installed?)";
  return z.value_or(TimeZone::utc());
}

class TimeZoneTest : public kivotest::KivoTest {};

TEST_F(TimeZoneTest, OffsetsAndAbbreviationsComeFromTheDatabase) {
  struct Case {
    const char* zone;
    Date when;
    int32_t offset;
    bool dst;
    const char* abbreviation;
  };
  // Offsets are seconds east of GMT, so places west of it are negative: -18000 is five hours
  // behind, and summer time brings New York to -14400.
  const Case cases[] = {
      {"Asia/Shanghai", utcDate(2026, 1, 1), 28800, false, "CST"},
      {"Asia/Shanghai", utcDate(1988, 6, 1), 32400, true, "CDT"},  // the years China kept summer time
      {"America/New_York", utcDate(2026, 1, 15), -18000, false, "EST"},
      {"America/New_York", utcDate(2026, 7, 15), -14400, true, "EDT"},
      // Beyond the file's table of transitions the zone's rule takes over.
      {"America/New_York", utcDate(2100, 7, 1), -14400, true, "EDT"},
      {"Europe/London", utcDate(2100, 1, 1), 0, false, "GMT"},
      {"Europe/London", utcDate(2100, 7, 1), 3600, true, "BST"},
      {"Australia/Sydney", utcDate(2100, 1, 15), 39600, true, "AEDT"},  // southern summer spans the new year
      {"Australia/Sydney", utcDate(2100, 7, 15), 36000, false, "AEST"},
      {"Asia/Dubai", utcDate(2026, 1, 1), 14400, false, "GMT+4"},  // the database's "+04"
  };
  for (const Case& c : cases) {
    TimeZone z = zone(c.zone);
    EXPECT_EQ(z.name(), c.zone);
    EXPECT_EQ(z.secondsFromGMTForDate(c.when), c.offset) << c.zone;
    EXPECT_EQ(z.isDaylightSavingTimeForDate(c.when), c.dst) << c.zone;
    EXPECT_EQ(z.abbreviationForDate(c.when), c.abbreviation) << c.zone;
  }
}

TEST_F(TimeZoneTest, WallClockReadingsThatRepeatOrNeverOccur) {
  TimeZone ny = zone("America/New_York");
  // A wall-clock reading is encoded by pretending it is UTC: 12:00 becomes the count for 12:00
  // UTC, whatever zone it is later read in.
  auto local = [](int y, int mo, int d, int h, int mi) {
    return utcDate(y, mo, d, h, mi).floorSeconds();  // the reading, counted like seconds since 1970
  };
  // 02:30 on the morning clocks go forward does not exist: it moves forward by the hour skipped.
  EXPECT_EQ(ny.utcSecondsForLocalSeconds(local(2026, 3, 8, 2, 30)), 1772955000);  // 07:30 UTC = 03:30 EDT
  // 01:30 on the morning clocks go back happens twice: the first one counts.
  EXPECT_EQ(ny.utcSecondsForLocalSeconds(local(2026, 11, 1, 1, 30)), 1793511000);  // 05:30 UTC, EDT
  // An ordinary reading has one answer: noon in New York in January is five hours behind GMT,
  // hence 17:00 UTC.
  EXPECT_EQ(ny.utcSecondsForLocalSeconds(local(2026, 1, 15, 12, 0)), local(2026, 1, 15, 17, 0));
}

TEST_F(TimeZoneTest, PosixRuleAgreesWithTheDatabaseHourByHour) {
  // POSIX counts offsets westward, so EST5 means -18000 here. M3.2.0 is the second Sunday of March
  // and M11.1.0 the first Sunday of November.
  auto rule = TimeZone::timeZoneWithPosixRule("EST5EDT,M3.2.0,M11.1.0");
  ASSERT_TRUE(rule.has_value());
  TimeZone ny = zone("America/New_York");
  const Date start = utcDate(2030, 1, 1);
  // 366 days cover all of 2030 plus one day, so both changeovers are crossed. ASSERT stops at the
  // first hour that differs instead of reporting thousands.
  for (int hour = 0; hour < 24 * 366; ++hour) {
    const Date d = start.dateByAddingTimeInterval(hour * 3600.0);
    ASSERT_EQ(rule->secondsFromGMTForDate(d), ny.secondsFromGMTForDate(d)) << hour;
  }
  // The sign is reversed again: -8 lies eight hours east, giving 28800. The quoted name +08 is
  // reported as GMT+8, like the database's numeric names.
  auto fixed = TimeZone::timeZoneWithPosixRule("<+08>-8");
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(fixed->secondsFromGMTForDate(start), 28800);
  EXPECT_EQ(fixed->abbreviationForDate(start), "GMT+8");
  // In turn: empty, a name under three letters, no offset, month 13, a start of summer time
  // without its end, and a stray trailing letter.
  for (const char* bad : {"", "E5", "EST", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0", "EST5x"})
    EXPECT_FALSE(TimeZone::timeZoneWithPosixRule(bad).has_value()) << bad;
}

TEST_F(TimeZoneTest, FixedOffsetsAndNames) {
  auto east8 = TimeZone::timeZoneForSecondsFromGMT(28800);
  ASSERT_TRUE(east8.has_value());
  EXPECT_EQ(east8->name(), "GMT+0800");
  EXPECT_EQ(east8->abbreviationForDate(Date()), "GMT+8");
  // Minutes appear in the abbreviation only when there are some: 19800 seconds is 5:30, while
  // 28800 above is plain +8. The name instead has four digits, as in GMT-0100, except that zero is
  // just GMT.
  EXPECT_EQ(TimeZone::timeZoneForSecondsFromGMT(19800)->abbreviationForDate(Date()), "GMT+5:30");
  EXPECT_EQ(TimeZone::timeZoneForSecondsFromGMT(-3600)->name(), "GMT-0100");
  EXPECT_EQ(TimeZone::timeZoneForSecondsFromGMT(0)->name(), "GMT");
  EXPECT_FALSE(TimeZone::timeZoneForSecondsFromGMT(19 * 3600).has_value());
  EXPECT_EQ(TimeZone::utc().secondsFromGMT(), 0);
  // Names become file paths, so absolute ones and those climbing out with .. must be refused.
  // Asia//Shanghai must be refused for its spelling, since the file system would open it as the
  // real zone.
  for (const char* bad : {"", "Nowhere/City", "../../etc/passwd", "Asia/../../../etc/passwd",
                          "/etc/localtime", "Asia//Shanghai", "Asia/Shanghai/"})
    EXPECT_FALSE(TimeZone::timeZoneWithName(bad).has_value()) << bad;
}

TEST_F(TimeZoneTest, DefaultZoneIsSettableAndResetWithTheSingletons) {
  TimeZone::setDefaultTimeZone(zone("Asia/Shanghai"));
  EXPECT_EQ(TimeZone::defaultTimeZone().name(), "Asia/Shanghai");
  // 20:00 UTC on 20 June is already 04:00 on the 21st in Shanghai, but 16:00 on the 20th in New
  // York, so the day shows which zone the calendar took.
  EXPECT_EQ(Calendar().components(utcDate(2013, 6, 20, 20)).day, 21);  // calendars follow the default
  TimeZone::setDefaultTimeZone(zone("America/New_York"));
  EXPECT_EQ(Calendar().components(utcDate(2013, 6, 20, 20)).day, 20);
  platform::Singletons::resetAll();
  EXPECT_EQ(TimeZone::defaultTimeZone().name(), TimeZone::systemTimeZone().name());
}

TEST_F(TimeZoneTest, DamagedZoneFilesAreRefused) {
  std::ifstream in("/usr/share/zoneinfo/America/New_York", std::ios::binary);
  ASSERT_TRUE(in) << "tzdata is not installed";
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string dir = platform::Paths::join(home(), "zoneinfo");
  ASSERT_TRUE(platform::Paths::ensureDirectory(dir + "/Test"));
  const char* saved = std::getenv("TZDIR");
  // The text is copied because setenv may invalidate the pointer that getenv returned.
  const std::string savedValue = saved ? saved : "";
  setenv("TZDIR", dir.c_str(), 1);

  auto load = [&](const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the zone is read. Each variant gets its own name, so an answer can't come from an earlier
    // one.
    std::ofstream(dir + "/Test/" + name, std::ios::binary) << bytes;
    return TimeZone::timeZoneWithName("Test/" + name);
  };
  // The undamaged copy must load first; otherwise the refusals below could come from a wrong
  // directory rather than from the damage.
  auto whole = load("Whole", good);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->secondsFromGMTForDate(utcDate(2026, 7, 15)), -14400);
  // Every cut of the file, except past the last line of the rule, is refused.
  for (size_t n = 0; n + 1 < good.size(); n += 11)
    EXPECT_FALSE(load("Cut" + std::to_string(n), good.substr(0, n)).has_value()) << n;
  // The fixed seed gives the same damage on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::string bytes = good;
    bytes[rng() % 60] = static_cast<char>(rng());  // the headers and counts
    auto z = load("Flip" + std::to_string(i), bytes);
    // A changed byte may still leave a loadable file, so neither refusal nor a particular offset
    // is expected, only that the query returns.
    if (z) z->secondsFromGMTForDate(utcDate(2026, 1, 1));  // whatever it reads, it answers
  }
  EXPECT_FALSE(load("Text", "TZif2 not really").has_value());

  // An unset variable is not the same as an empty one, so it is removed again rather than set to
  // empty text.
  if (saved)
    setenv("TZDIR", savedValue.c_str(), 1);
  else
    unsetenv("TZDIR");
}

}  // namespace
