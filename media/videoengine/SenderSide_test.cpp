#include "media/videoengine/SenderSide.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "media/videoengine/CongestionControlSettings.h"
#include "testing/support/media/videoengine/RateControlTestSupport.h"
#include "media/videoengine/SenderSideModified.h"
#include "media/videoengine/TcpFriendlyEquation.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

using testsupport::engineNowMs;
using testsupport::FakeRateControl;

class SenderSideTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    CongestionControlSettings::instance().setMode(1);
    side_.setControl(&hub_);
    side_.initParam(800000, 800000);  // 100000 bytes/s
    side_.setPacketSize(1000);
  }
  void advance(int ms) { clock().advance(std::chrono::milliseconds(ms)); }
  // An acknowledgement of a transmission sent rttMs ago.
  void sampleRtt(int32_t rttMs) { side_.updateRtt(engineNowMs() - rttMs, 0); }

  FakeRateControl hub_;
  SenderSide side_;
};

TEST_F(SenderSideTest, InitialRatesAreTheHubsCodeRateInBytes) {
  EXPECT_EQ(side_.allowedRate(), 100000);
  EXPECT_EQ(side_.instRate(), 100000);
  EXPECT_EQ(side_.rtt(), 1000);
}

TEST_F(SenderSideTest, RoundTripSmoothing) {
  advance(500);
  sampleRtt(200);
  EXPECT_EQ(side_.rtt(), 200);  // the first sample replaces the initial second
  sampleRtt(100);
  EXPECT_EQ(side_.rtt(), 190);
  sampleRtt(0);
  EXPECT_EQ(side_.rtt(), 171);
  SenderSide fresh;
  fresh.updateRtt(engineNowMs(), 0);
  EXPECT_EQ(fresh.rtt(), 10);  // a zero round trip counts as 10 ms
}

TEST_F(SenderSideTest, WithoutLossTheRateGrowsOncePerRoundTripUpToThreeSixteenthsOfTheSendRate) {
  advance(1000);
  sampleRtt(100);
  side_.onFeedback(1, 0, 0);
  EXPECT_EQ(side_.allowedRate(), 101500);
  advance(50);
  side_.onFeedback(2, 0, 0);
  EXPECT_EQ(side_.allowedRate(), 101500);
  advance(50);
  side_.onFeedback(3, 0, 0);
  EXPECT_EQ(side_.allowedRate(), 103000);
  EXPECT_EQ(side_.instRate(), 103000);
  for (int i = 0; i < 100; ++i) {
    advance(100);
    side_.onFeedback(4 + i, 0, 0);
  }
  EXPECT_EQ(side_.allowedRate(), 150000);  // 3/16 of 800000 bit/s
}

TEST_F(SenderSideTest, WithLossTheRateFollowsTheEquation) {
  advance(1000);
  sampleRtt(100);
  side_.onFeedback(1, 0, 100);
  // X = s / (R f(p)) = 1000 * 1000 / (100 * 0.089)
  EXPECT_EQ(side_.calcRate(), 112359);
  EXPECT_EQ(side_.allowedRate(), 112359);
  EXPECT_EQ(side_.instRate(), 112359);
  // The pacing rate never exceeds twice the hub's send rate.
  hub_.sendRate = 400000;
  side_.onFeedback(2, 0, 100);
  EXPECT_EQ(side_.instRate(), 100000);
}

TEST_F(SenderSideTest, NoFeedbackTimerHalvesTheRateOnlyWithBytesOutstanding) {
  // Before any feedback the timer runs 2 s / X_inst per packet: 20 ms here.
  side_.onPacketSent(1, 1000);
  advance(20);
  side_.checkNoFeedbackTimer();
  EXPECT_EQ(side_.allowedRate(), 100000);
  advance(1);
  side_.checkNoFeedbackTimer();
  EXPECT_EQ(side_.allowedRate(), 50000);
  EXPECT_EQ(side_.instRate(), 50000);
  // Re-armed with nothing sent since: expiry changes nothing.
  advance(100);
  side_.checkNoFeedbackTimer();
  EXPECT_EQ(side_.allowedRate(), 50000);
}

