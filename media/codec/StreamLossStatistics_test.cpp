#include "media/codec/StreamLossStatistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void Feed(StreamLossStatistics& stats, uint64_t key, const std::vector<uint32_t>& seqs) {
  for (uint32_t s : seqs) stats.OnPacket(key, s);
}

std::vector<uint32_t> Range(uint32_t from, uint32_t count) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(from + i);
  return out;
}

TEST(StreamLossStatisticsTest, FreshObjectAndStreamBookkeeping) {
  StreamLossStatistics stats(7);
  stats.Compute();
  EXPECT_EQ(stats.GetLossRate(), 0u);
  EXPECT_EQ(stats.GetFirstTotal(), 0u);
  EXPECT_EQ(stats.GetFourthTotal(), 0u);
  stats.AddStream(1);
  StreamLossCalculater* first = stats.calculator(1);
  stats.AddStream(1);
  EXPECT_EQ(stats.calculator(1), first);  // the same key keeps its calculator
  stats.RemoveStream(2);                  // unknown: nothing changes
  EXPECT_EQ(stats.calculator(1), first);
  stats.RemoveStream(1);
  EXPECT_EQ(stats.calculator(1), nullptr);
  stats.OnPacket(1, 5);  // a stream not added is ignored
}

TEST(StreamLossStatisticsTest, ReportsTheLossOfTheFedStreams) {
  StreamLossStatistics stats(7);
  stats.AddStream(1);
  stats.AddStream(2);
  // Stream 1: 0..499 with 10..19 never arriving; stream 2: 0..299 with 50 and 51 arriving late.
  for (uint32_t s : Range(0, 500))
    if (s < 10 || s >= 20) stats.OnPacket(1, s);
  std::vector<uint32_t> late = Range(0, 50);
  for (uint32_t s : Range(52, 20)) late.push_back(s);
  late.push_back(51);
  late.push_back(50);
  late.push_back(51);  // a duplicate counts once
  for (uint32_t s : Range(72, 228)) late.push_back(s);
  Feed(stats, 2, late);
  stats.Compute();
  // Stream 1 settles 490 received and 10 lost; stream 2 300 received, 2 of them late.
  EXPECT_EQ(stats.GetFirstTotal(), 790u);
  EXPECT_EQ(stats.GetFourthTotal(), 2u);
  EXPECT_EQ(stats.GetLossRate(), 12u);  // 1000 * 10 / 800, truncated
  // The computation cleared the counters: the next period starts from nothing.
  stats.Reset();
  stats.Compute();
  EXPECT_EQ(stats.GetLossRate(), 0u);
  EXPECT_EQ(stats.GetFirstTotal(), 0u);
}

TEST(StreamLossStatisticsTest, LossRateIsTruncatedAndLateNumbersAreNotLoss) {
  StreamLossCalculater c(nullptr, 7, 1);
  // 0, then 3: 1 and 2 are missing but within the window, so not yet lost.
  c.OnPacket(0);
  c.OnPacket(3);
  EXPECT_EQ(c.lostCount(), 0u);
  // 204 moves the window past 1 and 2 (and 4..203 go missing, within the window).
  c.OnPacket(204);
  EXPECT_EQ(c.lostCount(), 2u);
  c.OnPacket(2);  // too late: already given up, ignored
  EXPECT_EQ(c.firstCount(), 3u);
  EXPECT_EQ(c.totalCount(), 5u);

  StreamLossStatistics stats(1);
  stats.AddStream(9);
  // One number lost out of three settled: 333 per mille. 202 settles 1 as lost; 2..201 stay pending.
  Feed(stats, 9, {0, 202});
  stats.Compute();
  EXPECT_EQ(stats.GetLossRate(), 333u);
}

TEST(StreamLossStatisticsTest, WrapAndRestartOfTheNumbering) {
  StreamLossCalculater c(nullptr, 7, 1);
  for (uint32_t s : Range(0xFFFFFFF0u, 32)) c.OnPacket(s);  // runs through the wrap
  EXPECT_EQ(c.firstCount(), 32u);
  EXPECT_EQ(c.lostCount(), 0u);
  c.OnPacket(100000);  // a jump far ahead restarts the numbering and is not loss
  EXPECT_EQ(c.lostCount(), 0u);
  EXPECT_EQ(c.totalCount(), 33u);
}

}  // namespace
