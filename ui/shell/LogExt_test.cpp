/*
 * Checks the daily log against real files, from the line format through start-up to the removal of
 * old entries. The tests share a fixture that fixes the time zone, and they set its clock to
 * choose the day and the age of entries. Start-up tests put a StdoutCapture in place before
 * prepareForLogging, log, flush, and then compare the captured streams with the day's file.
 * Writers, formatter, system log sink and time zone are process-wide, so TearDown resets them
 * between tests.
 */
#include "ui/shell/LogExt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TimeZone.h"
#include "testing/fixture/KivoTest.h"
#include "ui/shell/DailyLogFormatter.h"
#include "ui/shell/DailyLogWriter.h"
#include "utils/database/SystemLog.h"

namespace {

namespace fs = std::filesystem;
using platform::LogLevel;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// getline drops the newline and yields no extra entry after the last one, so two ended lines give
// two entries and empty text gives none.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// Sends standard output (or standard error) to a file while it lives.
class StdoutCapture {
 public:
  explicit StdoutCapture(const std::string& path, int descriptor = STDOUT_FILENO)
      : path_(path), descriptor_(descriptor) {
    // Text still buffered from earlier belongs to the real output, so it is flushed ahead of the
    // switch. The switch is made on the descriptor, which catches stdio output and direct writes
    // alike.
    flushAll();
    saved_ = dup(descriptor_);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, descriptor_);
    close(fd);
  }
  ~StdoutCapture() { restore(); }
  // Ends the capture first, so the file is complete and later output, such as test failures, goes
  // to the real stream.
  std::string text() {
    restore();
    return readAll(path_);
  }

 private:
  static void flushAll() {
    fflush(stdout);
    fflush(stderr);
  }
  void restore() {
    // A negative saved_ marks a finished restore, so text() followed by the destructor restores
    // once.
    if (saved_ < 0) return;
    // Buffered text must reach the file before the descriptor is switched back, or it would land
    // in the real output.
    flushAll();
    dup2(saved_, descriptor_);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int descriptor_;
  int saved_ = -1;
};

class DailyLogTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    savedZone_ = platform::TimeZone::defaultTimeZone();
    // Shanghai is eight hours ahead of UTC; fixing it keeps expected stamps and file names
    // independent of the machine's own zone.
    platform::TimeZone::setDefaultTimeZone(*platform::TimeZone::timeZoneWithName("Asia/Shanghai"));
  }
  void TearDown() override {
    setSystemLogSink(nullptr);
    platform::Logger::removeAllWriters();
    platform::Logger::setFormatter(nullptr);
    platform::Logger::setMinimumLevel(LogLevel::Info);
    platform::TimeZone::setDefaultTimeZone(savedZone_);
    KivoTest::TearDown();
  }
  std::string logDir() const { return platform::Paths::cachesDirectory() + "/logs/"; }
  void touch(const std::string& path) { std::ofstream(path) << "x"; }

 private:
  platform::TimeZone savedZone_ = platform::TimeZone::utc();
};

TEST_F(DailyLogTest, LineIsStampThreadLevelAndMessageWithoutTheCaller) {
  // Midnight UTC must print as 08:00, and 123456 microseconds as .123, cut to milliseconds.
  clock().setWallMicros(1767225600LL * 1000000 + 123456);  // 2026-01-01 00:00:00.123456 UTC
  DailyLogFormatter formatter;
  platform::LogRecord record{LogLevel::Error, "-[Caller method]", "hello 7", clock().wallMicros(),
                             std::this_thread::get_id(), 1};
  const std::string line = formatter.stringForFunc(record);
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(2026-01-01 08:00:00\.123 \[0x[0-9a-f]+\] \[3\] hello 7)")))
      << line;
  EXPECT_EQ(line.find("Caller"), std::string::npos);

  struct Case {
    LogLevel level;
    const char* number;
  } cases[] = {{LogLevel::Debug, "[1]"}, {LogLevel::Info, "[2]"}, {LogLevel::Error, "[3]"}, {LogLevel::Assert, "[4]"}};
  for (const auto& c : cases) {
    record.level = c.level;
    // The searched text, such as "] [1] hello", pins the number between the thread id and the
    // message.
    EXPECT_NE(formatter.stringForFunc(record).find(std::string("] ") + c.number + " hello"), std::string::npos);
  }
  EXPECT_EQ(line.substr(DailyLogFormatter::messageOffset(line)), "hello 7");
}

