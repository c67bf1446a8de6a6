/*
 * Checks what reaches the host and what reaches the console. The fixture's tests start the library
 * first, so their lines arrive at the test host and can be read back. The console tests do without
 * the fixture: one calls the line builder directly, the other needs a process in which no host was
 * ever registered.
 */
#include "media/base/MediaLog.h"

#include <gmock/gmock.h>

#include <string>

#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

class MediaLogTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    // The start writes lines of its own, which would upset a test that counts them all.
    mediatest::ClearLines();
  }

  // The host lines carrying `text` (the socket thread may log beside the test).
  std::vector<mediatest::HostLine> linesWith(const std::string& text) {
    std::vector<mediatest::HostLine> found;
    for (auto& line : mediatest::Lines())
      if (line.text.find(text) != std::string::npos) found.push_back(line);
    return found;
  }
};

}  // namespace

TEST_F(MediaLogTest, HostReceivesLevelModuleAndText) {
  MediaLog(1, 100, "x%d", 7);
  auto lines = linesWith("x7");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 1);
  EXPECT_EQ(lines[0].module, 100);
  EXPECT_EQ(lines[0].text, "x7");
}

TEST_F(MediaLogTest, LevelsBelowOneAreDropped) {
  // Both lie below the minimum of 1. The level is compared while still signed, so -3 is dropped
  // and does not become a large unsigned level.
  MediaLog(0, 100, "trace-line");
  MediaLog(-3, 100, "negative-line");
  EXPECT_TRUE(linesWith("trace-line").empty());
  EXPECT_TRUE(linesWith("negative-line").empty());
}

TEST_F(MediaLogTest, LongTextIsCutTo511Characters) {
  // 600 characters in all. The leading "L" occurs once, so the search for "Laaa" finds this line
  // only.
  const std::string text = "L" + std::string(599, 'a');
  MediaLog(2, 1000, "%s", text.c_str());
  auto lines = linesWith("Laaa");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, text.substr(0, 511));
}

TEST_F(MediaLogTest, FailedAssertionLogsTwoLinesAndGoesOn) {
  LibAssert(true, "media/base/PooledBuffer", "FreeBuffer", "holds");
  EXPECT_TRUE(linesWith("holds").empty());

  // 2 is binary 10: nonzero, yet its lowest bit is clear, so the assertion fails.
  LibAssert(2, "media/base/PooledBuffer", "FreeBuffer", "pin%s", "count");  // only the lowest bit counts
  auto lines = mediatest::Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, 5);
  EXPECT_EQ(lines[0].module, 0);
  EXPECT_EQ(lines[0].text, "LibAssert : [media/base/PooledBuffer] [FreeBuffer], info: ");
  EXPECT_EQ(lines[1].level, 5);
  EXPECT_EQ(lines[1].module, 0);
  EXPECT_EQ(lines[1].text, "pincount");
}

TEST_F(MediaLogTest, SinkPassesEveryLevelToTheHostAndIgnoresNull) {
  // MediaLog would drop level 0; the sink has no lower limit and no list of known levels.
  MediaLogWrite(0, 7, "zero-level");
  MediaLogWrite(7, 7, "seven-level");
  MediaLogWrite(2, 7, nullptr);
  auto zero = linesWith("zero-level");
  auto seven = linesWith("seven-level");
  ASSERT_EQ(zero.size(), 1u);
  ASSERT_EQ(seven.size(), 1u);
  EXPECT_EQ(zero[0].level, 0);
  EXPECT_EQ(seven[0].level, 7);
}

TEST(MediaLogConsoleTest, ConsoleLineCarriesTagAndModuleWithoutLineBreaks) {
  struct Case {
    uint32_t level;
    const char* expected;
  };
  // Levels outside 1 to 5 give an empty string, including 0xFFFFFFFF, which is what -1 becomes
  // when cast to unsigned.
  const Case cases[] = {
      {0, ""},
      {1, "DBUG [Audio Module:100] ab"},
      {2, "INFO [Audio Module:100] ab"},
      {3, "ERRO [Audio Module:100] ab"},
      {4, "ERRO [Audio Module:100] ab"},
      {5, "ASRT [Audio Module:100] ab"},
      {6, ""},
      {0xFFFFFFFFu, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MediaLogConsoleLine(c.level, 100, "a\nb\n"), c.expected) << c.level;
}

TEST(MediaLogConsoleTest, BeforeTheHostRegistersLinesGoToTheConsole) {
  // The two hidden lines are stopped in different places: level 0 in MediaLog, level 7 by its
  // empty console line. The breaks inside "hello\nworld\n" go, and one is added at the end.
  EXPECT_IN_FRESH_PROCESS(::testing::AllOf(::testing::HasSubstr("INFO [Audio Module:1002] helloworld\n"),
                                           ::testing::Not(::testing::HasSubstr("hidden"))),
                          {
                            MediaLog(2, 1002, "hello\nworld\n");
                            MediaLog(0, 1002, "hidden");
                            MediaLogWrite(7, 1002, "hidden too");
                          });
}
