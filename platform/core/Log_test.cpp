/*
 * Drives the global log calls through writers that end in memory and compares the lines that
 * arrive. Writers, formatter and level are static state shared by the whole process, so each test
 * adds its own writers and the teardown puts everything back.
 */
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "testing/fixture/KivoTest.h"

class LogTest : public kivotest::KivoTest {
 protected:
  void TearDown() override {
    platform::Logger::removeAllWriters();
    platform::Logger::setFormatter(nullptr);
    platform::Logger::setMinimumLevel(platform::LogLevel::Info);
    KivoTest::TearDown();
  }
};

TEST_F(LogTest, MinimumLevelFiltersAndFormatterShapesLines) {
  auto memory = std::make_shared<platform::MemoryLogWriter>();
  platform::Logger::addWriter(std::make_shared<platform::QueuedLogWriter>(memory));
  platform::Logger::setFormatter(
      [](const platform::LogRecord& r) { return std::string(platform::logLevelName(r.level)) + " " + r.caller + " " + r.message; });
  logDebug("f", "hidden %d", 1);
  logInfo("f", "shown %d %s", 2, "x");
  logError("g", "bad");
  // Lines pass through a serial queue, so memory may still lack some of them until this returns.
  platform::Logger::flush();
  auto lines = memory->lines();
  // Debug (0) is below the Info (1) minimum, which the test relies on without setting it, so three
  // calls leave two lines.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "INFO f shown 2 x");
  EXPECT_EQ(lines[1], "ERROR g bad");
}

TEST_F(LogTest, EveryWriterGetsTheLinesOfAllThreadsInOneOrder) {
  // The console and the day's file must tell one story.
  auto console = std::make_shared<platform::MemoryLogWriter>();
  auto file = std::make_shared<platform::MemoryLogWriter>();
  platform::Logger::addWriter(console);
  platform::Logger::addWriter(std::make_shared<platform::QueuedLogWriter>(file));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) logInfo("t", "%d.%d", t, i);
    });
  for (auto& th : threads) th.join();
  platform::Logger::flush();
  ASSERT_EQ(console->lines().size(), 800u);
  // How the four threads interleave varies from run to run; only the equality of both orders is
  // fixed.
  EXPECT_EQ(console->lines(), file->lines());
}
