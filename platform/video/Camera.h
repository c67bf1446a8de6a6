#pragma once
// Cameras and capture sessions. The phone's cameras are a list tests set (front, back, with or without a
// torch); a running session delivers NV12 sample buffers from the camera of its first input to its video
// data outputs' delegates on their serial queues, at the output's frame rate, read from a YUV file (I420
// frames, looping) or drawn as a pattern, optionally with padded rows. In step mode frames are delivered
// only when a test pumps them. Session events are notifications with the session as sender.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "platform/video/SampleBuffer.h"

namespace platform::video {

inline constexpr const char* kCaptureSessionWasInterruptedNotification = "AVCaptureSessionWasInterruptedNotification";
inline constexpr const char* kCaptureSessionInterruptionEndedNotification =
    "AVCaptureSessionInterruptionEndedNotification";
inline constexpr const char* kCaptureDeviceWasConnectedNotification = "AVCaptureDeviceWasConnectedNotification";
inline constexpr const char* kCaptureDeviceWasDisconnectedNotification = "AVCaptureDeviceWasDisconnectedNotification";
inline constexpr const char* kCaptureSessionDidStopRunningNotification = "AVCaptureSessionDidStopRunningNotification";

inline constexpr const char* kSessionPreset352x288 = "AVCaptureSessionPreset352x288";
inline constexpr const char* kSessionPresetLow = "AVCaptureSessionPresetLow";
inline constexpr const char* kSessionPresetMedium = "AVCaptureSessionPresetMedium";
inline constexpr const char* kSessionPreset640x480 = "AVCaptureSessionPreset640x480";
inline constexpr const char* kSessionPresetHigh = "AVCaptureSessionPresetHigh";

enum class DevicePosition { Unspecified = 0, Back = 1, Front = 2 };
// How the pictures through a connection lie against the phone (the platform's values).
enum class VideoOrientation : int32_t { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
enum TorchMode : int32_t { kTorchOff = 0, kTorchOn = 1, kTorchAuto = 2 };

class CaptureDevice {
 public:
  CaptureDevice(std::string uniqueID, DevicePosition position, bool hasTorch)
      : uniqueID_(std::move(uniqueID)), position_(position), hasTorch_(hasTorch) {}
  // The cameras the phone has now.
  static std::vector<std::shared_ptr<CaptureDevice>> videoDevices();

  const std::string& uniqueID() const { return uniqueID_; }
  DevicePosition position() const { return position_; }
  bool isTorchModeSupported(int32_t mode) const { return hasTorch_ ? mode >= 0 && mode <= 2 : mode == kTorchOff; }
  int32_t torchMode() const { return torch_; }
  bool lockForConfiguration();
  void unlockForConfiguration();
  // Only while locked for configuration; false otherwise.
  bool setTorchMode(int32_t mode);
  int torchChanges() const { return torchChanges_; }

 private:
  std::string uniqueID_;
  DevicePosition position_;
  bool hasTorch_;
  int32_t torch_ = kTorchOff;
  bool locked_ = false;
  int torchChanges_ = 0;
};

class CaptureDeviceInput {
 public:
  // Null when the camera cannot be opened (tests make that happen).
  static std::shared_ptr<CaptureDeviceInput> create(const std::shared_ptr<CaptureDevice>& device);
  const std::shared_ptr<CaptureDevice>& device() const { return device_; }

 private:
  std::shared_ptr<CaptureDevice> device_;
};

class CaptureOutput;
class CaptureConnection {
 public:
  explicit CaptureConnection(CaptureOutput* output) : output_(output) {}
  CaptureOutput* output() const { return output_; }
  // The mounting of the camera whose picture is being delivered: the back camera's pictures are upright
  // with the phone in landscape right, the front camera's (mounted the other way round, see
  // CameraHardware::makeFrame) in landscape left.
  VideoOrientation videoOrientation() const { return orientation_.load(); }

