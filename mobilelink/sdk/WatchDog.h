#pragma once
// Notices a stuck socket thread: a repeating tick on the main loop counts up, and the socket thread's own
// timer sets the count back to zero every 8 seconds. A count above kStuckTicks means the socket thread has
// not run its timer for 30 to 40 seconds; the watchdog then calls its stuck handler, which replaces a socket
// thread that is still stuck.
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"

class WatchDog {
 public:
  static constexpr double kTickSeconds = 10;
  static constexpr uint32_t kStuckTicks = 3;

  WatchDog() = default;
  ~WatchDog();
  WatchDog(const WatchDog&) = delete;
  WatchDog& operator=(const WatchDog&) = delete;

  // Starts the ticks on the main loop; does nothing while running. Safe from any thread.
  void start();
  // From the socket thread's timer.
  void reset();
  void stop();

  // Called on the main thread, with no lock held, at the tick that finds the socket thread stuck; the count
  // then starts again from zero, so a thread the handler starts has its own 30 to 40 seconds.
  void setStuckHandler(std::function<void()> handler);

  uint32_t count() const;
  bool isRunning() const;
  // How many ticks found the socket thread stuck since the last reset.
  uint32_t stuckTicks() const;

 private:
  void scheduleLocked() REQUIRES(mutex_);
  void tick(uint64_t generation);

  mutable platform::Mutex mutex_;
  uint32_t count_ GUARDED_BY(mutex_) = 0;
  uint32_t stuckTicks_ GUARDED_BY(mutex_) = 0;
  bool running_ GUARDED_BY(mutex_) = false;
  uint64_t generation_ GUARDED_BY(mutex_) = 0;  // a tick of an earlier start does nothing
  platform::RunLoop::Id timer_ GUARDED_BY(mutex_) = 0;
  std::function<void()> stuckHandler_ GUARDED_BY(mutex_);
};
