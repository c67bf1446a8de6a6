#include "media/runtime/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "media/runtime/SafeDelete.h"

namespace {

// Runs body with m held twice by this thread. The lock analysis treats the mutex as a plain one and refuses a
// second hold; this is the recursion under test.
template <typename Body>
void holdTwice(kivomobile::Mutex& m, Body body) NO_THREAD_SAFETY_ANALYSIS {
  kivomobile::MutexScoped outer(m);
  kivomobile::MutexScoped inner(m);
  body();
}

TEST(MutexTest, HolderMayLockAgainAndOthersWaitForEveryUnlock) {
  kivomobile::Mutex m;
  std::atomic<bool> taken{false};
  std::thread other;
  holdTwice(m, [&] {
    other = std::thread([&] {
      kivomobile::MutexScoped lock(m);
      taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(taken.load());
  });
  other.join();
  EXPECT_TRUE(taken.load());
}

TEST(ConditionTest, ZeroTimeoutReturnsFalseAtOnce) {
  kivomobile::Condition c;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.wait(0));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(ConditionTest, SignalWakesAWaiter) {
  for (int timeout : {-1, 5000}) {
    kivomobile::Condition c;
    std::atomic<bool> done{false};
    bool result = false;
    std::thread waiter([&] {
      result = c.wait(timeout);
      done = true;
    });
    // A signal that finds no waiter is lost, so keep signalling until the waiter has returned.
    while (!done) {
      c.signal();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter.join();
    EXPECT_TRUE(result) << timeout;
  }
}

TEST(SafeDeleteTest, DeletesAndClears) {
  int* one = new int(1);
  SafeDelete(one);
  EXPECT_EQ(one, nullptr);
  SafeDelete(one);  // a null pointer stays null
  EXPECT_EQ(one, nullptr);
  int* many = new int[3];
  SafeDeleteArray(many);
  EXPECT_EQ(many, nullptr);
}

}  // namespace
