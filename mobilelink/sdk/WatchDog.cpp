/*
 * Counts ticks on the main loop and reports when reset() has stayed away too long. Each tick books
 * the next one itself, and mutex_ guards all state, since calls may come from several threads.
 */
#include "mobilelink/sdk/WatchDog.h"

#include "mobilelink/util/SdkUtil.h"

WatchDog::~WatchDog() {
  platform::MutexLock lock(mutex_);
  if (timer_) platform::RunLoop::main().cancel(timer_);
  timer_ = 0;
  ++generation_;
}

void WatchDog::start() {
  platform::MutexLock lock(mutex_);
  if (running_) return;
  Log::i("net", "WatchDog start");
  running_ = true;
  count_ = 0;
  stuckTicks_ = 0;
  ++generation_;
  scheduleLocked();
}

void WatchDog::scheduleLocked() {
  // Each tick carries the generation it was booked under, so one already on its way when stop()
  // runs finds a newer number and does nothing.
  const uint64_t generation = generation_;
  timer_ = platform::RunLoop::main().postAfter(kTickSeconds, [this, generation] { tick(generation); });
}

void WatchDog::tick(uint64_t generation) {
  std::function<void()> handler;
  {
    platform::MutexLock lock(mutex_);
    if (!running_ || generation != generation_) return;
    ++count_;
    Log::i("net", "WatchDog timer: count=%d", static_cast<int>(count_));
    if (count_ > kStuckTicks) {
      // The socket thread is stuck. Signalling it would end the whole process; the handler replaces the
      // thread instead, and the links reconnect on the new one.
      ++stuckTicks_;
      Log::e("net", "WatchDog exit");
      Log::e("net", "socket thread kivocall-net has not run for %d ticks", static_cast<int>(count_));
      handler = stuckHandler_;
      // Without a handler the count keeps growing, and each further tick adds to stuckTicks_.
      if (handler) count_ = 0;
    }
    scheduleLocked();
  }
  // Called after the lock is released, because the handler may call reset() or stop(), which take
  // it.
  if (handler) handler();
}

void WatchDog::setStuckHandler(std::function<void()> handler) {
  platform::MutexLock lock(mutex_);
  stuckHandler_ = std::move(handler);
}

void WatchDog::reset() {
  platform::MutexLock lock(mutex_);
  Log::i("net", "WatchDog reset");
  count_ = 0;
  stuckTicks_ = 0;
}

void WatchDog::stop() {
  platform::MutexLock lock(mutex_);
  Log::i("net", "WatchDog stop");
  count_ = 0;
  running_ = false;
  ++generation_;
  if (timer_) platform::RunLoop::main().cancel(timer_);
  timer_ = 0;
}

uint32_t WatchDog::count() const {
  platform::MutexLock lock(mutex_);
  return count_;
}

bool WatchDog::isRunning() const {
  platform::MutexLock lock(mutex_);
  return running_;
}

uint32_t WatchDog::stuckTicks() const {
  platform::MutexLock lock(mutex_);
  return stuckTicks_;
}