 private:
  friend class CaptureSession;
  CaptureOutput* output_;
  std::atomic<VideoOrientation> orientation_{VideoOrientation::LandscapeRight};
};

class SampleBufferDelegate {
 public:
  virtual ~SampleBufferDelegate() = default;
  virtual void captureOutput(CaptureOutput* output, SampleBuffer* sample, CaptureConnection* connection) = 0;
};

class CaptureOutput {
 public:
  virtual ~CaptureOutput() = default;
  virtual bool isVideo() const = 0;
  void setSampleBufferDelegate(SampleBufferDelegate* delegate, std::shared_ptr<DispatchQueue> queue);
  // Clears the delegate and waits until a delivery under way on its queue has ended.
  void detachDelegate();
  SampleBufferDelegate* delegate() const { return delegate_.load(); }
  const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }
  CaptureConnection* connection() { return &connection_; }

 private:
  std::atomic<SampleBufferDelegate*> delegate_{nullptr};
  std::shared_ptr<DispatchQueue> queue_;
  CaptureConnection connection_{this};
};

class VideoDataOutput : public CaptureOutput {
 public:
  bool isVideo() const override { return true; }
  void setAlwaysDiscardsLateVideoFrames(bool on) { discardLate_ = on; }
  bool alwaysDiscardsLateVideoFrames() const { return discardLate_; }
  void setPixelFormat(uint32_t format) { pixelFormat_ = format; }
  uint32_t pixelFormat() const { return pixelFormat_; }
  // Minimum frame duration value / timescale seconds; (1, 15) is 15 frames a second.
  void setMinFrameDuration(int64_t value, int32_t timescale);
  double frameRate() const;

 private:
  bool discardLate_ = false;
  uint32_t pixelFormat_ = kPixelFormatNV12VideoRange;
  std::atomic<int64_t> minValue_{1};
  std::atomic<int32_t> minScale_{30};
};

class AudioDataOutput : public CaptureOutput {
 public:
  bool isVideo() const override { return false; }
};

class CaptureSession : public Object {
 public:
  CaptureSession();
  ~CaptureSession() override;
  std::string className() const override { return "CaptureSession"; }

  void beginConfiguration();
  void commitConfiguration();
  bool canSetSessionPreset(const std::string& preset) const;
  void setSessionPreset(const std::string& preset);
  const std::string& sessionPreset() const { return preset_; }

  bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
  void addInput(const std::shared_ptr<CaptureDeviceInput>& input);
  void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;
  bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
  void addOutput(const std::shared_ptr<CaptureOutput>& output);
  void removeOutput(const std::shared_ptr<CaptureOutput>& output);
  std::vector<std::shared_ptr<CaptureOutput>> outputs() const;

  void startRunning();
  // Posts the did-stop-running notification when it was running.
  void stopRunning();
  bool isRunning() const { return running_; }
  int configurationDepth() const { return configDepth_; }
  // Test hook: an interruption begins (another application took the camera) or ends.
  void simulateInterruption(bool began);

  // One frame (and one audio block) to every output now, on their queues, waiting until delivered.
  void deliverFrame();
  // Size of the frames for the preset (the file's size when frames come from a file).
  void frameSize(int* width, int* height) const;

 private:
  void threadLoop();
  // Plain: nothing called under it reaches the session again (the outputs are told after it is let go).
  mutable platform::Mutex mutex_;
  std::string preset_ = kSessionPresetHigh;
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_ GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<CaptureOutput>> outputs_ GUARDED_BY(mutex_);
  std::atomic<bool> running_{false};
  int configDepth_ = 0;
  uint64_t frameIndex_ GUARDED_BY(mutex_) = 0;
  std::thread thread_;
  // Frames handed to an output's queue and not yet delivered. Shared with the delivery blocks, which may run
  // after the session is gone.
  std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
};

// The simulated camera hardware: which cameras exist, where frames come from, and the step mode.
class CameraHardware {
 public:
  static CameraHardware& sharedObject();
  static void resetSharedObject();