TEST_F(SenderSideTest, FeedbackDisarmsTheTimerOnlyNearItsFirstPacket) {
  advance(1000);
  sampleRtt(100);
  side_.onFeedback(1, 0, 0);
  const int32_t rate = side_.allowedRate();
  side_.onPacketSent(10, 1000);  // mode 1: the timer runs 2 R = 200 ms
  side_.onFeedback(1010, 0, 0);  // 1000 after the timer's first packet: not covered
  advance(201);
  side_.checkNoFeedbackTimer();
  EXPECT_LT(side_.allowedRate(), rate + 1500);
  side_.onPacketSent(2000, 1000);
  side_.onFeedback(2999, 0, 0);
  const int32_t covered = side_.allowedRate();
  advance(500);
  side_.checkNoFeedbackTimer();
  EXPECT_EQ(side_.allowedRate(), covered);
}

TEST_F(SenderSideTest, UnknownModeUsesTwoRoundTrips) {
  CongestionControlSettings::instance().setMode(7);
  advance(1000);
  sampleRtt(100);
  side_.onFeedback(1, 0, 50);
  const int32_t calc = side_.calcRate();
  side_.onPacketSent(5, 1000);
  advance(200);
  side_.checkNoFeedbackTimer();
  EXPECT_EQ(side_.calcRate(), calc);
  advance(1);
  side_.checkNoFeedbackTimer();
  EXPECT_EQ(side_.calcRate(), calc / 2);
}

// Either sender, fed the way its window feeds it: an acknowledgement of a transmission sent `rttMs` ago, then
// a feedback carrying the loss event rate p.
class FedSender {
 public:
  FedSender(platform::ManualClock& clock, bool modified) : clock_(clock), modified_(modified) {
    if (modified)
      side_ = std::make_unique<SenderSideModified>();
    else
      side_ = std::make_unique<SenderSide>();
    hub_.sendRate = 4000000000u;  // no cap from the hub
    side_->setControl(&hub_);
    side_->initParam(800000, 800000);
    side_->setPacketSize(1000);
  }
  void ack(int32_t rttMs, int32_t p) {
    clock_.advance(std::chrono::milliseconds(rttMs));
    const int32_t sendTime = engineNowMs() - rttMs;
    if (modified_)
      static_cast<SenderSideModified&>(*side_).updateRtt(++seq_, sendTime, 0);
    else
      side_->updateRtt(sendTime, 0);
    side_->onFeedback(seq_, 0, p);
  }
  const SenderSide& side() const { return *side_; }

 private:
  platform::ManualClock& clock_;
  bool modified_;
  FakeRateControl hub_;
  std::unique_ptr<SenderSide> side_;
  int32_t seq_ = 0;
};

struct PacingCase {
  bool modified;
  int32_t p;
};

class SenderPacingTest : public kivotest::KivoTest, public ::testing::WithParamInterface<PacingCase> {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    CongestionControlSettings::instance().setMode(2);
  }
};

