/*
 * Turns camera samples into preview pictures and encoded units. Preview and encode each count as a
 * user of one VideoCapture, which starts with the first and ends with the last. A sample goes from
 * CaptureCallback to OwnCallback through a second anchor, is cloned, flipped for the front camera,
 * copied to the preview, blended with the watermark and given to the encoder hooks. The host
 * thread takes that second anchor away before it changes encoder state or drops the preview, and
 * puts up a new one if frames are still wanted. Preview buffers come from a cache shared by all
 * devices.
 */
#include "media/device/VideoInputDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/PooledBuffer.h"
#include "media/device/DeviceResult.h"
#include "media/device/PictureData.h"
#include "media/device/VideoCapture.h"
#include "media/device/VideoOutputDevice.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/video/SampleBuffer.h"

using MediaLibrary::ObserverAnchor;
using platform::video::PixelBuffer;
using platform::video::SampleBuffer;

// While the create hook is unset, encoder creation ends in kDeviceUnsupportedCodec and samples
// serve the preview alone.
VideoEncoderHooks& VideoInputEncoders() {
  static VideoEncoderHooks hooks;
  return hooks;
}

namespace {

// The preview pictures of every device come from one buffer cache, registered for the size of the frames
// of the moment.
struct PreviewCache {
  platform::Mutex mutex;
  uint64_t handle GUARDED_BY(mutex) = 0;
  uint32_t size GUARDED_BY(mutex) = 0;
};
PreviewCache& Cache() {
  static PreviewCache cache;
  return cache;
}

// At 352x288 the cache holds buffers of 152064 bytes; a 640x480 frame then asks for 460800, so the
// old cache is unregistered and a new one registered. The mutex covers the allocation too, so the
// handle cannot be unregistered between check and use.
void* TakePreviewBuffer(uint32_t size) {
  PreviewCache& c = Cache();
  platform::MutexLock lock(c.mutex);
  if (c.handle != 0 && c.size != size) {
    // A frame of another size: its buffers must be of its own size, never the cache's smaller ones.
    UnregisterBufferCache(c.handle);
    c.handle = 0;
  }
  if (c.handle == 0) {
    c.handle = RegisterBufferCache(size);
    c.size = size;
  }
  return AllocBufferFromCache(c.handle, false);
}

void ReleasePreviewCache() {
  PreviewCache& c = Cache();
  platform::MutexLock lock(c.mutex);
  if (c.handle) UnregisterBufferCache(c.handle);
  c.handle = 0;
  c.size = 0;
}

// Returns a copy with one reference for the caller, or null when a step fails or the sample has no
// timing entries. The first timing query asks for the count alone, the second fills the array. The
// extra reference holds the source while it is read.
SampleBuffer* CloneSample(SampleBuffer* sample) {
  sample->retain();
  SampleBuffer* copy = nullptr;
  std::vector<platform::video::SampleTimingInfo> timing;
  size_t count = 0;
  int32_t status = sample->getSampleTimingInfoArray(nullptr, &count);
  if (status == 0 && count > 0) status = sample->getSampleTimingInfoArray(&timing, &count);
  if (status != 0) {
    MediaLog(kMediaLogDebug, 100, "CMSampleBufferGetSampleTimingInfoArray status: %i \n", status);
  } else if (count > 0) {
    status = SampleBuffer::createCopyWithNewTiming(sample, timing, &copy);
    if (status != 0) {
      MediaLog(kMediaLogDebug, 100, "CMSampleBufferCreateCopyWithNewTiming status: %i \n", status);
      copy = nullptr;
    } else if (!copy->isValid()) {
      MediaLog(kMediaLogDebug, 100, "Cloned sample buffer is invalid! \n");
      copy->release();
      copy = nullptr;
    } else if ((status = copy->setDataReady()) != 0) {
      MediaLog(kMediaLogDebug, 100, "CMSampleBufferSetDataReady status: %i \n", status);
      copy->release();
      copy = nullptr;
    }
  }
  sample->release();
  return copy;
}

}  // namespace

