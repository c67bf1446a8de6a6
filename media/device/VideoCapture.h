#pragma once
// The media library's camera: one capture session, the front or back camera (falling back to the other),
// NV12 video on the serial queue "kivo video", frame rate, camera switch and torch. Every video sample goes
// with a capture time stamp and a front-camera flag to one observer anchor; the session's stop is reported
// to it with no payload.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/base/MediaMutex.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/video/Camera.h"

inline constexpr int32_t kCameraFront = 0;
inline constexpr int32_t kCameraBack = 1;

// What goes with every delivered video sample; it lives for the delivery call only.
struct CameraFrame {
  int32_t type;        // 1
  uint32_t timestamp;  // library clock, ms
  void* data;          // the platform sample buffer; a receiver may replace it by its own buffer
  uint32_t length;     // 0; a receiver that replaces data sets the byte length
  int32_t width;
  int32_t height;
  bool front;
};

class VideoCapture : public platform::video::SampleBufferDelegate {
 public:
  VideoCapture();
  ~VideoCapture() override;

  // 0, or -1 when no camera input could be set up.
  int32_t start(bool withAudio, int32_t frameRate, int32_t sizeClass, MediaLibrary::ObserverAnchor* observer);
  void stop();
  void switchCamera(int32_t type);
  void setTorchMode(int32_t mode);
  int32_t GetTorchMode();
  int32_t GetCameraType();
  void setFrameRate(int32_t rate);
  void demision(int32_t sizeClass);
  void setup_video();
  void setup_audio();
  int32_t do_start();
  void OnInterrupt(const std::string& name, void* sender);
  void OnDeviceChanged();
  void captureOutput(platform::video::CaptureOutput* output, platform::video::SampleBuffer* sample,
                     platform::video::CaptureConnection* connection) override;

  // Tests: the platform information used at the next start instead of the platform's.
  static void SetPlatformInfoForTesting(const PlatformInfo* info);
  const std::shared_ptr<platform::video::CaptureSession>& captureSession() const { return captureSession_; }
  int32_t videoFrameRate() const { return videoFrameRate_; }

 private:
  std::shared_ptr<platform::video::CaptureSession> captureSession_;
  platform::video::CaptureConnection* audioConnection_ = nullptr;
  platform::video::CaptureConnection* videoConnection_ = nullptr;
  std::string fontID_;
  std::string backID_;
  // Switched on the host thread (under m_Lock), read by the capture thread for each frame.
  std::atomic<int32_t> currentCamera_{kCameraBack};
  int32_t videoFrameRate_ = 0;
  std::shared_ptr<platform::video::CaptureDeviceInput> frontCamera_, backCamera_;
  std::shared_ptr<platform::video::CaptureDevice> backDev_, frontDev_;
  MediaLibrary::ObserverAnchor* iObserver_ = nullptr;
  MediaMutex m_Lock;
  PlatformInfo info_{};
};
