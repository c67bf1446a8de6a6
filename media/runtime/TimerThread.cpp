#include "media/runtime/TimerThread.h"

#include <chrono>
#include <system_error>
#include <vector>

#include "media/runtime/RuntimeLog.h"
#include "platform/core/ThreadAnnotations.h"

namespace kivomobile {

namespace {
// The timer thread whose handlers the current thread runs, if any.
thread_local const TimerThread* tCurrent = nullptr;
}  // namespace

TimerThread::TimerThread(uint32_t intervalMs) : interval_(intervalMs) {}

TimerThread::~TimerThread() {
  stop();
  {
    // A thread stopped from its own handler was left to end after its pass: wait for it, unless this is it.
    platform::CondMutexLock lock(wakeMutex_);
    const int self = tCurrent == this ? 1 : 0;
    wake_.wait(lock.native(), [&]() REQUIRES(wakeMutex_) { return threadsAlive_ <= self; });
  }
  MutexScoped lock(mutex_);
  handlers_.clear();
}

void TimerThread::start() {
  stop();
  platform::MutexLock control(controlMutex_);
  if (thread_.joinable()) return;  // another thread's start came in between
  uint64_t run;
  {
    platform::MutexLock lock(wakeMutex_);
    run = ++run_;
    ++threadsAlive_;
  }
  running_ = true;
  try {
    thread_ = std::thread([this, run] { body(run); });
  } catch (const std::system_error& e) {
    running_ = false;
    {
      platform::MutexLock lock(wakeMutex_);
      --threadsAlive_;
    }
    KIVO_RT_LOG('E', "timer thread not started: %s", e.what());
  }
}

void TimerThread::stop() {
  std::thread ending;
  {
    platform::MutexLock control(controlMutex_);
    {
      platform::MutexLock lock(wakeMutex_);
      ++run_;
    }
    running_ = false;  // after the request: once isRunning() reads false, the stop is in effect
    ending = std::move(thread_);
  }
  wake_.notify_all();
  if (!ending.joinable()) return;
  if (ending.get_id() == std::this_thread::get_id())
    ending.detach();  // stopped from one of its own handlers: it ends after this pass
  else
    ending.join();
}

void TimerThread::addTimer(ITimerHandler* handler) {
  if (!handler) return;
  MutexScoped lock(mutex_);
  handlers_.insert(handler);
}

void TimerThread::removeTimer(ITimerHandler* handler) {
  MutexScoped lock(mutex_);
  handlers_.erase(handler);
}

void TimerThread::body(uint64_t run) {
  tCurrent = this;
  for (;;) {
    {
      platform::CondMutexLock lock(wakeMutex_);
      wake_.wait_for(lock.native(), std::chrono::milliseconds(interval_),
                     [&]() REQUIRES(wakeMutex_) { return run_ != run; });
    }
    // A stop wakes the thread early; the pass still runs once more before the thread ends. A stop asked for
    // while a pass runs ends the thread after that pass.
    tickPass();
    platform::MutexLock lock(wakeMutex_);
    if (run_ != run) {
      --threadsAlive_;
      wake_.notify_all();
      return;
    }
  }
}

void TimerThread::tickPass() {
  MutexScoped lock(mutex_);
  // Walk a copy so that handlers may add or remove handlers (themselves included) during the pass; one
  // removed earlier in this pass is skipped.
  const std::vector<ITimerHandler*> snapshot(handlers_.begin(), handlers_.end());
  for (ITimerHandler* h : snapshot)
    if (handlers_.count(h)) h->onTimer();
}

}  // namespace kivomobile