class VideoInputDeviceImp : public MediaLibrary::VideoInputDevice {
 public:
  VideoInputDeviceImp(const VideoStreamFormat& format, ObserverAnchor* eventObserver)
      : iFormat(format), iEventObserver(eventObserver) {
    // The encoder is created later from iFormat, on the capture thread, so the extra data is
    // copied and iFormat is pointed at the copy instead of the caller's memory.
    if (format.extraData && format.extraLength) {
      auto* copy = static_cast<uint8_t*>(AllocBuffer(format.extraLength + 1, true));
      if (copy) memcpy(copy, format.extraData, format.extraLength);
      iExtra = copy;
      iFormat.extraData = copy;
    }
  }

  ~VideoInputDeviceImp() override {
    FreeBuffer(iExtra);
    FreePlanes();
  }

  // Without a running capture, or for another code, value is left untouched and the result is
  // still 0.
  int32_t GetParameter(int32_t code, void* value) override {
    if (!value) return kBaseBadArgument;
    int32_t v;
    if (code == kVideoInputParamCamera && iCapture) {
      v = iCapture->GetCameraType();
      memcpy(value, &v, sizeof v);
    } else if (code == kVideoInputParamTorch && iCapture) {
      v = iCapture->GetTorchMode();
      memcpy(value, &v, sizeof v);
    }
    return 0;
  }

  int32_t SetParameter(int32_t code, const void* value) override {
    if (!value) return kBaseBadArgument;
    MediaLibrary::ScopedLock lock(iLock);
    switch (code) {
      case kVideoInputParamCamera: {
        int32_t v;
        memcpy(&v, value, sizeof v);
        if (iCapture) {
          iCapture->switchCamera(v);
          // Read back instead of taken from v, because switchCamera may ignore the request.
          iCameraType = iCapture->GetCameraType();
        }
        return 0;
      }
      case kVideoInputParamTorch: {
        int32_t v;
        memcpy(&v, value, sizeof v);
        if (iCapture) iCapture->setTorchMode(v);
        return 0;
      }
      case kVideoInputParamWatermark:
        return SetWatermark(*static_cast<const VideoWatermark*>(value));
      default:
        return kDeviceNotHandled;
    }
  }

  int32_t StartPreview(int32_t width, int32_t height, int32_t scalingMode, int32_t rotation, int32_t,
                       GL2View** view) override {
    if (view) *view = nullptr;
    if (iPreview) {
      if (view) *view = iPreview->GetView();
      return 0;
    }
    if (CreateVideoOutputDevice(width, height, scalingMode, rotation, nullptr, &iPreview) != 0) return kDeviceCreateFailed;
    // Microseconds per frame less 10000: 15 frames a second give 66666 - 10000 = 56666. From 100 a
    // second on the result is 0, and an unset rate gives 40000.
    int32_t interval = iFormat.frameRate ? std::max<int32_t>(0, int32_t(1000000u / iFormat.frameRate) - 10000) : 40000;
    iPreview->SetParameter(kVideoOutputParamFrameInterval, &interval);
    if (view) *view = iPreview->GetView();
    // The anchor has to exist before the capture starts, or the first frames would find none. One
    // already made for encoding is kept.
    if (!iOwnAnchor.load()) NewOwnAnchor();
    StartCaptureUser();
    return 0;
  }

  int32_t StopPreview() override {
    // With the anchor gone no frame is in PreViewFrame, so iPreview can be released. If encoding
    // still uses the capture, a new anchor is put up below.
    DeleteOwnAnchor();
    StopCaptureUser();
    ReleaseVideoOutputDevice(iPreview);
    iPreview = nullptr;
    ReleasePreviewCache();
    if (iCaptureUsers > 0) NewOwnAnchor();
    return 0;
  }

  bool IsPreviewing() override { return iPreview != nullptr; }
  GL2View* GetPreviewView() override { return iPreview ? iPreview->GetView() : nullptr; }

  int32_t StartEncode(ObserverAnchor* observer) override {
    // The capture thread reads the encoder's state for each frame through the own anchor: the anchor is let
    // go (which waits for a frame in hand) while the state changes, and a new one takes the next frames.
    DeleteOwnAnchor();
    if (!iEncoder) {
      // The encoder is not made here: the first frame does it, since its size is what the encoder
      // gets. Clearing iEncoderCreated gives a failed creation another try.
      iEncoderWanted = true;
      iEncoderCreated = false;
    }
    iEncodedObserver = observer;
    NewOwnAnchor();
    StartCaptureUser();
    return 0;
  }

