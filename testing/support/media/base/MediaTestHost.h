#pragma once
// The host the media library's tests start the library with. The platform keeps the first host callback for
// the life of the process, so every test of a test program shares this one and reads what it recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/base/MediaPlatform.h"

namespace mediatest {

struct HostLine {
  int32_t level;
  int32_t module;
  std::string text;
};

void HostCallback(int32_t code, void* payload);
// Starts the library with HostCallback unless it is started, without any of the parts the modules above
// the platform install (for the tests of modules that use none of them).
void StartLibrary();
// Starts it with that start-up record (the product's own, or one with a stand-in chosen). The platform keeps
// the record of its first start, so every test of a program that needs the parts starts with them: a start
// after one without parts is a test failure.
void StartLibrary(const MediaPlatformStartup& startup);

std::vector<HostLine> Lines();
bool HasLine(const std::string& text);
int CountLines(const std::string& text);
void ClearLines();
int VersionRequests();
void SetVersionText(const std::string& text);
// Answers the version request as a careless host would: the whole buffer filled, no terminator.
void SetCarelessVersionHost(bool careless);
void SetBackground(bool background);
// Whether log lines are kept (on by default; loops over many packets turn it off).
void SetRecording(bool on);

// Counts the platform sleeps (PlatSleepMs) of one thread, so that a test sees that thread inside a waiting
// loop instead of sleeping itself. One watch at a time.
class SleepWatch {
 public:
  SleepWatch();
  ~SleepWatch();
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;
  // The thread whose sleeps count; called on that thread.
  void watchThisThread();
  // Waits (real time, at most five seconds) until the watched thread has begun its n-th sleep.
  bool waitForSleeps(int n);
};

// Ends a fresh-process child: its failures go to standard error (the parent shows them), exit code 1 if any.
[[noreturn]] void ExitFreshProcess();

}  // namespace mediatest

// Runs the body (the arguments after the pattern) in a freshly started copy of this test program, for
// behaviour that depends on process-wide state being new (first ids, the platform not yet started). The
// child's standard error must match stderrPattern; a failed expectation inside makes it exit with 1.
#define EXPECT_IN_FRESH_PROCESS(stderrPattern, ...)                  \
  do {                                                               \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                  \
    auto freshProcessBody = [&] { __VA_ARGS__; };                    \
    EXPECT_EXIT(                                                     \
        {                                                            \
          freshProcessBody();                                        \
          mediatest::ExitFreshProcess();                             \
        },                                                           \
        ::testing::ExitedWithCode(0), stderrPattern);                \
  } while (0)
