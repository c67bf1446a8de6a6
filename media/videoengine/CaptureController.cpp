#include "media/videoengine/CaptureController.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/runtime/MachClock.h"
#include "media/videoengine/IVideoEncoder.h"
#include "media/videoengine/VideoControl.h"
#include "platform/device/DeviceInfo.h"

using namespace platform::video;

namespace {

uint32_t tickMs() { return kivomobile::MachClock::instance()->tick(); }
int alignUp16(int t) { return ((t - 1) & ~15) + 16; }

}  // namespace

CaptureController::CaptureController()
    : data_(size_t(320 * 240 * 3 / 2), '\0'), buffer_(640), uvSwapBuffer_(19200) {}

CaptureController::~CaptureController() {
  stopCapture();
  frontCamera_.reset();
  backCamera_.reset();
}

void CaptureController::setIVideoEncoder(IVideoEncoder* encoder) {
  platform::MutexLock lock(lock_);
  mVideoEncoder_ = encoder;
}

void CaptureController::setIPreviewCallback(IPreviewCallback* callback) {
  platform::MutexLock lock(lock_);
  previewCallback_ = callback;
}

void CaptureController::setPreferEncodeSize(int width, int height) {
  mPreferEncodeWidth_ = width;
  mPreferEncodeHeight_ = height;
}

void CaptureController::setCaptureMaxResolution(int width, int height) {
  mMaxCaptureWidthLimit_ = width;
  mMaxCaptureHeightLimit_ = height;
}

bool CaptureController::frameRateOnPictures() {
  const std::string v = platform::DeviceInfo::currentDevice().systemVersion();
  return !v.empty() && (v[0] == '5' || v[0] == '6');
}

std::shared_ptr<VideoDataOutput> CaptureController::videoOutput() {
  if (!captureSession_) return nullptr;
  for (const auto& o : captureSession_->outputs())
    if (auto v = std::dynamic_pointer_cast<VideoDataOutput>(o)) return v;
  return nullptr;
}

void CaptureController::setCaptureFrameRate(int rate) {
  if (rate <= 0) return;
  if (frameRateOnPictures()) {
    platform::MutexLock lock(lock_);
    videoFrameRate_ = rate;
    videoFrameRateChanged_ = true;
    return;
  }
  if (captureSession_) {
    captureSession_->beginConfiguration();
    if (auto output = videoOutput()) output->setMinFrameDuration(1, rate);
    captureSession_->commitConfiguration();
  }
  videoFrameRate_ = rate;
}

std::vector<PreviewSize> CaptureController::candidates(CaptureSession* session) const {
  std::vector<PreviewSize> list;
  const auto& device = platform::DeviceInfo::currentDevice();
  if (std::atof(device.systemVersion().c_str()) >= 5.0 && session && session->canSetSessionPreset(kSessionPreset352x288))
    list.push_back({352, 288, kSessionPreset352x288});
  const std::string machine = device.machine();
  bool listed = false;
  for (const char* m : {"iPhone2", "iPhone3", "iPhone4", "iPhone5", "iPad3"})
    if (machine.find(m) != std::string::npos) listed = true;
  if (listed && session && session->canSetSessionPreset(kSessionPresetMedium))
    list.push_back({480, 360, kSessionPresetMedium});
  list.push_back({640, 480, kSessionPreset640x480});
  return list;
}

