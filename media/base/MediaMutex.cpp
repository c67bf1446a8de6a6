/*
 * Wraps recursive pthread mutexes, which the owning thread may lock again, and a condition
 * variable with an optional time limit. Each Lock needs its own Unlock before another thread gets
 * in.
 */
#include "media/base/MediaMutex.h"

#include <chrono>

namespace {

void initRecursive(pthread_mutex_t* m) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
}

}  // namespace

MediaMutex::MediaMutex() { initRecursive(&iHandle); }

MediaMutex::~MediaMutex() { pthread_mutex_destroy(&iHandle); }

int MediaMutex::Lock(int32_t tag) {
  int r = pthread_mutex_lock(&iHandle);
  // Counted after locking, and counted down before unlocking, so the counter changes only while
  // the mutex is held.
  ++iLockCnt;
  m_lastLockId = tag;
  return r;
}

int MediaMutex::Unlock() {
  --iLockCnt;
  return pthread_mutex_unlock(&iHandle);
}

namespace MediaLibrary {

UntaggedMutex::UntaggedMutex() { initRecursive(&iHandle); }

UntaggedMutex::~UntaggedMutex() { pthread_mutex_destroy(&iHandle); }

int UntaggedMutex::Lock(int32_t) {
  int r = pthread_mutex_lock(&iHandle);
  ++iLockCnt;
  return r;
}

int UntaggedMutex::Unlock() {
  --iLockCnt;
  return pthread_mutex_unlock(&iHandle);
}

// A negative limit waits without end. True means only that the time did not run out; a spurious
// wake-up gives it too, so callers must check their own state.
bool Condition::Wait(int32_t limitMs) {
  platform::CondMutexLock lock(iMutex);
  if (limitMs < 0) {
    iCondition.wait(lock.native());
    return true;
  }
  return iCondition.wait_for(lock.native(), std::chrono::milliseconds(limitMs)) == std::cv_status::no_timeout;
}

void Condition::Broadcast() { iCondition.notify_all(); }

}  // namespace MediaLibrary
