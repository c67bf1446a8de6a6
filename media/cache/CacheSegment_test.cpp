/*
 * Checks the ordered segment with a small item type: key order, refused duplicates, cursors,
 * lookups past the end, and the count and duration sum after changes. Each test builds its own
 * segment, and Keys reads one back by walking from head to tail.
 */
#include "media/cache/CacheSegment.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item {
  int tag = 0;
};
using Segment = CacheSegment<Item>;

std::vector<uint32_t> Keys(Segment& s) {
  std::vector<uint32_t> keys;
  for (Item* v = s.PeekNode(0); v != nullptr; v = s.PeekNodeNext(v)) keys.push_back(s.KeyOf(v));
  return keys;
}

TEST(CacheSegment, InsertKeepsKeysAscendingWithCountAndDurationSum) {
  Segment s;
  ASSERT_NE(s.InsertNode({5}, 5, 20, nullptr), nullptr);
  // 3 goes before 5 and 4 between them, whatever the order of arrival; the durations add up to 20
  // + 40 + 7 = 67.
  ASSERT_NE(s.InsertNode({3}, 3, 40, nullptr), nullptr);
  ASSERT_NE(s.InsertNode({4}, 4, 7, nullptr), nullptr);
  EXPECT_EQ(Keys(s), (std::vector<uint32_t>{3, 4, 5}));
  EXPECT_EQ(s.GetNodeCnt(), 3u);
  EXPECT_EQ(s.GetDuration(), 67u);
}

TEST(CacheSegment, PresentKeyIsRefusedAndReportsTheStoredValue) {
  Segment s;
  Item* stored = s.InsertNode({1}, 9, 20, nullptr);
  // A non-null marker, so the checks show that InsertNode writes the output on refusal and,
  // further down, resets it to null on success.
  Item* existing = reinterpret_cast<Item*>(0x1);
  EXPECT_EQ(s.InsertNode({2}, 9, 30, &existing), nullptr);
  EXPECT_EQ(existing, stored);
  EXPECT_EQ(existing->tag, 1);
  EXPECT_EQ(s.InsertNode({3}, 9, 30, nullptr), nullptr);
  EXPECT_EQ(s.GetNodeCnt(), 1u);
  EXPECT_EQ(s.GetDuration(), 20u);
  Item* none = reinterpret_cast<Item*>(0x1);
  ASSERT_NE(s.InsertNode({4}, 10, 0, &none), nullptr);
  EXPECT_EQ(none, nullptr);
}

TEST(CacheSegment, PeekAtOrPastTheEndYieldsTheTailAndNullWhenEmpty) {
  Segment s;
  EXPECT_EQ(s.PeekNode(0), nullptr);
  EXPECT_EQ(s.PeekNode(0xFFFFFFFF), nullptr);
  s.InsertNode({1}, 1, 0, nullptr);
  s.InsertNode({2}, 2, 0, nullptr);
  s.InsertNode({3}, 3, 0, nullptr);
  EXPECT_EQ(s.PeekNode(1)->tag, 2);
  // Index 3 is one past the tail of three nodes.
  EXPECT_EQ(s.PeekNode(3)->tag, 3);
  EXPECT_EQ(s.PeekNode(0xFFFFFFFF)->tag, 3);
  EXPECT_EQ(s.PeekNodeNext(s.PeekNode(2)), nullptr);
  EXPECT_EQ(s.PeekNodePrev(s.PeekNode(0)), nullptr);
  EXPECT_EQ(s.PeekNodePrev(s.PeekNode(2))->tag, 2);
}

TEST(CacheSegment, CursorsSurviveInsertionAndErasureOfOtherNodes) {
  Segment s;
  Item* middle = s.InsertNode({50}, 50, 0, nullptr);
  // The pass with k = 50 is refused as a duplicate, so the keys are 0, 10 and so on to 90, and
  // middle stays the only 50.
  for (uint32_t k = 0; k < 100; k += 10) s.InsertNode({static_cast<int>(k)}, k, 0, nullptr);
  s.EraseNode(0);
  EXPECT_EQ(middle->tag, 50);
  EXPECT_EQ(s.PeekNodeNext(middle)->tag, 60);
  EXPECT_EQ(s.PeekNodePrev(middle)->tag, 40);
  EXPECT_EQ(s.FindNodeByKey(50), middle);
  EXPECT_EQ(s.FindNodeByKey(55), nullptr);
}

TEST(CacheSegment, UpdateDurationCorrectsTheTotal) {
  Segment s;
  Item* a = s.InsertNode({1}, 1, 40, nullptr);
  s.InsertNode({2}, 2, 20, nullptr);
  // The total goes from 60 to 60 - 40 + 15 = 35.
  s.UpdateNodeDuration(a, 15);
  EXPECT_EQ(s.GetDuration(), 35u);
  EXPECT_EQ(s.DurationOf(a), 15u);
  EXPECT_EQ(s.GetNodeCnt(), 2u);
}

TEST(CacheSegment, EraseAndClearEmptyTheSegment) {
  Segment s;
  s.InsertNode({7}, 7, 20, nullptr);
  EXPECT_EQ(s.EraseNode(0).tag, 7);
  EXPECT_EQ(s.GetNodeCnt(), 0u);
  EXPECT_EQ(s.GetDuration(), 0u);
  // An index past the end is refused and leaves the segment as it was.
  s.InsertNode({8}, 8, 20, nullptr);
  // Tag 0 is that of a default Item, not of the stored 8.
  EXPECT_EQ(s.EraseNode(5).tag, 0);
  EXPECT_EQ(s.GetNodeCnt(), 1u);
  // The 32-bit sum wraps here, 20 + 0xFFFFFFF0 giving 4; Clear sets it to 0 rather than
  // subtracting.
  s.InsertNode({9}, 9, 0xFFFFFFF0, nullptr);
  s.Clear();
  EXPECT_EQ(s.GetNodeCnt(), 0u);
  EXPECT_EQ(s.GetDuration(), 0u);
  EXPECT_EQ(s.PeekNode(0), nullptr);
}

TEST(CacheSegment, KeysUsePlainUnsignedOrderWithoutWrap) {
  Segment s;
  s.InsertNode({}, 0xFFFFFFFE, 0, nullptr);
  s.InsertNode({}, 0xFFFFFFFF, 0, nullptr);
  // 0 becomes the head, not the successor of 0xFFFFFFFF.
  s.InsertNode({}, 0, 0, nullptr);
  EXPECT_EQ(Keys(s), (std::vector<uint32_t>{0, 0xFFFFFFFE, 0xFFFFFFFF}));
}

}  // namespace
