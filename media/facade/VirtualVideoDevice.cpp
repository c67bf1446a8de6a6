/*
 * Creates a platform output device, hosts its GL surface in a clipping wrapper view and passes
 * decoded pictures to it. If creation fails, the object stays usable but has no views, so the
 * methods check for that before touching them. Drawing, replacing the connected stream and giving
 * up the output device share one lock, because pictures arrive on another thread. Set-up and
 * rotation both go through placeSurface, which keeps the render's geometry and the view's position
 * in step.
 */
#include "media/facade/VirtualVideoDevice.h"

#include <cmath>

#include "media/base/MediaLog.h"
#include "media/device/AudioFormat.h"
#include "media/device/RenderView.h"
#include "media/device/VideoOutputDevice.h"
#include "media/session/MediaJobSessionImp.h"

namespace {

constexpr int32_t kFacadeLogModule = 2000;
constexpr int32_t kScalingModeFill = 2;
constexpr int32_t kScalingModeFit = 1;

// Angle 2 counts as upright here: it changes the render's rotation code but not how the surface is
// placed.
bool isTurned(int32_t angle) { return angle == 1 || angle == 3; }

}  // namespace

VideoSurfaceView::VideoSurfaceView(GL2View* surface)
    : platform::SurfaceView(platform::Rect(0, 0, surface ? surface->width() : 0, surface ? surface->height() : 0),
                            surface ? surface->surface() : nullptr),
      surface_(surface) {
  // The surface is told which view holds it; this object only borrows the surface, which the
  // output device owns.
  if (surface_) surface_->setSuperview(this);
}

int32_t VirtualVideoDevice::convertToVideoOutputRotationFromVideoViewRotationAngle(int32_t angle) {
  switch (angle) {
    case 1:
      return 3;
    case 2:
      return 2;
    case 3:
      return 1;
    default:
      return 0;
  }
}

// Angles 1 and 3 are half turns in opposite directions, so the view's width and height stay as
// they were. Angle 2 does not turn the view at all.
float VirtualVideoDevice::getAngleValueFromVideoViewRotationAngle(int32_t angle) {
  if (angle == 1) return float(M_PI);
  if (angle == 3) return -float(M_PI);
  return 0;
}

VirtualVideoDevice::VirtualVideoDevice(platform::Size surfaceSize, const platform::Rect& viewFrame, int32_t angle)
    : surfaceSize_(surfaceSize) {
  MediaLibrary::VideoOutputDevice* device = nullptr;
  const int32_t rotation = convertToVideoOutputRotationFromVideoViewRotationAngle(angle);
  // On failure the constructor returns with the device and both views still null.
  if (CreateVideoOutputDevice(int32_t(surfaceSize.width), int32_t(surfaceSize.height), kScalingModeFill, rotation,
                              nullptr, &device) != 0 ||
      device == nullptr)
    return;
  wrapperView_ = std::make_shared<platform::View>(viewFrame);
  wrapperView_->setClipsToBounds(true);
  wrapperView_->setBackgroundColor(platform::Color::clear());
  wrapperView_->setAlpha(1.0f);
  wrapperView_->setHidden(true);  // no stream connected yet
  outputDevice_ = device;
  MediaLog(kMediaLogInfo, kFacadeLogModule, "[VirtualVideoDevice] Create video output device(0x:%x)", LogHex(device));
  surfaceView_ = std::make_shared<VideoSurfaceView>(device->GetView());
  // Needs the output device and the surface's view set above, since it uses both unchecked.
  placeSurface(angle, viewFrame, kScalingModeFill);
  wrapperView_->addSubview(surfaceView_);
}

VirtualVideoDevice::~VirtualVideoDevice() {
  if (outputDevice_) {
    MediaLibrary::VideoOutputDevice* device;
    {
      // Waits for a picture being drawn to finish; a render that gets the lock later finds null
      // and returns. The device can then be released without holding the lock.
      platform::MutexLock hold(lock_);
      device = outputDevice_;
      outputDevice_ = nullptr;
    }
    // The surface's view leaves the tree; the output device still sees it parented to our view object.
    surfaceView_->removeFromSuperview();
    MediaLog(kMediaLogInfo, kFacadeLogModule, "[VirtualVideoDevice] Release video output device(0x:%x)",
             LogHex(device));
    ReleaseVideoOutputDevice(device);
  }
  if (wrapperView_) wrapperView_->removeFromSuperview();
}

