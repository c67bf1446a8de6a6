#include "testing/support/media/videoengine/TfrcSimulation.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

class TfrcSimulationTest : public kivotest::KivoTest {};

// 20 s to settle, then 60 s measured: the mean sending rate against the RFC 3448 equation at the mean loss
// event rate and round trip the sender saw. Below 1 % the equation's table has a step of 0.0001 and the
// rate lies within a quarter of the equation; both variants fill a bottleneck without overrunning it.
TEST_F(TfrcSimulationTest, SteadyRateFollowsTheThroughputEquation) {
  struct Case {
    const char* name;
    testsupport::TfrcPath path;
  };
  const Case cases[] = {
      {"bottleneck 100 kB/s, 20 kB buffer, 80 ms", {0, 100000, 20000, 40, false, 1}},
      {"bottleneck 200 kB/s, 10 kB buffer, 40 ms", {0, 200000, 10000, 20, false, 1}},
      {"0.5% random loss, 100 ms", {0.005, 0, 0, 50, false, 1}},
      {"modified, bottleneck 100 kB/s, 20 kB buffer, 80 ms", {0, 100000, 20000, 40, true, 1}},
  };
  for (const auto& c : cases) {
    testsupport::TfrcSimulation sim(clock(), c.path);
    const auto r = sim.run(20000, 60000);
    std::printf("%s: send %.0f B/s, equation %.0f B/s (p %.4f, R %.1f ms)\n", c.name, r.sendRate,
                r.equationRate(), r.lossEventRate, r.rttMs);
    ASSERT_GT(r.equationRate(), 0) << c.name;
    EXPECT_NEAR(r.sendRate / r.equationRate(), 1.0, 0.25) << c.name;
    if (c.path.capacity > 0) {
      EXPECT_GT(r.deliveredRate, 0.9 * c.path.capacity) << c.name;
      EXPECT_LE(r.deliveredRate, 1.0 * c.path.capacity) << c.name;
    }
  }
}

}  // namespace
}  // namespace videosdk
