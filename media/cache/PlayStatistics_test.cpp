/*
 * Tests the statistics record and its collector at their edges: wrap-around order, truncating
 * averages, saturating counters, size caps and what a reset keeps. The record tests work on a
 * local PlayStatics, while the collector tests go through the process-wide instance, which the
 * fixture drops before and after each test so that no records carry over. The last test removes
 * and replaces records while a second thread feeds them.
 */
#include "media/cache/PlayStatistics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/support/media/base/MediaTestHost.h"

namespace {

class PlayStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::StartLibrary();
    mediatest::ClearLines();
    QualityStatisticsMgr::Release();
  }
  void TearDown() override { QualityStatisticsMgr::Release(); }
};

TEST(IsBiggerUint32, WrapAwareOrderStopsShortOfHalfTheRange) {
  struct Case {
    uint32_t a, b;
    bool bigger;
  };
  // 1 is two steps ahead of 0xFFFFFFFF. 0x7FFFFFFE is the largest distance that still counts as
  // bigger, and 0x7FFFFFFF is the first that does not.
  const Case cases[] = {{5, 5, false},          {1, 0xFFFFFFFF, true},  {0x7FFFFFFE, 0, true},
                        {0x7FFFFFFF, 0, false}, {0x80000000, 0, false}, {0, 1, false}};
  for (const Case& c : cases) EXPECT_EQ(isBiggerUint32(c.a, c.b), c.bigger) << c.a << " " << c.b;
}

TEST_F(PlayStatisticsTest, RoundTripKeepsTheWrapAwareSmallestPerKeyAndAveragesKeys) {
  PlayStatics s;
  s.UpdateTotalRtt(1, 100);
  s.UpdateTotalRtt(1, 80);
  s.UpdateTotalRtt(1, 120);
  EXPECT_EQ(s.GetTotalRtt(), 80u);
  s.UpdateTotalRtt(2, 5);
  s.UpdateTotalRtt(2, 0xFFFFFFF0);
  s.Reset();
  EXPECT_EQ(s.GetTotalRtt(), 0u);
  s.UpdateTotalRtt(3, 5);
  s.UpdateTotalRtt(3, 0xFFFFFFF0);
  s.UpdateTotalRtt(4, 100);
  s.Reset();
  s.UpdateTotalRtt(5, 100);
  s.UpdateTotalRtt(6, 51);
  // The mean of the two keys, (100 + 51) / 2, truncates to 75.
  EXPECT_EQ(s.GetTotalRtt(), 75u);
}

TEST_F(PlayStatisticsTest, PendingPacketsAreCappedAndTimedOnce) {
  PlayStatics s;
  // One more than the cap, so adding 1001 pushes out 1 and removing 1 below times nothing.
  for (uint32_t seq = 1; seq <= 1001; ++seq) s.AddPendingPacket(seq, 1000);
  EXPECT_EQ(s.PendingPacketCount(), 1000u);
  s.RemovePendingPacket(1, 1500);  // the smallest went
  EXPECT_EQ(s.GetPendDelay(), 0u);
  s.AddPendingPacket(2, 1400);  // a stored sequence keeps its first time
  s.RemovePendingPacket(2, 1500);
  // 1500 less the first time of 1000. If the second add had replaced that time, this would be 100.
  EXPECT_EQ(s.GetPendDelay(), 500u);
  s.RemovePendingPacket(2, 9000);
  EXPECT_EQ(s.GetPendDelay(), 500u);
}

TEST_F(PlayStatisticsTest, FirstFrameDelayIsMeasuredOnceAndReportedOnce) {
  PlayStatics s;
  s.SetRecvStreamIdTime(1000);
  s.SetPublisherUid(42);
  s.OnVideoFrameWatched(7, 1300);
  EXPECT_EQ(s.GetWatchDelay(), 300u);
  EXPECT_EQ(s.GetWatchState(), 1u);
  EXPECT_TRUE(mediatest::HasLine("42 WatchTime 1300, RecvStreamIDTime 1000, deltatime 300, fid 7"));
  mediatest::ClearLines();
  // The state is 1 by now, so this frame neither changes the delay nor writes a log line.
  s.OnVideoFrameWatched(8, 5000);
  EXPECT_EQ(s.GetWatchDelay(), 300u);
  EXPECT_EQ(mediatest::Lines().size(), 0u);
  s.SetWatchState(2);
  s.Reset();
  EXPECT_EQ(s.GetWatchDelay(), 0u);
  EXPECT_EQ(s.GetWatchState(), 2u);
}

TEST_F(PlayStatisticsTest, ResetZeroesIntervalFiguresAndKeepsTheRest) {
  PlayStatics s;
  s.AddPlayCount(0);
  s.AddLossCount(0, 3);
  s.AddJitterChange(0);
  s.AddLateCount();
  s.AddResendCount();
  s.AddPlayDelay(10);
  s.AddPlayDelay(21);
  s.AddSyncDelta(7);
  s.AddPendingPacket(9, 100);
  s.AddDecodeTime(3000, 50);
  EXPECT_EQ(s.GetPlayCount(0), 4u);
  EXPECT_EQ(s.GetLossCount(0), 3u);
  EXPECT_EQ(s.GetPlayDelay(), 15u);
  s.Reset();
  EXPECT_EQ(s.GetPlayCount(0), 0u);
  EXPECT_EQ(s.GetLossCount(0), 0u);
  EXPECT_EQ(s.GetJitterChange(0), 0u);
  EXPECT_EQ(s.GetLateCount(), 0u);
  EXPECT_EQ(s.GetResendCount(), 0u);
  EXPECT_EQ(s.GetPlayDelay(), 0u);
  EXPECT_EQ(s.GetSyncDelta(), 0u);
  EXPECT_EQ(s.PendingPacketCount(), 1u);
  EXPECT_EQ(s.DecodeTimeCount(), 1u);
}

