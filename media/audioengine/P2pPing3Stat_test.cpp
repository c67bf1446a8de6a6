#include "media/audioengine/P2pPing3Stat.h"

#include <gtest/gtest.h>

#include <vector>

namespace audiosdk {
namespace {

// A peer ping with one measure per hop; the last hop's round trip is replaced by the receiver's.
PP2pPing3 ping(uint32_t seq, std::vector<uint32_t> hops) {
  PP2pPing3 p;
  p.seq = seq;
  p.uid = 2;
  for (size_t i = 0; i < hops.size(); ++i) p.measures.emplace_back(100 + i, hops[i]);
  return p;
}

std::vector<uint32_t> figures(P2pPing3Stat& stat) {
  P2pRttResult r;
  stat.getP2pRttStat(r);
  return std::vector<uint32_t>(r.values, r.values + 18);
}

TEST(P2pPing3StatTest, FiguresOfTheDirectPathWithTheReceiversOwnLastHop) {
  P2pPing3Stat stat;
  stat.onPing3(ping(1, {30, 9999}), 50);  // total 80
  stat.onPing3(ping(2, {10, 0}), 30);     // total 40
  stat.onPing3(ping(3, {60, 1}), 60);     // total 120
  // Maximum (120: 60 to the server, 60 from it), minimum (40: 10, 30), means (80: 33, 46).
  EXPECT_EQ(figures(stat), (std::vector<uint32_t>{120, 60, 0, 0, 0, 60, 40, 10, 0, 0, 0, 30, 80, 33, 0, 0, 0, 46}));
  EXPECT_EQ(stat.size(), 0u);
  EXPECT_EQ(figures(stat), std::vector<uint32_t>(18, 0));  // emptied by the read
}

TEST(P2pPing3StatTest, BestPathIsTheLowestMeanAndTiesGoToTheLowerType) {
  P2pPing3Stat stat;
  stat.onPing3(ping(1, {50, 0}), 50);           // direct: 100
  stat.onPing3(ping(2, {20, 30, 0}), 50);       // two servers: 100
  stat.onPing3(ping(3, {10, 10, 10, 0}), 100);  // relay: 130
  EXPECT_EQ(stat.getBestLinkType(), uint32_t(TYPE_DIRECT));
  stat.onPing3(ping(4, {20, 30, 0}), 30);  // two servers now average 90
  EXPECT_EQ(stat.getBestLinkType(), uint32_t(TYPE_MS_MS));
  // The figures come from that path's pings only, and every path's pings are gone afterwards.
  EXPECT_EQ(figures(stat), (std::vector<uint32_t>{100, 20, 30, 0, 0, 50, 80, 20, 30, 0, 0, 30, 90, 20, 30, 0, 0, 40}));
  EXPECT_EQ(stat.size(), 0u);
}

TEST(P2pPing3StatTest, RelayPathHopsAndOnePingGivesEqualFigures) {
  P2pPing3Stat stat;
  stat.onPing3(ping(7, {11, 12, 13, 99}), 14);
  const std::vector<uint32_t> one = {50, 11, 0, 12, 13, 14};
  std::vector<uint32_t> want;
  for (int i = 0; i < 3; ++i) want.insert(want.end(), one.begin(), one.end());
  EXPECT_EQ(figures(stat), want);
}

TEST(P2pPing3StatTest, RepeatedSequenceReplacesAndOtherHopCountsAreDropped) {
  P2pPing3Stat stat;
  stat.onPing3(ping(5, {100, 0}), 100);
  stat.onPing3(ping(5, {10, 0}), 10);  // the same sequence again
  stat.onPing3(ping(6, {10}), 10);      // one hop
  stat.onPing3(ping(8, {1, 1, 1, 1, 1}), 1);
  EXPECT_EQ(stat.size(), 1u);
  EXPECT_EQ(figures(stat)[0], 20u);
  EXPECT_EQ(stat.getBestLinkType(), uint32_t(TYPE_UNKNOWN));
}

TEST(P2pPing3StatTest, APeerFloodingPingsCannotGrowTheRecord) {
  P2pPing3Stat stat;
  for (uint32_t seq = 1; seq <= 10000; ++seq) stat.onPing3(ping(seq, {seq % 100, 0}), 10);
  EXPECT_EQ(stat.size(), P2pPing3Stat::kMaxPingsPerType);
}

}  // namespace
}  // namespace audiosdk