  int32_t StopEncode() override {
    DeleteOwnAnchor();
    StopCaptureUser();
    if (iEncoder) {
      MediaLog(kMediaLogInfo, 100, "videoencoder released %X\n", unsigned(reinterpret_cast<uintptr_t>(iEncoder)));
      if (VideoInputEncoders().release) VideoInputEncoders().release(iEncoder);
      iEncoder = nullptr;
    }
    // The watermark goes with the encode and has to be set again for the next one.
    FreePlanes();
    iEncoderWanted = iEncoderCreated = false;
    iEncodedObserver = nullptr;
    if (iCaptureUsers > 0) NewOwnAnchor();
    return 0;
  }

  // True once a frame has created the encoder, not from StartEncode on.
  bool IsEncoding() override { return iEncoder != nullptr; }

  VideoCapture* iCapture = nullptr;
  MediaLibrary::VideoOutputDevice* iPreview = nullptr;

 private:
  void NewOwnAnchor() {
    ObserverAnchor* a = NewObserverAnchor(OwnCallback);
    a->SetContext(this);
    iOwnAnchor = a;
  }

  // Clearing the pointer first makes OwnCallback refuse a call that holds the old anchor but has
  // not compared it yet; the delete then waits for one already past that check.
  void DeleteOwnAnchor() {
    ObserverAnchor* a = iOwnAnchor.exchange(nullptr);
    if (a) DeleteObserverAnchor(&a);
  }

  void StartCaptureUser() {
    if (iCaptureUsers == 0) {
      if (!iCaptureAnchor) {
        iCaptureAnchor = NewObserverAnchor(CaptureCallback);
        iCaptureAnchor->SetContext(this);
      }
      iCapture = new VideoCapture();
      uint64_t pixels = uint64_t(iFormat.width) * iFormat.height;
      // 640x480 is 307200 pixels and gets class 2, 480x360 is 172800 and gets class 1, 352x288 is
      // 101376 and gets class 0.
      int32_t sizeClass = pixels >= 307200 ? 2 : pixels >= 172800 ? 1 : 0;
      iCapture->start(false, int32_t(iFormat.frameRate), sizeClass, iCaptureAnchor);
      iCameraType = iCapture->GetCameraType();
      iCapture->setTorchMode(0);
    }
    ++iCaptureUsers;
  }

  void StopCaptureUser() {
    // With preview and encode both on, the first stop takes the count from 2 to 1 and the camera
    // runs on; the second takes it to 0 and deletes the capture.
    if (iCaptureUsers <= 0) return;
    if (--iCaptureUsers > 0) return;
    if (iCaptureAnchor) DeleteObserverAnchor(&iCaptureAnchor);
    if (iCapture) {
      iCapture->stop();
      delete iCapture;
      iCapture = nullptr;
    }
  }

  // Paths that return true have given up the pin themselves; those that return false leave it to
  // the caller. The same holds for OnProcessAnchorHandler.
  static bool CaptureCallback(ObserverAnchor* anchor, void*, int32_t code, void* payload) {
    if (code != 0) return false;
    auto* self = static_cast<VideoInputDeviceImp*>(anchor->GetContext());
    Unpin(anchor, 0);
    PinAndNotifyObserver(self->iOwnAnchor.load(), self, 0, payload);
    return true;
  }

  static bool OwnCallback(ObserverAnchor* anchor, void*, int32_t, void* payload) {
    auto* self = static_cast<VideoInputDeviceImp*>(anchor->GetContext());
    if (anchor != self->iOwnAnchor.load()) return false;
    return self->OnProcessAnchorHandler(anchor, static_cast<CameraFrame*>(payload));
  }

