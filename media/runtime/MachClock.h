#pragma once
// The call engines' millisecond clock: time since the clock was first read, taken from the process clock
// (platform::Clock) so that tests drive it with the manual clock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

namespace platform {
class Clock;
}

namespace kivomobile {

class MachClock {
 public:
  static MachClock* instance();

  // Whole milliseconds since start; wraps around every 2^32 ms (about 49.7 days), so compare ticks by their
  // unsigned 32-bit difference.
  uint32_t tick() const { return uint32_t(tick64()); }
  // The same count without wrapping.
  uint64_t tick64() const;

 private:
  MachClock() = default;

  // The origin is taken from the clock installed when it is first read; installing another clock (a test's
  // manual clock) starts the count again from that clock's reading.
  struct Origin {
    const platform::Clock* clock;
    int64_t startMs;
  };
  const Origin* origin(const platform::Clock& clock) const;

  mutable std::atomic<const Origin*> origin_{nullptr};
  mutable platform::Mutex mutex_;
  mutable std::vector<const Origin*> origins_
      GUARDED_BY(mutex_);  // kept: another thread may still read an older one
};

}  // namespace kivomobile
