/*
 * Checks StatisticInfo's storing rules, its query text with signature, and its escaping, then the
 * heartbeat record built on it. Each test fills a record and compares the whole text or the stored
 * keys, so the fixture has to fix what goes into that text from outside: the clock, the bundle's
 * version and, in two tests, the configuration.
 */
#include "service/statistics/StatisticInfo.h"

#include <gtest/gtest.h>

#include "service/statistics/HeartbeatStatisticInfo.h"
#include "testing/support/service/statistics/StatisticTestSupport.h"
#include "testing/fixture/KivoTest.h"

namespace {

class StatisticInfoTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because home() and clock() are used right after it.
    KivoTest::SetUp();
    stattest::useTestBundle(home());
    // The time is part of both the query text and the signed key, so the expected texts below hold
    // only for this fixed moment.
    clock().setNow(1767225600);  // 2026-01-01 00:00:00 UTC
  }
};

TEST_F(StatisticInfoTest, IntegerZeroIsNotStoredAndKeepsAnEarlierValue) {
  StatisticInfo info;
  info.setIntegerParam(0, "p1");
  EXPECT_FALSE(info.containsKey("p1"));
  info.setIntegerParam(7, "p1");
  info.setIntegerParam(0, "p1");
  EXPECT_EQ(info.numberValueForKey("p1"), 7);
  // An empty key stores nothing, so p1 stays the only entry.
  info.setIntegerParam(3, "");
  EXPECT_TRUE(info.dict().size() == 1);
}

TEST_F(StatisticInfoTest, TextsAreStoredEvenEmptyButNotWhenAbsent) {
  StatisticInfo info;
  info.setStringParam(std::string(), "from");
  info.setStringParam(std::nullopt, "pass");
  EXPECT_TRUE(info.containsKey("from"));
  EXPECT_FALSE(info.containsKey("pass"));
  info.setStringParam(std::string("12"), "p1");
  EXPECT_EQ(info.stringValueForKey("p1"), "12");
  EXPECT_EQ(info.numberValueForKey("p1"), 0);  // a text is no number
  // Only 0 is skipped; a negative number is stored and keeps its sign.
  info.setIntegerParam(-5, "sid");
  EXPECT_EQ(info.stringValueForKey("sid"), "-5");
  EXPECT_EQ(info.stringValueForKey("missing"), "");
}

TEST_F(StatisticInfoTest, QueryTextOrdersActOtherKeysThenSignedCommonParameters) {
  StatisticInfo info;
  info.setStringParam(std::string("a b&c/d"), "imei");
  info.setStringParam(std::string("sjkivoreg"), "act");
  info.setIntegerParam(42, "uid");
  // act comes first although imei was set before it. In the imei value the space becomes %20,
  // while & and / stay as they are.
  EXPECT_EQ(info.getUrlGetParams(),
            "act=sjkivoreg&imei=a%20b&c/"
            "d&uid=42&sys=0&ver=2.3.1&key=73f2cc7b6c40e8797bb9182cb7caef62&time=1767225600");
  EXPECT_EQ(info.toPembaParams(), info.getUrlGetParams());
}

TEST_F(StatisticInfoTest, SigningSaltIsASetting) {
  platform::Value root;
  platform::Value section;
  section.set("signingSalt", "OtherSalt");
  root.set("statistics", section);
  // The new root holds nothing but the salt. Act and time match the test above, so the different
  // key comes from the salt alone.
  platform::Configuration::sharedObject().setRoot(root);
  StatisticInfo info;
  info.setStringParam(std::string("sjkivoreg"), "act");
  EXPECT_EQ(info.getUrlCommonParams(),
            "sys=0&ver=2.3.1&key=cdbfb470bf1c3b63d24ee014a49d4121&time=1767225600");
}

TEST_F(StatisticInfoTest, RecordWithoutActHasNoKeyOrTime) {
  StatisticInfo info;
  info.setIntegerParam(1, "p1");
  EXPECT_EQ(info.getUrlGetParams(), "p1=1&sys=0&ver=2.3.1");
  EXPECT_EQ(StatisticInfo().getUrlGetParams(), "sys=0&ver=2.3.1");
}

TEST_F(StatisticInfoTest, EscapingKeepsDelimitersAndEscapesTheRest) {
  EXPECT_EQ(StatisticInfo::urlEscape("iPhone5.2"), "iPhone5.2");
  EXPECT_EQ(StatisticInfo::urlEscape("x=1&y?z/"), "x=1&y?z/");
  // Each byte of the non-ASCII character is escaped on its own, and the percent sign itself
  // becomes %25.
  EXPECT_EQ(StatisticInfo::urlEscape("\xE4\xB8\xAD 100%\"#"), "%E4%B8%AD%20100%25%22%23");
}

TEST_F(StatisticInfoTest, StatisticUrlUsesTheReportHost) {
  stattest::pointStatisticsAt("report.example:8080");
  StatisticInfo info;
  info.setStringParam(std::string("install"), "act");
  // rfind with position 0 tests for a prefix, so the key and time that follow are not compared
  // here.
  EXPECT_EQ(
      info.toStatisticUrl().rfind("http://report.example:8080/p.php?act=install&sys=0&ver=2.3.1&key=", 0),
      0u);
}

TEST_F(StatisticInfoTest, HeartbeatRecordStartsWithItsFixedKeys) {
  HeartbeatStatisticInfo h;
  EXPECT_EQ(h.stringValueForKey("act"), "sjkivodo");
  for (const char* key : {"imei", "ntm", "s1", "s5", "s6"}) {
    EXPECT_TRUE(h.containsKey(key)) << key;
    EXPECT_EQ(h.stringValueForKey(key), "") << key;
  }
  for (const char* key : {"s2", "s3", "s4"}) EXPECT_EQ(h.stringValueForKey(key), "0") << key;
  for (const char* key : {"sid", "uid", "net", "p1", "p2", "p9", "p10"})
    EXPECT_FALSE(h.containsKey(key)) << key;
  h.setMsg(h.msg() + 1);
  h.setMsg(h.msg() + 1);
  EXPECT_EQ(h.stringValueForKey("s3"), "2");
  h.setSst(12.5);
  EXPECT_EQ(h.stringValueForKey("s2"), "12.5");
  // The stored text keeps the fraction, while sst() cuts 12.5 down to 12.
  EXPECT_EQ(h.sst(), 12);
  h.setSst(900);
  EXPECT_EQ(h.stringValueForKey("s2"), "900");
  h.setVop(1);
  // Nine is act, the five empty texts and the three that start at "0".
  EXPECT_EQ(h.dict().size(), 9u);  // vop never becomes a key
}

}  // namespace
