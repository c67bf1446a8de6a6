/*
 * Drives ReceiverSide with hand-made packet sequences on the fixture's clock and checks its two
 * outputs: the notifier's feedback and loss calls, and the list of loss events. Events are held
 * newest first, so front() is the latest and back() the oldest. The congestion mode lives in a
 * shared instance, so each test sets it before delivering packets. Missing sequence numbers stand
 * for losses, and their times are inferred from the packets around them.
 */
#include "media/videoengine/ReceiverSide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "media/videoengine/CongestionControlSettings.h"
#include "testing/support/media/videoengine/RateControlTestSupport.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

using testsupport::engineNowMs;

class RecordingNotifier : public IReceiverNotifier {
 public:
  struct Feedback {
    int32_t seq, p, rate;
  };
  void onFeedback(int32_t seq, int32_t p, int32_t rate) override { feedbacks.push_back({seq, p, rate}); }
  void onLoss(int32_t seq) override { losses.push_back(seq); }

  std::vector<Feedback> feedbacks;
  std::vector<int32_t> losses;
};

class ReceiverSideTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    start_ = engineNowMs();
  }
  // Delivers seq at `atMs` after the test's start.
  void receive(int32_t seq, int32_t atMs, int32_t size = 1000) {
    // Counted from the current clock, so a time already passed delivers at once and the clock
    // never goes back.
    const int32_t wait = start_ + atMs - engineNowMs();
    if (wait > 0) clock().advance(std::chrono::milliseconds(wait));
    side_.onPacketReceived(seq, 0, size);
  }
  // Delivers first..last, 10 ms apart from `atMs`, skipping `lost`.
  int32_t stream(int32_t first, int32_t last, int32_t atMs, std::vector<int32_t> lost = {}) {
    // The time advances for a lost number too, so packet s belongs at atMs + 10 * (s - first) and
    // each loss leaves a hole in time.
    for (int32_t s = first; s <= last; ++s, atMs += 10) {
      if (std::find(lost.begin(), lost.end(), s) == lost.end()) receive(s, atMs);
    }
    return atMs;
  }
  std::vector<int32_t> firstLost() const {
    std::vector<int32_t> v;
    // Names each event by its first lost packet, newest event first; an event must hold at least
    // one number.
    for (const auto& e : side_.lossEvents()) v.push_back(e->lostSeqs.front());
    return v;
  }

  RecordingNotifier notifier_;
  // Keeps a pointer to notifier_, which is declared first and so outlives it.
  ReceiverSide side_{&notifier_};
  int32_t start_ = 0;
};

TEST_F(ReceiverSideTest, SingleGapIsALossOnlyInModeOne) {
  for (int32_t mode : {1, 2}) {
    CongestionControlSettings::instance().setMode(mode);
    // A fresh notifier and receiver for each mode, so counts from mode 1 don't leak into mode 2.
    RecordingNotifier n;
    ReceiverSide side(&n);
    // Only 4 is missing, with three later packets behind it.
    for (int32_t s : {1, 2, 3, 5, 6, 7}) side.onPacketReceived(s, 0, 100);
    if (mode == 1) {
      EXPECT_EQ(n.losses, std::vector<int32_t>{4});
      EXPECT_EQ(side.lossEvents().size(), 1u);
    } else {
      EXPECT_TRUE(n.losses.empty());
      EXPECT_TRUE(side.lossEvents().empty());
    }
    ASSERT_EQ(n.feedbacks.size(), 6u);  // every packet is reported
    EXPECT_EQ(n.feedbacks.back().seq, 7);
  }
}

TEST_F(ReceiverSideTest, LossTimesAreSpreadBetweenTheirNeighbours) {
  CongestionControlSettings::instance().setMode(1);
  side_.setRtt(5);  // 30 and 40 are more than one round trip apart: two events
  // Packets 4 and 5 are missing between 3 at 20 ms and 6 at 50 ms. The 30 ms gap is split in
  // three, which puts 4 at 30 ms and 5 at 40 ms.
  for (auto [seq, at] : {std::pair{1, 0}, {2, 10}, {3, 20}, {6, 50}, {7, 60}, {8, 70}}) receive(seq, at);
  EXPECT_EQ(notifier_.losses, (std::vector<int32_t>{4, 5}));
  ASSERT_EQ(side_.lossEvents().size(), 2u);
  EXPECT_EQ(side_.lossEvents().front()->startTime - start_, 40);
  EXPECT_EQ(side_.lossEvents().back()->startTime - start_, 30);
  // The interval counts packets between the first losses of two events: 5 - 4 = 1.
  EXPECT_EQ(side_.lossEvents().front()->interval, 1);
}

TEST_F(ReceiverSideTest, LossesWithinOneRoundTripFormOneEvent) {
  CongestionControlSettings::instance().setMode(1);
  side_.setRtt(50);
  // 7 is lost 30 ms after 4, inside the 50 ms round trip, and joins its event. 13 comes 90 ms
  // after 4 and opens a new one, with interval 13 - 4 = 9.
  stream(1, 30, 0, {4, 7, 13});  // lost at 30, 60 and 120 ms
  EXPECT_EQ(firstLost(), (std::vector<int32_t>{13, 4}));
  EXPECT_EQ(side_.lossEvents().front()->interval, 9);
  EXPECT_EQ(side_.lossEvents().back()->lostSeqs, (std::list<int32_t>{4, 7}));
}

