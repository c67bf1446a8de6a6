#include "platform/core/LargeBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using platform::Bytes;
using platform::LargeBuffers;

constexpr size_t kScreen = 640 * 960 * 4;

class LargeBuffersTest : public ::testing::Test {
 protected:
  void SetUp() override { LargeBuffers::clear(); }
  void TearDown() override { LargeBuffers::clear(); }
};

TEST_F(LargeBuffersTest, AGivenBufferIsTakenAgainZeroedForASizeItFits) {
  Bytes first = LargeBuffers::take(kScreen);
  ASSERT_EQ(first.size(), kScreen);
  first.assign(kScreen, 7);
  const uint8_t* memory = first.data();
  LargeBuffers::give(std::move(first));
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(LargeBuffers::keptBytes(), kScreen);

  Bytes again = LargeBuffers::take(kScreen - 4096);
  EXPECT_EQ(again.data(), memory);
  EXPECT_EQ(again.size(), kScreen - 4096);
  EXPECT_EQ(std::count(again.begin(), again.end(), 0), std::ptrdiff_t(again.size()));
  EXPECT_EQ(LargeBuffers::keptBytes(), 0u);
}

// A buffer given back shorter than its capacity is zero over all of a larger size taken from it; one taken
// for a caller that writes every byte keeps its memory and is as long as asked.
TEST_F(LargeBuffersTest, ABufferIsZeroOverAllItIsTakenAtUnlessTakenToBeWrittenOver) {
  Bytes first(kScreen);
  first.assign(kScreen - 8192, 7);
  const uint8_t* memory = first.data();
  LargeBuffers::give(std::move(first));
  Bytes zeroed = LargeBuffers::take(kScreen);
  ASSERT_EQ(zeroed.data(), memory);
  EXPECT_EQ(std::count(zeroed.begin(), zeroed.end(), 0), std::ptrdiff_t(kScreen));
  std::fill(zeroed.begin(), zeroed.end(), uint8_t(9));
  LargeBuffers::give(std::move(zeroed));
  const Bytes unfilled = LargeBuffers::take(kScreen - 100, false);
  EXPECT_EQ(unfilled.data(), memory);
  EXPECT_EQ(unfilled.size(), kScreen - 100);
}

// Whether a kept buffer serves a request: not when it is too small, nor when it is more than twice the size
// (a screen's buffer is not spent on a thumbnail); small buffers are never kept.
TEST_F(LargeBuffersTest, ABufferServesOnlySizesBetweenHalfItsCapacityAndItsCapacity) {
  struct Case {
    size_t given, asked;
    bool reused;
  } cases[] = {
      {kScreen, kScreen, true},          {kScreen, kScreen / 2, true},
      {kScreen, kScreen / 2 - 1, false}, {kScreen, kScreen + 1, false},
      {platform::kLargeBlockBytes, platform::kLargeBlockBytes, true},
  };
  for (const Case& c : cases) {
    LargeBuffers::clear();
    Bytes given(c.given);
    const uint8_t* memory = given.data();
    LargeBuffers::give(std::move(given));
    const Bytes taken = LargeBuffers::take(c.asked);
    EXPECT_EQ(taken.size(), c.asked);
    EXPECT_EQ(taken.data() == memory, c.reused) << c.given << " given, " << c.asked << " asked";
  }
  LargeBuffers::clear();
  LargeBuffers::give(Bytes(platform::kLargeBlockBytes - 1));
  EXPECT_EQ(LargeBuffers::keptBytes(), 0u);
}

TEST_F(LargeBuffersTest, WhatIsKeptIsBoundedTheOldestGoingFirst) {
  std::vector<const uint8_t*> memory;
  for (size_t i = 0; i < LargeBuffers::kKeptBuffers + 3; ++i) {
    Bytes b(kScreen);
    memory.push_back(b.data());
    LargeBuffers::give(std::move(b));
    EXPECT_LE(LargeBuffers::keptBytes(), LargeBuffers::kKeptBytes);
  }
  const size_t kept = LargeBuffers::keptBytes() / kScreen;
  EXPECT_LE(kept, LargeBuffers::kKeptBuffers);
  // The newest is taken first; the oldest ones were freed.
  EXPECT_EQ(LargeBuffers::take(kScreen).data(), memory.back());
  // One buffer larger than all that may be kept is not kept.
  LargeBuffers::clear();
  LargeBuffers::give(Bytes(LargeBuffers::kKeptBytes + 1));
  EXPECT_EQ(LargeBuffers::keptBytes(), 0u);
}

}  // namespace
