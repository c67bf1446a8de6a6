#include "media/runtime/MachClock.h"

#include "platform/core/Clock.h"
#include "platform/core/ThreadAnnotations.h"

namespace kivomobile {

MachClock* MachClock::instance() {
  static MachClock* clock = new MachClock;  // lives until the process ends; loop threads read it at exit
  return clock;
}

const MachClock::Origin* MachClock::origin(const platform::Clock& clock) const {
  const Origin* o = origin_.load(std::memory_order_acquire);
  if (o && o->clock == &clock) return o;
  platform::MutexLock lock(mutex_);
  o = origin_.load(std::memory_order_acquire);
  if (o && o->clock == &clock) return o;
  auto* fresh = new Origin{&clock, clock.monotonicMs()};
  origins_.push_back(fresh);
  origin_.store(fresh, std::memory_order_release);
  return fresh;
}

uint64_t MachClock::tick64() const {
  const platform::Clock& clock = platform::Clock::current();
  const Origin* o = origin(clock);
  const int64_t elapsed = clock.monotonicMs() - o->startMs;
  return elapsed > 0 ? uint64_t(elapsed) : 0;
}

}  // namespace kivomobile
