/*
 * Runs a camera session from configuration to teardown and hands its video samples to one
 * observer. start builds the session, scans the devices, adds the outputs and starts it; samples
 * then arrive in captureOutput, while notifications go through OnInterrupt to a device scan or a
 * stop report. start, stop, switchCamera and the torch calls share the session and devices under
 * m_Lock; captureOutput takes no lock and reads the camera type from an atomic. The chosen camera
 * outlives stop, so a later start takes it up again.
 */
#include "media/device/VideoCapture.h"

#include <cstdio>

#include "media/base/MediaLog.h"

using namespace platform::video;

namespace {

// Kept as a pointer and copied at each start, so the data behind it must live until the override
// is replaced.
const PlatformInfo* g_infoOverride = nullptr;

// One lock for all VideoCapture objects, so their notifications are handled one at a time. start
// reaches it with m_Lock held, so the order is m_Lock first, and OnDeviceChanged must not take
// m_Lock.
MediaMutex& InterruptLock() {
  static MediaMutex lock;
  return lock;
}

const char* const kSessionNotifications[] = {
    kCaptureSessionWasInterruptedNotification, kCaptureSessionInterruptionEndedNotification,
    kCaptureDeviceWasConnectedNotification, kCaptureDeviceWasDisconnectedNotification,
    kCaptureSessionDidStopRunningNotification};

}  // namespace

void VideoCapture::SetPlatformInfoForTesting(const PlatformInfo* info) { g_infoOverride = info; }

VideoCapture::VideoCapture() = default;

VideoCapture::~VideoCapture() { stop(); }

int32_t VideoCapture::start(bool withAudio, int32_t frameRate, int32_t sizeClass,
                            MediaLibrary::ObserverAnchor* observer) {
  info_ = g_infoOverride ? *g_infoOverride : PlatGetContext();
  MediaLibrary::ScopedLock lock(m_Lock);
  captureSession_ = std::make_shared<CaptureSession>();
  for (const char* name : kSessionNotifications) {
    std::string n = name;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, n, [this, n](const platform::Notification& note) { OnInterrupt(n, note.sender.get()); },
        captureSession_.get());
  }
  captureSession_->beginConfiguration();
  demision(sizeClass);
  // Runs the first device scan by hand, with this object as the sender; it opens the cameras and
  // may move currentCamera_ to the one that exists.
  OnInterrupt(kCaptureDeviceWasConnectedNotification, this);
  // The scan falls back to the other camera, so a missing current one means that neither could be
  // opened. The session and its observers are then undone.
  if ((currentCamera_ == kCameraFront && !frontCamera_) || (currentCamera_ == kCameraBack && !backCamera_)) {
    captureSession_->commitConfiguration();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    captureSession_.reset();
    return -1;
  }
  iObserver_ = observer;
  // Video goes in before audio because setFrameRate looks for the video output at the front of the
  // list.
  setup_video();
  if (withAudio) setup_audio();
  captureSession_->commitConfiguration();
  setFrameRate(frameRate);
  do_start();
  return 0;
}

// Presets with a fixed size are picked from version 5.0 on: class 0 gives 352x288 on 6.0 and the
// low preset on 4.0. A class outside 0 to 2 leaves the session's preset as it is.
void VideoCapture::demision(int32_t sizeClass) {
  if (!captureSession_) return;
  bool modern = info_.iVersion >= 5.0f;
  switch (sizeClass) {
    case 0: captureSession_->setSessionPreset(modern ? kSessionPreset352x288 : kSessionPresetLow); break;
    case 1: captureSession_->setSessionPreset(kSessionPresetMedium); break;
    case 2: captureSession_->setSessionPreset(modern ? kSessionPreset640x480 : kSessionPresetMedium); break;
    default: break;
  }
}

void VideoCapture::OnDeviceChanged() {
  if (!captureSession_) return;
  // A device that is not at the back counts as front; with several, the last one listed wins.
  // While a front camera is open, frontDev_ is left alone.
  for (auto& device : CaptureDevice::videoDevices()) {
    if (device->position() == DevicePosition::Back)
      backDev_ = device;
    else if (!frontCamera_)
      frontDev_ = device;
  }
  if (backCamera_) captureSession_->removeInput(backCamera_), backCamera_.reset();
  if (backDev_) {
    backCamera_ = CaptureDeviceInput::create(backDev_);
    backID_ = backDev_->uniqueID();
  }
  if (frontCamera_) captureSession_->removeInput(frontCamera_), frontCamera_.reset();
  if (frontDev_) {
    frontCamera_ = CaptureDeviceInput::create(frontDev_);
    fontID_ = frontDev_->uniqueID();
  }
  auto& mine = currentCamera_ == kCameraFront ? frontCamera_ : backCamera_;
  auto& other = currentCamera_ == kCameraFront ? backCamera_ : frontCamera_;
  // Both cameras may be open, but one input goes into the session. If back is current and just the
  // front opened, currentCamera_ becomes kCameraFront and that input is added.
  if (mine) {
    captureSession_->addInput(mine);
  } else if (other) {
    currentCamera_ = currentCamera_ == kCameraFront ? kCameraBack : kCameraFront;
    captureSession_->addInput(other);
  }
}

void VideoCapture::setup_video() {
  auto output = std::make_shared<VideoDataOutput>();
  output->setAlwaysDiscardsLateVideoFrames(true);
  output->setPixelFormat(kPixelFormatNV12VideoRange);
  output->setSampleBufferDelegate(this, platform::DispatchQueue::serial("kivo video"));
  captureSession_->addOutput(output);
  if (info_.iVersion >= 5.0f) videoConnection_ = output->connection();
}

