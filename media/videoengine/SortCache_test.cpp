/*
 * Checks frame assembly at two levels: PacketSet alone, with a listener that collects its frames,
 * and SortCache with a recording jitter buffer behind it. A shared helper builds the segments, and
 * leaving out the end mark keeps a frame incomplete, which the window tests use to hold sets in
 * the cache. Their frame numbers are chosen around the limits of 10, 50 and 200 frames, so a
 * change to those constants shows up here.
 */
#include "media/videoengine/SortCache.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/videoengine/IVideoJitterBuffer.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PacketSet.h"
#include "testing/fixture/Hex.h"

namespace videosdk {
namespace {

using kivotest::wire;

// Keeps pushed frames in order and counts resetPlaySeq calls. The other methods return fixed
// values, since SortCache calls only these two.
class RecordingJitterBuffer : public IVideoJitterBuffer {
 public:
  std::unique_ptr<VideoData> poll() override { return std::make_unique<VideoData>(); }
  void pollTo(std::list<std::unique_ptr<VideoData>>&) override {}
  bool push(std::unique_ptr<VideoFrame> frame) override {
    frames.push_back(std::move(frame));
    return false;
  }
  void resetPlaySeq() override { ++resets; }
  int32_t curPlaySeq() override { return -1; }
  void setDataAvailableListener(OnDataAvailable*) override {}
  int32_t bufferedFrameCount() override { return 0; }
  int32_t targetDelay() override { return 0; }
  int32_t takeAvgStallTime() override { return 0; }
  void setPeerRtoProvider(IRTOProvider*) override {}
  uint32_t getDiscardFrameCount() override { return 0; }

  std::vector<std::unique_ptr<VideoFrame>> frames;
  int resets = 0;
};

// Takes the place of SortCache as the listener but leaves the set alive, so a test can still query
// it after assembly.
class Collector : public OnFrameAssembledListener {
 public:
  void onFrameAssembled(uint32_t, std::unique_ptr<VideoFrame> frame) override { frames.push_back(std::move(frame)); }
  std::vector<std::unique_ptr<VideoFrame>> frames;
};

// The payload is used as given, so a segment 0 meant to yield data must bring its own four-byte
// time stamp.
std::shared_ptr<PPackVideoStreamData> segment(uint32_t frameSeq, uint8_t index, const std::string& payload,
                                              bool end = false, uint8_t type = 2) {
  auto p = std::make_shared<PPackVideoStreamData>();
  p->setFrameType(type);
  p->frameSeq = frameSeq;
  p->setSegmentIndex(index);
  if (end) p->setSegmentEnd();
  p->payload = payload;
  return p;
}

TEST(PacketSetTest, SegmentsInAnyOrderAssembleOnceTheLastGapCloses) {
  Collector c;
  PacketSet set(9, &c);
  EXPECT_TRUE(set.put(segment(9, 2, "CC", true)));
  // The time stamp is little-endian, E8 03 00 00 for 1000, and is cut off before the payloads are
  // joined.
  EXPECT_TRUE(set.put(segment(9, 0, wire("E8030000") + "AA")));
  EXPECT_TRUE(c.frames.empty());
  EXPECT_TRUE(set.put(segment(9, 1, "BB")));
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0]->frameSeq, 9u);
  EXPECT_EQ(c.frames[0]->timestamp, 1000u);
  EXPECT_EQ(c.frames[0]->data, "AABBCC");
  EXPECT_EQ(c.frames[0]->frameType, 2);
}

TEST(PacketSetTest, ADuplicateSegmentIsRefusedAndCountsNothing) {
  Collector c;
  PacketSet set(1, &c);
  EXPECT_TRUE(set.put(segment(1, 1, "x")));
  EXPECT_FALSE(set.put(segment(1, 1, "y")));
  EXPECT_EQ(set.count(), 1);
  EXPECT_FALSE(set.put(nullptr));
  auto whole = segment(1, 0, "z");
  whole->flag = 0;  // not a segment
  EXPECT_FALSE(set.put(whole));
}

// Index 25 needs 26 slots, rounded up to 30; index 255 needs 256, rounded up to 260.
TEST(PacketSetTest, AHighSegmentIndexGrowsTheSlotsInStepsOfTen) {
  Collector c;
  PacketSet set(1, &c);
  EXPECT_EQ(set.capacity(), 20u);
  set.put(segment(1, 25, "x"));
  EXPECT_EQ(set.capacity(), 30u);
  set.put(segment(1, 255, "y", true));
  EXPECT_EQ(set.capacity(), 260u);
}

TEST(PacketSetTest, ResentSegmentsAreCountedInTheFrame) {
  Collector c;
  PacketSet set(1, &c);
  auto a = segment(1, 0, wire("00000000") + "a");
  a->setResendPack();
  auto b = segment(1, 1, "b");
  b->setResendPack();
  set.put(a);
  set.put(b);
  set.put(segment(1, 2, "c", true));
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0]->resendCount, 2u);
}

TEST(PacketSetTest, ASingleSegmentFrameAndAShortFirstPayloadAreHandled) {
  Collector c;
  PacketSet set(1, &c);
  set.put(segment(1, 0, "ab", true));  // shorter than the time stamp: an empty frame
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0]->timestamp, 0u);
  EXPECT_TRUE(c.frames[0]->data.empty());
}

// A frame built straight from a packet splits the payload the same way: four bytes of time stamp,
// 16 here, and the rest as data.
TEST(VideoFrameTest, AWholePacketFrameKeepsItsInterleaveMark) {
  PPackVideoStreamData p;
  p.setFrameType(2);
  p.setInterleaveMode();
  p.frameSeq = 5;
  p.codecType = 1;
  p.payload = wire("10000000") + "data";
  const VideoFrame f(p);
  EXPECT_TRUE(f.interleave);
  EXPECT_EQ(f.timestamp, 16u);
  EXPECT_EQ(f.data, "data");
  EXPECT_EQ(f.codecType, 1);
  EXPECT_EQ(f.resendCount, 0u);
}

