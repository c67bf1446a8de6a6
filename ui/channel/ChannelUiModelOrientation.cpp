// The phone's orientation for the room's turning views: accelerometer readings, the display orientation and
// the rotate lock. The screens themselves stay in portrait.
#include <cmath>

#include "platform/core/Dispatch.h"
#include "platform/core/MainThread.h"
#include "platform/device/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "ui/channel/ChannelUiModel.h"

namespace {

// Beyond this |z| the phone lies too flat to say which way it is held.
constexpr double kFlatLimit = 0.7;
// One axis decides only when the other is below this share of it.
constexpr double kDominance = 0.6;
constexpr int kStatusBarStyleBlackOpaque = 2;

void postOrientationChanged() {
  platform::NotificationCenter::defaultCenter().post(kUIDeviceOrientationChangedNotification);
}

}  // namespace

// The existence of motionManager_ marks the readings as on, also while they are paused. On a
// device without an accelerometer the result is still true and the orientation stays portrait.
bool ChannelUiModel::startAccelerometerUpdate() {
  platform::assertMainThread();
  if (motionManager_) return false;
  // Set before the readings begin, so a first reading in portrait counts as no change and posts
  // nothing.
  currentOrientation_ = kDeviceOrientationPortrait;
  currentDisplayOrientation_ = kDeviceOrientationPortrait;
  motionManager_ = std::make_unique<platform::MotionManager>();
  if (motionManager_->isAccelerometerAvailable()) {
    motionManager_->setAccelerometerUpdateInterval(kAccelerometerUpdateInterval);
    startReadings();
  }
  return true;
}

// Needs motionManager_ to exist. Readings are delivered on the main queue because accelerateWithX
// asserts the main thread.
void ChannelUiModel::startReadings() {
  motionManager_->startAccelerometerUpdatesToQueue(
      platform::DispatchQueue::main(),
      [this](const std::shared_ptr<platform::AccelerometerData>& data, const platform::Error&) {
        const platform::Acceleration a = data ? data->acceleration : platform::Acceleration{};
        accelerateWithX(a.x, a.y, a.z);
      });
}

void ChannelUiModel::stopAccelerometerUpdate() {
  platform::assertMainThread();
  if (!motionManager_) return;
  motionManager_->stopAccelerometerUpdates();
  // The lock ends with the readings, whereas a pause keeps it.
  rotateLocked_ = false;
  motionManager_.reset();
}

void ChannelUiModel::pauseAccelerometerUpdate() {
  platform::assertMainThread();
  // The manager is kept, so orientation and lock survive and resumeAccelerometerUpdate can go on
  // from them.
  if (motionManager_) motionManager_->stopAccelerometerUpdates();
}

void ChannelUiModel::resumeAccelerometerUpdate() {
  platform::assertMainThread();
  if (motionManager_ && motionManager_->isAccelerometerAvailable()) startReadings();
}

// Filters a reading down to a clear change of orientation. currentOrientation_ follows how the
// phone is held, while currentDisplayOrientation_ follows only what the views may show.
void ChannelUiModel::accelerateWithX(double x, double y, double z) {
  platform::assertMainThread();
  if (platform::Application::sharedApplication().applicationState() != platform::ApplicationState::Active)
    return;
  if (std::fabs(z) > kFlatLimit) return;
  int32_t orientation;
  // Between the two tests lies a dead zone near the diagonal that keeps the views from flickering.
  // With x 0.9 and y 0.3, 0.54 > 0.3 gives landscape right; with x 0.7 and y 0.6 neither 0.42 >
  // 0.6 nor 0.36 > 0.7 holds and the reading is dropped.
  if (std::fabs(x) * kDominance > std::fabs(y))
    orientation = x > 0 ? kDeviceOrientationLandscapeRight : kDeviceOrientationLandscapeLeft;
  else if (std::fabs(y) * kDominance > std::fabs(x))
    orientation = y < 0 ? kDeviceOrientationPortrait : kDeviceOrientationPortraitUpsideDown;
  else
    return;
  if (orientation == currentOrientation_) return;
  currentOrientation_ = orientation;
  // The turning views never show upside down.
  if (orientation == kDeviceOrientationPortraitUpsideDown) return;
  // Reached, for example, on going from portrait to upside down and back: the held orientation
  // changed twice, but the views showed portrait throughout.
  if (orientation == currentDisplayOrientation_) return;
  // Under the lock only currentOrientation_ moves on, and switchLockRotateState uses it to catch
  // up.
  if (!rotateLocked_) currentDisplayOrientation_ = orientation;
  postOrientationChanged();
}

void ChannelUiModel::switchLockRotateState() {
  platform::assertMainThread();
  if (!rotateLocked_) {
    rotateLocked_ = true;
    return;
  }
  rotateLocked_ = false;
  // Unlocking applies a turn made meanwhile. Locked in portrait (1) and then held landscape left
  // (3), the display goes from 1 to 3 here and the views are told; if nothing differs, nothing is
  // posted.
  if (currentOrientation_ != kDeviceOrientationPortraitUpsideDown &&
      currentOrientation_ != currentDisplayOrientation_) {
    currentDisplayOrientation_ = currentOrientation_;
    postOrientationChanged();
  }
}

platform::AffineTransform ChannelUiModel::getCurrentTransform(
    const platform::AffineTransform& transform) const {
  switch (currentDisplayOrientation_) {
    case kDeviceOrientationLandscapeLeft:
      return platform::AffineTransform::rotation(M_PI / 2);
    case kDeviceOrientationLandscapeRight:
      return platform::AffineTransform::rotation(3 * M_PI / 2);
    case kDeviceOrientationPortraitUpsideDown:
      return platform::AffineTransform::identity();
    // Covers portrait and also 0, the value before the readings were first started.
    default:
      return transform;
  }
}

void ChannelUiModel::restoreStatusBar() {
  platform::assertMainThread();
  auto& app = platform::Application::sharedApplication();
  app.setStatusBarOrientation(kDeviceOrientationPortrait);
  app.setStatusBarHidden(false);
  app.setStatusBarStyle(kStatusBarStyleBlackOpaque);
  // The application's window is the key window; its root screen lays itself out again at once.
  auto* window = platform::Window::keyWindow();
  // The status bar is already restored at this point; only the new layout is skipped without a
  // window or root screen.
  if (!window || !window->rootViewController()) return;
  const auto& view = window->rootViewController()->view();
  if (!view) return;
  // Marks the view first, since layoutIfNeeded does nothing for a view without pending layout.
  view->setNeedsLayout();
  view->layoutIfNeeded();
}
