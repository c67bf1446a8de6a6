#include "media/audioengine/LocalStatistics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "testing/support/media/audioengine/StatTestSupport.h"
#include "media/audioengine/StatisticsUnit.h"
#include "testing/fixture/KivoTest.h"

namespace audiosdk {
namespace {

using namespace std::chrono_literals;

class Records : public IMediaStatisticsListener {
 public:
  void onMediaStatistics(ConnMediaStat* r) override { seen.push_back(*r); }
  std::vector<ConnMediaStat> seen;
};

class LocalStatisticsTest : public kivotest::KivoTest {
 protected:
  FakeConnectionStat conn;
  FakePlayStat play;
  FakeSendStat send;
  StatisticsUnit unit{&conn, &play, nullptr, &send};
  Records records;
  LocalStatistics local{&unit, &records};

  const ConnMediaStat& pass() {
    local.onTimer();
    return records.seen.back();
  }
};

TEST_F(LocalStatisticsTest, FirstPassCountsEverythingAsOneSecond) {
  conn.links = {udpLink(5000, 2000, 80, 0)};
  send.sent = 60;
  send.resent = 4;
  const ConnMediaStat& r = pass();
  EXPECT_EQ(r.intervalMs, 1000);
  EXPECT_EQ(r.bytesReadPerSecond, 5000);
  EXPECT_EQ(r.bytesWritePerSecond, 2000);
  EXPECT_EQ(r.rttMs, 80);
  EXPECT_EQ(r.sentPackets, 60);
  EXPECT_EQ(r.resentPackets, 4);
  clock().advance(500ms);
  conn.links = {udpLink(6000, 2500, 80, 0)};
  send.sent = 85;
  const ConnMediaStat& next = pass();
  EXPECT_EQ(next.intervalMs, 500);
  EXPECT_EQ(next.bytesReadPerSecond, 2000);
  EXPECT_EQ(next.bytesWritePerSecond, 1000);
  EXPECT_EQ(next.sentPackets, 25);
  EXPECT_EQ(next.resentPackets, 0);
}

TEST_F(LocalStatisticsTest, EachRoundTripIsAveragedOverTheLinksThatHaveIt) {
  // Two links know the server round trip, one the peer-ping round trip, and a TCP link adds its bytes.
  LinkStatItem tcp;
  tcp.tcpBytesRead = 1000;
  tcp.tcpBytesWritten = 10;
  tcp.rttMs = 50;
  conn.links = {udpLink(1000, 0, 100, 30), tcp, udpLink(0, 0, -1, -1)};
  const ConnMediaStat& r = pass();
  EXPECT_EQ(r.rttMs, 75);
  EXPECT_EQ(r.rttRs, 30);  // not 30 / 2
  EXPECT_EQ(r.bytesReadPerSecond, 2000);
  EXPECT_EQ(r.bytesWritePerSecond, 10);
}

TEST_F(LocalStatisticsTest, WithoutLinksNothingIsMeasuredAndTheBaselinesStay) {
  conn.links = {udpLink(3000, 3000, 40, 0)};
  pass();
  conn.links.clear();
  clock().advance(1s);
  const ConnMediaStat& none = pass();
  EXPECT_EQ(none.bytesReadPerSecond, 0);
  EXPECT_EQ(none.rttMs, 0);
  conn.links = {udpLink(5000, 3000, 40, 0)};
  clock().advance(1s);
  EXPECT_EQ(pass().bytesReadPerSecond, 2000);
  // A replaced link restarts its counters: no rate in either direction for that pass.
  conn.links = {udpLink(100, 9000, 40, 0)};
  clock().advance(1s);
  const ConnMediaStat& replaced = pass();
  EXPECT_EQ(replaced.bytesReadPerSecond, 0);
  EXPECT_EQ(replaced.bytesWritePerSecond, 0);
}

TEST_F(LocalStatisticsTest, PlayLossRateCoversTheLastFivePasses) {
  for (int i = 0; i < 5; ++i) {
    play.speakers = {{7, 1, 49}};
    clock().advance(1s);
    pass();
  }
  EXPECT_FLOAT_EQ(local.getPlayLossRate(), 0.02f);
  play.speakers = {{7, 0, 50}};  // the first pass leaves the sums
  clock().advance(1s);
  EXPECT_FLOAT_EQ(pass().playLossRate, 4.0f / 250);
}

TEST_F(LocalStatisticsTest, PlayLossRateStaysWhenNothingIsLeftToCount) {
  play.speakers = {{7, 1, 9}};
  EXPECT_FLOAT_EQ(pass().playLossRate, 0.1f);
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(pass().playLossRate, 0.1f) << i;
}

TEST_F(LocalStatisticsTest, TwoSpeakersAddUp) {
  play.speakers = {{7, 3, 47}, {8, 7, 43}};
  EXPECT_FLOAT_EQ(pass().playLossRate, 0.1f);
}

TEST(IntSumTest, KeepsTheSumOfTheLastN) {
  IntSum sum(3);
  for (int v : {1, 2, 3}) sum.push(v);
  EXPECT_EQ(sum.get_sum(), 6);
  sum.push(10);
  EXPECT_EQ(sum.get_sum(), 15);
}

}  // namespace
}  // namespace audiosdk
