#pragma once
// The media library's camera front for a job: one camera capture shared by a preview (NV12 pictures in a
// video output device) and an encoder whose coded units go to the owner (code 700). Front-camera pictures
// are flipped, padded rows are packed for the preview, and a watermark is blended into the encoded picture
// only. The owner hears of a capture that stopped by itself (code 4).
#include <cstdint>
#include <functional>

#include "media/base/MediaMutex.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/StreamFormat.h"

class GL2View;
class VideoCapture;
struct CameraFrame;
namespace MediaLibrary {
class VideoOutputDevice;
}

inline constexpr int32_t kVideoInputEncoded = 700;
inline constexpr int32_t kVideoInputStopped = 4;
inline constexpr int32_t kVideoInputParamCamera = 1;
inline constexpr int32_t kVideoInputParamTorch = 2;
inline constexpr int32_t kVideoInputParamWatermark = 8;

// The video stream format: the first ten words of the stream format record read for video.
struct VideoStreamFormat {
  uint32_t codec;
  uint32_t setting1;
  uint32_t setting2;
  uint32_t width;
  uint32_t height;
  uint32_t frameRate;
  uint32_t setting3;
  const uint8_t* extraData;
  uint32_t extraLength;
  uint32_t setting4;
};

// RGBA pixels (rows of width pixels, 4 bytes each) placed at a corner: 0 top left, 1 bottom left, 2 top
// right, 3 bottom right, with margins.
struct VideoWatermark {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t reserved;
  int32_t position;
  int32_t xMargin;
  int32_t yMargin;
};

// The encoder's interface as the device uses it: one coded unit holds its data in a pooled buffer. Unit
// arrays live in pooled buffers, which are only 4-byte aligned, hence the packing.
struct __attribute__((packed, aligned(4))) VideoCodedUnit {
  uint32_t info[4];
  void* buffer;
};
struct VideoEncodeDescriptor {
  int32_t kind;        // 255 from the camera
  uint32_t timestamp;  // capture time, ms
};
struct VideoEncodedList {
  int32_t count;
  VideoCodedUnit* units;  // a pooled array; the units' buffers and the array are freed by the device
};
// The codec module installs the encoder it builds for a codec number (mode: the encoder takes the camera's
// sample buffer and releases it). Without an installed factory no encoder can be made.
struct VideoEncoderHooks {
  std::function<int32_t(uint32_t codec, const VideoStreamFormat& format, void** encoder)> create;
  std::function<int32_t(void* encoder, void* sample, uint32_t length, VideoEncodeDescriptor* in,
                        VideoEncodedList* out)>
      encode;
  std::function<void(void* encoder)> release;
};
VideoEncoderHooks& VideoInputEncoders();

namespace MediaLibrary {

class VideoInputDevice : public ParameterBase {
 public:
  virtual int32_t StartPreview(int32_t width, int32_t height, int32_t scalingMode, int32_t rotation, int32_t unused,
                               GL2View** view) = 0;
  virtual int32_t StopPreview() = 0;
  virtual bool IsPreviewing() = 0;
  virtual GL2View* GetPreviewView() = 0;
  virtual int32_t StartEncode(ObserverAnchor* encodedObserver) = 0;
  virtual int32_t StopEncode() = 0;
  virtual bool IsEncoding() = 0;
  ~VideoInputDevice() override = default;
};

}  // namespace MediaLibrary

int32_t CreateVideoInputDevice(VideoStreamFormat format, MediaLibrary::ObserverAnchor* eventObserver,
                               MediaLibrary::VideoInputDevice** device);
int32_t ReleaseVideoInputDevice(MediaLibrary::VideoInputDevice* device);
// Tests: the preview output device and the capture behind a device.
MediaLibrary::VideoOutputDevice* PreviewOfVideoInput(MediaLibrary::VideoInputDevice* device);
VideoCapture* CaptureOfVideoInput(MediaLibrary::VideoInputDevice* device);