TEST_F(DailyLogTest, MessageOffsetNeedsTheWholePrefix) {
  const std::string stamp = "2026-01-01 08:00:00.123";
  // A 23-character stamp, a space, the 12-character [0x12345678], a space, [2] and a space make
  // 41; four more digits in the thread id make 45. An empty message still counts, with an offset
  // equal to the line's length, but the space after the level is required.
  struct Case {
    std::string line;
    size_t offset;
  } cases[] = {
      {stamp + " [0x12345678] [2] text", 41},
      {stamp + " [0x7f12345678ab] [2] text", 45},
      {stamp + " [0x12345678] [2] ", 41},
      {stamp + " [0x12345678] [2]", std::string::npos},
      {stamp + " [0x] [2] text", std::string::npos},
      {stamp + " [0x12345678] [] text", std::string::npos},
      {stamp + " [12345678] [2] text", std::string::npos},
      {"short line", std::string::npos},
      {"", std::string::npos},
  };
  for (const auto& c : cases) EXPECT_EQ(DailyLogFormatter::messageOffset(c.line), c.offset) << c.line;
  // Every prefix of a good line is either the whole prefix or refused.
  const std::string good = cases[0].line;
  for (size_t n = 0; n < 41; ++n) EXPECT_EQ(DailyLogFormatter::messageOffset(good.substr(0, n)), std::string::npos);
}

TEST_F(DailyLogTest, StartLineGoesToStandardOutputThenTheDaysFileAndDebugToNeither) {
  clock().setWallMicros(1767225600LL * 1000000);  // 08:00 in Shanghai on 2026-01-01
  const std::string out = kivotest::makeTempDir() + "/stdout";
  StdoutCapture capture(out);
  LogExt::prepareForLogging();
  const std::string path = logDir() + "2026-01-01.log";
  EXPECT_EQ(LogExt::loggingFilePath(), path);
  EXPECT_EQ(DailyLogWriter::currentFilePath(), path);
  EXPECT_EQ(DailyLogWriter::logDirectory(), logDir());
  // Debug lies below the Info level set at start, so four lines are expected: the start line and
  // the three that follow this one.
  logDebug("test", "debug line");
  logInfo("test", "info line");
  logError("test", "error line");
  logAssert("test", "assert line");
  // Flushed before the file is read, so that lines a writer may still hold are counted.
  platform::Logger::flush();

  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto fileLines = splitLines(readAll(path));
  const auto outLines = splitLines(capture.text());
  fs::remove_all(fs::path(out).parent_path());
  ASSERT_EQ(fileLines.size(), 4u);
  EXPECT_EQ(fileLines, outLines);
  const char* expected[] = {"[2] -------application start-------", "[2] info line", "[3] error line",
                            "[4] assert line"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NE(fileLines[i].find(expected[i]), std::string::npos) << fileLines[i];
    // rfind with position 0 tests just the start of the line.
    EXPECT_EQ(fileLines[i].rfind("2026-01-01 08:00:00.000 [0x", 0), 0u) << fileLines[i];
  }
}

// Before the application's logging is set up the system log writes to standard error; from then on its
// lines (the settings model's "isNew: 1") are the application's: on standard output and in the day's file
// as information lines, and no more on standard error, which the terminal of a run shows.
TEST_F(DailyLogTest, SystemLogLinesJoinTheApplicationsLogOnceItIsSetUp) {
  clock().setWallMicros(1767225600LL * 1000000);  // 08:00 in Shanghai on 2026-01-01
  const std::string dir = kivotest::makeTempDir();
  std::vector<std::string> outLines, errLines;
  {
    StdoutCapture out(dir + "/stdout");
    StdoutCapture err(dir + "/stderr", STDERR_FILENO);
    systemLog("before: %d", 0);
    LogExt::prepareForLogging();
    systemLog("isNew: %d", 1);
    platform::Logger::flush();
    errLines = splitLines(err.text());
    outLines = splitLines(out.text());
  }
  const auto fileLines = splitLines(readAll(logDir() + "2026-01-01.log"));
  fs::remove_all(dir);
  // Standard error keeps the line before and the name of the day's file, which the writer tells as it opens it.
  ASSERT_EQ(errLines.size(), 2u) << ::testing::PrintToString(errLines);
  EXPECT_NE(errLines[0].find(" kivo[" + std::to_string(getpid()) + "] before: 0"), std::string::npos) << errLines[0];
  EXPECT_EQ(errLines[1], "log file name is:" + logDir() + "2026-01-01.log");
  // These are the start line and the system log's second line; the one written before start is
  // absent.
  ASSERT_EQ(fileLines.size(), 2u);
  EXPECT_EQ(fileLines, outLines);
  EXPECT_TRUE(std::regex_match(fileLines[1], std::regex(R"(2026-01-01 08:00:00\.000 \[0x[0-9a-f]+\] \[2\] isNew: 1)")))
      << fileLines[1];
}

