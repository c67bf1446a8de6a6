#pragma once
// One on-screen video surface: a render with its own thread, one GL window and one layer covering it. The
// owner puts the view into its view tree, pushes pictures, and may pause it or change its scaling mode,
// rotation and geometry.
#include <cstdint>

#include "media/base/StreamFormat.h"
#include "media/device/DeviceResult.h"
#include "media/device/PictureData.h"

class GL2View;
class VideoRender;

inline constexpr int32_t kVideoOutputParamPause = 6;
inline constexpr int32_t kVideoOutputParamFrameInterval = 7;

namespace MediaLibrary {

class VideoOutputDevice : public ParameterBase {
 public:
  virtual int32_t SetSubViewProperty(int32_t index, int32_t scalingMode, int32_t rotation, int32_t x, int32_t y,
                                     int32_t width, int32_t height) = 0;
  virtual int32_t Unsupported4() { return kDeviceUnsupported; }
  virtual int32_t Unsupported5() { return kDeviceUnsupported; }
  virtual void GetBound(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) = 0;
  virtual int32_t Unsupported7() { return kDeviceUnsupported; }
  virtual int32_t GetScalingMode() = 0;
  virtual int32_t Unsupported9() { return kDeviceUnsupported; }
  virtual int32_t GetRotation() = 0;
  virtual int32_t Unsupported11() { return kDeviceUnsupported; }
  virtual GL2View* GetView() = 0;
  // 0 when the render took the picture (and its buffer); -999 for an index other than 0, -981 when refused.
  virtual int32_t RenderFrame(int32_t index, const PictureData* picture) = 0;
  ~VideoOutputDevice() override = default;
};

}  // namespace MediaLibrary

int32_t CreateVideoOutputDevice(int32_t width, int32_t height, int32_t scalingMode, int32_t rotation, void* unused,
                                MediaLibrary::VideoOutputDevice** device);
void ReleaseVideoOutputDevice(MediaLibrary::VideoOutputDevice* device);
// Tests: the render behind a device.
VideoRender* RenderOfVideoOutput(MediaLibrary::VideoOutputDevice* device);
int32_t LayerOfVideoOutput(MediaLibrary::VideoOutputDevice* device);
