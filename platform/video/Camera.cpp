/*
 * Simulates capture devices, sessions and the hardware behind them, with one shared CameraHardware
 * as the source of cameras and pixels. A started session attaches itself to the hardware, and
 * either its own thread or pumpFrames calls deliverFrame. That call asks the hardware for a
 * picture, wraps it in a sample and hands it to each output's queue, where the delegate is told.
 * The session and the hardware each have a mutex, and calls from one to the other are made with
 * the caller's own mutex let go, so keep it that way when adding calls.
 */
#include "platform/video/Camera.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform::video {

// ---------------------------------------------------------------------------------------------------------
// Devices

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::videoDevices() {
  return CameraHardware::sharedObject().devices();
}

// A plain flag, not a count: after two locks a single unlock already makes setTorchMode refuse.
bool CaptureDevice::lockForConfiguration() {
  locked_ = true;
  return true;
}

void CaptureDevice::unlockForConfiguration() { locked_ = false; }

bool CaptureDevice::setTorchMode(int32_t mode) {
  // A device without a torch still accepts kTorchOff. torchChanges_ counts accepted calls, so
  // setting the mode it already has adds one too.
  if (!locked_ || !isTorchModeSupported(mode)) return false;
  torch_ = mode;
  ++torchChanges_;
  return true;
}

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(const std::shared_ptr<CaptureDevice>& device) {
  // Checked at creation alone: marking a camera unopenable later leaves inputs already made with
  // their device.
  if (!device || CameraHardware::sharedObject().isUnopenable(device->uniqueID())) return nullptr;
  auto input = std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput());
  input->device_ = device;
  return input;
}

void CaptureOutput::setSampleBufferDelegate(SampleBufferDelegate* delegate, std::shared_ptr<DispatchQueue> queue) {
  delegate_ = delegate;
  queue_ = std::move(queue);
}

// The pointer is cleared before the wait. A delivery block reads the delegate when it runs, so
// blocks behind the empty one find null, and those ahead of it have ended when sync returns.
void CaptureOutput::detachDelegate() {
  delegate_ = nullptr;
  if (queue_) queue_->sync([] {});
}

void VideoDataOutput::setMinFrameDuration(int64_t value, int32_t timescale) {
  // A bad duration leaves the old one in place, which keeps frameRate's divisor above zero.
  if (value <= 0 || timescale <= 0) return;
  minValue_ = value;
  minScale_ = timescale;
}

double VideoDataOutput::frameRate() const { return double(minScale_.load()) / double(minValue_.load()); }

// ---------------------------------------------------------------------------------------------------------
// Session

CaptureSession::CaptureSession() = default;

// The thread runs on this object's members, so it is told to end and joined before they go. Blocks
// still on the outputs' queues are not waited for; they hold what they need themselves.
CaptureSession::~CaptureSession() {
  running_ = false;
  CameraHardware::sharedObject().detach(this);
  if (thread_.joinable()) thread_.join();
}

void CaptureSession::beginConfiguration() {
  platform::MutexLock lock(mutex_);
  ++configDepth_;
}

void CaptureSession::commitConfiguration() {
  platform::MutexLock lock(mutex_);
  // An unmatched commit leaves the depth at zero. The depth is just a count for
  // configurationDepth: changes made between begin and commit take effect at once.
  if (configDepth_ > 0) --configDepth_;
}

bool CaptureSession::canSetSessionPreset(const std::string& p) const {
  return p == kSessionPreset352x288 || p == kSessionPresetLow || p == kSessionPresetMedium ||
         p == kSessionPreset640x480 || p == kSessionPresetHigh;
}

void CaptureSession::setSessionPreset(const std::string& preset) {
  platform::MutexLock lock(mutex_);
  // An unknown preset leaves the current one. canSetSessionPreset takes no lock, so it can be
  // called while mutex_ is held.
  if (canSetSessionPreset(preset)) preset_ = preset;
}

