#include "media/runtime/TimerThread.h"

#include <chrono>
#include <system_error>
#include <vector>

#include "media/runtime/RuntimeLog.h"

namespace kivomobile {

TimerThread::TimerThread(uint32_t intervalMs) : interval_(intervalMs) {}

TimerThread::~TimerThread() {
  stop();
  MutexScoped lock(mutex_);
  handlers_.clear();
}

void TimerThread::start() {
  if (running_.load()) stop();
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    stopRequested_ = false;
  }
  running_ = true;
  try {
    thread_ = std::thread([this] { body(); });
  } catch (const std::system_error& e) {
    running_ = false;
    KIVO_RT_LOG('E', "timer thread not started: %s", e.what());
  }
}

void TimerThread::stop() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    stopRequested_ = true;
  }
  running_ = false;  // after the request: once isRunning() reads false, the stop is in effect
  wake_.notify_one();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();  // stopped from one of its own handlers: it ends after this pass
  else
    thread_.join();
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

void TimerThread::body() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(wakeMutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(interval_), [this] { return stopRequested_; });
    }
    // A stop wakes the thread early; the pass still runs once more before the thread ends. A stop asked for
    // while a pass runs ends the thread after that pass.
    tickPass();
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (stopRequested_) return;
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
