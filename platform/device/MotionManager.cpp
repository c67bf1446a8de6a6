#include "platform/device/MotionManager.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Configuration.h"

namespace platform {

// How the device is held, shared by every manager; the configuration's choice until tests change it.
struct MotionDeviceState {
  Mutex mutex;
  bool available GUARDED_BY(mutex) = true;
  Acceleration acceleration GUARDED_BY(mutex) = {0, 0, -1};  // lying face up

  MotionDeviceState() { apply(Configuration::sharedObject().section("device")); }

  static MotionDeviceState& get() { return SharedObject<MotionDeviceState>::get("platform.MotionDevice"); }

  void apply(const Value& device) {
    const Value& section = device["accelerometer"];
    if (section.isNone()) return;
    if (!section.isDictionary()) {
      logError(__func__, "The \"accelerometer\" of the configuration is not an object; ignored");
      return;
    }
    const Value& available = section["available"];
    const Value& reading = section["acceleration"];
    std::optional<Acceleration> held;
    if (reading.isArray() && reading.asArray().size() == 3) {
      const auto& xyz = reading.asArray();
      if (xyz[0].isNumber() && xyz[1].isNumber() && xyz[2].isNumber())
        held = Acceleration{xyz[0].asDouble(), xyz[1].asDouble(), xyz[2].asDouble()};
    }
    if (!reading.isNone() && !held)
      logError(__func__, "The accelerometer's \"acceleration\" is not three numbers; ignored");
    MutexLock hold(mutex);
    if (available.isBool()) this->available = available.asBool();
    if (held) acceleration = *held;
  }
};

MotionManager::MotionManager() = default;

MotionManager::~MotionManager() { stopAccelerometerUpdates(); }

bool MotionManager::isAccelerometerAvailable() const {
  auto& device = MotionDeviceState::get();
  MutexLock hold(device.mutex);
  return device.available;
}

void MotionManager::setAccelerometerUpdateInterval(double seconds) {
  interval_ = std::isfinite(seconds) ? std::max(seconds, kMinimumUpdateInterval) : kDefaultUpdateInterval;
}

void MotionManager::startAccelerometerUpdatesToQueue(std::shared_ptr<DispatchQueue> queue,
                                                     AccelerometerHandler handler) {
  stopAccelerometerUpdates();
  if (!queue || !handler || !isAccelerometerAvailable()) return;
  queue_ = std::move(queue);
  handler_ = std::move(handler);
  runningInterval_ = interval_;
  active_ = true;
  scheduleUpdate();
}

void MotionManager::stopAccelerometerUpdates() {
  ++*run_;
  if (timer_) RunLoop::main().cancel(*timer_);
  timer_.reset();
  active_ = false;
  queue_.reset();
  handler_ = nullptr;
}

void MotionManager::scheduleUpdate() {
  timer_ = RunLoop::main().postRepeatingAfter(runningInterval_, [this] {
    timer_.reset();
    update();
  });
}

void MotionManager::update() {
  if (!active_) return;
  auto data = std::make_shared<AccelerometerData>();
  data->acceleration = acceleration();
  data->timestamp = static_cast<double>(Clock::current().monotonicMicros()) / 1e6;
  last_ = data;
  const uint64_t run = run_->load();
  queue_->async([handler = handler_, data, token = run_, run] {
    if (token->load() == run) handler(data, Error());
  });
  scheduleUpdate();
}

void MotionManager::setAccelerometerAvailable(bool available) {
  auto& device = MotionDeviceState::get();
  MutexLock hold(device.mutex);
  device.available = available;
}

void MotionManager::setAcceleration(Acceleration acceleration) {
  auto& device = MotionDeviceState::get();
  MutexLock hold(device.mutex);
  device.acceleration = acceleration;
}

Acceleration MotionManager::acceleration() {
  auto& device = MotionDeviceState::get();
  MutexLock hold(device.mutex);
  return device.acceleration;
}

void MotionManager::applyConfiguration(const Value& device) { MotionDeviceState::get().apply(device); }

}  // namespace platform