TEST_F(PlayStatisticsTest, CountersSaturateInsteadOfWrapping) {
  PlayStatics s;
  s.AddLossCount(0, 0xFFFFFFF0);
  // 0xFFFFFFF0 plus 0x20 does not fit in 32 bits. Losses feed both counters, so both stop at the
  // maximum.
  s.AddLossCount(0, 0x20);
  EXPECT_EQ(s.GetLossCount(0), 0xFFFFFFFFu);
  EXPECT_EQ(s.GetPlayCount(0), 0xFFFFFFFFu);
  s.AddPlayCount(0);
  EXPECT_EQ(s.GetPlayCount(0), 0xFFFFFFFFu);
  // Averages of large values keep their true mean.
  s.AddTotalDelay(0xF0000000);
  s.AddTotalDelay(0xF0000000);
  // The two values add up to 0x1E0000000, which a 32-bit sum could not hold.
  EXPECT_EQ(s.GetTotalDelay(), 0xF0000000u);
}

TEST_F(PlayStatisticsTest, DecodeTimesWithoutSynchronisationStayBounded) {
  PlayStatics s;
  // Time stamps cross the 32-bit wrap: the oldest (not the numerically smallest) ones go first.
  for (uint32_t i = 0; i < kMaxDecodeTimes + 50; ++i) s.AddDecodeTime(0xFFFFFF00u + i * 40, i);
  EXPECT_EQ(s.DecodeTimeCount(), kMaxDecodeTimes);
  // The entry put in beforehand shows that the output is cleared before it is filled.
  std::map<uint32_t, uint32_t> taken{{1, 1}};
  s.TakeDecodeTimes(&taken);
  EXPECT_EQ(taken.size(), kMaxDecodeTimes);
  // The stamps wrap at i = 7, which gives 0x18. 1050 adds against a cap of 1000 drop i = 0 to 49,
  // among them the numerically largest stamps.
  EXPECT_EQ(taken.count(0xFFFFFF00u), 0u);
  EXPECT_EQ(taken.count(0xFFFFFF00u + 49 * 40), 0u);
  EXPECT_EQ(taken.count(0xFFFFFF00u + 50 * 40), 1u);
  EXPECT_EQ(taken.at(0xFFFFFF00u + (kMaxDecodeTimes + 49) * 40), kMaxDecodeTimes + 49);
  EXPECT_EQ(s.DecodeTimeCount(), 0u);
}

TEST_F(PlayStatisticsTest, CollectorAddsFindsAndRemovesRecordsPerAppAndStream) {
  auto mgr = QualityStatisticsMgr::Instance();
  mgr->AddPlayStatics(3, 10, std::make_shared<PlayStatics>());
  mgr->AddPlayStatics(3, 11, std::make_shared<PlayStatics>());
  EXPECT_TRUE(mgr->HasPlayStatics(3, 10));
  EXPECT_FALSE(mgr->HasPlayStatics(4, 10));
  std::map<uint64_t, PlayStaticsRef> app;
  mgr->GetAppPlayStatics(3, &app);
  EXPECT_EQ(app.size(), 2u);
  mediatest::ClearLines();
  // Stream 99 is not stored, so the removal returns before its log line.
  mgr->RemovePlayStatics(3, 99);
  EXPECT_EQ(mediatest::Lines().size(), 0u);
  mgr->RemovePlayStatics(3, 10);
  mgr->RemovePlayStatics(3, 11);
  EXPECT_TRUE(mediatest::HasLine("remove play statics appid 3, stream 11"));
  mgr->GetAppPlayStatics(3, &app);
  EXPECT_TRUE(app.empty());
  EXPECT_EQ(QualityStatisticsMgr::Find(3, 10), nullptr);
}

TEST_F(PlayStatisticsTest, RecordRemovedOnOneThreadStaysUsableWhereAnotherHoldsIt) {
  auto mgr = QualityStatisticsMgr::Instance();
  mgr->AddPlayStatics(5, 1, std::make_shared<PlayStatics>());
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> fed{0};
  std::thread feeder([&] {
    while (!stop.load()) {
      if (PlayStaticsRef r = QualityStatisticsMgr::Find(5, 1)) {
        r->AddPlayCount(0);
        r->AddDecodeTime(fed.load(), 1);
        ++fed;
      }
    }
  });
  for (int i = 0; i < 200; ++i) {
    QualityStatisticsMgr::Instance()->RemovePlayStatics(5, 1);
    QualityStatisticsMgr::Instance()->AddPlayStatics(5, 1, std::make_shared<PlayStatics>());
    if (i % 50 == 0) QualityStatisticsMgr::Release();
    // Added again because the release just before may have dropped the collector. The next
    // Instance call then makes an empty one, and the lookup after the loop needs a record in it.
    QualityStatisticsMgr::Instance()->AddPlayStatics(5, 1, std::make_shared<PlayStatics>());
  }
  PlayStaticsRef held = QualityStatisticsMgr::Find(5, 1);
  ASSERT_NE(held, nullptr);
  QualityStatisticsMgr::Release();
  held->AddPlayCount(0);  // still alive for its holder
  EXPECT_GE(held->GetPlayCount(0), 1u);
  stop = true;
  feeder.join();
}

}  // namespace