TEST_F(DailyLogTest, SecondStartSameDayAppendsAndARunPastMidnightKeepsItsFile) {
  clock().setWallMicros(1767225600LL * 1000000 + 15 * 3600 * 1000000LL);  // 23:00 in Shanghai
  const std::string out = kivotest::makeTempDir();
  {
    StdoutCapture capture(out + "/stdout");
    LogExt::prepareForLogging();
    // Dropping the writers stands in for the end of the first run. The second start then finds the
    // file present, and the two start lines checked below show that it is appended to, not
    // emptied.
    platform::Logger::removeAllWriters();
    LogExt::prepareForLogging();
    clock().advanceSeconds(2 * 3600);  // past midnight
    logInfo("test", "after midnight");
    platform::Logger::flush();
  }
  fs::remove_all(out);
  const std::string path = logDir() + "2026-01-01.log";
  EXPECT_EQ(LogExt::loggingFilePath(), path);
  const auto lines = splitLines(readAll(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("-------application start-------"), std::string::npos);
  EXPECT_NE(lines[1].find("-------application start-------"), std::string::npos);
  // Stamps follow the clock into the next day while the path stays as named at start: 23:00 plus
  // two hours is 01:00 on 2 January.
  EXPECT_EQ(lines[2].rfind("2026-01-02 01:00:00.000", 0), 0u);
  EXPECT_FALSE(fs::exists(logDir() + "2026-01-02.log"));
}

TEST_F(DailyLogTest, UnopenableFileKeepsThePathAndWritesNothing) {
  fs::create_directories(logDir() + "2026-01-01.log");  // a folder where the file should be
  // Opening a folder for writing fails, which leaves the writer without a file; logging and
  // flushing must then do nothing.
  DailyLogWriter writer(logDir() + "2026-01-01.log");
  EXPECT_FALSE(writer.hasFile());
  writer.logMessage("line", LogLevel::Info);
  writer.flush();
  EXPECT_TRUE(fs::is_directory(logDir() + "2026-01-01.log"));
}

TEST_F(DailyLogTest, StartRemovesEntriesOlderThanTwoDaysWhateverTheirName) {
  fs::create_directories(logDir() + "folder");
  touch(logDir() + "2025-12-30.log");
  touch(logDir() + "notes.txt");
  touch(logDir() + "folder/inner");
  // File times come from the system's real clock, not the fixture's, so the test clock is set
  // relative to this reading.
  auto created = LogExt::creationDate(logDir() + "notes.txt");
  ASSERT_TRUE(created);
  // Just within two days: everything stays.
  clock().setWallMicros(created->micros() + 172799LL * 1000000);
  // The limit is now created + 172799 - 172800, one second before notes.txt was made. The other
  // entries were made within moments of it, so they fall on the same side.
  LogExt::cleanLogFiles();
  EXPECT_TRUE(fs::exists(logDir() + "notes.txt"));
  EXPECT_TRUE(fs::exists(logDir() + "2025-12-30.log"));
  EXPECT_TRUE(fs::exists(logDir() + "folder"));

  // Past two days: the removal runs on the next turn of the main loop after start, not at once.
  clock().setWallMicros(created->micros() + 172801LL * 1000000);
  const std::string out = kivotest::makeTempDir();
  StdoutCapture capture(out + "/stdout");
  LogExt::prepareForLogging();
  EXPECT_TRUE(fs::exists(logDir() + "notes.txt"));
  runUntilIdle();
  // Called for its side effect: it puts standard output back before the capture's folder is
  // deleted.
  capture.text();
  fs::remove_all(out);
  EXPECT_FALSE(fs::exists(logDir() + "notes.txt"));
  EXPECT_FALSE(fs::exists(logDir() + "2025-12-30.log"));
  EXPECT_FALSE(fs::exists(logDir() + "folder"));
}

TEST_F(DailyLogTest, UnreadableLogFolderLogsOneErrorAndDeletesNothing) {
  fs::create_directories(platform::Paths::cachesDirectory());
  touch(platform::Paths::cachesDirectory() + "/logs");  // a file where the folder should be
  clock().advanceSeconds(10 * 86400);
  auto memory = std::make_shared<platform::MemoryLogWriter>();
  platform::Logger::addWriter(memory);
  LogExt::cleanLogFiles();
  // opendir fails on a plain file, so cleanLogFiles logs once and returns before it reaches any
  // removal.
  ASSERT_EQ(memory->lines().size(), 1u);
  EXPECT_NE(memory->lines()[0].find("error happened when clearnLogFiles:"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(platform::Paths::cachesDirectory() + "/logs"));
}

}  // namespace
