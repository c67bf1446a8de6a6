#pragma once
// The call engines' thread helpers: a recursive mutex with its scope lock, and a condition whose wait takes a
// time-out in milliseconds.
#include <condition_variable>
#include <mutex>

#include "platform/core/ThreadAnnotations.h"

namespace kivomobile {

// Recursive: the holder may lock again (socket callbacks running under the loop's lock register sockets,
// timer handlers remove themselves under the timer thread's lock). Where no holder locks again, use
// platform::Mutex instead. The thread-safety analysis sees it as a plain capability.
using Mutex = platform::RecursiveMutex;

class SCOPED_CAPABILITY MutexScoped {
 public:
  explicit MutexScoped(Mutex* m) ACQUIRE(m) : mutex_(m) {
    if (mutex_) mutex_->lock();
  }
  explicit MutexScoped(Mutex& m) ACQUIRE(m) : mutex_(&m) { mutex_->lock(); }
  ~MutexScoped() RELEASE() {
    if (mutex_) mutex_->unlock();
    mutex_ = nullptr;
  }
  MutexScoped(const MutexScoped&) = delete;
  MutexScoped& operator=(const MutexScoped&) = delete;

 private:
  Mutex* mutex_;
};

// A condition variable with a mutex of its own and no predicate: a signal that finds no waiter is lost, and a
// waiter may return without one.
class Condition {
 public:
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  void signal();
  // Waits for a signal: without limit when timeoutMs is negative (answers true), else at most timeoutMs
  // milliseconds of real time (answers false when the time ran out).
  bool wait(int timeoutMs);

 private:
  platform::Mutex mutex_;
  std::condition_variable cond_;
};

}  // namespace kivomobile
