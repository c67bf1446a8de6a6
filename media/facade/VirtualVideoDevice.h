#pragma once
// One drawing area of the video view: a platform video output device that draws decoded pictures into its
// GL surface, the surface's view placed and turned inside a clipping wrapper view, and the stream connected
// to the area. Everything runs on the main thread except render, which runs on the thread that delivers
// decoded pictures; the device lock keeps drawing and the release of the output device apart.
#include <atomic>
#include <cstdint>
#include <memory>

#include "media/base/MediaMutex.h"
#include "media/facade/VideoInfo.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/ui/SurfaceView.h"
#include "platform/ui/View.h"

class GL2View;
struct MJSessionVideoRenderMsg;
namespace MediaLibrary {
class VideoOutputDevice;
}

// The GL surface of an output device as a view of the view tree: it shows what the surface presents.
class VideoSurfaceView : public platform::SurfaceView {
 public:
  explicit VideoSurfaceView(GL2View* surface);
  std::string className() const override { return "VideoSurfaceView"; }
  GL2View* surface() const { return surface_; }

 private:
  GL2View* surface_;  // owned by the output device
};

class VirtualVideoDevice {
 public:
  // angle: the view rotation 0 to 3.
  VirtualVideoDevice(platform::Size surfaceSize, const platform::Rect& viewFrame, int32_t angle);
  ~VirtualVideoDevice();
  VirtualVideoDevice(const VirtualVideoDevice&) = delete;
  VirtualVideoDevice& operator=(const VirtualVideoDevice&) = delete;

  // Null when the output device could not be made.
  const std::shared_ptr<platform::View>& wrapperView() const { return wrapperView_; }
  bool videoStarted() const { return videoStarted_.load(); }
  VideoInfo videoInfo() const;

  void pauseView();
  void resumeView();
  // Draws the record's picture (format 1 or 2 with data) when there is an output device; the device then
  // owns the picture's buffer and the record's data is cleared. A picture of the connected stream marks the
  // video started.
  void render(MJSessionVideoRenderMsg* record);
  void rotateWithAngle(int32_t angle, const platform::Rect& frame);
  void connectToVideoInfo(const VideoInfo& info);
  void disconnectFromVideoStream();
  void resetStartState() { videoStarted_ = false; }

  // View angle 0..3 to the output device's rotation code, and to the view's rotation in radians.
  static int32_t convertToVideoOutputRotationFromVideoViewRotationAngle(int32_t angle);
  static float getAngleValueFromVideoViewRotationAngle(int32_t angle);

  // Tests.
  MediaLibrary::VideoOutputDevice* outputDevice() const { return outputDevice_; }
  const std::shared_ptr<VideoSurfaceView>& surfaceView() const { return surfaceView_; }

 private:
  void placeSurface(int32_t angle, const platform::Rect& frame, int32_t scalingMode);

  MediaLibrary::VideoOutputDevice* outputDevice_ = nullptr;
  // Plain: the render hands the picture on to the output device's own queue under it, nothing more.
  mutable platform::Mutex lock_;
  platform::Size surfaceSize_;
  std::shared_ptr<platform::View> wrapperView_;
  std::shared_ptr<VideoSurfaceView> surfaceView_;
  std::atomic<bool> videoStarted_{false};
  VideoInfo videoInfo_ GUARDED_BY(lock_);  // read by render
};
