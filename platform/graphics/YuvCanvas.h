#pragma once
// The software side of a video surface: decoded YUV 4:2:0 pictures drawn into an RGB canvas the way the
// GL drawing places them (a rectangle counted from the bottom, as GL viewports are, and a turn), and the
// surface that hands the newest drawn picture from the drawing thread to the screen's drawing; and the
// way back, an RGB image as an I420 picture.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/graphics/Image.h"

namespace platform {

// A picture in video-range BT.601 YUV 4:2:0: I420 and YV12 (chroma planes apart, step 1) or NV12 (one
// interleaved chroma plane, u at even and v at odd bytes, step 2).
struct YuvPicture {
  int width = 0, height = 0;
  const uint8_t* y = nullptr;
  int yPitch = 0;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int uvPitch = 0;
  int uvStep = 1;

  static YuvPicture i420(const uint8_t* data, int width, int height);
  static YuvPicture yv12(const uint8_t* data, int width, int height);
  bool valid() const;
};

// The image's top left width x height pixels (even sides, within the image) as I420 in video-range BT.601,
// the inverse of the canvas's conversion; chroma from the top left pixel of each two by two.
std::vector<uint8_t> i420FromImage(const Image& image, int width, int height);

// Where a point of the drawn rectangle takes its colour from: with x running right and y down over the
// rectangle (both 0..1), the picture is read at s = a x + b y + c across and t = d x + e y + f down.
struct PictureMapping {
  float a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
  // The picture upright (0), or turned as the GL drawing's rotation codes 1 to 3 turn it: 1 has the
  // picture's top at the left, 2 is upside down, 3 has its top at the right.
  static PictureMapping turnedAsDrawn(int rotation);
};

class YuvCanvas {
 public:
  YuvCanvas() = default;
  YuvCanvas(int width, int height) { resize(width, height); }
  // A new size clears the canvas to black.
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  void fill(uint8_t red, uint8_t green, uint8_t blue);
  // Draws the picture into the rectangle whose lower left corner is (x, yFromBottom), clipped to the canvas.
  void drawPicture(const YuvPicture& picture, int x, int yFromBottom, int width, int height,
                   const PictureMapping& mapping = {});
  // The canvas as an opaque image; null while it has no size.
  std::shared_ptr<Image> snapshot(double scale = 1) const;
  // The stored pixel as 0x00RRGGBB.
  uint32_t pixelAt(int x, int y) const;

 private:
  int width_ = 0, height_ = 0;
  Bytes pixels_;  // 32-bit words 0x00RRGGBB in native order, rows from the top
};

// The newest picture a video surface presented, for the screen's drawing on the main thread; the version
// grows with every present, so the screen sees a change.
class PictureSurface {
 public:
  void present(std::shared_ptr<Image> picture);
  void clear();
  std::shared_ptr<Image> picture() const;
  uint64_t version() const { return version_.load(); }
  // Told after every present, on the presenting thread (the views that show the surface).
  uint64_t addPresentListener(std::function<void()> listener);
  void removePresentListener(uint64_t id);

 private:
  mutable Mutex mutex_;
  std::shared_ptr<Image> picture_ GUARDED_BY(mutex_);
  std::vector<std::pair<uint64_t, std::function<void()>>> listeners_ GUARDED_BY(mutex_);
  uint64_t nextListener_ GUARDED_BY(mutex_) = 1;
  std::atomic<uint64_t> version_{0};
};

}  // namespace platform
