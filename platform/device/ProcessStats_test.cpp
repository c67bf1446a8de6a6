#include "platform/device/ProcessStats.h"

#include <atomic>
#include <thread>

#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

using ProcessStatsTest = kivotest::KivoTest;

TEST_F(ProcessStatsTest, SampleSeesMemoryAndThreads) {
  // A first thread made and gone before counting: a thread checker's runtime starts its own helper thread with
  // the process's first new thread, which would count as a second one.
  std::thread([] {}).join();
  auto before = ProcessStats::sample();
  ASSERT_TRUE(before.has_value());
  EXPECT_GT(before->residentBytes, 0);
  EXPECT_GE(before->threadCount, 1);
  EXPECT_GE(before->cpuSeconds, 0);
  EXPECT_EQ(ProcessStats::residentKilobytes() > 0, true);

  std::atomic<bool> stop{false};
  std::thread extra([&] {
    while (!stop) std::this_thread::yield();
  });
  auto during = ProcessStats::sample();
  stop = true;
  extra.join();
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(during->threadCount, before->threadCount + 1);
}

TEST_F(ProcessStatsTest, CpuUsageIsCpuTimeOverClockTime) {
  EXPECT_EQ(ProcessStats::cpuUsagePercent(), 0);  // nothing to compare with yet
  // Burn at least 50 ms of CPU, then let 100 ms pass on the clock: at least half a core.
  const double start = ProcessStats::sample()->cpuSeconds;
  volatile uint64_t sink = 0;
  while (ProcessStats::sample()->cpuSeconds - start < 0.05)
    for (int i = 0; i < 100000; ++i) sink = sink + static_cast<uint64_t>(i);
  clock().advanceSeconds(0.1);
  int percent = ProcessStats::cpuUsagePercent();
  EXPECT_GE(percent, 50);
  EXPECT_LT(percent, 100 * 64);
  // No clock time passed: nothing to say.
  EXPECT_EQ(ProcessStats::cpuUsagePercent(), 0);
}

TEST_F(ProcessStatsTest, OverridesAnswerInsteadOfTheKernel) {
  ProcessStats::setOverride(37, 2048);
  EXPECT_EQ(ProcessStats::cpuUsagePercent(), 37);
  EXPECT_EQ(ProcessStats::residentKilobytes(), 2048);
  ProcessStats::setOverride(std::nullopt, std::nullopt);
  EXPECT_NE(ProcessStats::residentKilobytes(), 2048);
}

}  // namespace
}  // namespace platform
