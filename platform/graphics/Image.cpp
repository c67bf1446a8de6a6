/*
 * Builds, redraws and encodes bitmaps held as packed rows of 8-bit grey or 32-bit colour pixels.
 * The factories end in imageWithPixels, whose size checks the later indexing and drawing rely on.
 * Redrawing and grey conversion hand a cairo matrix to draw and wrap the resulting bytes in a new
 * image, leaving the source unchanged. Orientation is kept beside the stored pixels rather than
 * applied to them, so code that works in displayed dimensions must exchange width and height for
 * quarter turns.
 */
#include "platform/graphics/Image.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/core/LargeBuffers.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageCodecs.h"

namespace platform {
namespace {

bool quarterTurned(ImageOrientation o) {
  return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
         o == ImageOrientation::RightMirrored;
}

// Maps stored pixel coordinates of a w × h bitmap to displayed ones.
cairo_matrix_t orientationMatrix(ImageOrientation o, double w, double h) {
  // The arguments of cairo_matrix_init are xx, yx, xy, yy, x0, y0, giving x' = xx·x + xy·y + x0
  // and y' = yx·x + yy·y + y0. The offsets move the turned bitmap back to non-negative
  // coordinates: for Left with w = 4, the stored corner (4, 0) lands on (0, 0).
  cairo_matrix_t m;
  switch (o) {
    case ImageOrientation::Up:
      cairo_matrix_init(&m, 1, 0, 0, 1, 0, 0);
      break;
    case ImageOrientation::Down:
      cairo_matrix_init(&m, -1, 0, 0, -1, w, h);
      break;
    case ImageOrientation::Left:
      cairo_matrix_init(&m, 0, -1, 1, 0, 0, w);
      break;  // (y, w - x)
    case ImageOrientation::Right:
      cairo_matrix_init(&m, 0, 1, -1, 0, h, 0);
      break;  // (h - y, x)
    case ImageOrientation::UpMirrored:
      cairo_matrix_init(&m, -1, 0, 0, 1, w, 0);
      break;
    case ImageOrientation::DownMirrored:
      cairo_matrix_init(&m, 1, 0, 0, -1, 0, h);
      break;
    case ImageOrientation::LeftMirrored:
      cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0);
      break;  // (y, x)
    case ImageOrientation::RightMirrored:
      cairo_matrix_init(&m, 0, -1, -1, 0, h, w);
      break;  // (h - y, w - x)
  }
  return m;
}

// Draws a colour view of `image` into a new width × height bitmap through `transform` (stored pixel
// coordinates to target ones), with high-quality filtering and edges padded. Answers 32-bit pixels in the
// image's colour layout (grey images are drawn as opaque colour).
std::optional<Bytes> draw(const Image& image, int width, int height, const cairo_matrix_t& transform) {
  const int w = image.pixelWidth();
  const int h = image.pixelHeight();
  Bytes expanded;
  const uint8_t* src = image.pixels().data();
  // Grey is widened to four equal channels, so the colour path below serves it too. `expanded` is
  // declared outside this block because the source surface reads from it until the paint is done.
  if (image.format() == Image::Format::Gray8) {
    expanded.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      const uint8_t g = image.pixels()[i];
      expanded[i * 4] = expanded[i * 4 + 1] = expanded[i * 4 + 2] = g;
      expanded[i * 4 + 3] = 0xFF;
    }
    src = expanded.data();
  }
  const cairo_format_t format = image.hasAlpha() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  Bytes out(static_cast<size_t>(width) * height * 4, 0);
  // Both surfaces borrow their memory, so the buffers must outlive them. The const_cast is sound
  // because the source surface is only read.
  cairo_surface_t* source =
      cairo_image_surface_create_for_data(const_cast<uint8_t*>(src), format, w, h, w * 4);
  cairo_surface_t* target = cairo_image_surface_create_for_data(out.data(), format, width, height, width * 4);
  cairo_t* cr = cairo_create(target);
  // Must come before the source is set: cairo fixes a pattern to the transformation in force at
  // that moment, so a later change would not move the picture.
  cairo_transform(cr, &transform);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  // Without padding, the filter would mix transparent black from outside the bitmap into the
  // border pixels.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  // A cairo context keeps its first error, so one check after painting covers the calls before it.
  // It has to be read before the context is destroyed.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
  if (!ok) return std::nullopt;
  return out;
}

