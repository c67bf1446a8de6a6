/*
 * Holds the process-wide clock and tells listeners when a manual one moves. Readers take a
 * lock-free path through an atomic pointer; the first read and each install go through a mutex,
 * which also guards the listener list. Listeners stay registered when the clock is replaced.
 */
#include "platform/core/Clock.h"

#include <time.h>

#include "platform/core/ThreadAnnotations.h"

namespace platform {
namespace {

struct ClockState {
  platform::Mutex mutex;
  std::shared_ptr<Clock> clock GUARDED_BY(mutex) = std::make_shared<RealClock>();
  std::vector<std::function<void()>> listeners GUARDED_BY(mutex);
};

ClockState& state() {
  static ClockState* s = new ClockState;  // never destroyed: threads may read the clock during exit
  return *s;
}

// Fast path for readers: the raw pointer stays valid because replaced clocks are kept alive.
std::atomic<Clock*> g_current{nullptr};
// Touched only by install under the state mutex; entries are never removed, so each install adds
// one.
std::vector<std::shared_ptr<Clock>>& retired() {
  static auto* r = new std::vector<std::shared_ptr<Clock>>;
  return *r;
}

}  // namespace

int64_t RealClock::wallMicros() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t RealClock::monotonicMicros() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

Clock& Clock::current() {
  Clock* c = g_current.load(std::memory_order_acquire);
  // Null only until the first currentShared or install publishes a clock.
  if (c) return *c;
  return *currentShared();
}

std::shared_ptr<Clock> Clock::currentShared() {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  if (!g_current.load()) g_current.store(s.clock.get(), std::memory_order_release);
  return s.clock;
}

void Clock::install(std::shared_ptr<Clock> clock) {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  if (!clock) clock = std::make_shared<RealClock>();
  retired().push_back(s.clock);  // kept: a thread may still hold a reference obtained through current()
  s.clock = std::move(clock);
  g_current.store(s.clock.get(), std::memory_order_release);
}

void Clock::addAdvanceListener(std::function<void()> listener) {
  auto& s = state();
  platform::MutexLock lock(s.mutex);
  s.listeners.push_back(std::move(listener));
}

ManualClock::ManualClock() : wall_(1767225600LL * 1000000), mono_(3600LL * 1000000) {}

void ManualClock::advance(std::chrono::microseconds d) {
  // Zero or negative steps are ignored, so monotonic time never runs backwards and no listener is
  // called.
  if (d.count() <= 0) return;
  wall_ += d.count();
  mono_ += d.count();
  std::vector<std::function<void()>> listeners;
  {
    auto& s = state();
    platform::MutexLock lock(s.mutex);
    // Copied so that listeners run without the lock: one that calls install or addAdvanceListener
    // would otherwise deadlock.
    listeners = s.listeners;
  }
  for (auto& l : listeners) l();
}

// Listeners are not told, and monotonic time stays put.
void ManualClock::setWallMicros(int64_t micros) { wall_ = micros; }

}  // namespace platform
