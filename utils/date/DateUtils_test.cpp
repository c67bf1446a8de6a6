/*
 * Checks the display texts, day bounds and format filling at fixed moments in a GMT+8 zone. The
 * fixture writes a small bundle whose strings are short marks such as S, M and H, so that an
 * expected text shows which keys were joined and in what order. Tests place times relative to
 * kNoon and move the clock when a day boundary is needed.
 */
#include "utils/date/DateUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TimeZone.h"
#include "testing/fixture/KivoTest.h"

namespace {

// 2026-03-15 12:00:00 in the test's zone (GMT+8).
constexpr int64_t kNoon = 1773547200;
constexpr int kHour = 3600;
constexpr int kDay = 86400;

class DateUtilsTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    const std::string dir = home() + "/bundle";
    std::filesystem::create_directories(dir + "/strings/en");
    ASSERT_TRUE(platform::writeFileAtomically(dir + "/Info.json", R"({"CFBundleDevelopmentRegion": "en"})"));
    ASSERT_TRUE(platform::writeFileAtomically(dir + "/strings/en/Localizable.json", R"({
      "second": "S", "minute": "M", "hour": "H", "before": "B", "today": "Today", "yesterday": "Yest",
      "the_day_before_yesterday": "DBY", "year": "Y", "month": "Mo", "day": "D",
      "birthday_date_fmt": "%d-%02d-%d"})"));
    platform::Bundle::setMainBundlePath(dir);
    platform::Locale::setCurrentLocale(platform::Locale("en_US"));
    // A fixed offset makes the expected local hours independent of the machine's own zone.
    platform::TimeZone::setDefaultTimeZone(*platform::TimeZone::timeZoneForSecondsFromGMT(8 * kHour));
    clock().setNow(static_cast<double>(kNoon));
  }
  static int32_t at(int64_t t) { return static_cast<int32_t>(t); }
};

TEST_F(DateUtilsTest, CurrentTimeIsTruncatedAndDayStartIsLocalMidnight) {
  // The 0.9 must be dropped, not rounded up to the next second.
  clock().setNow(kNoon + 0.9);
  EXPECT_EQ(DateUtils::getCurrentTime(), kNoon);
  EXPECT_EQ(DateUtils::getCurrentDayStartBoundTime(), kNoon - 12 * kHour);
  clock().setNow(kNoon + 12 * kHour - 1);  // 23:59:59 local
  EXPECT_EQ(DateUtils::getCurrentDayStartBoundTime(), kNoon - 12 * kHour);
  clock().setNow(kNoon + 12 * kHour);  // the next local day
  EXPECT_EQ(DateUtils::getCurrentDayStartBoundTime(), kNoon + 12 * kHour);
}

TEST_F(DateUtilsTest, DisplayTimeOnTheSameDay) {
  // The rows sit on both sides of each change of unit, 59/60 and 3599/3600; the last is exactly
  // local midnight, the earliest moment that still counts as today.
  const struct {
    int ago;
    const char* longForm;
    const char* shortForm;
  } rows[] = {
      {30, "30SB", "30SB"},         {59, "59SB", "59SB"},
      {60, "1MB", "1MB"},           {119, "1MB", "1MB"},
      {3599, "59MB", "59MB"},       {3600, "Today 11:00", "1HB"},
      {7199, "Today 10:00", "1HB"}, {12 * kHour, "Today 00:00", "12HB"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon - r.ago), false), r.longForm) << r.ago;
    EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon - r.ago), true), r.shortForm) << r.ago;
  }
}