  bool OnProcessAnchorHandler(ObserverAnchor* anchor, CameraFrame* frame) {
    if (!frame) {
      if (!iEventObserver) return false;
      Unpin(anchor, 0);
      PinAndNotifyObserver(iEventObserver, this, kVideoInputStopped, nullptr);
      return true;
    }
    if (!frame->data) {
      MediaLog(kMediaLogPlatformError, 100, "Invalid param of camera callback - OnProcessAnchorHandler \n");
      return false;
    }
    SampleBuffer* copy = CloneSample(static_cast<SampleBuffer*>(frame->data));
    if (!copy) {
      MediaLog(kMediaLogPlatformError, 100, "Clone buffer failed, sampleBuffer: %p \n", frame->data);
      return false;
    }
    // The frame now carries the clone, which has to be released below or passed on to
    // EncodeAndDeliver.
    frame->data = copy;
    frame->width = copy->width();
    frame->height = copy->height();
    // The order counts: the preview gets the flipped picture without the watermark, and the mark,
    // blended later, is not flipped with it.
    if (iCameraType == kCameraFront) Mirror(copy->imageBuffer());
    if (iPreview) PreViewFrame(copy->imageBuffer());
    if (iEncoderWanted && !iEncoderCreated) {
      iFormat.width = uint32_t(frame->width);
      iFormat.height = uint32_t(frame->height);
      // Set before the attempt, so a failure is logged once and not tried again for each frame.
      iEncoderCreated = true;
      int32_t ret = kDeviceUnsupportedCodec;
      void* encoder = nullptr;
      if (VideoInputEncoders().create) ret = VideoInputEncoders().create(iFormat.codec, iFormat, &encoder);
      if (ret != 0 || !encoder) {
        MediaLog(kMediaLogPlatformError, 100, "Create video encoder error:%d \n", ret);
      } else {
        iEncoder = encoder;
      }
    }
    if (iEncoder) {
      Blend(copy->imageBuffer());
      EncodeAndDeliver(anchor, frame);
      return true;
    }
    copy->release();
    return false;
  }

  // Swaps rows top for bottom in both NV12 planes, so the picture is turned upside down, not left
  // to right. With 288 luma rows, row 0 changes places with 287 and so on to 143 with 144; an odd
  // middle row stays.
  static void Mirror(PixelBuffer* pb) {
    pb->lock(false);
    std::vector<uint8_t> scratch(pb->bytesPerRowOfPlane(0));
    for (size_t plane = 0; plane < 2; ++plane) {
      uint8_t* base = pb->baseAddressOfPlane(plane);
      size_t stride = pb->bytesPerRowOfPlane(plane);
      size_t rows = plane == 0 ? size_t(pb->height()) : size_t(pb->height()) / 2;
      for (size_t i = 0; i < rows / 2; ++i) {
        uint8_t* a = base + i * stride;
        uint8_t* b = base + (rows - 1 - i) * stride;
        size_t n = std::min(stride, scratch.size());
        memcpy(scratch.data(), a, n);
        memcpy(a, b, n);
        memcpy(b, scratch.data(), n);
      }
    }
    pb->unlock(false);
  }

  void PreViewFrame(PixelBuffer* pb) {
    const int32_t w = pb->width(), h = pb->height();
    // NV12 chroma needs even sizes; an odd-sized sample is not shown.
    if (w % 2 || h % 2) return;
    // Luma plus half as much chroma: 352x288 gives 101376 + 50688 = 152064 bytes, with the chroma
    // starting at 101376.
    const uint32_t size = uint32_t(w) * uint32_t(h) * 3 / 2;
    auto* buffer = static_cast<uint8_t*>(TakePreviewBuffer(size));
    if (!buffer) return;
    pb->lock(true);
    const uint8_t* y = pb->baseAddressOfPlane(0);
    const uint8_t* uv = pb->baseAddressOfPlane(1);
    size_t sy = pb->bytesPerRowOfPlane(0), suv = pb->bytesPerRowOfPlane(1);
    if (sy == size_t(w)) {
      memcpy(buffer, y, size_t(w) * size_t(h));
    } else {
      MediaLog(kMediaLogInfo, 100, "PreViewFrame - Frame width[%d] y stride[%u] is different.\n", w, unsigned(sy));
      // Rows are packed to w bytes without the stride's padding, because the picture below
      // declares a pitch of w.
      for (int32_t r = 0; r < h; ++r) memcpy(buffer + size_t(r) * size_t(w), y + size_t(r) * sy, size_t(w));
    }
    uint8_t* chroma = buffer + size_t(w) * size_t(h);
    if (suv == size_t(w)) {
      memcpy(chroma, uv, size_t(w) * size_t(h) / 2);
    } else {
      MediaLog(kMediaLogInfo, 100, "PreViewFrame - Frame width[%d] uv stride[%u] is different.\n", w, unsigned(suv));
      for (int32_t r = 0; r < h / 2; ++r) memcpy(chroma + size_t(r) * size_t(w), uv + size_t(r) * suv, size_t(w));
    }
    pb->unlock(true);
    MediaLibrary::PictureData picture{};
    picture.format = MediaLibrary::kPictureFormatNV12;
    picture.width = w;
    picture.height = h;
    picture.pitch[0] = picture.pitch[1] = w;
    picture.offset[0] = 0;
    picture.offset[1] = w * h;
    picture.size = int32_t(size);
    picture.data = buffer;
    // A rendered picture's buffer stays with the output device; a refused one is freed here.
    if (iPreview->RenderFrame(0, &picture) != 0) FreeBuffer(buffer);
  }

