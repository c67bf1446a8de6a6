/*
 * Checks the parser from three sides: a table of texts with the type, seconds and readable text
 * they must give, a table of the types with their texts and icons, and one very long input. The
 * expected strings are written out in full, so a change to a display text or icon in the
 * implementation has to be made here as well.
 */
#include "service/im/core/KvPhoneUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(KvPhoneUtilTest, ReadsTheMarkupAnywhereInAText) {
  const struct {
    const char* text;
    bool recognised;
    int32_t type;
    int32_t seconds;
    // A null entry stands for nullopt and is turned into one in the comparison below, as
    // std::string must not be built from a null pointer.
    const char* readable;  // nullptr: none
  } cases[] = {
      {"[zqphone]7:65[/zqphone]", true, 7, 65, "通话结束(01:05)"},
      {"[zqphone]10:3725[/zqphone]", true, 10, 3725, "对方已挂断(01:02:05)"},
      {"[zqphone]8:3600[/zqphone]", true, 8, 3600, "通话结束(01:00:00)"},
      {"[zqphone]9:3599[/zqphone]", true, 9, 3599, "通话结束(59:59)"},
      {"[zqphone]1:0[/zqphone]", true, 1, 0, "未接来电"},
      {"[zqphone]11:40[/zqphone]", true, 11, 40, "其他终端已处理该通话请求"},
      {"hello [zqphone]6:0[/zqphone] there", true, 6, 0, "对方占线"},
      // A later markup counts when an earlier begin tag does not make one.
      {"[zqphone]x [zqphone]2:5[/zqphone]", true, 2, 5, "无人应答"},
      {"[zqphone]14:9[/zqphone]", true, 14, 9, nullptr},  // recognised, but no text for the type
      {"[zqphone]0:5[/zqphone]", false, 0, 0, nullptr},
      {"[zqphone]07:5[/zqphone]", false, 0, 0, nullptr},
      {"[zqphone]7:[/zqphone]", false, 0, 0, nullptr},
      {"[zqphone]7:5", false, 0, 0, nullptr},
      {"[/zqphone]7:5[zqphone]", false, 0, 0, nullptr},
      {"", false, 0, 0, nullptr},
      {"[zqphone]99999999999:99999999999[/zqphone]", true, 2147483647, 2147483647, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Type and seconds are also checked for texts that are no markup: both must be 0. Zero seconds
    // alone does not mean failure, as "1:0" is a valid record.
    EXPECT_EQ(KvPhoneUtil::canParseToKvPhone(std::string(c.text)), c.recognised);
    EXPECT_EQ(KvPhoneUtil::getCallLogType(std::string(c.text)), c.type);
    EXPECT_EQ(KvPhoneUtil::getTimeInfo(std::string(c.text)), c.seconds);
    EXPECT_EQ(KvPhoneUtil::convertToReadableText(std::string(c.text)),
              c.readable ? std::optional<std::string>(c.readable) : std::nullopt);
  }
  // The text around the tags is dropped, and the inner part is returned unparsed.
  EXPECT_EQ(KvPhoneUtil::getKvPhoneStr(std::string("a[zqphone]3:12[/zqphone]b")), "3:12");
  EXPECT_FALSE(KvPhoneUtil::canParseToKvPhone(std::nullopt));
  EXPECT_EQ(KvPhoneUtil::getCallLogType(std::nullopt), 0);
}

TEST(KvPhoneUtilTest, EveryTypeHasItsTextAndIcon) {
  const struct {
    int32_t type;
    const char* text;
    const char* icon;
  } table[] = {
      {1, "未接来电", "ic_call_log_miss.png"},
      {2, "无人应答", "ic_call_log_fail.png"},
      {3, "取消呼出", "ic_call_log_fail.png"},
      {4, "未接通", "ic_call_log_fail.png"},
      {5, "挂断来电", "ic_call_log_fail.png"},
      {6, "对方占线", "ic_call_log_fail.png"},
      {7, "通话结束", "ic_call_log_outgoing.png"},
      {8, "通话结束", "ic_call_log_incoming.png"},
      {9, "通话结束", "ic_call_log_incoming.png"},
      {10, "对方已挂断", "ic_call_log_outgoing.png"},
      {11, "其他终端已处理该通话请求", "ic_call_log_incoming.png"},
      {12, "录音设备正在被其他软件占用，需要关闭此软件才可使用Kivo电话", "ic_call_log_fail.png"},
      {13, "录音设备正在被其他软件占用，需要关闭此软件才可使用Kivo电话", "ic_call_log_miss.png"},
  };
  for (const auto& row : table) {
    EXPECT_EQ(KvPhoneUtil::getCallLogStr(row.type), row.text) << row.type;
    EXPECT_EQ(KvPhoneUtil::convertTypeToImgName(row.type), row.icon) << row.type;
  }
  // 0 and 14 lie just outside the valid range at either end.
  for (int32_t type : {0, 14, -1, 1000}) {
    EXPECT_EQ(KvPhoneUtil::getCallLogStr(type), std::nullopt) << type;
    EXPECT_EQ(KvPhoneUtil::convertTypeToImgName(type), std::nullopt) << type;
  }
}

TEST(KvPhoneUtilTest, LongHostileTextsAreScannedWithoutTrouble) {
  std::string text(200000, '[');
  // Each begin tag is followed by a valid type digit, so the scan gets past the first check before
  // it fails for want of a colon.
  for (int i = 0; i < 20000; ++i) text += "[zqphone]1";
  // The nines extend the type of the last tag, and the colon lets the scan go on to the seconds,
  // which are still missing.
  text += std::string(100000, '9') + ":";
  EXPECT_FALSE(KvPhoneUtil::canParseToKvPhone(text));
  // This completes the last tag only, so the scan has to pass the 19999 failed ones before it.
  text += "5[/zqphone]";
  EXPECT_TRUE(KvPhoneUtil::canParseToKvPhone(text));
  char buffer[64];
  // Ties the format constant to the parser: what it prints must be read back as type 7 with 65
  // seconds.
  snprintf(buffer, sizeof buffer, kKvPhoneFormat, 7, 65);
  EXPECT_EQ(KvPhoneUtil::convertToReadableText(std::string(buffer)), "通话结束(01:05)");
}

}  // namespace
