#pragma once
// The process's one source of time, wall and monotonic in microseconds, read by every timer, time-out and date:
// the real clock in the application, a manual clock that moves only when told in tests.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// The one process-wide source of time. Production installs RealClock; tests install ManualClock so that
// timers, time-outs and rate logic run deterministically.
class Clock {
 public:
  virtual ~Clock() = default;

  // Wall time, microseconds since the Unix epoch.
  virtual int64_t wallMicros() const = 0;
  // Monotonic time, microseconds since an arbitrary fixed origin.
  virtual int64_t monotonicMicros() const = 0;

  double now() const { return static_cast<double>(wallMicros()) / 1e6; }  // seconds since the Unix epoch
  int64_t nowSeconds() const { return wallMicros() / 1000000; }
  // Seconds since 2001-01-01 00:00:00 UTC, the reference date of the phone's date objects.
  double sinceReferenceDate() const { return now() - kReferenceDateUnix; }
  int64_t monotonicMs() const { return monotonicMicros() / 1000; }

  static constexpr double kReferenceDateUnix = 978307200.0;

  static Clock& current();
  static std::shared_ptr<Clock> currentShared();
  // Installs a clock process-wide; nullptr restores the real clock.
  static void install(std::shared_ptr<Clock> clock);
  // Called (from any thread) whenever a manual clock moves, so that sleeping run loops re-check their timers.
  static void addAdvanceListener(std::function<void()> listener);
};

class RealClock : public Clock {
 public:
  int64_t wallMicros() const override;
  int64_t monotonicMicros() const override;
};

// A clock that moves only when told to.
class ManualClock : public Clock {
 public:
  // Starts at 2026-01-01 00:00:00 UTC wall time and at one hour of monotonic time.
  ManualClock();
  int64_t wallMicros() const override { return wall_.load(); }
  int64_t monotonicMicros() const override { return mono_.load(); }

  void advance(std::chrono::microseconds d);
  void advanceSeconds(double s) { advance(std::chrono::microseconds(static_cast<int64_t>(s * 1e6))); }
  // Sets wall time without moving monotonic time (a user changing the phone's clock).
  void setWallMicros(int64_t micros);
  void setNow(double secondsSinceEpoch) { setWallMicros(static_cast<int64_t>(secondsSinceEpoch * 1e6)); }

 private:
  std::atomic<int64_t> wall_;
  std::atomic<int64_t> mono_;
};

}  // namespace platform
