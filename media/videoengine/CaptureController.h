#pragma once
// Runs the camera of a video call: opens a capture session on the front camera (the back one where there is
// no front one), chooses a preset from a short list that depends on the system version and the device model
// and from it the encode size, and turns every camera picture (bi-planar 4:2:0) into one planar picture,
// which goes first to the preview and then, with its chroma planes exchanged when asked, to the encoder.
// Also switches cameras, applies the capture frame rate and measures how long video has been captured.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/videoengine/CaptureTypes.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/video/Camera.h"

class IVideoEncoder;
namespace videosdk {
class VideoControl;
}

// One candidate camera size with its session preset.
struct PreviewSize {
  int width = 0;
  int height = 0;
  const char* preset = nullptr;
};

class CaptureController : public platform::video::SampleBufferDelegate {
 public:
  static constexpr uint32_t kPixelFormat420v = 875704438;  // '420v'
  static constexpr const char* kQueueLabel = "com.ostrel.mobile.cameraQueue";

  CaptureController();
  ~CaptureController() override;
  CaptureController(const CaptureController&) = delete;
  CaptureController& operator=(const CaptureController&) = delete;

  void setIVideoEncoder(IVideoEncoder* encoder);
  void setVideoControl(videosdk::VideoControl* control) { mVideoControl_ = control; }
  void setIPreviewCallback(IPreviewCallback* callback);
  void setSwapUVPlane(bool swap) { swapUVPlane_ = swap; }
  void setPreviewEncodeSelectionMode(int mode) { mSelectionMode_ = mode; }
  void setPreferEncodeSize(int width, int height);
  void setCaptureMaxResolution(int width, int height);
  void setCaptureFrameRate(int rate);
  void startCapture();
  void stopCapture();
  void switchCamera();
  // Chooses the preset, the capture and encode sizes, resizes the buffers and tells the encoder.
  std::string selectPreviewSize(platform::video::CaptureSession* session);
  void getCameraOpenSize(int* width, int* height);
  void getEncodeSize(int* width, int* height);
  int getVideoDuration();

  // The picture handler, on the capture queue.
  void captureOutput(platform::video::CaptureOutput* output, platform::video::SampleBuffer* sample,
                     platform::video::CaptureConnection* connection) override;

  bool isCapturing() const { return isCapturing_; }
  bool swapUVPlane() const { return swapUVPlane_; }
  int videoFrameRate() const { return videoFrameRate_; }
  platform::video::CaptureSession* captureSession() { return captureSession_.get(); }
  // The candidates for the session under the current device facts.
  std::vector<PreviewSize> candidates(platform::video::CaptureSession* session) const;

 private:
  std::shared_ptr<platform::video::VideoDataOutput> videoOutput();
  static bool frameRateOnPictures();

  std::shared_ptr<platform::video::CaptureSession> captureSession_;
  std::string data_;
  std::shared_ptr<platform::video::CaptureDeviceInput> frontCamera_;
  std::shared_ptr<platform::video::CaptureDeviceInput> backCamera_;
  IVideoEncoder* mVideoEncoder_ = nullptr;
  videosdk::VideoControl* mVideoControl_ = nullptr;
  bool videoFrameRateChanged_ = false;
  int videoFrameRate_ = 10;
  IPreviewCallback* previewCallback_ = nullptr;
  std::vector<uint8_t> buffer_;
  bool swapUVPlane_ = true;
  std::vector<uint8_t> uvSwapBuffer_;
  bool isCapturing_ = false;
  // Plain: what runs under it (the capture session, the preview and the encoder taking a picture) never calls
  // back into the controller.
  platform::Mutex lock_;
  int mMaxCaptureWidthLimit_ = 640, mMaxCaptureHeightLimit_ = 480;
  int mPreferEncodeWidth_ = 320, mPreferEncodeHeight_ = 240;
  int mEncodeWidth_ = 320, mEncodeHeight_ = 240;
  int mCaptureWidth_ = 320, mCaptureHeight_ = 240;
  bool mVideoStarted_ = false;
  uint32_t mLastVideoStartTs_ = 0;
  uint32_t mLastVideoDuration_ = 0;
  int mSelectionMode_ = 1;
  std::shared_ptr<platform::DispatchQueue> queue_;
};
