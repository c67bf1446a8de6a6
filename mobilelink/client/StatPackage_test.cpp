/*
 * Checks which keys a call record puts into the statistics package, the exact bytes of the packet,
 * and the behaviour of the history queue in memory and on file. Most package tests start from one
 * outgoing sample record and change the few fields they are about. The expected bytes are written
 * out by hand, so a change in field order, width or byte order fails here.
 */
#include "mobilelink/client/StatPackage.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"

namespace {

using StatPackageTest = kivotest::KivoTest;

CallStat outgoingRecord() {
  CallStat s;
  s.uid = 7;
  // Two different bytes make the byte order visible: 0x0102 appears in the packet as 02010000.
  s.sid = 0x0102;
  s.appType = 5;
  s.mediaType = 2;
  s.netType = 1;
  s.appVersion = 1;
  s.stopCallReason = 0x1600;
  s.isCaller = true;
  s.callRecvAlertTime = 300;
  s.peerNetType = 6;
  s.isNetworkAvailable = true;
  s.setInfoMaps({{200, kivotest::bytesOf("iPhone")}});
  return s;
}

// Keys come out ascending because the map is ordered, so the expected lists must be sorted too.
std::vector<int16_t> keysOf(const PClientCallStaticPkg& pkg) {
  std::vector<int16_t> keys;
  for (const auto& [k, v] : pkg.mCallStatMap) keys.push_back(k);
  return keys;
}

TEST_F(StatPackageTest, OutgoingAndIncomingCallsCarryTheirKeys) {
  PClientCallStaticPkg out;
  out.convert(outgoingRecord());
  // Eighteen keys. Missing are 105 and 120, which belong to incoming calls, and 117 and 118, as
  // this is neither a debug run nor a failed join.
  EXPECT_EQ(keysOf(out), (std::vector<int16_t>{0, 100, 101, 102, 103, 104, 106, 107, 108, 109, 110, 111, 112, 113,
                                                114, 115, 116, 119}));
  EXPECT_EQ(out.mCallStatMap[103], 300);
  EXPECT_EQ(out.mCallStatMap[115], 2);
  EXPECT_EQ(out.mCallStatMap[112], 1);

  CallStat incoming = outgoingRecord();
  // The record still holds an alert time of 300, yet key 103 must vanish: the direction decides,
  // not whether a value is set.
  incoming.isCaller = false;
  incoming.callPressAcceptOrReject = 1;
  PClientCallStaticPkg in;
  in.convert(incoming);
  EXPECT_EQ(keysOf(in), (std::vector<int16_t>{0, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 119,
                                               120}));
  EXPECT_EQ(in.mCallStatMap[120], 1);
  EXPECT_EQ(in.mCallStatMap[114], 0);
}

TEST_F(StatPackageTest, DebugJoinFailAndExtras) {
  CallStat s = outgoingRecord();
  s.isDebug = 2;
  s.callAllTime = 5000;
  s.setExtras({{110, 1234}, {300, 9}});
  PClientCallStaticPkg pkg;
  pkg.convert(s);
  EXPECT_EQ(pkg.mCallStatMap.count(117), 0u);  // only a debug switch of exactly 1 is reported
  EXPECT_EQ(pkg.mCallStatMap.count(118), 0u);
  EXPECT_EQ(pkg.mCallStatMap[110], 1234);  // an extra replaces the record's own entry
  EXPECT_EQ(pkg.mCallStatMap[300], 9);

  s.isDebug = 1;
  s.isJoinFail = true;
  s.joinFailReqId = 77;
  // Converts into the same package again, so this also covers reuse of an object that already
  // holds entries.
  pkg.convert(s);
  EXPECT_EQ(pkg.mCallStatMap[117], 1);
  EXPECT_EQ(pkg.mCallStatMap[118], 77);
}

TEST_F(StatPackageTest, PacketLayoutWorkedExample) {
  auto packet = PClientCallStaticPkg::pack(outgoingRecord());
  ASSERT_TRUE(packet);
  const platform::Bytes& b = packet->data();
  // 18 number entries and one text of 6 bytes: body 26 + 108 + 10 = 144, packet 154.
  ASSERT_EQ(b.size(), 154u);
  // 34 bytes are the header of 10, the four leading fields of 14, the count of 4 and the first
  // entry of 6. The length 0x9a is 154 and includes the header.
  const platform::Bytes head(b.begin(), b.begin() + 34);
  EXPECT_EQ(head, kivotest::hexBytes("9a000000 c8d00700 c800"   // length, uri 512200, result 200
                                     "07000000 02010000 05000000 0200"  // from uid, sid, app type, media type
                                     "12000000"                         // 18 numbers
                                     "0000 00160000"));                 // key 0: stop reason 0x1600
  // 18 bytes: network type 2, text count 4, key 2, length 2, text 6 and peer network type 2.
  const platform::Bytes tail(b.end() - 18, b.end());
  EXPECT_EQ(tail, kivotest::hexBytes("0100"                         // own network type
                                     "01000000 c800 0600 6950686f6e65"  // one text: key 200, "iPhone"
                                     "0600"));                          // peer network type
}

TEST_F(StatPackageTest, TooLongTextIsRefused) {
  CallStat s = outgoingRecord();
  // 70000 is above 65535, the largest length that 16 bits can say.
  s.setInfoMaps({{200, platform::Bytes(70000, 'x')}});
  EXPECT_FALSE(PClientCallStaticPkg::pack(s));
}

TEST_F(StatPackageTest, HistoryIsBoundedOldestFirst) {
  HistoryQueue queue(3);
  for (uint8_t i = 1; i <= 3; ++i) EXPECT_TRUE(queue.push({i}));
  // False reports the loss of item 1; item 4 is stored all the same, as the polls below show.
  EXPECT_FALSE(queue.push({4}));  // the oldest makes room
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue.poll(), platform::Bytes{2});
  EXPECT_EQ(queue.poll(), platform::Bytes{3});
  EXPECT_EQ(queue.poll(), platform::Bytes{4});
  EXPECT_FALSE(queue.poll());
}

TEST_F(StatPackageTest, HistoryFileRoundTripAndDamage) {
  const std::string path = home() + "/kivo_stat_history";
  HistoryQueue queue(5);
  queue.push({1, 2});
  queue.push({3});
  ASSERT_TRUE(queue.saveToFile(path));
  // Loading pushes {1, 2} and then {3} into a queue of one, so the later push drives out the
  // earlier item.
  auto read = HistoryQueue::loadFromFile(path, 1);  // a smaller bound keeps the newest
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 1u);
  EXPECT_EQ(read->poll(), platform::Bytes{3});

  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "not an archive";
  EXPECT_EQ(HistoryQueue::loadFromFile(path), nullptr);
  EXPECT_EQ(HistoryQueue::loadFromFile(home() + "/missing"), nullptr);
}

}  // namespace