TEST_F(DateUtilsTest, DisplayTimeOfEarlierDays) {
  clock().setNow(kNoon - 11 * kHour - 30 * 60);  // 00:30 local
  // Fifty minutes ago, but on the previous local day.
  EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon - 12 * kHour - 20 * 60), true), "Yest 23:40");
  EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon - 12 * kHour - 20 * 60), false), "Yest 23:40");
  // 00:10 is twenty minutes ago on the same local day, so minutes are shown again.
  EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon - 11 * kHour - 50 * 60), false), "20MB");
  clock().setNow(kNoon);
  EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon - kDay - kHour), false), "Yest 11:00");
  // 17:00 on 13 March is only 43 hours ago, but two calendar days back.
  EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon - 2 * kDay + 5 * kHour), true), "DBY 17:00");
  EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon - 3 * kDay), true), "3Mo12D");
  EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon - 3 * kDay + 65), false), "3Mo12D 12:01");
  // 2025-11-20 08:05 local: an earlier year.
  const int64_t lastYear = kNoon - 115 * kDay - 4 * kHour + 5 * 60;
  // The short form of an earlier year leaves out the day as well as the time.
  EXPECT_EQ(DateUtils::getDisplayTime(at(lastYear), true), "2025Y11Mo");
  EXPECT_EQ(DateUtils::getDisplayTime(at(lastYear), false), "2025Y11Mo20D 08:05");
}

TEST_F(DateUtilsTest, NoTimeAndFutureTimes) {
  EXPECT_EQ(DateUtils::getDisplayTime(0, false), "");
  EXPECT_EQ(DateUtils::getDisplayTime(0, true), "");
  EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon), false), "1SB");
  // Five days ahead gives a negative day count and a negative age; both are clamped, so it reads
  // like the current second.
  EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon + 5 * kDay), true), "1SB");
  // The distance from this time to now is 3921030848 seconds, more than a signed 32-bit integer
  // can hold, so this exercises the 64-bit arithmetic.
  EXPECT_FALSE(DateUtils::getDisplayTime(INT32_MIN, true).empty());
  EXPECT_FALSE(DateUtils::getDisplayTime(1, false).empty());
}

TEST_F(DateUtilsTest, MissingTextsFallBackToTheirKeys) {
  platform::Bundle::setMainBundlePath(home());  // no string tables
  EXPECT_EQ(DateUtils::getDisplayTime(at(kNoon - 30), false), "30secondbefore");
}

TEST_F(DateUtilsTest, CounterText) {
  // 6000 seconds show that minutes run past two digits instead of turning into hours.
  const std::pair<int32_t, const char*> rows[] = {
      {0, "00:00"}, {65, "01:05"}, {6000, "100:00"}, {3725, "62:05"}, {59, "00:59"}};
  for (const auto& [seconds, text] : rows) EXPECT_EQ(DateUtils::getDisplayElappsedTime(seconds), text);
}

TEST_F(DateUtilsTest, BirthdayFillsTheLocalizedFormat) {
  // 1990-07-04 01:00 local is still July 3 in UTC: the local calendar counts.
  const auto date = platform::Date::dateWithTimeIntervalSince1970(647049600 - 8 * kHour + kHour);
  EXPECT_EQ(DateUtils::getBirthdayString(date), "1990-07-4");
}

// formatIntegers depends on no bundle, clock or zone, so this needs no fixture.
TEST(DateUtilsFormat, OnlyIntegerConversionsAreFilled) {
  const int v[3] = {2013, 6, 20};
  const std::pair<const char*, const char*> rows[] = {
      {"%d\xE5\xB9\xB4%d\xE6\x9C\x88%d\xE6\x97\xA5",
       "2013\xE5\xB9\xB4"
       "6\xE6\x9C\x88"
       "20\xE6\x97\xA5"},
      {"%3$d/%2$02d/%1$d", "20/06/2013"},
      {"%ld.%i.%5d", "2013.6.   20"},
      {"100%% %d", "100% 2013"},
      {"%s %n %@ %d", "%s %n %@ 2013"},
      {"%d %d %d %d", "2013 6 20 0"},
      {"%9$d%", "0%"},
      {"", ""},
  };
  // Conversions left as text use up no value, so the %d after %s, %n and %@ still gets 2013. A
  // fourth %d and position 9 lie outside the three values and print 0.
  for (const auto& [format, text] : rows) EXPECT_EQ(DateUtils::formatIntegers(format, v, 3), text) << format;
}

}  // namespace
