#pragma once
// Timers of the network loop: TimerHandler counts whole seconds and is checked once per second;
// TimerHandler2 counts milliseconds and is checked about every 10 ms. Both fire on the loop's thread; a
// seconds timer may be re-armed (InitTimer) from another thread while the loop checks it.
#include <atomic>
#include <cstdint>

namespace kivomobile_network {

// The network layer's clock, shared by all loops: the last millisecond tick read by any loop, and the
// seconds since start.
extern std::atomic<uint32_t> currentTimeMs;
extern std::atomic<uint32_t> currentTimeSec;

class TimerHandler {
 public:
  virtual ~TimerHandler() = default;
  // true keeps the timer registered; false drops it from the loop.
  virtual bool Timer() = 0;

  // period in seconds (0: every timer pass), counted from now.
  void InitTimer(int periodSeconds);
  // Fires Timer() when period seconds have passed since the last firing; answers whether to keep the timer.
  bool TimerCheck(uint32_t nowSeconds);

  // Each read and written whole: a re-arm from another thread is seen by the loop's next check.
  std::atomic<uint32_t> period{1};
  std::atomic<uint32_t> last{0};
};

class TimerHandler2 {
 public:
  virtual ~TimerHandler2() = default;
  virtual void Timer2() = 0;

  // interval in milliseconds, counted from the network layer's current time.
  void InitTimer2(int intervalMs);
  void TimerCheck2(uint32_t nowMs);

  uint32_t interval = 0;
  uint32_t last = 0;
};

// Called at the start of every second-timer pass.
class IPrepareTimerCheck {
 public:
  virtual void prepareTimerCheck() = 0;
  virtual ~IPrepareTimerCheck() = default;
};

}  // namespace kivomobile_network