// The weights add up to 256, so the shift divides by their sum, and 128 rounds to nearest. White
// gives (65280 + 128) >> 8 = 255, pure red 77. Bytes are in B, G, R order.
uint8_t luminance(const uint8_t* bgrx) {
  return static_cast<uint8_t>((bgrx[2] * 77 + bgrx[1] * 150 + bgrx[0] * 29 + 128) >> 8);
}

}  // namespace

// Checks nothing itself; imageWithPixels is the entry that validates sizes and scale.
Image::Image(Format format, int width, int height, Bytes pixels, double scale, ImageOrientation orientation)
    : format_(format),
      width_(width),
      height_(height),
      pixels_(std::move(pixels)),
      scale_(scale),
      orientation_(orientation) {}

Image::~Image() { LargeBuffers::give(std::move(pixels_)); }

std::shared_ptr<Image> Image::imageWithPixels(Format format, int width, int height, Bytes pixels,
                                              double scale, ImageOrientation orientation) {
  // The product is widened to 64 bits first, since 50000 × 50000 would overflow an int. Writing
  // !(scale > 0) also refuses NaN.
  if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > imagecodecs::kMaxPixels ||
      !(scale > 0) || !std::isfinite(scale))
    return nullptr;
  const size_t need = static_cast<size_t>(width) * height * (format == Format::Gray8 ? 1 : 4);
  // The match is exact, as rows carry no padding: 3 × 2 colour pixels need 24 bytes.
  if (pixels.size() != need) return nullptr;
  return std::make_shared<Image>(format, width, height, std::move(pixels), scale, orientation);
}

std::shared_ptr<Image> Image::imageWithData(const Bytes& data, double scale) {
  std::optional<imagecodecs::Decoded> d;
  // The leading bytes decide the format, not a file name; anything else leaves `d` empty.
  if (imagecodecs::isPng(data.data(), data.size()))
    d = imagecodecs::decodePng(data);
  else if (imagecodecs::isJpeg(data.data(), data.size()))
    d = imagecodecs::decodeJpeg(data);
  if (!d) return nullptr;
  return imageWithPixels(d->format, d->width, d->height, std::move(d->pixels), scale, d->orientation);
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
  std::string contents;
  if (!readFile(path, &contents)) return nullptr;
  return imageWithData(Bytes(contents.begin(), contents.end()));
}

std::optional<PixelSize> Image::pixelSizeOfData(const Bytes& data) {
  return imagecodecs::headerPixelSize([&](uint64_t offset, uint8_t* out, size_t n) -> size_t {
    // Must precede the subtraction below, which would wrap around for an offset past the end.
    if (offset >= data.size()) return 0;
    const size_t take = std::min<uint64_t>(n, data.size() - offset);
    std::copy_n(data.data() + offset, take, out);
    return take;
  });
}

std::optional<PixelSize> Image::pixelSizeOfFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto size = imagecodecs::headerPixelSize([fd](uint64_t offset, uint8_t* out, size_t n) -> size_t {
    size_t got = 0;
    // pread may answer fewer bytes than asked, so it is repeated until `n` are there. End of file
    // or an error ends the loop, and the caller sees a short count.
    while (got < n) {
      const ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(offset + got));
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    return got;
  });
  ::close(fd);
  return size;
}

Size Image::size() const {
  // A 300 × 200 bitmap at scale 2 measures 150 × 100 points, or 100 × 150 when quarter turned.
  const float w = static_cast<float>(width_ / scale_);
  const float h = static_cast<float>(height_ / scale_);
  return quarterTurned(orientation_) ? Size{h, w} : Size{w, h};
}

uint32_t Image::pixelAt(int x, int y) const {
  // Outside the bitmap the answer is 0, the same as a fully transparent pixel.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  if (format_ == Format::Gray8) {
    const uint32_t g = pixels_[static_cast<size_t>(y) * width_ + x];
    return 0xFF000000u | g << 16 | g << 8 | g;
  }
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  if (format_ == Format::Rgb24) return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
  const unsigned a = p[3];
  // Divides by alpha with rounding: c = 64 at a = 128 gives (16320 + 64) / 128 = 128. The clamp
  // covers a channel larger than its alpha, and zero alpha avoids the division.
  auto undo = [a](unsigned c) -> uint32_t { return a ? std::min(255u, (c * 255 + a / 2) / a) : 0; };
  return static_cast<uint32_t>(a) << 24 | undo(p[2]) << 16 | undo(p[1]) << 8 | undo(p[0]);
}