TEST_F(ReceiverSideTest, HistoryKeepsFifteenEvents) {
  CongestionControlSettings::instance().setMode(1);
  std::vector<int32_t> lost;
  // Sixteen losses, 5 to 80, lie 50 ms apart. Each opens its own event, so the sixteenth pushes
  // out the one that began at 5, and 10 becomes the oldest.
  for (int32_t i = 1; i <= 16; ++i) lost.push_back(5 * i);
  stream(1, 90, 0, lost);
  ASSERT_EQ(side_.lossEvents().size(), 15u);
  EXPECT_EQ(side_.lossEvents().back()->lostSeqs.front(), 10);
  // The dropped event's loss arriving late changes nothing.
  receive(5, 2000);
  EXPECT_EQ(side_.lossEvents().size(), 15u);
}

TEST_F(ReceiverSideTest, LatePacketCancelsAnIsolatedSingleLossInModeTwo) {
  for (int32_t mode : {1, 2}) {
    CongestionControlSettings::instance().setMode(mode);
    RecordingNotifier n;
    ReceiverSide side(&n);
    side.setRtt(50);
    for (int32_t s = 1; s <= 30; ++s) {
      clock().advance(std::chrono::milliseconds(10));
      // Losses come in pairs because mode 2 declares none for a single gap. 4 and 5 form one
      // event, 20 and 21 the next, hence the interval 20 - 4 = 16.
      if (s != 4 && s != 5 && s != 20 && s != 21) side.onPacketReceived(s, 0, 1000);
    }
    ASSERT_EQ(side.lossEvents().size(), 2u);
    // Read before the late packet arrives, since in mode 2 that packet removes the event and adds
    // its interval to the newer one.
    const int32_t oldInterval = side.lossEvents().back()->interval;
    ASSERT_EQ(side.lossEvents().front()->interval, 16);
    side.onPacketReceived(4, 0, 1000);  // late: its event is left with 5 alone
    if (mode == 2) {
      ASSERT_EQ(side.lossEvents().size(), 1u);
      EXPECT_EQ(side.lossEvents().front()->interval, 16 + oldInterval);
    } else {
      ASSERT_EQ(side.lossEvents().size(), 2u);
      EXPECT_EQ(side.lossEvents().back()->lostSeqs, std::list<int32_t>{5});
    }
  }
}

TEST_F(ReceiverSideTest, DuplicatesAndJumpsDeclareNoLoss) {
  CongestionControlSettings::instance().setMode(1);
  stream(1, 5, 0);
  receive(5, 60);
  receive(3, 70);
  receive(3000, 80);  // a jump restarts the list
  // The packets after the jump give the receiver the followers it would need to declare a loss, so
  // an empty list is a real result.
  stream(3001, 3010, 90);
  EXPECT_TRUE(notifier_.losses.empty());
}

TEST_F(ReceiverSideTest, PeriodicOnePercentLossGivesPOfOneHundred) {
  CongestionControlSettings::instance().setMode(1);
  // The numbers 100, 200, up to 1900 are lost, each 100 packets and 100 ms after the last. The run
  // ends at 1999, before another loss would be due.
  for (int32_t s = 1; s < 2000; ++s) {
    clock().advance(std::chrono::milliseconds(1));
    if (s % 100 != 0) side_.onPacketReceived(s, 0, 1000);
  }
  EXPECT_EQ(notifier_.feedbacks.back().p, 100);
  EXPECT_EQ(side_.lossEventRate(), 100);
  EXPECT_EQ(side_.lossEvents().front()->interval, 100);
}

TEST_F(ReceiverSideTest, FirstIntervalComesFromTheEquationAtTheReceiveRate) {
  CongestionControlSettings::instance().setMode(1);
  side_.setRtt(100);
  // One packet every 10 ms (the lost ones take no time): a 10000-byte opener, then 1000-byte packets, keep
  // the blended receive rate at exactly 100000 bytes/s.
  side_.onPacketReceived(1, 0, 10000);
  for (int32_t s = 2; s <= 310; ++s) {
    // Skipped before the clock moves, so both losses fall in the 10 ms between 301 and 304, well
    // inside the 100 ms round trip, and make one event.
    if (s == 302 || s == 303) continue;
    clock().advance(std::chrono::milliseconds(10));
    side_.onPacketReceived(s, 0, 1000);
    if (s == 301) {
      EXPECT_EQ(side_.receiveRate(), 100000);
    }
  }
  // fp = 1000 * 1000 / (100000 * 100) = 0.1 gives p = 100, so the first interval is 100 packets.
  ASSERT_EQ(side_.lossEvents().size(), 1u);
  EXPECT_EQ(side_.lossEvents().front()->interval, 100);
  EXPECT_GT(notifier_.feedbacks.back().p, 0);
}

}  // namespace
}  // namespace videosdk
