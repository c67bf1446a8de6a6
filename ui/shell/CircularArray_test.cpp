/*
 * Checks the ring through its public calls alone, comparing the logical order from cloneArray and
 * count after adds, removals and clears. The cases concentrate on the points where the insert
 * position meets the oldest element, which means either full or empty.
 */
#include "ui/shell/CircularArray.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(CircularArrayTest, AThousandAndOneLinesKeepTheLastThousand) {
  CircularArray<std::string> ring(1000);
  for (int i = 0; i < 1001; ++i) ring.addObject("line " + std::to_string(i));
  EXPECT_EQ(ring.count(), 1000);
  EXPECT_EQ(ring.objectAtIndex(0), "line 1");
  EXPECT_EQ(ring.objectAtIndex(999), "line 1000");
  EXPECT_EQ(ring.cloneArray().front(), "line 1");
}

TEST(CircularArrayTest, RingOfFourAfterTwentyHoldsTheLastFourAndEmptiesAfterFiveRemovals) {
  CircularArray<int> ring(4);
  for (int i = 0; i < 20; ++i) ring.addObject(i);
  EXPECT_EQ(ring.cloneArray(), (std::vector<int>{16, 17, 18, 19}));
  EXPECT_EQ(ring.count(), 4);
  // Four removals empty the ring; the fifth must do nothing.
  for (int i = 0; i < 5; ++i) ring.removeObject();
  EXPECT_EQ(ring.count(), 0);
  EXPECT_TRUE(ring.cloneArray().empty());
}

TEST(CircularArrayTest, CountAndOrderThroughAddsRemovalsAndClear) {
  CircularArray<int> ring(3);
  EXPECT_EQ(ring.count(), 0);
  ring.removeObject();  // nothing to remove
  EXPECT_EQ(ring.count(), 0);
  struct Step {
    const char* op;
    int value;
    std::vector<int> expected;
  } steps[] = {
      {"add", 1, {1}},         {"add", 2, {1, 2}},    {"remove", 0, {2}},    {"add", 3, {2, 3}},
      {"add", 4, {2, 3, 4}},   {"add", 5, {3, 4, 5}}, {"remove", 0, {4, 5}}, {"clear", 0, {}},
      {"add", 6, {6}},         {"add", 7, {6, 7}},    {"remove", 0, {7}},    {"remove", 0, {}},
      {"add", 8, {8}},
  };
  for (const auto& s : steps) {
    if (std::string(s.op) == "add") ring.addObject(s.value);
    if (std::string(s.op) == "remove") ring.removeObject();
    if (std::string(s.op) == "clear") ring.clear();
    EXPECT_EQ(ring.cloneArray(), s.expected) << s.op << " " << s.value;
    EXPECT_EQ(ring.count(), static_cast<int32_t>(s.expected.size()));
  }
  EXPECT_EQ(ring.nextPos(2), 0);
  EXPECT_EQ(ring.nextPos(0), 1);
}

}  // namespace
