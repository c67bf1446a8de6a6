#include "media/videoengine/VideoJitterBufferImpl2.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "media/videoengine/IRTOProvider.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

class FixedRto : public IRTOProvider {
 public:
  explicit FixedRto(int32_t v) : value(v) {}
  int32_t rto() override { return value; }
  int32_t maxRto() override { return value; }
  int32_t minRto() override { return value; }
  void resetMaxMinRto() override {}
  int32_t value;
};

class CountingListener : public OnDataAvailable {
 public:
  void onDataAvailable() override { ++wakes; }
  int wakes = 0;
};

// A frame of a stream at 15 frames a second: the time stamp is 66 ms per sequence number.
std::unique_ptr<VideoFrame> frame(int32_t seq, uint8_t type, bool interleave = false, int64_t ts = -1) {
  auto f = std::make_unique<VideoFrame>(uint32_t(seq), type);
  f->timestamp = uint32_t(ts >= 0 ? ts : 66 * seq);
  f->interleave = interleave;
  f->data = "x";
  return f;
}

// Slot states of a range of sequence numbers: 1 decodable, 2 received or skippable, 3 missing.
std::vector<int32_t> states(const VideoFrameArray& a, int32_t from, int32_t to) {
  std::vector<int32_t> out;
  for (int32_t s = from; s <= to; ++s) out.push_back(a.slotOf(s) ? a.slotOf(s)->state : 0);
  return out;
}

TEST(VideoFrameArrayTest, WithInterleaveALostFrameBreaksOnlyItsOwnChain) {
  VideoFrameArray a(100);
  a.insert(frame(10, 1));
  a.insert(frame(11, 2));
  for (int32_t s = 12; s <= 17; ++s)
    if (s != 13) a.insert(frame(s, 2, true));
  // 12, 14, 16 predict from two back and stay decodable; 15 and 17 lost their reference 13.
  EXPECT_EQ(states(a, 10, 17), (std::vector<int32_t>{1, 1, 1, 3, 1, 2, 1, 2}));
  EXPECT_EQ(a.iframe(10)->chainA, 11);
  EXPECT_EQ(a.iframe(10)->chainB, 16);
}

