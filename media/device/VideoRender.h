#pragma once
// The engine behind one video output: a registry of windows and of the layers drawn in them, and a render
// thread that wakes at a fixed interval and lets every window draw its newest pictures. A pause stops
// drawing and waits until the GL work in progress has finished.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "media/base/MediaMutex.h"
#include "media/device/RenderView.h"

class VideoRender {
 public:
  struct RenderWindowDes {
    RenderView* view;
    GL2View* window;
    int32_t layerId;
  };

  VideoRender() = default;
  ~VideoRender();

  bool StartRenderThread();
  bool StopRenderThread();
  GL2View* CreateRenderWindow(int32_t x, int32_t y, int32_t width, int32_t height, const int8_t background[3]);
  int32_t AddRenderView(int32_t scalingMode, int32_t rotation, GL2View* window, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t unused);
  int32_t SetSubViewProperty(int32_t layerId, int32_t scalingMode, int32_t rotation, int32_t x, int32_t y,
                             int32_t width, int32_t height);
  bool RemoveRenderView(int32_t layerId);
  bool RemoveRenderWindow(GL2View* window);
  // True when the layer took the picture; otherwise it stays the caller's.
  bool PushFrame(int32_t layerId, const MediaLibrary::PictureData& picture);
  // True when the render thread finished its GL work within ten intervals, false when it did not.
  bool PauseRender();
  bool ResumeRender();
  void SetFrameInterval(int32_t microseconds) { frameInterval_ = microseconds; }
  int32_t FrameInterval() const { return frameInterval_; }
  bool IsRenderPaused() const { return paused_; }

  // One pass of the render thread (tests drive it directly).
  void RenderPass();
  RenderView* ViewOfLayer(int32_t layerId);

 private:
  void ThreadMain();
  RenderWindowDes* FindLayer(int32_t layerId);

  std::vector<RenderWindowDes> entries_;
  MediaMutex lock_;
  std::atomic<bool> paused_{false};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  int32_t layerCounter_ = 1;
  bool started_ = false;
  std::atomic<bool> finished_{false};
  std::atomic<int32_t> frameInterval_{33000};
};
