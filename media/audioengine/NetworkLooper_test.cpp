#include "media/audioengine/NetworkLooper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "media/audioengine/EngineTimers.h"
#include "media/audioengine/UDPMediaLink.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace audiosdk {
namespace {

using namespace std::chrono_literals;

// The loop is driven on the test thread, one pass per call, with the manual clock.
class NetworkLooperTest : public kivotest::KivoTest {
 protected:
  // Moves the clock just past one second and runs the pass that is then due.
  void second() {
    clock().advance(1001ms);
    looper.runOnce();
  }
  NetworkLooper looper;
};

TEST_F(NetworkLooperTest, FixedTimerZeroRunsAtTheNextPassWithoutTimePassing) {
  int runs = 0;
  FunctionTimer<0> task;
  task.setBody([&] {
    ++runs;
    task.setValid(false);
  });
  task.setValid(true);
  looper.addTimer(&task);
  looper.addTimer(&task);  // registering twice keeps one registration
  looper.runOnce();
  EXPECT_EQ(runs, 1);
  second();
  EXPECT_EQ(runs, 1);
}

TEST_F(NetworkLooperTest, PeriodicTaskFiresEveryPeriodAndStopsWhenMadeInvalid) {
  std::vector<int> at;
  int seconds = 0;
  FunctionTimer<3> task([&] { at.push_back(seconds); });
  task.setValid(true);
  looper.addTimer(&task);
  looper.runOnce();
  for (seconds = 1; seconds <= 9; ++seconds) second();
  EXPECT_EQ(at, (std::vector<int>{3, 6, 9}));
  task.setValid(false);
  for (; seconds <= 13; ++seconds) second();
  EXPECT_EQ(at.size(), 3u);
}

TEST_F(NetworkLooperTest, OneShotRunsOnceAndNotAtAllWhenCancelled) {
  int runs = 0;
  FunctionOneShot shot([&] { ++runs; });
  shot.setValid(true, 2);
  looper.addTimer(&shot);
  looper.runOnce();
  for (int i = 0; i < 4; ++i) second();
  EXPECT_EQ(runs, 1);
  shot.setValid(true, 1);
  looper.addTimer(&shot);
  shot.setValid(false, 0);
  for (int i = 0; i < 3; ++i) second();
  EXPECT_EQ(runs, 1);
}

TEST_F(NetworkLooperTest, LinkHandedOverIsDeletedAtTheNextTimerPass) {
  // A link that counts its own deletion.
  struct CountedLink : UDPMediaLink {
    explicit CountedLink(NetworkLooper* l, int* deletions)
        : UDPMediaLink(l, 0, 0x0100007F, 9, nullptr, nullptr), deletions_(deletions) {}
    ~CountedLink() override { ++*deletions_; }
    int* deletions_;
  };
  int deletions = 0;
  auto* link = new CountedLink(&looper, &deletions);
  link->close();
  looper.deleteLater(link);
  looper.deleteLater(link);  // not added twice
  looper.runOnce();
  EXPECT_EQ(deletions, 0);  // only the timer pass deletes
  second();
  EXPECT_EQ(deletions, 1);
  second();
  EXPECT_EQ(deletions, 1);
}

TEST_F(NetworkLooperTest, StartAndStopLogTheLooperAddress) {
  kivotest::LogCapture log;
  NetworkLooper threaded;
  threaded.stop();  // never started: nothing to join
  threaded.start();
  threaded.stop();
  EXPECT_TRUE(runUntil([&] { return log.contains("is stopped"); }));
  char text[64];
  std::snprintf(text, sizeof text, "network looper (%p) is started", static_cast<void*>(&threaded));
  EXPECT_TRUE(log.contains(text));
}

}  // namespace
}  // namespace audiosdk