std::string CaptureController::selectPreviewSize(CaptureSession* session) {
  const std::vector<PreviewSize> list = candidates(session);
  const int pw = std::max(mPreferEncodeWidth_, 1);
  const int ph = std::max(mPreferEncodeHeight_, 1);
  PreviewSize chosen;
  int ew = 0, eh = 0;
  if (mSelectionMode_ == 0) {
    const double aspect = double(pw) / double(ph);
    auto search = [&](bool wideRule) {
      int tw, th;
      if (wideRule) {
        th = 240;
        tw = 240 * pw / ph;
      } else {
        tw = 320;
        th = 320 * ph / pw;
      }
      tw = alignUp16(tw);
      th = alignUp16(th);
      for (const auto& c : list)
        if (c.width >= tw && c.height >= th) {
          chosen = c;
          ew = tw;
          eh = th;
          return true;
        }
      return false;
    };
    const bool wide = aspect > 1.333;
    if (!search(wide)) search(!wide);
  } else {
    bool any = false;
    for (const auto& c : list) {
      if (c.width > mMaxCaptureWidthLimit_ || c.height > mMaxCaptureHeightLimit_) break;
      chosen = c;
      any = true;
    }
    if (!any) chosen = list.front();
    const double rW = double(chosen.width) / pw;
    const double rH = double(chosen.height) / ph;
    const double scale = rW > rH ? rH : rW;
    ew = std::min(alignUp16(int(pw * scale)), chosen.width);
    eh = std::min(alignUp16(int(ph * scale)), chosen.height);
  }
  if (!chosen.preset) {  // the last candidate always covers the targets; this keeps the sizes sane regardless
    chosen = list.back();
    ew = chosen.width;
    eh = chosen.height;
  }
  mCaptureWidth_ = chosen.width;
  mCaptureHeight_ = chosen.height;
  mEncodeWidth_ = ew;
  mEncodeHeight_ = eh;
  buffer_.assign(size_t(2 * mCaptureWidth_), 0);
  uvSwapBuffer_.assign(size_t(mCaptureWidth_ * mCaptureHeight_ / 4), 0);
  data_.resize(size_t(mCaptureWidth_ * mCaptureHeight_ * 3 / 2));
  if (mVideoEncoder_) mVideoEncoder_->setResolution(mEncodeWidth_, mEncodeHeight_, mCaptureWidth_, mCaptureHeight_);
  return chosen.preset;
}

void CaptureController::startCapture() {
  platform::MutexLock lock(lock_);
  if (isCapturing_) return;
  isCapturing_ = true;
  captureSession_ = std::make_shared<CaptureSession>();
  captureSession_->beginConfiguration();
  for (const auto& device : CaptureDevice::videoDevices()) {
    auto input = CaptureDeviceInput::create(device);
    if (!input) continue;
    if (device->position() == DevicePosition::Back)
      backCamera_ = input;
    else
      frontCamera_ = input;
  }
  if (frontCamera_)
    captureSession_->addInput(frontCamera_);
  else if (backCamera_)
    captureSession_->addInput(backCamera_);
  captureSession_->setSessionPreset(selectPreviewSize(captureSession_.get()));
  auto output = std::make_shared<VideoDataOutput>();
  output->setAlwaysDiscardsLateVideoFrames(true);
  output->setPixelFormat(kPixelFormat420v);
  if (!queue_) queue_ = platform::DispatchQueue::serial(kQueueLabel);
  output->setSampleBufferDelegate(this, queue_);
  if (!frameRateOnPictures()) output->setMinFrameDuration(1, videoFrameRate_);
  captureSession_->addOutput(output);
  captureSession_->commitConfiguration();
  captureSession_->startRunning();
  if (!mVideoStarted_) {
    mVideoStarted_ = true;
    mLastVideoStartTs_ = tickMs();
    mLastVideoDuration_ = 0;
  }
}

void CaptureController::stopCapture() {
  std::shared_ptr<CaptureSession> session;
  {
    platform::MutexLock lock(lock_);
    if (!isCapturing_) return;
    isCapturing_ = false;
    session = std::move(captureSession_);
    if (mVideoStarted_) {
      // A period that began at clock tick 0 is a period all the same.
      mVideoStarted_ = false;
      mLastVideoDuration_ = tickMs() - mLastVideoStartTs_;
      mLastVideoStartTs_ = 0;
    }
  }
  // Outside the lock: a picture under way on the capture queue may be waiting for it.
  if (session) {
    session->stopRunning();
    for (const auto& o : session->outputs()) o->detachDelegate();
  }
}

