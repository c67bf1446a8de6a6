/*
 * Turns device calls into calls on a VideoRender that the device object takes over and deletes.
 * Creation starts the render thread, then makes the window and its layer, and builds the object
 * once all three exist; a failure undoes the steps already taken. Pictures pass through
 * RenderFrame into the render's queue for the layer, and the render thread draws them later. Pause
 * state lives in the render alone, so the object keeps no copy that could disagree.
 */
#include "media/device/VideoOutputDevice.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "media/base/MediaLog.h"
#include "media/device/AudioFormat.h"
#include "media/device/VideoRender.h"

class VideoOutputDeviceImp : public MediaLibrary::VideoOutputDevice {
 public:
  VideoOutputDeviceImp(VideoRender* render, GL2View* view, int32_t layer, int32_t scaling, int32_t rotation)
      : iRender(render), iView(view), iLayer(layer), iScaling(scaling), iRotation(rotation) {
    // The size at construction, from which GetBound answers. Without a view it stays all zero.
    if (view) iFrame = {view->x(), view->y(), view->width(), view->height()};
    MediaLog(kMediaLogInfo, 103, "videooutput constructed %X view %X layerid %d scaling %d rotation %d\n", LogHex(this),
             LogHex(view), layer, scaling, rotation);
  }

  ~VideoOutputDeviceImp() override {
    // The owner must keep the view in its view tree until the device is released.
    LibAssert(iView && iView->superview() != nullptr, "media/device/VideoOutputDevice", "~VideoOutputDeviceImp",
              "viewparent");
    MediaLog(kMediaLogInfo, 103, "videooutput destructed %X view %X layerid %d scaling %d rotation %d\n", LogHex(this),
             LogHex(iView), iLayer, iScaling, iRotation);
    // The thread stops first, so that no pass draws a layer or window while it is being removed.
    // The layer goes before the window, because removing a window takes its layers along.
    iRender->StopRenderThread();
    iRender->RemoveRenderView(iLayer);
    iRender->RemoveRenderWindow(iView);
    delete iRender;
  }

  int32_t GetParameter(int32_t code, void* value) override {
    if (!value) return kBaseBadArgument;
    if (code != kVideoOutputParamPause) return kDeviceUnsupported;
    int32_t paused = iRender->IsRenderPaused() ? 1 : 0;
    // Copied bytewise because the untyped pointer promises no alignment; the caller must provide
    // four bytes.
    memcpy(value, &paused, sizeof paused);
    return 0;
  }

  int32_t SetParameter(int32_t code, const void* value) override {
    if (!value) return kBaseBadArgument;
    int32_t v;
    // Read before the code is looked at, so value must point to four readable bytes even for a
    // code that is then refused.
    memcpy(&v, value, sizeof v);
    if (code == kVideoOutputParamPause) {
      bool pause = v != 0;
      // Repeating the current state succeeds without touching the render or writing a log line.
      if (pause == iRender->IsRenderPaused()) return 0;
      // Resuming always succeeds; a pause that the render thread did not confirm in time is reported.
      bool done = pause ? iRender->PauseRender() : iRender->ResumeRender();
      MediaLog(kMediaLogInfo, 103, "videooutput %X pause %d\n", LogHex(this), pause);
      return done ? 0 : kDeviceCreateFailed;
    }
    if (code == kVideoOutputParamFrameInterval) {
      // A negative interval counts as 0.
      iRender->SetFrameInterval(std::max(0, v));
      return 0;
    }
    return kDeviceUnsupported;
  }

  int32_t SetSubViewProperty(int32_t, int32_t scalingMode, int32_t rotation, int32_t x, int32_t y, int32_t width,
                             int32_t height) override {
    // A single -1 turns the whole geometry into "unchanged", so no mix of old and new edges can
    // arise: x = -1 with y, width and height 0 becomes four times -1 and the layer keeps its
    // place.
    if (x == -1 || y == -1 || width == -1 || height == -1) x = y = width = height = -1;
    iRender->SetSubViewProperty(iLayer, scalingMode, rotation, x, y, width, height);
    return 0;
  }

  void GetBound(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) override {
    // Outputs are zeroed first, so an index other than 0 yields an empty bound. Callers may pass
    // null for values they don't need.
    if (x) *x = 0;
    if (y) *y = 0;
    if (width) *width = 0;
    if (height) *height = 0;
    if (index != 0) return;
    if (width) *width = int32_t(iFrame[2]);
    if (height) *height = int32_t(iFrame[3]);
  }

  int32_t GetScalingMode() override { return iScaling; }
  int32_t GetRotation() override { return iRotation; }
  GL2View* GetView() override { return iView; }

  int32_t RenderFrame(int32_t index, const MediaLibrary::PictureData* picture) override {
    if (index != 0 || !picture) return kBaseBadArgument;
    // The render takes the picture's buffer only on success; after any error the caller still has
    // to free it.
    return iRender->PushFrame(iLayer, *picture) ? 0 : kDeviceCreateFailed;
  }

  VideoRender* iRender;
  GL2View* iView;
  int32_t iLayer;
  int32_t iScaling;
  int32_t iRotation;
  std::array<float, 4> iFrame{};
};

int32_t CreateVideoOutputDevice(int32_t width, int32_t height, int32_t scalingMode, int32_t rotation, void*,
                                MediaLibrary::VideoOutputDevice** device) {
  // Past this check *device is null unless creation succeeds, so callers never see a stale
  // pointer.
  if (!device) return kBaseBadArgument;
  *device = nullptr;
  if (width < 1 || height < 1) return kBaseBadArgument;
  // Each side is limited by itself, so the aspect ratio may change: 4000x3000 becomes 2048x2048.
  width = std::min(width, 2048);
  height = std::min(height, 2048);
  auto* render = new VideoRender();
  render->StartRenderThread();
  const int8_t black[3] = {0, 0, 0};
  GL2View* window = render->CreateRenderWindow(0, 0, width, height, black);
  int32_t layer = window ? render->AddRenderView(scalingMode, rotation, window, 0, 0, width, height, 0) : 0;
  // Layer ids start above 0, so 0 stands for a missing window as well as a refused layer.
  if (layer >= 1) {
    *device = new VideoOutputDeviceImp(render, window, layer, scalingMode, rotation);
    return 0;
  }
  if (window) render->RemoveRenderWindow(window);
  render->StopRenderThread();
  delete render;
  return kDeviceCreateFailed;
}

void ReleaseVideoOutputDevice(MediaLibrary::VideoOutputDevice* device) { delete device; }

VideoRender* RenderOfVideoOutput(MediaLibrary::VideoOutputDevice* device) {
  // The cast is unchecked: it holds for devices made by CreateVideoOutputDevice, not for another
  // implementation of the interface.
  return device ? static_cast<VideoOutputDeviceImp*>(device)->iRender : nullptr;
}

int32_t LayerOfVideoOutput(MediaLibrary::VideoOutputDevice* device) {
  return device ? static_cast<VideoOutputDeviceImp*>(device)->iLayer : 0;
}