  // Pixels are four bytes each, red, green, blue and alpha, with no gap between rows. They are
  // converted and multiplied by alpha once here, which spares Blend that work for each frame. A
  // mark with bad arguments leaves the old one in place; a failed allocation leaves none.
  int32_t SetWatermark(const VideoWatermark& mark) {
    if (!mark.pixels || mark.width <= 0 || mark.height <= 0 || mark.width > 4096 || mark.height > 4096)
      return kBaseBadArgument;
    FreePlanes();
    iWatermark = mark;
    size_t n = size_t(mark.width) * size_t(mark.height);
    for (auto& plane : iPlanes) plane = static_cast<int16_t*>(AllocBuffer(uint32_t(n * sizeof(int16_t)), false));
    if (!iPlanes[0] || !iPlanes[1] || !iPlanes[2] || !iPlanes[3]) {
      FreePlanes();
      return kBaseBadArgument;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = mark.pixels + i * 4;
      double r = p[0], g = p[1], b = p[2];
      int a = p[3];
      auto yv = int16_t(0.257 * r + 0.504 * g + 0.098 * b + 16);
      auto cb = int16_t(-0.148 * r - 0.291 * g + 0.439 * b + 128);
      auto cr = int16_t(0.439 * r - 0.368 * g - 0.071 * b + 128);
      // White at alpha 128 has yv 235 and is stored as 235 * 128 / 255 = 117, with 127 in the
      // fourth plane.
      iPlanes[0][i] = int16_t(yv * a / 255);
      iPlanes[1][i] = int16_t(cb * a / 255);
      iPlanes[2][i] = int16_t(cr * a / 255);
      iPlanes[3][i] = int16_t(255 - a);
    }
    return 0;
  }

  void FreePlanes() {
    for (auto& plane : iPlanes) plane = static_cast<int16_t*>(FreeBuffer(plane));
  }

