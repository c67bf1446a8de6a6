#include "service/statistics/StatisticSetting.h"

#include <gtest/gtest.h>

#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "testing/support/service/statistics/StatisticTestSupport.h"
#include "testing/fixture/KivoTest.h"

namespace {

class StatisticSettingTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    stattest::useTestBundle(home());
    // Local time is UTC+8: 2026-03-10 09:00:00 local is 01:00:00 UTC.
    platform::TimeZone::setDefaultTimeZone(*platform::TimeZone::timeZoneForSecondsFromGMT(8 * 3600));
  }
  void setLocal(int day, int hour, int minute, int second) {
    const double base = 1773100800;  // 2026-03-10 00:00:00 UTC
    clock().setNow(base + (day - 10) * 86400.0 + (hour - 8) * 3600.0 + minute * 60.0 + second);
  }
  platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
};

TEST_F(StatisticSettingTest, DailyReportIsDueAgainAfterTwoHoursOrOnAnotherDay) {
  StatisticSetting setting;
  EXPECT_TRUE(setting.needReportActive(7));
  setLocal(10, 9, 0, 0);
  setting.updateReportActive(7);
  EXPECT_EQ(defaults().stringForKey("ReportActive_7"), "2026-03-10");
  EXPECT_FALSE(setting.needReportActive(7));
  setLocal(10, 11, 0, 0);
  EXPECT_FALSE(setting.needReportActive(7));  // exactly 7200 s
  setLocal(10, 11, 0, 1);
  EXPECT_TRUE(setting.needReportActive(7));
  EXPECT_TRUE(setting.needReportActive(8));  // another user

  setLocal(10, 23, 59, 0);
  setting.updateReportActive(7);
  setLocal(11, 0, 0, 0);
  EXPECT_TRUE(setting.needReportActive(7));  // a new local day
}

TEST_F(StatisticSettingTest, EmptyOrTimelessStoredDateMakesTheReportDue) {
  StatisticSetting setting;
  setLocal(10, 9, 0, 0);
  defaults().setString("ReportActive_7", "");
  EXPECT_TRUE(setting.needReportActive(7));
  defaults().setString("ReportActive_7", "2026-03-10");
  EXPECT_TRUE(setting.needReportActive(7));  // no time stored
  defaults().setInteger("ReportActiveTime_7", static_cast<int64_t>(clock().nowSeconds()));
  EXPECT_FALSE(setting.needReportActive(7));
}

TEST_F(StatisticSettingTest, UidAboveTheSignedRangeNamesItsKeysWithAMinusSign) {
  EXPECT_EQ(StatisticSetting::getReportActiveUserKey(3000000000u), "ReportActive_-1294967296");
  EXPECT_EQ(StatisticSetting::getReportActiveTimeKey(3000000000u), "ReportActiveTime_-1294967296");
}

TEST_F(StatisticSettingTest, VersionComparison) {
  struct Case {
    const char* stored;
    const char* current;
    int expected;
  };
  const Case cases[] = {
      {"1.2", "1.2.1", -1}, {"1.10", "1.9", 1}, {"2", "2.0", -1},     {"2.3.1", "2.3.1", 0},
      {"1.2a", "1.2", 0},   {"x", "0", 0},      {"1.0.9", "1.1", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatisticSetting::compareVersions(c.stored, c.current), c.expected)
        << c.stored << " vs " << c.current;
  }
}

TEST_F(StatisticSettingTest, FirstVersionCheckStoresTheVersionAndReportsNoUpdate) {
  StatisticSetting setting;
  EXPECT_FALSE(setting.isUpdateFromPreviousVersion());
  EXPECT_EQ(defaults().stringForKey("versionKey"), stattest::kTestVersion);
  EXPECT_FALSE(setting.isUpdateFromPreviousVersion());
  defaults().setString("versionKey", "2.3");
  EXPECT_TRUE(setting.isUpdateFromPreviousVersion());
  defaults().setString("versionKey", "2.10");
  EXPECT_FALSE(setting.isUpdateFromPreviousVersion());  // a downgrade reports nothing
  EXPECT_EQ(defaults().stringForKey("versionKey"), "2.10");
}

TEST_F(StatisticSettingTest, InstallTag) {
  StatisticSetting setting;
  EXPECT_TRUE(setting.isFirstInstall());
  setting.writeFirstInstallTag();
  EXPECT_FALSE(setting.isFirstInstall());
  EXPECT_EQ(defaults().stringForKey("firstRun_statistic"), "not first install");
}

}  // namespace
