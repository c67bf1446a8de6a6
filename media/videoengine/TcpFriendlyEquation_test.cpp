#include "media/videoengine/TcpFriendlyEquation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace videosdk {
namespace {

TEST(TcpFriendlyEquationTest, TableHoldsTheRoundedEquation) {
  EXPECT_DOUBLE_EQ(fpTableEntry(0), 0.0082);
  EXPECT_DOUBLE_EQ(fpTableEntry(99), 0.089);
  EXPECT_DOUBLE_EQ(fpTableEntry(100), 0.1365);
  EXPECT_DOUBLE_EQ(fpTableEntry(198), 243.316);
  // p of 100 or more is rounded down to the hundredth; out of range is clamped.
  EXPECT_DOUBLE_EQ(getFp(1), 0.0082);
  EXPECT_DOUBLE_EQ(getFp(150), 0.089);
  EXPECT_DOUBLE_EQ(getFp(200), 0.1365);
  EXPECT_DOUBLE_EQ(getFp(10000), 243.316);
  EXPECT_DOUBLE_EQ(getFp(0), 0.0082);
  EXPECT_DOUBLE_EQ(getFp(20000), 243.316);
}

TEST(TcpFriendlyEquationTest, InverseWalksUpToTheClosestEntry) {
  EXPECT_EQ(findBestP(0.1), 100);   // entry 99 (0.089) beats entry 100 (0.1365)
  EXPECT_EQ(findBestP(0.05), 33);
  EXPECT_EQ(findBestP(0.15), 200);
  EXPECT_EQ(findBestP(0.0001), 1);
  EXPECT_EQ(findBestP(5000.0), 10000);
  // The walk stops at the first entry within 5 percent, so an entry maps back to itself or a p a little below.
  for (int32_t p : {1, 7, 50, 99, 100, 300, 2500, 10000}) {
    const int32_t found = findBestP(getFp(p));
    EXPECT_LE(found, p);
    EXPECT_LT(std::fabs(getFp(found) - getFp(p)), 0.05 * getFp(p)) << p;
  }
}

TEST(TcpFriendlyEquationTest, DegenerateArgumentsStayInRange) {
  EXPECT_EQ(findBestP(std::numeric_limits<double>::infinity()), 10000);
  EXPECT_EQ(findBestP(std::nan("")), 1);
  EXPECT_EQ(findBestP(0.0), 1);
  EXPECT_EQ(findBestP(-3.0), 1);
}

}  // namespace
}  // namespace videosdk
