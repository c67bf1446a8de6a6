#include "platform/core/Log.h"

#include <gtest/gtest.h>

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
  platform::Logger::flush();
  auto lines = memory->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "INFO f shown 2 x");
  EXPECT_EQ(lines[1], "ERROR g bad");
}
