#include "media/runtime/MachClock.h"

#include <gtest/gtest.h>

#include "testing/fixture/KivoTest.h"

namespace {

class MachClockTest : public kivotest::KivoTest {};

TEST_F(MachClockTest, CountsMillisecondsOfTheProcessClock) {
  auto* mach = kivomobile::MachClock::instance();
  EXPECT_EQ(mach, kivomobile::MachClock::instance());
  const uint32_t start = mach->tick();
  EXPECT_EQ(start, 0u);  // first read under this test's clock
  clock().advance(std::chrono::microseconds(1500));
  EXPECT_EQ(mach->tick(), 1u);
  clock().advanceSeconds(2);
  EXPECT_EQ(mach->tick(), 2001u);
}

TEST_F(MachClockTest, KeepsCountingPast49Days) {
  auto* mach = kivomobile::MachClock::instance();
  mach->tick();
  const uint64_t wrap = 1ULL << 32;
  clock().advance(std::chrono::milliseconds(wrap - 1));
  EXPECT_EQ(mach->tick(), 0xFFFFFFFFu);
  clock().advance(std::chrono::milliseconds(6));
  EXPECT_EQ(mach->tick(), 5u);  // wraps instead of sticking at the largest value
  EXPECT_EQ(mach->tick64(), wrap + 5);
}

}  // namespace
