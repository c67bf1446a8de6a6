#include "platform/device/CrashReporter.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"

// Crashes on purpose through a null pointer; kept out of line so that it shows in the report, and out of the
// sanitizers' reach so that the fault is a real one.
extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void kivoCrashOnPurpose(volatile int* where) {
  *where = 1;
  __asm__ volatile("" ::: "memory");
}

namespace platform {
namespace {

class CrashReporterTest : public kivotest::KivoTest {};

TEST_F(CrashReporterTest, ACrashedChildLeavesOneReportThatIsLoadedFormattedAndPurged) {
  auto& reporter = CrashReporter::sharedReporter();
  EXPECT_FALSE(reporter.hasPendingCrashReport());
  Error error;
  EXPECT_FALSE(reporter.loadPendingCrashReport(&error));
  EXPECT_NE(error.description, "");

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!CrashReporter::sharedReporter().enableCrashReporter()) _exit(3);
    volatile int* nowhere = nullptr;
    kivoCrashOnPurpose(nowhere);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  ASSERT_TRUE(reporter.hasPendingCrashReport());
  auto data = reporter.loadPendingCrashReport(&error);
  ASSERT_TRUE(data) << error.description;
  auto report = CrashReporter::parse(*data);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->signal, SIGSEGV);
  EXPECT_EQ(report->faultAddress, 0u);
  EXPECT_EQ(report->processId, child);
  EXPECT_NE(report->threadId, 0u);
  EXPECT_GT(report->returnAddresses.size(), 2u);
  const std::string text = CrashReporter::formatText(*report);
  EXPECT_NE(text.find("Exception Type:  SIGSEGV"), std::string::npos) << text;
  EXPECT_NE(text.find("SEGV_MAPERR at 0x0000000000000000"), std::string::npos) << text;
  EXPECT_NE(text.find("kivoCrashOnPurpose + "), std::string::npos) << text;
  EXPECT_NE(text.find("[" + std::to_string(child) + "]"), std::string::npos) << text;

  EXPECT_TRUE(reporter.purgePendingCrashReport());
  EXPECT_FALSE(reporter.hasPendingCrashReport());
  EXPECT_FALSE(reporter.loadPendingCrashReport());
  EXPECT_TRUE(reporter.purgePendingCrashReport());
}

TEST_F(CrashReporterTest, ParseRefusesWhatIsNotAReport) {
  // A stored report as the handler packs it: version 1, signal 11, time 5, one return address.
  const Bytes good = {0x08, 0x01, 0x10, 0x0b, 0x28, 0x05, 0x4a, 0x01, 0x07};
  auto report = CrashReporter::parse(good);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->signal, 11);
  EXPECT_EQ(report->timeMicros, 5);
  EXPECT_EQ(report->returnAddresses, std::vector<uint64_t>{7});
  EXPECT_NE(CrashReporter::formatText(*report).find("Exception Type:  SIGSEGV"), std::string::npos);

  for (size_t n = 0; n < good.size(); ++n) {
    Bytes prefix(good.begin(), good.begin() + static_cast<long>(n));
    auto parsed = CrashReporter::parse(prefix);
    // Only a prefix that still holds every required field and ends on a field boundary can parse.
    if (parsed) {
      EXPECT_GE(n, 6u);
    }
  }
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"version 2", {0x08, 0x02, 0x10, 0x0b, 0x28, 0x05}},
      {"no signal", {0x08, 0x01, 0x28, 0x05}},
      {"signal 0", {0x08, 0x01, 0x10, 0x00, 0x28, 0x05}},
      {"length past the end", {0x08, 0x01, 0x10, 0x0b, 0x28, 0x05, 0x4a, 0x7f, 0x07}},
      {"garbage", {0xff, 0xff, 0xff, 0xff}},
      {"too large", Bytes(CrashReporter::kMaxReportBytes + 1, 0)},
  };
  for (const auto& c : cases) EXPECT_FALSE(CrashReporter::parse(c.data)) << c.what;
  // More return addresses than a handler ever stores.
  Bytes many = {0x08, 0x01, 0x10, 0x0b, 0x28, 0x05, 0x4a, 0x82, 0x02};
  many.insert(many.end(), 258, 0x01);
  EXPECT_FALSE(CrashReporter::parse(many));

  // Generated reports: mutations of the good one and random bytes either parse or are refused.
  std::mt19937 random(7);
  for (int i = 0; i < 100000; ++i) {
    Bytes data = good;
    if (i % 2) data.resize(random() % 24);
    for (auto& b : data)
      if (i % 2 || random() % 4 == 0) b = static_cast<uint8_t>(random());
    auto r = CrashReporter::parse(data);
    if (r) {
      ASSERT_LE(r->returnAddresses.size(), CrashReporter::kMaxFrames + 1);
    }
  }
}

TEST_F(CrashReporterTest, EnableFailsWhenTheReportFolderCannotBeMade) {
  ASSERT_TRUE(writeFileAtomically(home() + "/file", "x"));
  CrashReporter reporter(home() + "/file/reports");
  Error error;
  EXPECT_FALSE(reporter.enableCrashReporter(&error));
  EXPECT_NE(error.description.find("cannot create"), std::string::npos);
}

}  // namespace
}  // namespace platform
