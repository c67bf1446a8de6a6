#pragma once
// The media library's locks: a recursive mutex that remembers its depth and its last locker's tag, the
// registry's untagged twin, a scope guard, and a condition that worker threads sleep on until work arrives.
#include <pthread.h>

#include <cassert>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/core/ThreadAnnotations.h"

// The lock analysis treats it as a plain mutex: a second Lock by the holder in the same scope is reported,
// so code that needs the recursion says so where it relies on it.
class CAPABILITY("mutex") MediaMutex {
 public:
  MediaMutex();
  ~MediaMutex();
  MediaMutex(const MediaMutex&) = delete;
  MediaMutex& operator=(const MediaMutex&) = delete;

  // Blocks until held (the holder may lock again); the tag marks the locker and is never read back.
  int Lock(int32_t tag) ACQUIRE();
  int Unlock() RELEASE();
  // Depth of the current hold; callers assert it is above 0 before touching guarded state.
  int32_t LockDepth() const { return iLockCnt; }
  // Tells the analysis the lock is held where it cannot see it taken (a callback the holder made); builds
  // with assertions check that it is held at all.
  void AssertHeld() const ASSERT_CAPABILITY(this) { assert(iLockCnt > 0); }

 private:
  pthread_mutex_t iHandle;
  int32_t iLockCnt = 0;
  int32_t m_lastLockId = 0;
};

namespace MediaLibrary {

class CAPABILITY("mutex") UntaggedMutex {
 public:
  UntaggedMutex();
  ~UntaggedMutex();
  UntaggedMutex(const UntaggedMutex&) = delete;
  UntaggedMutex& operator=(const UntaggedMutex&) = delete;

  int Lock(int32_t tag) ACQUIRE();  // the tag is accepted and ignored
  int Unlock() RELEASE();
  int32_t LockDepth() const { return iLockCnt; }

 private:
  pthread_mutex_t iHandle;
  int32_t iLockCnt = 0;
};

class SCOPED_CAPABILITY ScopedLock {
 public:
  explicit ScopedLock(MediaMutex& mutex) ACQUIRE(mutex) : iMutex(mutex) { iMutex.Lock(0); }
  ~ScopedLock() RELEASE() { iMutex.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  MediaMutex& iMutex;
};

// A mutex-and-condition pair without a predicate: users keep their own state and loop on wait, work, check.
// A broadcast that finds nobody waiting is lost, so every wait is bounded.
class Condition {
 public:
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  // Waits (real time) until the next Broadcast or until limitMs milliseconds have passed; a negative limit
  // waits without bound. Answers false when the time ran out.
  bool Wait(int32_t limitMs);
  // Wakes every thread waiting now.
  void Broadcast();

 private:
  platform::Mutex iMutex;
  std::condition_variable iCondition;
};

}  // namespace MediaLibrary