  // Cameras present, in listing order. Defaults: a back camera with torch and a front camera.
  void setCameras(bool front, bool back, bool backHasTorch = true);
  std::vector<std::shared_ptr<CaptureDevice>> devices() const;
  // Opening this camera's input fails.
  void setUnopenable(const std::string& uniqueID);
  bool isUnopenable(const std::string& uniqueID) const;
  // Connecting or disconnecting posts the device notification (sender: none).
  void connectCamera(DevicePosition position);

  // Frames from a file of I420 frames of that size (false when unreadable or too small); empty path:
  // the pattern again.
  bool setYuvFile(const std::string& path, int width, int height);
  // Frames from outside (the display page's camera): while a fed picture is set, every frame is the newest
  // one (I420 of that size, even sides), scaled to the frame size the session asks for, before any file or
  // pattern. False for a picture whose size and bytes do not fit. clearFeed() returns to the file or pattern.
  bool setFeedPicture(std::vector<uint8_t> i420, int width, int height);
  void clearFeed();
  bool hasFeed() const;
  // How the phone is held against the fed picture, in quarter turns: a phone held upright (1) sees the
  // page's upright picture turned a quarter counter-clockwise, with its top at the frame's left, as a
  // phone's camera sees the scene; the frames then show the middle of the turned picture that has their
  // shape. 0 (the phone held in its landscape) stretches the picture over the frames as it is.
  void setFeedTurn(int quarterTurns);
  int feedTurn() const;
  // Where the camera of a running session looks (Unspecified while no session runs).
  DevicePosition runningPosition() const;
  // Extra bytes per luma and chroma row of delivered frames.
  void setRowPadding(size_t bytes);
  // Fills an NV12 pixel buffer for frame n of the current source, as the camera at `position` delivers it;
  // the size comes from the file or `w`×`h`. The file and the pattern are the sensor's own frames; the fed
  // picture is the scene, which the front camera, mounted facing the other way round, delivers with its rows
  // in the reverse order of the back camera's.
  PixelBuffer* makeFrame(uint64_t n, int w, int h, DevicePosition position = DevicePosition::Back);
  bool fileSize(int* width, int* height) const;

  void setStepMode(bool on);
  bool stepMode() const;
  // Delivers n frames from every running session.
  void pumpFrames(int n);
  void attach(CaptureSession* session);
  void detach(CaptureSession* session);

 private:
  mutable platform::Mutex mutex_;
  std::vector<std::shared_ptr<CaptureDevice>> devices_ GUARDED_BY(mutex_);
  std::vector<std::string> unopenable_ GUARDED_BY(mutex_);
  std::vector<uint8_t> file_ GUARDED_BY(mutex_);
  int fileWidth_ = 0, fileHeight_ = 0;
  std::vector<uint8_t> feed_ GUARDED_BY(mutex_);
  int feedWidth_ = 0, feedHeight_ = 0;
  int feedTurn_ GUARDED_BY(mutex_) = 0;
  size_t padding_ GUARDED_BY(mutex_) = 0;
  bool stepMode_ GUARDED_BY(mutex_) = false;
  std::vector<CaptureSession*> sessions_ GUARDED_BY(mutex_);
  int nextId_ GUARDED_BY(mutex_) = 1;

 public:
  CameraHardware();
};

// The pattern's luma at (x, y) of frame n, so tests can predict pixels.
inline uint8_t patternLuma(uint64_t n, int x, int y) { return uint8_t((uint64_t(x) + 2u * uint64_t(y) + n) & 0xFF); }
inline uint8_t patternCb(int x, int) { return uint8_t(64 + (x / 2) % 64); }
inline uint8_t patternCr(int, int y) { return uint8_t(192 - (y / 2) % 64); }

}  // namespace platform::video