TEST(VideoFrameArrayTest, WithoutInterleaveAGapStopsTheChainUntilItIsFilled) {
  VideoFrameArray a(100);
  a.insert(frame(10, 1));
  a.insert(frame(11, 2));
  a.insert(frame(13, 2));
  a.insert(frame(14, 2));
  EXPECT_EQ(states(a, 10, 14), (std::vector<int32_t>{1, 1, 3, 2, 2}));
  a.insert(frame(12, 2));  // the late frame completes the chain
  EXPECT_EQ(states(a, 10, 14), (std::vector<int32_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(a.iframe(10)->chainA, 14);
}

TEST(VideoFrameArrayTest, AGapOfMoreThanTwoFramesAfterTheChainHeadStopsTheWalk) {
  VideoFrameArray a(100);
  a.insert(frame(10, 1));
  a.insert(frame(11, 2));
  a.insert(frame(12, 2, true));
  a.insert(frame(16, 2, true));
  a.insert(frame(14, 2, true));  // its walk goes on to 16 (two past 14): decodable as well
  EXPECT_EQ(states(a, 14, 16), (std::vector<int32_t>{1, 3, 1}));
  a.insert(frame(20, 2, true));  // four past the newest head: not reached
  EXPECT_EQ(a.slotOf(20)->state, 2);
}

TEST(VideoFrameArrayTest, TimestampsAreSpreadOverAGap) {
  VideoFrameArray a(100);
  a.insert(frame(0, 1, false, 1000));
  a.insert(frame(3, 2, false, 1300));
  EXPECT_EQ(a.slotOf(1)->timestamp, 1100);
  EXPECT_EQ(a.slotOf(2)->timestamp, 1200);
  EXPECT_EQ(a.slotOf(0)->interval, 100);
  EXPECT_EQ(a.slotOf(3)->interval, 100);  // the newest frame's spacing is estimated from the gap
}

TEST(VideoFrameArrayTest, RefusesLateDuplicateAndBelowBaseFrames) {
  VideoFrameArray a(100);
  EXPECT_TRUE(a.insert(frame(500, 1)));
  EXPECT_EQ(a.base(), 401);  // a first frame far ahead lands in the last slot
  EXPECT_FALSE(a.insert(frame(500, 1)));
  EXPECT_FALSE(a.insert(frame(400, 2)));
  EXPECT_TRUE(a.insert(frame(450, 2)));
  ASSERT_NE(a.poll(true), nullptr);  // resynchronises to the I-frame and hands it out
  EXPECT_EQ(a.playPos(), 501);
  EXPECT_FALSE(a.insert(frame(500, 2)));  // below the play position
}

TEST(VideoFrameArrayTest, OutlandishNumbersAndTimestampsFromAPeerAreSafe) {
  VideoFrameArray a(100);
  EXPECT_FALSE(a.insert(frame(-5, 1)));  // 0xFFFFFFFB: past any real call
  EXPECT_TRUE(a.insert(frame(10, 1, false, 0x7FFFFFF0)));
  EXPECT_TRUE(a.insert(frame(90, 2, false, 0x10)));  // a time stamp that went backwards and wrapped
  EXPECT_TRUE(a.insert(frame(50, 2, false, 0x80000010)));
  EXPECT_GE(a.totalPlayTime(), 0);
}

TEST(VideoFrameArrayTest, AFrameBeyondTheWindowMovesItOrResetsTheStore) {
  VideoFrameArray a(100);
  a.insert(frame(0, 1));
  a.insert(frame(1, 2));
  a.insert(frame(100, 2));  // moves the window by one: frame 0 and its I-frame record go
  EXPECT_EQ(a.base(), 1);
  EXPECT_EQ(a.iframeCount(), 0u);
  EXPECT_EQ(a.discardCount(), 0u);  // not counted as a discard
  a.insert(frame(300, 1));  // every held frame is older than the new base: a fresh store
  EXPECT_EQ(a.base(), 201);
  EXPECT_EQ(a.count(), 100);
  EXPECT_EQ(a.slotOf(1), nullptr);
}

class VideoJitterBufferTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    buffer = std::make_unique<VideoJitterBufferImpl2>(&localRto, VideoId{});
    buffer->setDataAvailableListener(&listener);
  }
  void advance(int ms) {
    clock().advance(std::chrono::milliseconds(ms));
    nowMs += ms;
  }

  struct Played {
    int32_t seq;
    bool frame;
    bool decodable;
    int32_t atMs;
  };
  // Polls as the play thread does, sleeping each wait on the manual clock, until `n` play positions
  // have been handed out; a position polled again while its frame is on show is not repeated.
  std::vector<Played> playTrace(size_t n) {
    std::vector<Played> out;
    for (int guard = 0; out.size() < n && guard < 200; ++guard) {
      auto d = buffer->poll();
      const int32_t seq = buffer->curPlaySeq();
      if (buffer->state() == VideoJitterBufferImpl2::kPlaying && (out.empty() || out.back().seq != seq))
        out.push_back({seq, d->frame != nullptr, d->decodable, nowMs});
      EXPECT_GE(d->wait, 40);
      advance(d->wait);
    }
    return out;
  }

  int32_t nowMs = 0;

  FixedRto localRto{100};  // no peer: delay base 200, target at its 300 ms floor
  CountingListener listener;
  std::unique_ptr<VideoJitterBufferImpl2> buffer;
};

TEST_F(VideoJitterBufferTest, DelayBaseFollowsBothLinksUnlessTheServerRelaysThePeerPath) {
  FixedRto peer(150);
  EXPECT_EQ(buffer->delayBase(), 200);
  buffer->setPeerRtoProvider(&peer);
  EXPECT_EQ(buffer->delayBase(), 250);
  VideoId relayed;
  relayed.featureEnableP2pInServer(true);
  VideoJitterBufferImpl2 viaServer(&localRto, relayed);
  viaServer.setPeerRtoProvider(&peer);
  EXPECT_EQ(viaServer.delayBase(), 100);
  EXPECT_EQ(buffer->targetDelayMs(250), 300);
  EXPECT_EQ(buffer->targetDelayMs(5000), 3000);
  EXPECT_EQ(VideoJitterBufferImpl2::speedRatio(300, 0), 20);
  EXPECT_EQ(VideoJitterBufferImpl2::speedRatio(300, 600), 5);
  EXPECT_EQ(VideoJitterBufferImpl2::speedRatio(300, 400), 7);
  EXPECT_EQ(VideoJitterBufferImpl2::speedRatio(300, 100), 20);
}

TEST_F(VideoJitterBufferTest, NothingPlaysBeforeHalfTheTargetIsBuffered) {
  auto d = buffer->poll();
  EXPECT_EQ(d->wait, 1000);
  EXPECT_EQ(d->frame, nullptr);
  buffer->push(frame(0, 1));
  buffer->push(frame(1, 2));  // 132 ms buffered, below 150
  EXPECT_EQ(buffer->state(), VideoJitterBufferImpl2::kBuffering);
  EXPECT_EQ(listener.wakes, 0);
  buffer->push(frame(2, 2));  // 198 ms
  EXPECT_EQ(buffer->state(), VideoJitterBufferImpl2::kPlaying);
  EXPECT_GE(listener.wakes, 1);
  EXPECT_EQ(buffer->bufferedFrameCount(), 3);
}

