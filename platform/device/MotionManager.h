#pragma once
// The phone's accelerometer: readings delivered to a handler on a queue while updates run, which the channel
// room uses to follow how the phone is turned; tests and the "device" section set how it is held.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform {

// One accelerometer reading, in units of gravity: x to the right of the screen, y to its top, z out of it.
// A phone held upright reads (0, -1, 0); lying face up, (0, 0, -1).
struct Acceleration {
  double x = 0;
  double y = 0;
  double z = 0;
  bool operator==(const Acceleration&) const = default;
};

struct AccelerometerData {
  Acceleration acceleration;
  double timestamp = 0;  // seconds of monotonic clock time
};

// Receives each reading on the queue it was started with; data is nullptr when a delivery carries none.
using AccelerometerHandler =
    std::function<void(const std::shared_ptr<AccelerometerData>& data, const Error& error)>;

// The phone's motion sensors as an application reads them: whether the accelerometer exists, how often it
// reports, and its readings delivered to a handler while updates run. There is no sensor here: the device
// is held as tests and the configuration say ("device": {"accelerometer": {"available": true, "acceleration":
// [x, y, z]}}), and every update of a running manager reads how it is held at that moment. Updates are
// timers of the main run loop, so they follow the process clock (a manual clock in tests).
//
// A manager is made, started and stopped on the main thread; the device's state may be set from any thread.
class MotionManager {
 public:
  static constexpr double kDefaultUpdateInterval = 0.01;
  static constexpr double kMinimumUpdateInterval = 0.01;

  MotionManager();
  ~MotionManager();
  MotionManager(const MotionManager&) = delete;
  MotionManager& operator=(const MotionManager&) = delete;

  bool isAccelerometerAvailable() const;
  bool isAccelerometerActive() const { return active_; }
  // Seconds between readings; values below the minimum become the minimum. A change takes effect at the
  // next start.
  double accelerometerUpdateInterval() const { return interval_; }
  void setAccelerometerUpdateInterval(double seconds);
  // The last reading delivered, nullptr before the first.
  std::shared_ptr<AccelerometerData> accelerometerData() const { return last_; }

  // Starts updates: every interval the handler receives a reading on `queue` (a later turn of the main
  // loop for the main queue). Nothing starts without an accelerometer or a handler; a running manager is
  // restarted with the new queue and handler.
  void startAccelerometerUpdatesToQueue(std::shared_ptr<DispatchQueue> queue, AccelerometerHandler handler);
  // Stops updates; a reading queued but not yet handled is dropped.
  void stopAccelerometerUpdates();

  // The device.
  static void setAccelerometerAvailable(bool available);
  // How the phone is held from now on: what every following update reads.
  static void setAcceleration(Acceleration acceleration);
  static Acceleration acceleration();
  // Applies the "accelerometer" key of a "device" section; a missing or malformed value changes nothing.
  static void applyConfiguration(const Value& device);

 private:
  void scheduleUpdate();
  void update();

  double interval_ = kDefaultUpdateInterval;
  double runningInterval_ = kDefaultUpdateInterval;
  bool active_ = false;
  std::shared_ptr<DispatchQueue> queue_;
  AccelerometerHandler handler_;
  std::optional<RunLoop::Id> timer_;
  std::shared_ptr<AccelerometerData> last_;
  // Bumped by every start and stop; a queued delivery of an earlier run sees the change and is dropped.
  std::shared_ptr<std::atomic<uint64_t>> run_ = std::make_shared<std::atomic<uint64_t>>(0);
};

}  // namespace platform