void VideoCapture::setup_audio() {
  auto output = std::make_shared<AudioDataOutput>();
  output->setSampleBufferDelegate(this, platform::DispatchQueue::serial("Audio Capture Queue"));
  if (!captureSession_->canAddOutput(output)) return;
  captureSession_->addOutput(output);
  if (info_.iVersion >= 5.0f) audioConnection_ = output->connection();
}

void VideoCapture::setFrameRate(int32_t rate) {
  if (!captureSession_) return;
  captureSession_->beginConfiguration();
  auto outputs = captureSession_->outputs();
  if (!outputs.empty() && outputs.front()->isVideo() && rate > 0)
    static_cast<VideoDataOutput*>(outputs.front().get())->setMinFrameDuration(1, rate);
  videoFrameRate_ = rate;
  captureSession_->commitConfiguration();
}

int32_t VideoCapture::do_start() {
  if (captureSession_ && !captureSession_->isRunning()) captureSession_->startRunning();
  return 0;
}

void VideoCapture::switchCamera(int32_t type) {
  if (type == currentCamera_ || type < 0 || type > 1) return;
  MediaLibrary::ScopedLock lock(m_Lock);
  if (!captureSession_) return;
  captureSession_->beginConfiguration();
  auto inputs = captureSession_->inputs();
  // The old input leaves before the new one enters, inside one configuration block. Without the
  // wanted camera the input stays as it was, but the frame rate is still applied again below.
  if (type == kCameraBack) {
    if (!inputs.empty() && inputs.front() == frontCamera_ && backCamera_) {
      captureSession_->removeInput(inputs.front());
      captureSession_->addInput(backCamera_);
      currentCamera_ = kCameraBack;
    }
  } else if (frontCamera_) {
    if (!inputs.empty()) captureSession_->removeInput(inputs.front());
    captureSession_->addInput(frontCamera_);
    currentCamera_ = kCameraFront;
  }
  captureSession_->commitConfiguration();
  setFrameRate(videoFrameRate_);
}

void VideoCapture::setTorchMode(int32_t mode) {
  if (mode < 0 || mode > 2) return;
  MediaLibrary::ScopedLock lock(m_Lock);
  auto& device = currentCamera_ != kCameraFront ? backDev_ : frontDev_;
  if (!device || device->torchMode() == mode || !device->isTorchModeSupported(mode)) return;
  // The platform demands this lock round a change of torch mode.
  device->lockForConfiguration();
  device->setTorchMode(mode);
  device->unlockForConfiguration();
}

int32_t VideoCapture::GetTorchMode() {
  MediaLibrary::ScopedLock lock(m_Lock);
  auto& device = currentCamera_ != kCameraFront ? backDev_ : frontDev_;
  return device ? device->torchMode() : kTorchOff;
}

int32_t VideoCapture::GetCameraType() {
  MediaLibrary::ScopedLock lock(m_Lock);
  return currentCamera_;
}

void VideoCapture::captureOutput(CaptureOutput*, SampleBuffer* sample, CaptureConnection* connection) {
  // Below version 5.0 audioConnection_ stays null, so the sample's own type is what keeps audio
  // out.
  if ((audioConnection_ && connection == audioConnection_) || !sample || sample->isAudio()) return;
  CameraFrame frame{1, PlatTickCountMs(), sample, 0, 0, 0, currentCamera_ == kCameraFront};
  if (iObserver_) PinAndNotifyObserver(iObserver_, nullptr, 0, &frame);
}

void VideoCapture::OnInterrupt(const std::string& name, void* sender) {
  MediaLibrary::ScopedLock lock(InterruptLock());
  if (name == kCaptureDeviceWasConnectedNotification || name == kCaptureDeviceWasDisconnectedNotification) {
    // The scan runs for this object, whichever of its session or itself sent the notification.
    if (sender == this || (captureSession_ && sender == captureSession_.get())) OnDeviceChanged();
  } else if (name == kCaptureSessionDidStopRunningNotification) {
    if (iObserver_) PinAndNotifyObserver(iObserver_, nullptr, 0, nullptr);
  } else if (name == kCaptureSessionWasInterruptedNotification) {
    fputs("AVCaptureSessionWasInterruptedNotification\n", stdout);
  } else {
    fputs("AVCaptureSessionInterruptionEndedNotification\n", stdout);
  }
}

void VideoCapture::stop() {
  MediaLibrary::ScopedLock lock(m_Lock);
  if (!captureSession_) return;
  for (auto& output : captureSession_->outputs()) {
    output->detachDelegate();  // no delivery reaches this object once it is stopped
    captureSession_->removeOutput(output);
  }
  // Observers go before stopRunning, otherwise the session's stop notification would be reported
  // as if the system had stopped it.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (backCamera_) {
    // Just the current camera's input is in the session; the other one is open but was not added.
    if (currentCamera_ == kCameraBack) captureSession_->removeInput(backCamera_);
    backCamera_.reset();
  }
  if (frontCamera_) {
    if (currentCamera_ == kCameraFront) captureSession_->removeInput(frontCamera_);
    frontCamera_.reset();
  }
  backDev_.reset();
  frontDev_.reset();
  audioConnection_ = videoConnection_ = nullptr;
  if (captureSession_->isRunning()) captureSession_->stopRunning();
  captureSession_.reset();
}
