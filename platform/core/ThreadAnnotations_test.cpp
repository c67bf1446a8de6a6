#include "platform/core/ThreadAnnotations.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

// Helpers the lock analysis does not check: a second hold of a held mutex and a probe from another thread
// are what the test is about.
void holdAgain(platform::RecursiveMutex& mutex) NO_THREAD_SAFETY_ANALYSIS {
  platform::RecursiveMutexLock again(mutex);
}
bool freeForAnotherThread(platform::RecursiveMutex& mutex) NO_THREAD_SAFETY_ANALYSIS {
  bool taken = false;
  std::thread([&] {
    if (mutex.try_lock()) {
      taken = true;
      mutex.unlock();
    }
  }).join();
  return taken;
}

TEST(RecursiveMutexTest, ItsHolderTakesItAgainAndOtherThreadsWaitForTheOutermostRelease) {
  platform::RecursiveMutex mutex;
  {
    platform::RecursiveMutexLock hold(mutex);
    holdAgain(mutex);
    // The inner hold has ended; the outer one still keeps other threads out.
    EXPECT_FALSE(freeForAnotherThread(mutex));
  }
  EXPECT_TRUE(freeForAnotherThread(mutex));
}

TEST(RecursiveMutexTest, TheAdoptingLockLetsGoOfAHoldWonByTryLock) {
  platform::RecursiveMutex mutex;
  bool won = false;
  if (mutex.try_lock()) {
    won = true;
    platform::RecursiveMutexLock hold(mutex, std::adopt_lock);
    EXPECT_FALSE(freeForAnotherThread(mutex));
  }
  EXPECT_TRUE(won);
  EXPECT_TRUE(freeForAnotherThread(mutex));
}

// A condition wait under CondMutexLock lets the mutex go, so the thread that makes the condition true can
// take it; unlock() lets it go for a stretch of the scope.
TEST(CondMutexLockTest, AWaitAndAnUnlockLetAnotherThreadTakeTheMutex) {
  platform::Mutex mutex;
  std::condition_variable changed;
  bool ready = false;
  std::thread setter;
  {
    platform::CondMutexLock hold(mutex);
    setter = std::thread([&] {
      platform::MutexLock other(mutex);
      ready = true;
      changed.notify_all();
    });
    changed.wait(hold.native(), [&] { return ready; });
    hold.unlock();
    bool taken = false;
    std::thread([&] {
      if (mutex.try_lock()) {
        taken = true;
        mutex.unlock();
      }
    }).join();
    EXPECT_TRUE(taken);
    hold.lock();
  }
  setter.join();
  EXPECT_TRUE(ready);
}

TEST(ThreadCheckerTest, BindsToTheFirstCallerAndRefusesOtherThreads) {
  platform::ThreadChecker checker;
  EXPECT_TRUE(checker.calledOnValidThread());
  bool otherThread = true;
  std::thread([&] { otherThread = checker.calledOnValidThread(); }).join();
  EXPECT_FALSE(otherThread);
  EXPECT_TRUE(checker.calledOnValidThread());
}

TEST(ThreadCheckerTest, DetachLetsAnotherThreadTakeTheObjectOver) {
  platform::ThreadChecker checker;
  ASSERT_TRUE(checker.calledOnValidThread());
  checker.detach();
  bool otherThread = false;
  std::thread([&] { otherThread = checker.calledOnValidThread(); }).join();
  EXPECT_TRUE(otherThread);
  EXPECT_FALSE(checker.calledOnValidThread());
}

}  // namespace