TEST_F(VideoJitterBufferTest, PlaysInOrderPacedByTheFrameSpacing) {
  for (int32_t s = 0; s < 8; ++s) buffer->push(frame(s, s == 0 ? 1 : 2));
  const auto trace = playTrace(5);
  ASSERT_EQ(trace.size(), 5u);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(trace[size_t(i)].seq, i);
    EXPECT_TRUE(trace[size_t(i)].frame);
    EXPECT_TRUE(trace[size_t(i)].decodable);
  }
  // 528 ms buffered against a 300 ms target. A shown frame moves on once its 66 ms scaled by the
  // ratio of the time left after it (462 ms: 6/10, 396: 7/10, 330: 9/10, 264: 11/10) has passed, and
  // the thread looks every 40 ms at least: 40, 80, 86 and 99 ms between frames as the buffer drains
  // toward the target.
  std::vector<int32_t> at;
  for (const auto& t : trace) at.push_back(t.atMs);
  EXPECT_EQ(at, (std::vector<int32_t>{0, 40, 120, 206, 305}));
}

TEST_F(VideoJitterBufferTest, AMissingFrameWithTooLittleBufferedStallsAndRaisesTheFactor) {
  for (int32_t s = 0; s < 4; ++s) buffer->push(frame(s, s == 0 ? 1 : 2));
  int32_t lastSeq = -1;
  for (int i = 0; i < 10 && buffer->state() == VideoJitterBufferImpl2::kPlaying; ++i) {
    auto d = buffer->poll();
    if (d->frame) lastSeq = int32_t(d->frame->frameSeq);
    advance(d->wait);
  }
  EXPECT_EQ(lastSeq, 3);
  EXPECT_EQ(buffer->state(), VideoJitterBufferImpl2::kBuffering);
  EXPECT_DOUBLE_EQ(buffer->adaptationFactor(), 1.5);
  advance(400);
  for (int32_t s = 4; s < 12; ++s) buffer->push(frame(s, 2));  // 450 ms target: needs 225 ms
  EXPECT_EQ(buffer->state(), VideoJitterBufferImpl2::kPlaying);
  auto d = buffer->poll();
  ASSERT_NE(d->frame, nullptr);
  EXPECT_EQ(d->frame->frameSeq, 4u);
  EXPECT_GE(buffer->takeAvgStallTime(), 400);
  EXPECT_EQ(buffer->takeAvgStallTime(), 0);  // the interval is cleared
}

TEST_F(VideoJitterBufferTest, ASkippableMissingFrameComesOutEmptyAndNotDecodable) {
  buffer->push(frame(0, 1));
  buffer->push(frame(1, 2));
  for (int32_t s = 2; s < 12; ++s)
    if (s != 3) buffer->push(frame(s, 2, true));
  std::vector<std::tuple<int32_t, bool, bool>> out;  // (play position, with a frame, decodable)
  for (const auto& p : playTrace(7)) out.emplace_back(p.seq, p.frame, p.decodable);
  // 3 is skippable (the odd chain passed it); 5 and 7 arrive but cannot be decoded.
  EXPECT_EQ(out, (std::vector<std::tuple<int32_t, bool, bool>>{{0, true, true},
                                                               {1, true, true},
                                                               {2, true, true},
                                                               {3, false, false},
                                                               {4, true, true},
                                                               {5, true, false},
                                                               {6, true, true}}));
}

TEST_F(VideoJitterBufferTest, SmoothPlayLowersTheFactorEveryTenSeconds) {
  buffer->push(frame(0, 1));
  for (int32_t s = 1; s < 4; ++s) buffer->push(frame(s, 2));
  advance(10001);
  buffer->poll();
  EXPECT_DOUBLE_EQ(buffer->adaptationFactor(), 0.75);
}

TEST_F(VideoJitterBufferTest, FarTooMuchBufferedDropsWholeOldGops) {
  // Three GOPs of 10 frames, 1980 ms against a 300 ms target: the ratio sits at its floor of 5.
  for (int32_t s = 0; s < 30; ++s) buffer->push(frame(s, s % 10 == 0 ? 1 : 2));
  auto d = buffer->poll();
  ASSERT_NE(d->frame, nullptr);
  // The two oldest GOPs went (1320 ms), leaving 660 ms, at least twice the target.
  EXPECT_EQ(d->frame->frameSeq, 20u);
  EXPECT_EQ(buffer->getDiscardFrameCount(), 20u);
}

TEST_F(VideoJitterBufferTest, AResetOfThePlaySequenceKeepsTheFrames) {
  for (int32_t s = 0; s < 4; ++s) buffer->push(frame(s, s == 0 ? 1 : 2));
  buffer->poll();
  EXPECT_EQ(buffer->curPlaySeq(), 0);
  buffer->resetPlaySeq();
  EXPECT_EQ(buffer->curPlaySeq(), -1);
  EXPECT_EQ(buffer->bufferedFrameCount(), 4);
}

}  // namespace
}  // namespace videosdk
