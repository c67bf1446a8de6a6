#include "media/audioengine/LinkQualityChecker.h"

#include <gtest/gtest.h>

#include "testing/fixture/LogCapture.h"

namespace audiosdk {
namespace {

TEST(LinkQualityCheckerTest, CountsGapsAsLostAndIgnoresLateSequences) {
  LinkQualityChecker c;
  c.onRecvSeq(5);  // the first one counts as one sent and one received
  EXPECT_EQ(c.sentCount(), 1);
  c.onRecvSeq(6);
  c.onRecvSeq(9);
  EXPECT_EQ(c.recvCount(), 3);
  EXPECT_EQ(c.sentCount(), 5);
  c.onRecvSeq(3);  // within 10 behind: late, ignored
  EXPECT_EQ(c.recvCount(), 3);
}

TEST(LinkQualityCheckerTest, SequenceFarBehindResetsWithItsLogLine) {
  kivotest::LogCapture log;
  LinkQualityChecker c;
  c.onRecvSeq(20);
  c.updateRtt(50);
  c.onRecvSeq(3);
  EXPECT_TRUE(log.contains("reset seq=3, lastSeq=20"));
  EXPECT_EQ(c.rtt(), -1);
  EXPECT_EQ(c.lossRate(), -1);
  EXPECT_EQ(c.getScore(), -1);  // nothing received in the new window
}

TEST(LinkQualityCheckerTest, SmoothsTheRoundTrip) {
  LinkQualityChecker c;
  c.updateRtt(100);
  EXPECT_EQ(c.rtt(), 100);
  c.updateRtt(20);
  EXPECT_EQ(c.rtt(), 90);  // (20 + 700) / 8
}

TEST(LinkQualityCheckerTest, ScoreIsTheRoundTripTimesTheLossPenalty) {
  struct Case {
    int sent, received, lossRate, factor;
  } cases[] = {{20, 20, 5, 1}, {20, 14, 32, 3}, {20, 17, 19, 2}, {20, 10, 50, 4}};
  for (const Case& k : cases) {
    LinkQualityChecker c;
    c.updateRtt(40);
    // Sequences 0..sent-1 of which the first `received` arrive, the gap counted by the last one.
    for (int s = 0; s < k.received - 1; ++s) c.onRecvSeq(s);
    c.onRecvSeq(k.sent - 1);
    EXPECT_EQ(c.getScore(), 40 * k.factor) << k.sent << "/" << k.received;
    EXPECT_EQ(c.lossRate(), k.lossRate);
    EXPECT_EQ(c.getScore(), -1) << "the window closed";
  }
}

TEST(LinkQualityCheckerTest, TenSilentTicksResetOnTheEleventh) {
  LinkQualityChecker c;
  c.updateRtt(10);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(c.tick()) << i;
  EXPECT_FALSE(c.tick());
  EXPECT_EQ(c.noAckTicks(), 1);
  EXPECT_EQ(c.noRecvTicks(), 1);
  EXPECT_EQ(c.rtt(), -1);
  EXPECT_EQ(c.nextSeq(), 0u);
}

}  // namespace
}  // namespace audiosdk
