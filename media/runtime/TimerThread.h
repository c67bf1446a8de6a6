#pragma once
// A thread that wakes at a fixed interval and calls every registered handler, in ascending order of their
// addresses, under the timer thread's mutex. The engines run their periodic statistics and heartbeat tasks on
// it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

#include "media/runtime/Mutex.h"
#include "platform/core/ThreadAnnotations.h"

namespace kivomobile {

class ITimerHandler {
 public:
  virtual void onTimer() = 0;
  virtual ~ITimerHandler() = default;
};

class TimerThread {
 public:
  explicit TimerThread(uint32_t intervalMs);
  ~TimerThread();
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  // Starts the thread, stopping a running one first. The handlers stay registered. start() and stop() may
  // be called on different threads, a handler's among them.
  void start();
  // Wakes the thread, lets it make one last pass over the handlers (or end the pass under way) and joins it.
  void stop();
  bool isRunning() const { return running_.load(); }

  // Handlers are not owned. A handler may remove itself or others from inside its onTimer(); once
  // removeTimer() has returned on another thread, the handler is not called again.
  void addTimer(ITimerHandler* handler);
  void removeTimer(ITimerHandler* handler);

 private:
  void body(uint64_t run);
  void tickPass() EXCLUDES(mutex_);

  const uint32_t interval_;
  // Held for a whole pass; recursive, since a handler may add or remove handlers from its onTimer().
  Mutex mutex_;
  std::set<ITimerHandler*> handlers_ GUARDED_BY(mutex_);
  std::atomic<bool> running_{false};

  // The thread changes hands under this lock and is joined outside it.
  platform::Mutex controlMutex_;
  std::thread thread_ GUARDED_BY(controlMutex_);

  // Wake-up of the waiting thread. Every start and stop begins a new run; a thread ends after the pass in
  // which it sees that its run is over, so a stop that arrives outside the wait is not lost, and a thread
  // stopped from its own handler ends even when a new start followed. The destructor waits for a thread
  // that was stopped so and left to end by itself.
  platform::Mutex wakeMutex_;
  std::condition_variable wake_;
  uint64_t run_ GUARDED_BY(wakeMutex_) = 0;
  int threadsAlive_ GUARDED_BY(wakeMutex_) = 0;
};

}  // namespace kivomobile