class SortCacheTest : public ::testing::Test {
 protected:
  // One complete two-segment frame.
  void frame(uint32_t seq) {
    cache.push(segment(seq, 0, wire("00000000") + "a"));
    cache.push(segment(seq, 1, "b", true));
  }
  // Declared before the cache, which keeps a raw pointer to it, so it is destroyed after the
  // cache.
  RecordingJitterBuffer buffer;
  SortCache cache{&buffer};
};

// 5000 is more than 200 from the initial 0, so the window opens through the restart branch, not
// the one for an unopened window.
TEST_F(SortCacheTest, TheFirstSegmentOpensTheWindowAtItsOwnNumber) {
  cache.push(segment(5000, 0, "x"));
  EXPECT_EQ(cache.windowLow(), 5000);
  EXPECT_EQ(cache.windowHigh(), 5000);
  EXPECT_EQ(cache.size(), 1);
}

TEST_F(SortCacheTest, LateSegmentsUpToTenBelowTheWindowAreTaken) {
  cache.push(segment(100, 0, "x"));
  cache.push(segment(89, 0, "x"));  // 11 below: dropped, not counted
  EXPECT_EQ(cache.getValidPacketNum(), 1u);
  EXPECT_EQ(cache.size(), 1);
  cache.push(segment(90, 0, "x"));  // 10 below: taken, lowers the window
  EXPECT_EQ(cache.getValidPacketNum(), 2u);
  EXPECT_EQ(cache.windowLow(), 90);
}

TEST_F(SortCacheTest, AJumpOfMoreThanTwoHundredRestartsTheWindow) {
  cache.push(segment(100, 0, "x"));
  // This move also lifts the low edge to 250 and drops frame 100, so the restart at 501 has only
  // frame 300 left to clear.
  cache.push(segment(300, 0, "x"));  // exactly 200: an ordinary move
  EXPECT_EQ(buffer.resets, 0);
  EXPECT_EQ(cache.windowHigh(), 300);
  cache.push(segment(501, 0, "x"));  // 201: every incomplete frame goes
  EXPECT_EQ(buffer.resets, 1);
  EXPECT_EQ(cache.size(), 1);
  EXPECT_EQ(cache.windowLow(), 501);
  cache.push(segment(290, 0, "x"));  // 211 back: restarts again
  EXPECT_EQ(buffer.resets, 2);
  EXPECT_EQ(cache.windowHigh(), 290);
}

TEST_F(SortCacheTest, IncompleteFramesMoreThanFiftyBehindAreDropped) {
  cache.push(segment(10, 0, "x"));
  cache.push(segment(20, 0, "x"));
  cache.push(segment(61, 0, "x"));
  EXPECT_EQ(cache.size(), 2);  // 10 fell out, 20 is within 50 of 61
  EXPECT_EQ(cache.windowLow(), 11);
}

// The packet count goes up before put, the byte count only if put stores the segment, so the copy
// adds a packet but no bytes.
TEST_F(SortCacheTest, DuplicatesCountAsPacketsButNotAsBytes) {
  cache.push(segment(7, 0, "abcd"));
  cache.push(segment(7, 0, "abcd"));
  EXPECT_EQ(cache.getValidPacketNum(), 2u);
  EXPECT_EQ(cache.getValidVideoBytes(), 4u);
}

TEST_F(SortCacheTest, AssembledFramesGoToTheJitterBufferAndALateSegmentOpensASetThatNeverCompletes) {
  frame(3);
  ASSERT_EQ(buffer.frames.size(), 1u);
  EXPECT_EQ(buffer.frames[0]->data, "ab");
  EXPECT_EQ(cache.size(), 0);
  // The finished set is gone, so this opens a new one holding index 1 alone. The 6 bytes counted
  // are four of time stamp plus a and b.
  cache.push(segment(3, 1, "b", true));
  EXPECT_EQ(cache.getValidPacketNum(), 3u);
  EXPECT_EQ(cache.getValidVideoBytes(), 6u);  // the late copy adds nothing
  EXPECT_EQ(cache.size(), 1);
  EXPECT_EQ(buffer.frames.size(), 1u);
}

TEST_F(SortCacheTest, WholeFramePacketsBypassTheWindow) {
  frame(1000);
  const int resets = buffer.resets;  // the first packet, far from the closed window (0, 0), restarted it
  auto whole = std::make_shared<PPackVideoStreamData>();
  whole->setFrameType(1);
  // In the window check 3 would lie 997 below the low edge and force a restart; the unchanged
  // reset count shows that the check was skipped.
  whole->frameSeq = 3;
  whole->payload = wire("00000000") + "k";
  cache.push(whole);
  EXPECT_EQ(buffer.frames.size(), 2u);
  EXPECT_EQ(buffer.resets, resets);
  EXPECT_EQ(cache.windowHigh(), 1000);
}

// After frame 0 both edges are still 0, the unopened state, so 150 opens the window at itself
// instead of stretching it from 0 and raising the low edge to 100.
TEST_F(SortCacheTest, AFrameNumberedZeroLeavesTheWindowClosed) {
  frame(0);
  EXPECT_EQ(cache.windowLow(), 0);
  cache.push(segment(150, 0, "x"));
  EXPECT_EQ(cache.windowLow(), 150);
  EXPECT_EQ(cache.windowHigh(), 150);
  EXPECT_EQ(buffer.resets, 0);
}

}  // namespace
}  // namespace videosdk