std::shared_ptr<Image> Image::imageByRedrawingAtSize(Size size) const {
  if (!(size.width > 0) || !(size.height > 0)) return nullptr;
  // Rounding and limits are worked out in doubles, so an enormous or infinite size is refused
  // before the conversion to int. A side of 0.4 rounds to 0 and is refused as well.
  const double rw = std::round(size.width);
  const double rh = std::round(size.height);
  if (rw < 1 || rh < 1 || rw * rh > static_cast<double>(imagecodecs::kMaxPixels)) return nullptr;
  const int w = static_cast<int>(rw);
  const int h = static_cast<int>(rh);
  const bool turned = quarterTurned(orientation_);
  // The scale is relative to the displayed size: a 400 × 300 bitmap turned Left shows as 300 ×
  // 400, so a 150 × 200 target scales both axes by 0.5.
  const double shownW = turned ? height_ : width_;
  const double shownH = turned ? width_ : height_;
  cairo_matrix_t transform;
  cairo_matrix_init_scale(&transform, w / shownW, h / shownH);
  const cairo_matrix_t orient = orientationMatrix(orientation_, width_, height_);
  cairo_matrix_multiply(&transform, &orient, &transform);  // orient first, then scale
  auto drawn = draw(*this, w, h, transform);
  if (!drawn) return nullptr;
  // The new image takes the default scale 1 and orientation Up, as the turn is now in its pixels.
  if (format_ != Format::Gray8) return imageWithPixels(format_, w, h, std::move(*drawn));
  Bytes grey(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = (*drawn)[i * 4 + 1];  // channels are equal
  return imageWithPixels(Format::Gray8, w, h, std::move(grey));
}

std::shared_ptr<Image> Image::grayImage() const {
  const Size points = size();
  if (!(points.width >= 1) || !(points.height >= 1)) return nullptr;
  const int w = static_cast<int>(points.width);
  const int h = static_cast<int>(points.height);
  // A scale below 1 makes the size in points larger than the bitmap, so the pixel limit is checked
  // again.
  if (static_cast<int64_t>(w) * h > imagecodecs::kMaxPixels) return nullptr;
  cairo_matrix_t transform;
  cairo_matrix_init_scale(&transform, static_cast<double>(w) / width_, static_cast<double>(h) / height_);
  auto drawn = draw(*this, w, h, transform);
  if (!drawn) return nullptr;
  Bytes grey(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = luminance(&(*drawn)[i * 4]);  // alpha over black
  return imageWithPixels(Format::Gray8, w, h, std::move(grey));
}

std::shared_ptr<Image> Image::stretchableImage(int leftCapWidth, int topCapHeight) const {
  // The caps are set on a full copy, pixels included, before anyone else can see it; negative caps
  // become 0.
  auto copy = std::make_shared<Image>(*this);
  copy->leftCap_ = std::max(0, leftCapWidth);
  copy->topCap_ = std::max(0, topCapHeight);
  return copy;
}

std::optional<Bytes> Image::jpegRepresentation(double quality) const {
  // Catches NaN as well as negative values. Quality 0.8 becomes 80, and 0.004 rounds to 0, which
  // the encoder calls below raise to 1.
  if (!(quality >= 0)) quality = 0;
  const int q = static_cast<int>(std::lround(std::min(quality, 1.0) * 100));
  // The encoder writes no orientation tag, so the turn has to go into the pixels. The redraw is
  // asked for the stored pixel dimensions, exchanged if needed, so the scale does not shrink the
  // result.
  if (orientation_ != ImageOrientation::Up) {
    const bool turned = quarterTurned(orientation_);
    auto upright = imageByRedrawingAtSize(
        Size{static_cast<float>(turned ? height_ : width_), static_cast<float>(turned ? width_ : height_)});
    if (!upright) return std::nullopt;
    return imagecodecs::encodeJpeg(upright->format_, upright->width_, upright->height_, upright->pixels_,
                                   std::max(q, 1));
  }
  return imagecodecs::encodeJpeg(format_, width_, height_, pixels_, std::max(q, 1));
}

std::optional<Bytes> Image::pngRepresentation() const {
  // Stored pixels are passed on unturned; encodePng undoes the premultiplied alpha, since PNG
  // keeps colour and alpha separate.
  return imagecodecs::encodePng(format_, width_, height_, pixels_);
}

}  // namespace platform