void CaptureController::switchCamera() {
  {
    platform::MutexLock lock(lock_);
    if (!captureSession_) return;
    captureSession_->beginConfiguration();
    const auto inputs = captureSession_->inputs();
    if (!inputs.empty()) {
      if (inputs.front() == frontCamera_ && backCamera_) {
        captureSession_->removeInput(frontCamera_);
        captureSession_->addInput(backCamera_);
      } else if (inputs.front() == backCamera_ && frontCamera_) {
        captureSession_->removeInput(backCamera_);
        captureSession_->addInput(frontCamera_);
      }
    }
    captureSession_->setSessionPreset(selectPreviewSize(captureSession_.get()));
    captureSession_->commitConfiguration();
  }
  setCaptureFrameRate(videoFrameRate_);
}

void CaptureController::getCameraOpenSize(int* width, int* height) {
  if (width) *width = mCaptureWidth_;
  if (height) *height = mCaptureHeight_;
}

void CaptureController::getEncodeSize(int* width, int* height) {
  if (width) *width = mEncodeWidth_;
  if (height) *height = mEncodeHeight_;
}

int CaptureController::getVideoDuration() {
  platform::MutexLock lock(lock_);
  if (mVideoStarted_) return int(tickMs() - mLastVideoStartTs_);
  return int(mLastVideoDuration_);
}

void CaptureController::captureOutput(CaptureOutput* output, SampleBuffer* sample, CaptureConnection* connection) {
  if (mVideoControl_) mVideoControl_->incCameraFrameCount();
  // The conversion holds the lock, so a camera switch never replaces the buffers under it.
  platform::MutexLock lock(lock_);
  if (videoFrameRateChanged_) {
    videoFrameRateChanged_ = false;
    if (auto* video = dynamic_cast<VideoDataOutput*>(output)) video->setMinFrameDuration(1, videoFrameRate_);
  }
  PixelBuffer* image = sample ? sample->imageBuffer() : nullptr;
  if (!image) return;
  // The front camera's connection lies landscape left: its preview is shown mirrored.
  const bool mirrored = connection && connection->videoOrientation() == VideoOrientation::LandscapeLeft;
  const int w = image->width();
  const int h = image->height();
  if (w != mCaptureWidth_ || h != mCaptureHeight_) return;
  image->lock(true);
  const uint8_t* plane0 = image->baseAddressOfPlane(0);
  const uint8_t* plane1 = image->baseAddressOfPlane(1);
  const size_t stride0 = image->bytesPerRowOfPlane(0);
  const size_t stride1 = image->bytesPerRowOfPlane(1);
  char* out = data_.data();
  const size_t ySize = size_t(w) * size_t(h);
  if (size_t(w) == stride0) {
    std::memcpy(out, plane0, ySize);
  } else {
    for (int y = 0; y < h; ++y) std::memcpy(out + size_t(y) * size_t(w), plane0 + size_t(y) * stride0, size_t(w));
  }
  const size_t half = size_t(w / 2);
  for (int y = 0; y < h; y += 2) {
    const uint8_t* row = plane1 + size_t(y / 2) * stride1;
    uint8_t* cr = buffer_.data() + size_t(w);
    uint8_t* cb = buffer_.data() + size_t(3 * w / 2);
    for (size_t i = 0; i < half; ++i) {
      cb[i] = row[2 * i];
      cr[i] = row[2 * i + 1];
    }
    std::memcpy(out + ySize + size_t(y / 2) * half, cr, half);
    std::memcpy(out + ySize * 5 / 4 + size_t(y / 2) * half, cb, half);
  }
  image->unlock(true);
  if (previewCallback_) previewCallback_->onPreviewData(&data_, w, h, mEncodeWidth_, mEncodeHeight_, mirrored);
  if (swapUVPlane_) {
    const size_t quarter = ySize / 4;
    std::memcpy(uvSwapBuffer_.data(), out + ySize, quarter);
    std::memcpy(out + ySize, out + ySize * 5 / 4, quarter);
    std::memcpy(out + ySize * 5 / 4, uvSwapBuffer_.data(), quarter);
  }
  if (mVideoEncoder_) mVideoEncoder_->putPicture(data_);
}
