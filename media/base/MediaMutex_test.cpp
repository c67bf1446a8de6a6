/*
 * Checks the locks of MediaMutex.h from outside, through the depth they report and through a
 * second thread that tries to take them. The recursive cases lock twice on one thread and count
 * the depth back down to 0. The condition is tested once with nobody broadcasting and once with a
 * thread waiting in a loop.
 */
#include "media/base/MediaMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The holder's second lock and its release, out of sight of the lock analysis (which models no recursion).
template <typename M>
int lockAgain(M& m) NO_THREAD_SAFETY_ANALYSIS {
  return m.Lock(0);
}
template <typename M>
void unlockInner(M& m) NO_THREAD_SAFETY_ANALYSIS {
  m.Unlock();
}

// Whether another thread can take the mutex right now.
bool freeForOthers(MediaMutex& m) {
  // The attempt needs a thread of its own, because the caller could lock a recursive mutex again
  // even while holding it. Lock blocks, so the caller must have let go before it asks.
  std::atomic<bool> got{false};
  std::thread([&] {
    m.Lock(0);
    got = true;
    m.Unlock();
  }).join();
  return got;
}

// The returned depth is read before the guard's destructor runs, so it is 1 inside the call while
// the caller finds 0 afterwards. The sign tells which return was taken.
int earlyReturn(MediaMutex& m, bool early) {
  MediaLibrary::ScopedLock lock(m);
  if (early) return m.LockDepth();
  return -m.LockDepth();
}

}  // namespace

TEST(MediaMutexTest, HolderMayLockAgainAndDepthCountsIt) {
  MediaMutex m;
  EXPECT_EQ(m.Lock(7), 0);
  EXPECT_EQ(lockAgain(m), 0);
  EXPECT_EQ(m.LockDepth(), 2);
  unlockInner(m);
  EXPECT_EQ(m.LockDepth(), 1);
  m.Unlock();
  EXPECT_EQ(m.LockDepth(), 0);
  EXPECT_TRUE(freeForOthers(m));
}

TEST(MediaMutexTest, UntaggedMutexIsRecursiveToo) {
  MediaLibrary::UntaggedMutex m;
  m.Lock(3);
  lockAgain(m);
  EXPECT_EQ(m.LockDepth(), 2);
  unlockInner(m);
  m.Unlock();
  EXPECT_EQ(m.LockDepth(), 0);
}

TEST(MediaMutexTest, ScopedLockReleasesOnEveryWayOut) {
  MediaMutex m;
  EXPECT_EQ(earlyReturn(m, true), 1);
  EXPECT_EQ(m.LockDepth(), 0);
  EXPECT_EQ(earlyReturn(m, false), -1);
  EXPECT_EQ(m.LockDepth(), 0);
  EXPECT_TRUE(freeForOthers(m));
}

TEST(MediaMutexTest, ConditionWaitHonoursItsLimit) {
  MediaLibrary::Condition condition;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(condition.Wait(3));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3));
  EXPECT_FALSE(condition.Wait(0));
}

TEST(MediaMutexTest, BroadcastWakesTheWaiter) {
  MediaLibrary::Condition condition;
  std::atomic<bool> woken{false};
  std::atomic<bool> waiting{false};
  std::thread waiter([&] {
    waiting = true;
    while (!woken) woken = condition.Wait(5000);
  });
  while (!waiting) std::this_thread::yield();
  // A broadcast that comes before the waiter sleeps is lost, so repeat until it lands.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!woken && std::chrono::steady_clock::now() < deadline) {
    condition.Broadcast();
    // The pause lets the waiter reach its wait between two broadcasts.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  waiter.join();
  EXPECT_TRUE(woken);
}