void CaptureSession::frameSize(int* width, int* height) const {
  // A file's size wins over the preset, even while a fed picture is what gets drawn. fileSize
  // leaves both outputs untouched when it returns false, and it is asked before mutex_ is taken.
  if (CameraHardware::sharedObject().fileSize(width, height)) return;
  platform::MutexLock lock(mutex_);
  if (preset_ == kSessionPreset352x288) *width = 352, *height = 288;
  else if (preset_ == kSessionPresetLow) *width = 192, *height = 144;
  else if (preset_ == kSessionPresetMedium) *width = 480, *height = 360;
  else if (preset_ == kSessionPreset640x480) *width = 640, *height = 480;
  else *width = 1280, *height = 720;
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
  platform::MutexLock lock(mutex_);
  // The limit of one input is kept here; addInput itself refuses null and duplicates but not a
  // second input. Frames come from the first in the list.
  return input && std::find(inputs_.begin(), inputs_.end(), input) == inputs_.end() && inputs_.empty();
}

void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input) {
  platform::MutexLock lock(mutex_);
  if (input && std::find(inputs_.begin(), inputs_.end(), input) == inputs_.end()) inputs_.push_back(input);
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
  platform::MutexLock lock(mutex_);
  inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), input), inputs_.end());
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const {
  platform::MutexLock lock(mutex_);
  return inputs_;
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const {
  platform::MutexLock lock(mutex_);
  if (!output || std::find(outputs_.begin(), outputs_.end(), output) != outputs_.end()) return false;
  for (auto& o : outputs_)
    if (o->isVideo() == output->isVideo()) return false;  // one output of each kind
  return true;
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureOutput>& output) {
  platform::MutexLock lock(mutex_);
  if (output && std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end()) outputs_.push_back(output);
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureOutput>& output) {
  platform::MutexLock lock(mutex_);
  outputs_.erase(std::remove(outputs_.begin(), outputs_.end(), output), outputs_.end());
}

std::vector<std::shared_ptr<CaptureOutput>> CaptureSession::outputs() const {
  platform::MutexLock lock(mutex_);
  return outputs_;
}

void CaptureSession::startRunning() {
  // The exchange lets one caller through, so a session already running is not attached twice.
  if (running_.exchange(true)) return;
  auto& hw = CameraHardware::sharedObject();
  hw.attach(this);
  // Step mode is read once here to decide on the thread, so it has to be set before the session
  // starts for pumpFrames to be the sole driver.
  if (!hw.stepMode()) {
    // stopRunning skips the join when called on the capture thread, so an ended thread may still
    // be joinable here. Assigning over a joinable std::thread would terminate the program.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this] { threadLoop(); });
  }
}

void CaptureSession::stopRunning() {
  if (!running_.exchange(false)) return;
  // Detached first so that later pumps pass this session by, then joined so that no new frame is
  // queued while the queues are drained below. A thread cannot join itself, hence the id check.
  CameraHardware::sharedObject().detach(this);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  // Frames already on their queues are delivered before the stop is told.
  for (auto& o : outputs())
    if (o->queue()) o->queue()->sync([] {});
  // Null when no shared_ptr owns the session; the notification then carries no sender.
  std::shared_ptr<Object> self = weak_from_this().lock();
  NotificationCenter::defaultCenter().post(kCaptureSessionDidStopRunningNotification, self);
}

// Tells observers and nothing more: running_ is unchanged and frames keep coming.
void CaptureSession::simulateInterruption(bool began) {
  std::shared_ptr<Object> self = weak_from_this().lock();
  NotificationCenter::defaultCenter().post(
      began ? kCaptureSessionWasInterruptedNotification : kCaptureSessionInterruptionEndedNotification, self);
}

void CaptureSession::threadLoop() {
  auto next = std::chrono::steady_clock::now();
  while (running_) {
    deliverFrame();
    // The pace when there is no video output. The rate is read again after every frame, so
    // setMinFrameDuration works on a running session.
    double rate = 30;
    for (auto& o : outputs())
      if (o->isVideo()) rate = static_cast<VideoDataOutput*>(o.get())->frameRate();
    // Counted from the last due time, not from now, so delivery time does not add up as drift; a
    // late loop catches up without sleeping. At 15 frames a second the step is 66666 microseconds,
    // and rates below 1 are paced as 1.
    next += std::chrono::microseconds(int64_t(1e6 / std::max(1.0, rate)));
    std::this_thread::sleep_until(next);
  }
}

void CaptureSession::deliverFrame() {
  std::vector<std::shared_ptr<CaptureOutput>> outs;
  std::shared_ptr<CaptureDevice> device;
  uint64_t n;
  {
    // The state is copied under the lock and used after it, so a delegate can call back into the
    // session. Without an input no number is used up; otherwise all outputs of this call share n.
    platform::MutexLock lock(mutex_);
    if (inputs_.empty()) return;
    device = inputs_.front()->device();
    outs = outputs_;
    n = frameIndex_++;
  }
  bool wait = CameraHardware::sharedObject().stepMode();
  for (auto& out : outs) {
    if (!out->delegate() || !out->queue()) continue;
    SampleBuffer* sample = nullptr;
    SampleTimingInfo timing{1, int64_t(n), int64_t(n), 30};
    if (out->isVideo()) {
      auto* video = static_cast<VideoDataOutput*>(out.get());
      // Skipped before any pixels are drawn. The frame's number is already spent, so the next
      // sample's time shows the gap.
      if (video->alwaysDiscardsLateVideoFrames() && inFlight_->load() > 0) continue;  // late: dropped
      int w = 0, h = 0;
      frameSize(&w, &h);
      PixelBuffer* pixels = CameraHardware::sharedObject().makeFrame(n, w, h, device->position());
      if (!pixels) continue;
      // The time is counted in frames, so the output's rate is its scale: frame 30 at 15 frames a
      // second stands at 2 seconds.
      timing.timescale = int32_t(video->frameRate());
      sample = SampleBuffer::createForImage(pixels, {timing});
      pixels->release();
    } else {
      sample = SampleBuffer::createForAudio(2048, {timing});
    }
    // Raised before the block is queued, since the block may run and lower it at once.
    ++*inFlight_;
    std::shared_ptr<CaptureOutput> keep = out;
    const VideoOrientation orientation =
        device->position() == DevicePosition::Front ? VideoOrientation::LandscapeLeft : VideoOrientation::LandscapeRight;
    // Captures the counter and the output by shared pointer instead of the session, which may be
    // gone when the block runs. The sample's reference passes to the block, which releases it even
    // when the delegate has been cleared.
    auto block = [inFlight = inFlight_, keep, sample, orientation] {
      // Set on the output's queue, so each sample is told with the orientation of the camera it came from.
      keep->connection()->orientation_ = orientation;
      if (SampleBufferDelegate* delegate = keep->delegate()) delegate->captureOutput(keep.get(), sample, keep->connection());
      sample->release();
      --*inFlight;
    };
    if (wait)
      out->queue()->sync(block);
    else
      out->queue()->async(block);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Hardware

CameraHardware& CameraHardware::sharedObject() { return SharedObject<CameraHardware>::get("CameraHardware"); }
void CameraHardware::resetSharedObject() { SharedObject<CameraHardware>::reset(); }

CameraHardware::CameraHardware() { setCameras(true, true); }

// Replaces the list without posting a notification. Ids keep counting: the first call with both
// cameras gives camera-1 (back) and camera-2 (front), the next camera-3 and camera-4, so an
// unopenable mark does not pass to a new camera. Inputs keep their old device alive.
void CameraHardware::setCameras(bool front, bool back, bool backHasTorch) {
  platform::MutexLock lock(mutex_);
  devices_.clear();
  if (back)
    devices_.push_back(std::make_shared<CaptureDevice>("camera-" + std::to_string(nextId_++), DevicePosition::Back,
                                                       backHasTorch));
  if (front)
    devices_.push_back(std::make_shared<CaptureDevice>("camera-" + std::to_string(nextId_++), DevicePosition::Front,
                                                       false));
}

std::vector<std::shared_ptr<CaptureDevice>> CameraHardware::devices() const {
  platform::MutexLock lock(mutex_);
  return devices_;
}

void CameraHardware::setUnopenable(const std::string& uniqueID) {
  platform::MutexLock lock(mutex_);
  unopenable_.push_back(uniqueID);
}

bool CameraHardware::isUnopenable(const std::string& uniqueID) const {
  platform::MutexLock lock(mutex_);
  return std::find(unopenable_.begin(), unopenable_.end(), uniqueID) != unopenable_.end();
}

void CameraHardware::connectCamera(DevicePosition position) {
  {
    // The lock ends before the post, so an observer can call devices(), which takes the same lock.
    platform::MutexLock lock(mutex_);
    devices_.push_back(std::make_shared<CaptureDevice>("camera-" + std::to_string(nextId_++), position,
                                                       position == DevicePosition::Back));
  }
  NotificationCenter::defaultCenter().post(kCaptureDeviceWasConnectedNotification);
}

bool CameraHardware::setYuvFile(const std::string& path, int width, int height) {
  platform::MutexLock lock(mutex_);
  if (path.empty()) {
    file_.clear();
    fileWidth_ = fileHeight_ = 0;
    return true;
  }
  // Sides must be even because I420 chroma planes have half the width and height. Any failure
  // leaves the previous source in place.
  if (width <= 0 || height <= 0 || width % 2 || height % 2 || width > 4096 || height > 4096) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t frame = size_t(width) * size_t(height) * 3 / 2;
  if (bytes.size() < frame) return false;
  // Drops a partial last frame so that makeFrame loops over whole ones. At 352x288 a frame is
  // 152064 bytes, so a 400000-byte file is cut to 304128, two frames.
  bytes.resize(bytes.size() / frame * frame);
  file_ = std::move(bytes);
  fileWidth_ = width;
  fileHeight_ = height;
  return true;
}

bool CameraHardware::fileSize(int* width, int* height) const {
  platform::MutexLock lock(mutex_);
  if (file_.empty()) return false;
  *width = fileWidth_;
  *height = fileHeight_;
  return true;
}

void CameraHardware::setRowPadding(size_t bytes) {
  platform::MutexLock lock(mutex_);
  padding_ = bytes;
}

bool CameraHardware::setFeedPicture(std::vector<uint8_t> i420, int width, int height) {
  // The byte count must match exactly, for example 460800 for 640x480, because makeFrame indexes
  // the planes from these sizes. A refused picture leaves the last one showing.
  if (width < 2 || height < 2 || width % 2 || height % 2 || width > 4096 || height > 4096 ||
      i420.size() != size_t(width) * size_t(height) * 3 / 2)
    return false;
  platform::MutexLock lock(mutex_);
  feed_ = std::move(i420);
  feedWidth_ = width;
  feedHeight_ = height;
  return true;
}

void CameraHardware::clearFeed() {
  platform::MutexLock lock(mutex_);
  // The turn is kept and applies to the next fed picture.
  feed_.clear();
  feedWidth_ = feedHeight_ = 0;
}

void CameraHardware::setFeedTurn(int quarterTurns) {
  platform::MutexLock lock(mutex_);
  // The remainder of a negative number is negative in C++, so 4 is added and the remainder taken
  // again: -1 becomes 3, and 5 becomes 1.
  feedTurn_ = ((quarterTurns % 4) + 4) % 4;
}

int CameraHardware::feedTurn() const {
  platform::MutexLock lock(mutex_);
  return feedTurn_;
}

bool CameraHardware::hasFeed() const {
  platform::MutexLock lock(mutex_);
  return !feed_.empty();
}

DevicePosition CameraHardware::runningPosition() const {
  std::vector<CaptureSession*> sessions;
  {
    // The list is copied because inputs() takes the session's own lock. The first attached session
    // with an input decides.
    platform::MutexLock lock(mutex_);
    sessions = sessions_;
  }
  for (CaptureSession* s : sessions)
    for (auto& input : s->inputs())
      if (input && input->device()) return input->device()->position();
  return DevicePosition::Unspecified;
}

// Draws from the feed, else the file, else the pattern, holding the lock throughout so the source
// cannot change halfway. The caller owns the returned buffer and must release it; null means it
// could not be created.
PixelBuffer* CameraHardware::makeFrame(uint64_t n, int w, int h, DevicePosition position) {
  platform::MutexLock lock(mutex_);
  const bool fed = !feed_.empty();
  // File rows are copied unscaled, so the frame must have the file's size whatever was asked for.
  if (!fed && !file_.empty()) w = fileWidth_, h = fileHeight_;
  // Both planes have rows of w bytes plus padding, as NV12 chroma holds a Cb and Cr pair for every
  // two pixels.
  PixelBuffer* pb = PixelBuffer::create(w, h, size_t(w) + padding_, size_t(w) + padding_);
  if (!pb) return nullptr;
  pb->lock(false);
  uint8_t* y = pb->baseAddressOfPlane(0);
  uint8_t* uv = pb->baseAddressOfPlane(1);
  size_t sy = pb->bytesPerRowOfPlane(0), suv = pb->bytesPerRowOfPlane(1);
  if (fed && feedTurn_ != 0) {
    // The fed picture as the phone's camera sees it while the phone is held turned: turned by quarters
    // counter-clockwise, then the middle of it that has the frame's shape, the nearest pixel.
    const int fw = feedWidth_, fh = feedHeight_;
    const int turn = feedTurn_;
    const int tw = turn % 2 ? fh : fw, th = turn % 2 ? fw : fh;  // the turned picture's size
    // The larger ratio makes the turned picture cover the frame, and the excess is cut evenly. A
    // 480x640 picture turned once is 640x480; for a 1280x720 frame the scale is max(2, 1.5) = 2,
    // so 360 of its 480 rows show, starting at row 60.
    const double scale = std::max(double(w) / tw, double(h) / th);
    // The fed picture's pixel under the turned picture's pixel (x, y).
    auto source = [&](int x, int y, int* sx, int* sy) {
      switch (turn) {
        // Maps from the turned picture back to the fed one, so every frame pixel gets a value.
        // With fw = 480, turned (0, 0) reads fed (479, 0) and turned (0, 479) reads fed (0, 0):
        // the fed top row lies along the left edge.
        case 1: *sx = fw - 1 - y; *sy = x; break;
        case 2: *sx = fw - 1 - x; *sy = fh - 1 - y; break;
        default: *sx = y; *sy = fh - 1 - x; break;
      }
    };
    auto turnedAt = [&](double c, double r, int* sx, int* sy) {
      const int x = std::clamp(int((c - w / 2.0) / scale + tw / 2.0), 0, tw - 1);
      const int yy = std::clamp(int((r - h / 2.0) / scale + th / 2.0), 0, th - 1);
      source(x, yy, sx, sy);
    };
    const uint8_t* u = feed_.data() + size_t(fw) * size_t(fh);
    const uint8_t* v = u + size_t(fw / 2) * size_t(fh / 2);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        int fx, fy;
        // Half a pixel is added to sample at pixel centres; the chroma loop's 2 * c + 1 is
        // likewise the centre of a 2x2 block.
        turnedAt(c + 0.5, r + 0.5, &fx, &fy);
        y[size_t(r) * sy + size_t(c)] = feed_[size_t(fy) * size_t(fw) + size_t(fx)];
      }
    for (int r = 0; r < (h + 1) / 2; ++r)
      for (int c = 0; c < (w + 1) / 2; ++c) {
        int fx, fy;
        turnedAt(2 * c + 1.0, 2 * r + 1.0, &fx, &fy);
        const size_t at = std::min(size_t(fy / 2), size_t(fh / 2 - 1)) * size_t(fw / 2) + std::min(size_t(fx / 2), size_t(fw / 2 - 1));
        uv[size_t(r) * suv + size_t(2 * c)] = u[at];
        uv[size_t(r) * suv + size_t(2 * c) + 1] = v[at];
      }
  } else if (fed) {
    // The nearest pixel of the fed picture, stretched over the frame.
    const int fw = feedWidth_, fh = feedHeight_;
    const uint8_t* u = feed_.data() + size_t(fw) * size_t(fh);
    const uint8_t* v = u + size_t(fw / 2) * size_t(fh / 2);
    for (int r = 0; r < h; ++r) {
      // Multiplying before dividing keeps the fraction until the end: with fh = 480 and h = 720,
      // row 719 reads row 479, the last.
      const size_t fr = size_t(int64_t(r) * fh / h);
      for (int c = 0; c < w; ++c) y[size_t(r) * sy + size_t(c)] = feed_[fr * size_t(fw) + size_t(int64_t(c) * fw / w)];
    }
    for (int r = 0; r < (h + 1) / 2; ++r) {
      // Goes to the luma row, scales, then halves again for the chroma plane: with the same
      // heights, chroma row 359 gives 718, then 478, then 239.
      const size_t fr = std::min(size_t(int64_t(r) * 2 * fh / h / 2), size_t(fh / 2 - 1));
      for (int c = 0; c < (w + 1) / 2; ++c) {
        const size_t fc = std::min(size_t(int64_t(c) * 2 * fw / w / 2), size_t(fw / 2 - 1));
        uv[size_t(r) * suv + size_t(2 * c)] = u[fr * size_t(fw / 2) + fc];
        uv[size_t(r) * suv + size_t(2 * c) + 1] = v[fr * size_t(fw / 2) + fc];
      }
    }
  } else if (!file_.empty()) {
    size_t frameBytes = size_t(w) * size_t(h) * 3 / 2;
    // Wraps round the file: with two frames, n = 5 reads the second. Each frame is the luma plane,
    // then Cb, then Cr, which the loops below interleave into NV12.
    const uint8_t* f = file_.data() + (n % (file_.size() / frameBytes)) * frameBytes;
    const uint8_t* u = f + size_t(w) * size_t(h);
    const uint8_t* v = u + size_t(w / 2) * size_t(h / 2);
    // Copied row by row because the file's rows are packed while the buffer's may be padded.
    for (int r = 0; r < h; ++r) memcpy(y + size_t(r) * sy, f + size_t(r) * size_t(w), size_t(w));
    for (int r = 0; r < h / 2; ++r)
      for (int c = 0; c < w / 2; ++c) {
        uv[size_t(r) * suv + size_t(2 * c)] = u[size_t(r) * size_t(w / 2) + size_t(c)];
        uv[size_t(r) * suv + size_t(2 * c) + 1] = v[size_t(r) * size_t(w / 2) + size_t(c)];
      }
  } else {
    // Luma grows by one with n, so the picture shifts left a pixel per frame; the chroma below
    // does not depend on n.
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) y[size_t(r) * sy + size_t(c)] = patternLuma(n, c, r);
    // Rounded up so an odd side still gets chroma for its last row or column: 5 rows need 3.
    for (int r = 0; r < (h + 1) / 2; ++r)
      for (int c = 0; c < (w + 1) / 2; ++c) {
        uv[size_t(r) * suv + size_t(2 * c)] = patternCb(2 * c, 2 * r);
        uv[size_t(r) * suv + size_t(2 * c) + 1] = patternCr(2 * c, 2 * r);
      }
  }
  if (fed && position == DevicePosition::Front) {
    // The front camera sees the scene with its rows the other way round.
    std::vector<uint8_t> scratch(std::max(sy, suv));
    // Swaps whole rows from both ends inwards; with an odd count the middle row stays. The scratch
    // row is as long as the longer stride because both planes use it.
    auto reverseRows = [&](uint8_t* plane, size_t stride, int rows) {
      for (int i = 0, j = rows - 1; i < j; ++i, --j) {
        memcpy(scratch.data(), plane + size_t(i) * stride, stride);
        memcpy(plane + size_t(i) * stride, plane + size_t(j) * stride, stride);
        memcpy(plane + size_t(j) * stride, scratch.data(), stride);
      }
    };
    reverseRows(y, sy, h);
    reverseRows(uv, suv, (h + 1) / 2);
  }
  // Padding bytes are marked so that a reader that copies them shows up.
  for (int r = 0; r < h && sy > size_t(w); ++r) memset(y + size_t(r) * sy + size_t(w), 0xEE, sy - size_t(w));
  pb->unlock(false);
  return pb;
}

void CameraHardware::setStepMode(bool on) {
  platform::MutexLock lock(mutex_);
  stepMode_ = on;
}

bool CameraHardware::stepMode() const {
  platform::MutexLock lock(mutex_);
  return stepMode_;
}

void CameraHardware::pumpFrames(int n) {
  for (int i = 0; i < n; ++i) {
    std::vector<CaptureSession*> sessions;
    {
      platform::MutexLock lock(mutex_);
      // Each round works on a copy, with the lock let go during delivery: deliverFrame calls back
      // into this object, and a delegate may stop a session, which detaches it.
      sessions = sessions_;
    }
    for (auto* s : sessions) {
      {
        platform::MutexLock lock(mutex_);
        // An earlier delivery in this round may have detached this session, and its pointer may no
        // longer be valid, so it is looked up again before use.
        if (std::find(sessions_.begin(), sessions_.end(), s) == sessions_.end()) continue;
      }
      s->deliverFrame();
    }
  }
}

void CameraHardware::attach(CaptureSession* session) {
  platform::MutexLock lock(mutex_);
  // The pointer is not owned. A session must detach before it is destroyed, which its destructor
  // does.
  sessions_.push_back(session);
}

void CameraHardware::detach(CaptureSession* session) {
  platform::MutexLock lock(mutex_);
  // Does nothing for a session not in the list, so the destructor can call it after stopRunning
  // already has.
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

}  // namespace platform::video
