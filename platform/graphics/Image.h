#pragma once
// The immutable bitmap image with scale and orientation that views draw and services keep (portraits, photos,
// gift pictures): PNG and JPEG decoding and encoding, redrawing and scaling; with the Size and PixelSize types.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Types.h"
#include "platform/foundation/Object.h"

namespace platform {

// A width and height in points (or pixels where said), as 32-bit floats.
struct Size {
  float width = 0;
  float height = 0;
  bool operator==(const Size& other) const { return width == other.width && height == other.height; }
};

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize& other) const { return width == other.width && height == other.height; }
};

// How the stored pixels are turned for display (the values of EXIF orientations 1..8 map to Up,
// UpMirrored, Down, DownMirrored, LeftMirrored, Right, RightMirrored, Left).
enum class ImageOrientation {
  Up = 0,
  Down = 1,   // turned 180°
  Left = 2,   // turned 90° counter-clockwise
  Right = 3,  // turned 90° clockwise
  UpMirrored = 4,
  DownMirrored = 5,
  LeftMirrored = 6,
  RightMirrored = 7,
};

// An immutable bitmap image with a scale (pixels per point) and an orientation. Pixels are kept in one of
// three layouts, the colour ones as cairo keeps them (native-endian 32-bit words, premultiplied alpha):
// 8-bit grey, opaque RGB and RGB with alpha. Decoding and encoding go through libjpeg and libpng,
// redrawing through cairo. Safe to share between threads.
class Image : public Object {
 public:
  enum class Format { Gray8, Rgb24, Argb32 };

  // Decodes PNG or JPEG bytes (a JPEG's EXIF orientation is kept); nullptr for anything else, for damaged
  // data and for images beyond 64 million pixels.
  static std::shared_ptr<Image> imageWithData(const Bytes& data, double scale = 1.0);
  static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
  // An image over the given pixels: rows of width × 1 (Gray8) or width × 4 bytes, Argb32 premultiplied.
  // nullptr when the sizes do not fit.
  static std::shared_ptr<Image> imageWithPixels(Format format, int width, int height, Bytes pixels,
                                                double scale = 1.0,
                                                ImageOrientation orientation = ImageOrientation::Up);

  // The stored pixel size of PNG or JPEG data, read from the headers without decoding; nullopt when the
  // data is no such image.
  static std::optional<PixelSize> pixelSizeOfData(const Bytes& data);
  static std::optional<PixelSize> pixelSizeOfFile(const std::string& path);

  std::string className() const override { return "Image"; }

  // The size in points: pixels divided by the scale, width and height exchanged for the quarter turns.
  Size size() const;
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  ImageOrientation imageOrientation() const { return orientation_; }
  Format format() const { return format_; }
  bool hasAlpha() const { return format_ == Format::Argb32; }
  const Bytes& pixels() const { return pixels_; }
  int bytesPerRow() const { return width_ * (format_ == Format::Gray8 ? 1 : 4); }
  // The stored pixel at (x, y) as 0xAARRGGBB with alpha undone; grey g reads 0xFFgggggg.
  uint32_t pixelAt(int x, int y) const;

  // Redraws the image at `size` points, scale 1 (the size rounded to whole pixels), with its orientation
  // applied and high-quality interpolation, keeping the pixel layout; nullptr when the size rounds to
  // nothing.
  std::shared_ptr<Image> imageByRedrawingAtSize(Size size) const;
  // An 8-bit grey copy without alpha, as large in pixels as the image is in points (truncated), the stored
  // bitmap drawn into it with neither orientation nor scale applied; nullptr below one point.
  std::shared_ptr<Image> grayImage() const;

  // A copy that stretches between caps of the given widths when drawn larger.
  std::shared_ptr<Image> stretchableImage(int leftCapWidth, int topCapHeight) const;
  int leftCapWidth() const { return leftCap_; }
  int topCapHeight() const { return topCap_; }

  // JPEG bytes at a quality from 0 to 1 (the orientation applied to the pixels, alpha dropped over black),
  // and PNG bytes; nullopt when encoding fails.
  std::optional<Bytes> jpegRepresentation(double quality) const;
  std::optional<Bytes> pngRepresentation() const;

  Image(Format format, int width, int height, Bytes pixels, double scale, ImageOrientation orientation);
  Image(const Image&) = default;
  // A large picture's memory goes to the next one drawn or decoded (LargeBuffers).
  ~Image() override;

 private:
  Format format_;
  int width_;
  int height_;
  Bytes pixels_;
  double scale_;
  ImageOrientation orientation_;
  int leftCap_ = 0;
  int topCap_ = 0;
};

}  // namespace platform