TEST_P(SenderPacingTest, SubMillisecondRoundTripsPaceAtTheAllowedRate) {
  FedSender s(clock(), GetParam().modified);
  s.ack(0, GetParam().p);  // the clock reads 0 ms for the first round trip
  for (const int32_t rttMs : {1, 2, 1, 0, 2, 2, 1, 2, 0, 1}) {
    s.ack(rttMs, GetParam().p);
    EXPECT_GT(s.side().allowedRate(), 125);
    EXPECT_EQ(s.side().instRate(), s.side().allowedRate()) << "after a sample of " << rttMs << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(BothSenders, SenderPacingTest,
                         ::testing::Values(PacingCase{false, 100}, PacingCase{true, 0}, PacingCase{true, 100}),
                         [](const ::testing::TestParamInfo<PacingCase>& info) {
                           return std::string(info.param.modified ? "Modified" : "Plain") +
                                  (info.param.p ? "WithLoss" : "WithoutLoss");
                         });

TEST_F(SenderSideTest, TheOscillationFactorFollowsTheRoundTripUpAndDown) {
  for (const bool modified : {false, true}) {
    SCOPED_TRACE(modified ? "modified" : "plain");
    FedSender s(clock(), modified);
    const int32_t p = 100;  // with loss every feedback recomputes the pacing rate
    for (int i = 0; i < 40; ++i) s.ack(49, p);
    ASSERT_EQ(s.side().instRate(), s.side().allowedRate());
    // The round trip grows: the first longer sample slows the pacing (the root mean is still 7, the sample's
    // root 10); then the mean climbs to the new root and the pacing is back at the allowed rate.
    s.ack(100, p);
    EXPECT_LT(s.side().instRate(), s.side().allowedRate() * 8 / 10);
    for (int i = 0; i < 40; ++i) s.ack(100, p);
    EXPECT_EQ(s.side().instRate(), s.side().allowedRate());
    // And back: a shorter sample speeds it up until the mean has come down again.
    s.ack(49, p);
    EXPECT_GT(s.side().instRate(), s.side().allowedRate() * 13 / 10);
    for (int i = 0; i < 40; ++i) s.ack(49, p);
    EXPECT_EQ(s.side().instRate(), s.side().allowedRate());
  }
}

// Reaches the modified sender's state for the worked examples.
class ModifiedSender : public SenderSideModified {
 public:
  void set(int32_t calcRate, int32_t p, int32_t allowed) {
    calcRate_ = calcRate;
    lossEventRate_ = p;
    allowedRate_ = allowed;
  }
  RecvSet& set() { return const_cast<RecvSet&>(recvSet()); }
  void expire() {
    outstandingBytes_ = 1;
    onTimerExpired(engineNowMs());
  }
};

class SenderSideModifiedTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    side_.initParam(800000, 800000);
    side_.setPacketSize(1000);
    side_.updateRtt(0, engineNowMs() - 100, 0);
    side_.onFeedback(0, 0, 0);  // the first feedback: initial window
  }
  ModifiedSender side_;
};

TEST_F(SenderSideModifiedTest, FirstFeedbackOpensTheInitialWindow) {
  // W = min(4 s, max(2 s, 4380)) = 4000 bytes per 100 ms round trip.
  EXPECT_EQ(side_.allowedRate(), 40000);
  EXPECT_EQ(side_.instRate(), 40000);
}

TEST_F(SenderSideModifiedTest, SlowStartDoublesUpToTwiceTheLargestReceiveRate) {
  clock().advance(std::chrono::milliseconds(100));
  side_.onFeedback(1, 40000, 0);
  EXPECT_EQ(side_.allowedRate(), 80000);
  clock().advance(std::chrono::milliseconds(100));
  side_.onFeedback(2, 50000, 0);
  EXPECT_EQ(side_.recvLimit(), 100000);
  EXPECT_EQ(side_.allowedRate(), 100000);
  clock().advance(std::chrono::milliseconds(100));
  side_.onFeedback(3, 10000, 0);  // the set keeps its two newest rates and the new one
  EXPECT_EQ(side_.allowedRate(), 100000);
}

TEST_F(SenderSideModifiedTest, DataLimitedFeedbackWithHigherLossScalesTheSet) {
  side_.set().update(0, 40000);
  side_.set().update(0, 20000);
  side_.set(0, 20, side_.allowedRate());
  side_.setDataLimited(true);
  side_.onFeedback(1, 30000, 50);
  // Entries become 34000 and 17000, the rate 25500; the set collapses to the larger, 34000.
  ASSERT_EQ(side_.recvSet().entries().size(), 1u);
  EXPECT_EQ(side_.recvSet().entries().front().rate, 34000);
  EXPECT_EQ(side_.recvLimit(), 68000);
}

TEST_F(SenderSideModifiedTest, TimerExpiryWithLossFallsToAQuarterOfTheEquationRate) {
  side_.set().update(0, 10000);
  side_.set(8000, 50, 8000);
  side_.expire();
  EXPECT_EQ(side_.recvLimit(), 4000);
  EXPECT_EQ(side_.allowedRate(), 4000);
  EXPECT_EQ(side_.recvSet().entries().front().rate, 2000);
}

TEST(RecvSetTest, MaxOfAnEmptySetIsUnlimited) {
  RecvSet s;
  EXPECT_EQ(s.max(), RecvSet::kUnlimited);
  s.update(0, 0);
  EXPECT_EQ(s.max(), RecvSet::kUnlimited);
  s.maximize(1, 500);  // no real maximum yet: the new rate stands
  EXPECT_EQ(s.max(), 500);
}

}  // namespace
}  // namespace videosdk
