#include "media/runtime/TimerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "testing/fixture/KivoTest.h"

namespace {

using namespace std::chrono_literals;

// Records the order of calls of every handler in one shared log.
struct CallLog {
  std::mutex mutex;
  std::vector<int> calls;
  void add(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(id);
  }
  std::vector<int> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

class Recorder : public kivomobile::ITimerHandler {
 public:
  void onTimer() override {
    if (log) log->add(id);
    ++count;
    if (action) action();
  }
  int id = 0;
  CallLog* log = nullptr;
  std::atomic<int> count{0};
  std::function<void()> action;
};

TEST(TimerThreadTest, HandlersRunInAddressOrderEveryPass) {
  CallLog log;
  Recorder handlers[2];
  handlers[0].id = 0;
  handlers[1].id = 1;
  kivomobile::TimerThread timer(1);
  for (Recorder& h : handlers) h.log = &log;
  timer.addTimer(&handlers[1]);
  timer.addTimer(&handlers[0]);
  timer.addTimer(&handlers[1]);                                           // a second add changes nothing
  timer.removeTimer(reinterpret_cast<kivomobile::ITimerHandler*>(&log));  // never added: no effect
  timer.start();
  ASSERT_TRUE(kivotest::waitUntil([&] { return handlers[1].count >= 3; }));
  timer.stop();
  const auto calls = log.snapshot();
  ASSERT_EQ(calls.size() % 2, 0u);
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], int(i % 2)) << i;
}

TEST(TimerThreadTest, StopWakesTheThreadForOneLastPass) {
  Recorder h;
  kivomobile::TimerThread timer(60000);  // would not tick by itself during the test
  timer.addTimer(&h);
  timer.start();
  EXPECT_TRUE(timer.isRunning());
  const auto start = std::chrono::steady_clock::now();
  timer.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(timer.isRunning());
  EXPECT_EQ(h.count, 1);
}

TEST(TimerThreadTest, StopDuringAPassEndsTheThreadAfterThatPass) {
  std::atomic<bool> inPass{false};
  std::atomic<bool> release{false};
  Recorder h;
  h.action = [&] {
    if (h.count > 1) return;
    inPass = true;
    while (!release) std::this_thread::sleep_for(1ms);
  };
  kivomobile::TimerThread timer(1);
  timer.addTimer(&h);
  timer.start();
  ASSERT_TRUE(kivotest::waitUntil([&] { return inPass.load(); }));
  std::thread stopper([&] { timer.stop(); });
  ASSERT_TRUE(
      kivotest::waitUntil([&] { return !timer.isRunning(); }));  // the stop is asked for while the pass runs
  release = true;
  stopper.join();
  EXPECT_EQ(h.count, 1);  // the pass under way was the last: no handler is called once stop was asked for
}

TEST(TimerThreadTest, StopWithoutStartReturnsAtOnce) {
  kivomobile::TimerThread timer(60000);
  timer.stop();
  EXPECT_FALSE(timer.isRunning());
}

TEST(TimerThreadTest, StartOnARunningThreadRestartsItAndKeepsHandlers) {
  Recorder h;
  kivomobile::TimerThread timer(60000);
  timer.addTimer(&h);
  timer.start();
  timer.start();  // stops (one last pass) and starts again
  EXPECT_EQ(h.count, 1);
  EXPECT_TRUE(timer.isRunning());
  timer.stop();
  EXPECT_EQ(h.count, 2);
}

TEST(TimerThreadTest, AThreadStoppedFromItsHandlerEndsAlthoughAStartFollowsAtOnce) {
  std::mutex mutex;
  std::vector<std::thread::id> callers;
  std::atomic<bool> stopped{false}, restarted{false};
  kivomobile::TimerThread timer(1);
  Recorder h;
  h.action = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      callers.push_back(std::this_thread::get_id());
    }
    if (h.count != 1) return;
    timer.stop();  // from the handler: the thread is left to end after this pass
    stopped = true;
    while (!restarted) std::this_thread::sleep_for(1ms);
  };
  timer.addTimer(&h);
  timer.start();
  ASSERT_TRUE(kivotest::waitUntil([&] { return stopped.load(); }));
  timer.start();  // while the stopped thread still runs its pass
  restarted = true;
  ASSERT_TRUE(kivotest::waitUntil([&] { return h.count >= 20; }));
  timer.stop();
  std::lock_guard<std::mutex> lock(mutex);
  const std::thread::id first = callers.front();
  for (size_t i = 1; i < callers.size(); ++i) EXPECT_NE(callers[i], first) << i;
}

TEST(TimerThreadTest, StartsAndStopsFromTwoThreadsLeaveItStopped) {
  Recorder h;
  kivomobile::TimerThread timer(1);
  timer.addTimer(&h);
  std::thread starter([&] {
    for (int i = 0; i < 100; ++i) timer.start();
  });
  for (int i = 0; i < 100; ++i) timer.stop();
  starter.join();
  timer.stop();
  EXPECT_FALSE(timer.isRunning());
}

TEST(TimerThreadTest, HandlerMayRemoveItselfAndOthersDuringAPass) {
  Recorder first, second;
  Recorder* low = &first < &second ? &first : &second;
  Recorder* high = low == &first ? &second : &first;
  kivomobile::TimerThread timer(1);
  // The lower handler removes itself and the higher one: neither runs again, the pass goes on safely.
  low->action = [&] {
    timer.removeTimer(low);
    timer.removeTimer(high);
  };
  Recorder witness;  // counts passes
  timer.addTimer(low);
  timer.addTimer(high);
  timer.addTimer(&witness);
  timer.start();
  ASSERT_TRUE(kivotest::waitUntil([&] { return low->count >= 1; }));
  // The second pass the witness counts from here began after the removing pass ended; stop ends it.
  const int passes = witness.count;
  ASSERT_TRUE(kivotest::waitUntil([&] { return witness.count >= passes + 2; }));
  timer.stop();
  EXPECT_EQ(low->count, 1);
  EXPECT_EQ(high->count, 0);
}

TEST(TimerThreadTest, RemovedHandlerIsNotCalledAfterRemoveReturns) {
  Recorder h, witness;  // the witness counts passes
  kivomobile::TimerThread timer(1);
  timer.addTimer(&h);
  timer.addTimer(&witness);
  timer.start();
  ASSERT_TRUE(kivotest::waitUntil([&] { return h.count >= 2; }));
  timer.removeTimer(&h);
  const int seen = h.count;
  // The second pass the witness counts from here began after removeTimer returned; stop ends it.
  const int passes = witness.count;
  ASSERT_TRUE(kivotest::waitUntil([&] { return witness.count >= passes + 2; }));
  timer.stop();
  EXPECT_EQ(h.count, seen);
}

}  // namespace
