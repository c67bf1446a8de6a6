/*
 * Checks that a CallStat comes back unchanged from a keyed archive, that keys absent from an
 * archive leave default values, and how the description prints numbers. filledRecord supplies the
 * sample, roundTrip sends a copy of it through archiver and unarchiver, and the tests compare
 * records with CallStat's own operator==.
 */
#include "mobilelink/client/CallStat.h"

#include <gtest/gtest.h>

#include "mobilelink/client/StatPackage.h"
#include "platform/foundation/KeyedArchiver.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"

namespace {

class CallStatTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    CallStat::registerForArchives();
  }
  // Gives null both when archiving fails and when the decoded object is not a CallStat, so a
  // caller checks the result before dereferencing it.
  static std::shared_ptr<CallStat> roundTrip(const CallStat& stat) {
    auto archived = platform::KeyedArchiver::archivedDataWithRootObject(
        platform::Value(std::static_pointer_cast<platform::Object>(std::make_shared<CallStat>(stat))));
    if (!archived) return nullptr;
    auto object = platform::KeyedUnarchiver::unarchiveObjectWithData(*archived).asObject();
    return std::dynamic_pointer_cast<CallStat>(object);
  }
};

CallStat filledRecord() {
  // The values 11 to 23 are each used once, so two of those fields swapped in the archive would
  // break the comparison. The negative sid covers the sign.
  CallStat s;
  s.uid = 0x12345678;
  s.sid = -7;
  s.appType = 5;
  s.mediaType = 3;
  s.netType = 6;
  s.appVersion = 1;
  s.callStartReqTime = 11;
  s.callReqChannTime = 12;
  s.callStartCallTime = 13;
  s.callRecvAlertTime = 14;
  s.callStartCallResTime = 15;
  s.callJoinChannTime = 16;
  s.callLoginMSTime = 17;
  s.callFirstVoiceTime = 18;
  s.callBrokenTime = 19;
  s.callBrokenCount = 20;
  s.callAllTime = 21;
  s.stopCallReason = 0x1600;
  s.isCaller = true;
  s.peerOnlineStatus = 4;
  s.isLinkdConnected = true;
  s.isNetworkAvailable = true;
  s.peerNetType = 3;
  s.isDebug = 1;
  s.isJoinFail = true;
  s.joinFailReqId = 22;
  s.videoDuration = 23;
  s.callPressAcceptOrReject = 2;
  s.setExtras({{110, 99}, {-3, 7}});
  s.setInfoMaps({{200, kivotest::bytesOf("iPhone")}});
  return s;
}

TEST_F(CallStatTest, ArchiveRoundTripKeepsEveryField) {
  const CallStat written = filledRecord();
  auto read = roundTrip(written);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(*read == written);
  // Guards the check above: an operator== that accepted everything would pass it, but fails here
  // on a single changed field.
  CallStat other = written;
  other.callPressAcceptOrReject = 1;
  EXPECT_FALSE(other == written);
}

TEST_F(CallStatTest, MissingKeysReadAsZeroOrEmpty) {
  // An older file: only a few keys of the record.
  platform::KeyedArchiver coder;
  coder.encodeInt32(42, "uid");
  coder.encodeInt32(0x1200, "stopCallReason");
  auto bytes = coder.finishEncoding();
  ASSERT_TRUE(bytes);
  platform::KeyedUnarchiver reader(*bytes);
  auto read = CallStat::initWithCoder(reader);
  EXPECT_EQ(read->uid, 42);
  EXPECT_EQ(read->stopCallReason, 0x1200);
  CallStat expected;
  expected.uid = 42;
  expected.stopCallReason = 0x1200;
  EXPECT_TRUE(*read == expected);
}

TEST_F(CallStatTest, DescriptionStartsWithHexUid) {
  CallStat s;
  s.uid = 255;
  s.stopCallReason = 4608;
  const std::string text = s.description();
  // rfind from position 0 can match only at the start, which makes this a prefix test. 255 prints
  // as FF, while 4608 below stays decimal.
  EXPECT_EQ(text.rfind("uid = FF; sid = 0; ", 0), 0u) << text;
  EXPECT_NE(text.find("stopCallReason = 4608; "), std::string::npos);
  EXPECT_EQ(text.find("videoDuration"), std::string::npos);
}

}  // namespace