  void Blend(PixelBuffer* pb) {
    if (!iPlanes[0]) return;
    const int32_t W = pb->width(), H = pb->height(), w = iWatermark.width, h = iWatermark.height;
    int32_t x = iWatermark.xMargin, y = iWatermark.yMargin, d = 0, c = 0;
    // d is the top row and c the left column. For position 3, a 64x32 mark with margins of 10 in a
    // 352x288 frame lands at c = 278, d = 246. An unlisted position means the top left corner
    // without margins. A mark that sticks out is cut at the right and bottom.
    switch (iWatermark.position) {
      case 0: d = y, c = x; break;
      case 1: d = H - y - h, c = x; break;
      case 2: d = y, c = W - x - w; break;
      case 3: d = H - y - h, c = W - x - w; break;
      default: break;
    }
    d = std::max(d, 0);
    c = std::max(c, 0);
    const int32_t columns = std::min(w, W - c), rows = std::min(h, H - d);
    if (columns <= 0 || rows <= 0) return;
    pb->lock(false);
    uint8_t* luma = pb->baseAddressOfPlane(0);
    uint8_t* chroma = pb->baseAddressOfPlane(1);
    size_t sy = pb->bytesPerRowOfPlane(0), suv = pb->bytesPerRowOfPlane(1);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t k = 0; k < columns; ++k) {
        size_t at = size_t(r) * size_t(w) + size_t(k);
        uint8_t& p = luma[size_t(d + r) * sy + size_t(c + k)];
        // Over luma 100, white at alpha 128 gives 117 + 127 * 100 / 255 = 166. The two parts add
        // up to 255 at most, so the cast does not wrap.
        p = uint8_t(iPlanes[0][at] + iPlanes[3][at] * p / 255);
      }
    // One chroma pair covers 2x2 pixels and takes its colour from the top left one of the mark's
    // four. An odd last row or column of the mark changes luma alone.
    for (int32_t j = 0; j < rows / 2; ++j)
      for (int32_t k = 0; k < columns / 2; ++k) {
        size_t at = size_t(2 * j) * size_t(w) + size_t(2 * k);
        uint8_t* pair = chroma + size_t(d / 2 + j) * suv + size_t(c + 2 * k);
        if (size_t(c + 2 * k + 1) >= suv) continue;
        pair[0] = uint8_t(iPlanes[1][at] + iPlanes[3][at] * pair[0] / 255);
        pair[1] = uint8_t(iPlanes[2][at] + iPlanes[3][at] * pair[1] / 255);
      }
    pb->unlock(false);
  }

  void EncodeAndDeliver(ObserverAnchor* anchor, CameraFrame* frame) {
    VideoEncodeDescriptor in{255, frame->timestamp};
    VideoEncodedList out{0, nullptr};
    // No release follows the hook, so the sample's reference goes to it; without a hook it is
    // dropped here.
    if (VideoInputEncoders().encode)
      VideoInputEncoders().encode(iEncoder, frame->data, frame->length, &in, &out);
    else
      static_cast<SampleBuffer*>(frame->data)->release();
    // The pin is given up before the observer runs, so an observer that calls StopEncode does not
    // wait for this very delivery.
    Unpin(anchor, 0);
    if (out.count > 0 && iEncodedObserver) PinAndNotifyObserver(iEncodedObserver, this, kVideoInputEncoded, &out);
    // The units are freed as soon as the notification returns, so an observer must copy what it
    // keeps.
    for (int32_t i = 0; i < out.count && out.units; ++i) FreeBuffer(out.units[i].buffer);
    FreeBuffer(out.units);
  }

  void* iEncoder = nullptr;
  VideoStreamFormat iFormat;
  ObserverAnchor* iEncodedObserver = nullptr;
  ObserverAnchor* iEventObserver;
  MediaMutex iLock;
  int32_t iCaptureUsers = 0;
  ObserverAnchor* iCaptureAnchor = nullptr;
  // Set on the host thread as the capture starts or switches, read by the capture thread for each frame.
  std::atomic<int32_t> iCameraType{-1};
  VideoWatermark iWatermark{};
  int16_t* iPlanes[4] = {nullptr, nullptr, nullptr, nullptr};
  std::atomic<ObserverAnchor*> iOwnAnchor{nullptr};
  bool iEncoderWanted = false, iEncoderCreated = false;
  uint8_t* iExtra = nullptr;
};

int32_t CreateVideoInputDevice(VideoStreamFormat format, ObserverAnchor* eventObserver,
                               MediaLibrary::VideoInputDevice** device) {
  if (!device) return kBaseBadArgument;
  *device = new VideoInputDeviceImp(format, eventObserver);
  return 0;
}

int32_t ReleaseVideoInputDevice(MediaLibrary::VideoInputDevice* device) {
  delete device;
  return 0;
}

// The pointer still belongs to the device and ends with StopPreview. The cast relies on a device
// made by CreateVideoInputDevice.
MediaLibrary::VideoOutputDevice* PreviewOfVideoInput(MediaLibrary::VideoInputDevice* device) {
  return device ? static_cast<VideoInputDeviceImp*>(device)->iPreview : nullptr;
}

VideoCapture* CaptureOfVideoInput(MediaLibrary::VideoInputDevice* device) {
  return device ? static_cast<VideoInputDeviceImp*>(device)->iCapture : nullptr;
}
