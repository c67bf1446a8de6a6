/*
 * Checks the window sums, the loss score bands, both peer orders, the wrap-around comparisons and
 * the proxy's retry pause. The plain tests fill records by hand and read their public sums. The
 * retry test needs the media library started first, which the fixture's SetUp() does, and moves
 * the fixture's clock itself, so the 30 s take no real time.
 */
#include "media/p2p/PeerStaticsInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/base/MediaPlatform.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

TEST(PeerStaticsInfoTest, FirstReportCountsAsLossless) {
  PeerStaticsInfo p;
  p.addSendRecvCount(7, 0);
  EXPECT_EQ(p.sendSum, 7u);
  EXPECT_EQ(p.recvSum, 7u);
  // The same report is now stored as given, since the window is no longer empty: 7 more sent, 0
  // more received.
  p.addSendRecvCount(7, 0);
  EXPECT_EQ(p.sendSum, 14u);
  EXPECT_EQ(p.recvSum, 7u);
}

TEST(PeerStaticsInfoTest, WindowsDropTheirOldestEntries) {
  PeerStaticsInfo p;
  EXPECT_EQ(p.averageRtt(), 0u);
  for (uint32_t i = 1; i <= 11; ++i) p.addRtt(i * 10);  // the 11th pushes out 10
  EXPECT_EQ(p.rtts.size(), 10u);
  EXPECT_EQ(p.rttSum, 650u);
  EXPECT_EQ(p.averageRtt(), 65u);
  for (uint32_t i = 1; i <= 21; ++i) p.addSendRecvCount(i, i - 1);
  EXPECT_EQ(p.sends.size(), 20u);
  EXPECT_EQ(p.sendSum, 230u);  // 2 + ... + 21
  EXPECT_EQ(p.recvSum, 210u);  // 1 + ... + 20 (the first report was stored as 1, 1 and left)
}

TEST(PeerStaticsInfoTest, LossScoreBands) {
  struct Case {
    uint32_t sent, received, score;
  } cases[] = {
      {0, 0, 1000000},     // 1/2: 500 per mille
      {398, 398, 10},      // 1/400: 2 per mille
      {98, 96, 100 + 50 * (30 - 20)},   // 3/100
      {98, 90, 1600 + 500 * (90 - 50)},  // 9/100
      {98, 70, 1000000},
      {10, 20, 1600 + 500 * (83 - 50)},  // received above sent counts as sent: 1/12
  };
  for (const Case& c : cases) EXPECT_EQ(PeerLossScore(c.sent, c.received), c.score) << c.sent << " " << c.received;
}

TEST(PeerStaticsInfoTest, SortingPutsTheLossiestAndSlowestLast) {
  PeerStaticsInfo a, b, c;
  // The loss order reads only the two sums, so they may be set without filling the windows. Losing
  // 0, 50 and 5 of 100 scores 45, 1000000 and 5600.
  a.sendSum = 100, a.recvSum = 100;
  b.sendSum = 100, b.recvSum = 50;
  c.sendSum = 100, c.recvSum = 95;
  a.addRtt(300), b.addRtt(10), c.addRtt(50);
  std::vector<PeerStaticsInfo*> peers{&b, &a, &c};
  std::sort(peers.begin(), peers.end(), ComparePeerStaticsInfoByLossRate());
  EXPECT_EQ(peers, (std::vector<PeerStaticsInfo*>{&a, &c, &b}));
  std::sort(peers.begin(), peers.end(), ComparePeerStaticsInfoByRtt());
  EXPECT_EQ(peers, (std::vector<PeerStaticsInfo*>{&b, &c, &a}));
}

// Differences count modulo 2^32: 5 - 0xFFFFFFFB is 10, so 5 follows 0xFFFFFFFB. Equal values are
// where the two comparisons part.
TEST(WrapAroundCompareTest, Table) {
  struct Case {
    uint32_t a, b;
    bool bigger, equalOrBigger;
  } cases[] = {
      {5, 0xFFFFFFFB, true, true},
      {7, 7, false, true},
      {0x7FFFFFFF, 0, false, false},  // exactly 0x7FFFFFFF apart is not bigger
      {0x7FFFFFFE, 0, true, true},
      {0, 1, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isBiggerUint32(c.a, c.b), c.bigger) << c.a << " " << c.b;
    EXPECT_EQ(isEqualOrBiggerUint32(c.a, c.b), c.equalOrBigger) << c.a << " " << c.b;
  }
  EXPECT_TRUE(isProxyUid(0));
  EXPECT_TRUE(isProxyUid(0xFFFFFFFF));
  EXPECT_FALSE(isProxyUid(1));
}

class ServerNodeTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
  }
};

TEST_F(ServerNodeTest, AvailableAgainAfterThirtySeconds) {
  clock().advance(std::chrono::seconds(5));  // the library's tick starts at 0 with the first test
  ServerNode node(0xFFFFFFFF);
  EXPECT_TRUE(node.available());
  node.failed(PlatTickCountMs());
  EXPECT_FALSE(node.available());
  // The pause must be exceeded, not just reached: at exactly 30000 ms the node is still
  // unavailable, one millisecond later it is back.
  clock().advance(std::chrono::milliseconds(30000));
  EXPECT_FALSE(node.available());
  clock().advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(node.available());
  ServerNode zero(1);
  // A stored 0 means "never failed", so a failure at tick 0 is kept as 1.
  zero.failed(0);
  EXPECT_EQ(zero.failedTime(), 1u);
}

}  // namespace
