#include "media/audioengine/CalcuMediaLinkLoss.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "testing/support/media/audioengine/AudioTestSupport.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace audiosdk {
namespace {

VoiceFrame frame(int seq, uint8_t flag = 0x80, uint32_t ts = 0) {
  VoiceFrame f;
  f.seq = seq;
  f.flag = flag;
  f.timestamp = ts;
  return f;
}

std::vector<int> dist(CalcuMediaLinkLoss& c) {
  const std::array<int, 7> loss = c.getLinkLossArray();
  return std::vector<int>(loss.begin(), loss.end());
}

class CalcuMediaLinkLossTest : public kivotest::KivoTest {
 protected:
  DebugLogScope debugLines_;
};

TEST_F(CalcuMediaLinkLossTest, WindowOfFiveSecondsAtFortyMsKeepsAtMost124Slots) {
  CalcuMediaLinkLoss c(5000, 40);
  EXPECT_EQ(c.delaySize(), 125);
  EXPECT_EQ(c.capacity(), 250);
  for (int i = 0; i < 300; ++i) c.linkIn(frame(2 * i));
  EXPECT_EQ(c.count(), 124);
  EXPECT_EQ(c.getLinkInCount(), 300u);
  EXPECT_EQ(dist(c), std::vector<int>(7, 0));
}

TEST_F(CalcuMediaLinkLossTest, ReleasedNormalSlotsCountRunsOfLoss) {
  CalcuMediaLinkLoss c(200, 40);  // 5 frames held, 10 slots
  c.linkIn(frame(0));
  c.linkIn(frame(2));
  c.linkIn(frame(8));   // spans five slots: the first is released
  c.linkIn(frame(16));  // releases 2, the two holes and 8
  EXPECT_EQ(dist(c), (std::vector<int>{2, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(c.getLinkNormalCount(), 2u);
}

TEST_F(CalcuMediaLinkLossTest, OnlyNormalFramesTakePartInTheLossCount) {
  CalcuMediaLinkLoss c(200, 40);
  c.linkIn(frame(0));
  c.linkIn(frame(2, 0x84));  // resent
  c.linkIn(frame(4, 0x00));  // standard form
  c.linkIn(frame(6));
  c.linkIn(frame(8));
  c.linkIn(frame(10));
  // 0 released first, then 2 (resent only): 6 released later finds 2 and 4 missing.
  c.linkIn(frame(14));
  EXPECT_EQ(c.getLinkInCount(), 6u);  // the standard-form frame has no bit 7
  EXPECT_EQ(dist(c)[0], 2);
  EXPECT_EQ(dist(c)[2], 1);
}

TEST_F(CalcuMediaLinkLossTest, SameFrameTwiceIsADuplicateOnlyWithBit7) {
  CalcuMediaLinkLoss c(5000, 40);
  c.linkIn(frame(100));
  c.linkIn(frame(100));
  c.linkIn(frame(102, 0x00));
  c.linkIn(frame(102, 0x00));
  EXPECT_EQ(c.getLinkDupCount(), 1u);
}

TEST_F(CalcuMediaLinkLossTest, FarJumpAheadRestartsAndNearJumpReleasesTheOldest) {
  kivotest::LogCapture log;
  CalcuMediaLinkLoss c(5000, 40);
  c.linkIn(frame(0));
  c.linkIn(frame(2 * 300));  // 300 ahead of a 250-slot ring
  EXPECT_TRUE(log.contains("[link-loss]too many,seq:0"));
  EXPECT_TRUE(log.contains("LINK_PUT_TOO_MANY, distance:300"));
  c.linkIn(frame(2 * (300 + 3001)));
  EXPECT_TRUE(log.contains("[link-loss]MAX_DROPCOUNT, initOrigin:3301"));
  EXPECT_EQ(c.count(), 1);
}

TEST_F(CalcuMediaLinkLossTest, TwentyFramesFarBehindRestartTheWindow) {
  kivotest::LogCapture log;
  CalcuMediaLinkLoss c(5000, 40);
  c.linkIn(frame(2 * 1000));
  c.linkIn(frame(2 * 990));  // late: dropped
  EXPECT_TRUE(log.contains("disorder happen,curSeq:1980,origin:1000"));
  for (int i = 0; i < 19; ++i) c.linkIn(frame(2 * (500 + i)));
  EXPECT_FALSE(log.contains("start roll back now."));
  c.linkIn(frame(2 * 519));
  EXPECT_TRUE(log.contains("start roll back now."));
  EXPECT_EQ(c.count(), 1);
  c.linkIn(frame(2 * 520));
  EXPECT_EQ(c.count(), 2);
}

TEST_F(CalcuMediaLinkLossTest, DelayEstimateIsOneAndAHalfTimesTheLargestVariation) {
  CalcuMediaLinkLoss c(5000, 40);
  EXPECT_EQ(c.getDelayEstimate(), 0);
  VoiceFrame a = frame(100, 0x80, 1000);
  c.linkIn(a);
  EXPECT_EQ(c.addFrame(a, true), 1);
  clock().advance(std::chrono::milliseconds(100));
  VoiceFrame b = frame(102, 0x80, 1040);
  c.linkIn(b);
  EXPECT_EQ(c.addFrame(b, true), 1);
  EXPECT_EQ(c.getDelayEstimate(), 90);  // |100 - 40| = 60
}

TEST_F(CalcuMediaLinkLossTest, DelayOverAGapAddsTheMissingFramesPlayingTime) {
  CalcuMediaLinkLoss c(5000, 40);
  VoiceFrame a = frame(100, 0x80, 1000);
  c.linkIn(a);
  c.addFrame(a, true);
  clock().advance(std::chrono::milliseconds(120));
  VoiceFrame b = frame(106, 0x80, 1120);  // two frames missing, on time
  c.linkIn(b);
  c.addFrame(b, true);
  EXPECT_EQ(c.getDelayEstimate(), 120);  // (0 + 2 * 40) * 3 / 2
}

// Sender time stamps are a wrapping 32-bit millisecond count: a wrap is a normal step, and a jump of about
// 2^31 ms (a restarted or hostile sender) counts as no more than the five-second window.
TEST_F(CalcuMediaLinkLossTest, TimeStampStepsAreTakenAcrossTheWrapAndBoundedByTheWindow) {
  struct Case {
    uint32_t first, second;
    int estimate;
  } cases[] = {
      {0xFFFFFFE8u, 0x00000010u, 90},    // 40 ms across the wrap, arriving 100 ms apart
      {1000, 1000 + 0x80000000u, 7500},  // the largest step either way
      {1000, 1000 + 0x7FFFFFF0u, 7500},  // just short of it, forward
      {1000, 1000 + 0x80000010u, 7500},  // just short of it, backward
      {0x80000000u, 0x7FFFFFFFu, 151},   // 1 ms back over the sign bit: variation 101
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.second);
    CalcuMediaLinkLoss c(5000, 40);
    VoiceFrame a = frame(100, 0x80, k.first);
    c.linkIn(a);
    c.addFrame(a, true);
    clock().advance(std::chrono::milliseconds(100));
    VoiceFrame b = frame(102, 0x80, k.second);
    c.linkIn(b);
    c.addFrame(b, true);
    EXPECT_EQ(c.getDelayEstimate(), k.estimate);
  }
}

TEST_F(CalcuMediaLinkLossTest, AddFrameOutsideTheWindowOrBeforeAnyFrameIsRefused) {
  CalcuMediaLinkLoss c(5000, 40);
  EXPECT_EQ(c.addFrame(frame(10), true), 0);
  c.linkIn(frame(10));
  EXPECT_EQ(c.addFrame(frame(12), true), 0);
  EXPECT_EQ(c.addFrame(frame(8), true), 0);
}

}  // namespace
}  // namespace audiosdk
