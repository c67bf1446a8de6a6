/*
 * Builds new images from an image's stored pixels and leaves the source as it was. Cropping copies
 * bytes, masking works out each pixel, and filling draws through cairo surfaces. Each packs its
 * rows with no gap between them and hands the buffer to Image::imageWithPixels. Cropping and
 * masking pass the scale and orientation on, while filling turns the pixels upright first and so
 * passes no orientation.
 */
#include "platform/graphics/ImageEditing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

std::shared_ptr<Image> croppedImage(const Image& image, PixelRect r) {
  const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
  // The far edge counts from r.x, not from x0, so what lies left of the image is lost, not shifted
  // in: x -5 with width 3 ends at -2 and leaves nothing.
  const int x1 = std::min(image.pixelWidth(), r.x + std::max(0, r.width));
  const int y1 = std::min(image.pixelHeight(), r.y + std::max(0, r.height));
  if (x1 <= x0 || y1 <= y0) return nullptr;
  const int bpp = image.format() == Image::Format::Gray8 ? 1 : 4;
  const int w = x1 - x0, h = y1 - y0;
  Bytes px(static_cast<size_t>(w) * h * bpp);
  for (int y = 0; y < h; ++y)
    std::memcpy(px.data() + static_cast<size_t>(y) * w * bpp,
                image.pixels().data() + (static_cast<size_t>(y0 + y) * image.pixelWidth() + x0) * bpp,
                static_cast<size_t>(w) * bpp);
  return Image::imageWithPixels(image.format(), w, h, std::move(px), image.scale(), image.imageOrientation());
}

std::shared_ptr<Image> maskedImage(const Image& image, const Image& mask) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  if (w <= 0 || h <= 0 || mask.pixelWidth() <= 0 || mask.pixelHeight() <= 0) return nullptr;
  Bytes px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    // Nearest mask row, multiplied in 64 bits before dividing. Columns work alike: a mask 2 wide
    // over an image 4 wide gives 0, 0, 1, 1.
    const int my = std::min(mask.pixelHeight() - 1, static_cast<int>(static_cast<int64_t>(y) * mask.pixelHeight() / h));
    for (int x = 0; x < w; ++x) {
      const int mx = std::min(mask.pixelWidth() - 1, static_cast<int>(static_cast<int64_t>(x) * mask.pixelWidth() / w));
      const uint32_t m = mask.pixelAt(mx, my);
      const uint32_t grey = (((m >> 16) & 0xFF) + ((m >> 8) & 0xFF) + (m & 0xFF)) / 3;
      const uint32_t p = image.pixelAt(x, y);  // alpha undone
      // Adding 127 rounds the division: an opaque pixel under grey 128 gets (255 * 127 + 127) /
      // 255 = 127.
      const uint32_t a = ((p >> 24) * (255 - grey) + 127) / 255;
      // Argb32 is stored premultiplied, so the plain colours are multiplied by the new alpha.
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      const uint32_t out = a << 24 | pre((p >> 16) & 0xFF) << 16 | pre((p >> 8) & 0xFF) << 8 | pre(p & 0xFF);
      std::memcpy(&px[(static_cast<size_t>(y) * w + x) * 4], &out, 4);
    }
  }
  return Image::imageWithPixels(Image::Format::Argb32, w, h, std::move(px), image.scale(), image.imageOrientation());
}

std::shared_ptr<Image> imageDrawnToFill(const Image& image, Size size, double scale) {
  if (scale <= 0) scale = 1;
  const int w = static_cast<int>(std::lround(size.width * scale));
  const int h = static_cast<int>(std::lround(size.height * scale));
  if (w <= 0 || h <= 0) return nullptr;
  // Upright pixels first, so the fill sees the picture as shown.
  std::shared_ptr<Image> upright = image.imageByRedrawingAtSize(image.size());
  if (!upright) return nullptr;
  const int sw = upright->pixelWidth(), sh = upright->pixelHeight();
  cairo_surface_t* src = cairo_image_surface_create(
      upright->format() == Image::Format::Argb32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, sw, sh);
  cairo_surface_flush(src);
  unsigned char* data = cairo_image_surface_get_data(src);
  const int stride = cairo_image_surface_get_stride(src);
  for (int y = 0; y < sh; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    if (upright->format() == Image::Format::Gray8) {
      // Repeats the grey in all three colour bytes: 0x5A becomes 0xFF5A5A5A.
      for (int x = 0; x < sw; ++x) row[x] = 0xFF000000u | (upright->pixels()[static_cast<size_t>(y) * sw + x] * 0x010101u);
    } else {
      std::memcpy(row, upright->pixels().data() + static_cast<size_t>(y) * sw * 4, static_cast<size_t>(sw) * 4);
    }
  }
  // Cairo must be told that the pixels were written behind its back.
  cairo_surface_mark_dirty(src);
  cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(dst);
  // The larger ratio covers both sides: 8 × 4 into 4 × 4 gives k = 1 and a shift of -2, keeping
  // columns 2 to 5.
  const double k = std::max(static_cast<double>(w) / sw, static_cast<double>(h) / sh);
  cairo_translate(cr, (w - sw * k) / 2, (h - sh * k) / 2);
  cairo_scale(cr, k, k);
  cairo_set_source_surface(cr, src, 0, 0);
  // Without padding, the filter would blend the borders with transparent pixels.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(dst);
  Bytes px(static_cast<size_t>(w) * h * 4);
  const unsigned char* out = cairo_image_surface_get_data(dst);
  const int dstride = cairo_image_surface_get_stride(dst);
  for (int y = 0; y < h; ++y)
    std::memcpy(px.data() + static_cast<size_t>(y) * w * 4, out + static_cast<size_t>(y) * dstride,
                static_cast<size_t>(w) * 4);
  cairo_surface_destroy(dst);
  cairo_surface_destroy(src);
  return Image::imageWithPixels(Image::Format::Argb32, w, h, std::move(px), scale);
}

}  // namespace platform