// Steps shared by set-up and rotation: the render's sub-view geometry, then the surface's view turned and
// placed inside the wrapper.
void VirtualVideoDevice::placeSurface(int32_t angle, const platform::Rect& frame, int32_t scalingMode) {
  const int32_t rotation = convertToVideoOutputRotationFromVideoViewRotationAngle(angle);
  // For a surface of 320 by 480, a turned area of 480 by 160 still gives the render 320 by 480,
  // while an upright area of 107 by 87 gives it 107 by 87.
  const platform::Size area = isTurned(angle) ? surfaceSize_ : frame.size;
  outputDevice_->SetSubViewProperty(0, scalingMode, rotation, 0, 0, int32_t(area.width), int32_t(area.height));
  surfaceView_->setBackgroundColor(platform::Color::clear());
  surfaceView_->setTransform(platform::AffineTransform::rotation(getAngleValueFromVideoViewRotationAngle(angle)));
  const platform::Size size = surfaceView_->frame().size;
  // With a surface 480 high, a turned area 160 high gives y = -160 and a centre at 80. An upright
  // area 87 high gives -393 and a centre at -153.
  const float y = isTurned(angle) ? (frame.height() - surfaceSize_.height) / 2 : frame.height() - surfaceSize_.height;
  surfaceView_->setCenter(platform::Point{size.width / 2, y + size.height / 2});
}

VideoInfo VirtualVideoDevice::videoInfo() const {
  platform::MutexLock hold(lock_);
  return videoInfo_;
}

// Reads the device without the lock: only the constructor and destructor change it, and they run
// on the main thread like this method.
void VirtualVideoDevice::pauseView() {
  if (!outputDevice_) return;
  const int32_t on = 1;
  const int32_t result = outputDevice_->SetParameter(kVideoOutputParamPause, &on);
  MediaLog(kMediaLogInfo, kFacadeLogModule, "[VirtualVideoDevice] Pause video output device(0x:%x) result: %d",
           LogHex(outputDevice_), result);
}

void VirtualVideoDevice::resumeView() {
  if (!outputDevice_) return;
  const int32_t off = 0;
  const int32_t result = outputDevice_->SetParameter(kVideoOutputParamPause, &off);
  MediaLog(kMediaLogInfo, kFacadeLogModule, "[VirtualVideoDevice] Resume video output device(0x:%x) result: %d",
           LogHex(outputDevice_), result);
}

void VirtualVideoDevice::render(MJSessionVideoRenderMsg* record) {
  if (!record) return;
  MediaLibrary::PictureData& picture = record->picture;
  if (picture.format != MediaLibrary::kPictureFormatI420 && picture.format != MediaLibrary::kPictureFormatNV12)
    return;
  if (picture.size == 0 || picture.data == nullptr) return;
  // Held until the picture is handed over, so the destructor cannot release the device in the
  // middle of the call. On each early return the data pointer is untouched and the caller keeps
  // the buffer.
  platform::MutexLock hold(lock_);
  if (!outputDevice_) return;
  if (outputDevice_->RenderFrame(0, &picture) != 0) return;
  picture.data = nullptr;  // the output device took the buffer
  // An area may be given another stream's picture; it is drawn, but only the connected stream
  // counts as started.
  if (VideoInfo(record->streamId, record->userGroupId) == videoInfo_) videoStarted_ = true;
}

void VirtualVideoDevice::rotateWithAngle(int32_t angle, const platform::Rect& frame) {
  if (!outputDevice_) {
    MediaLog(kMediaLogInfo, kFacadeLogModule, "[VirtualVideoDevice] Rotate angle failed, output device is not found!");
    return;
  }
  wrapperView_->setFrame(frame);
  placeSurface(angle, frame, isTurned(angle) ? kScalingModeFit : kScalingModeFill);
}

void VirtualVideoDevice::connectToVideoInfo(const VideoInfo& info) {
  if (wrapperView_) wrapperView_->setHidden(false);
  {
    // Stream and flag change under one lock, so a late picture of the previous stream cannot mark
    // the new one as started.
    platform::MutexLock hold(lock_);
    videoInfo_ = VideoInfo(info.streamId(), info.userGroupId());
    videoStarted_ = false;
  }
}

void VirtualVideoDevice::disconnectFromVideoStream() {
  // Hiding the wrapper also hides the last picture, which stays on the surface.
  if (wrapperView_) wrapperView_->setHidden(true);
  {
    platform::MutexLock hold(lock_);
    videoInfo_ = VideoInfo();
    videoStarted_ = false;
  }
}
