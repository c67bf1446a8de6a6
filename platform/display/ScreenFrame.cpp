#include "platform/display/ScreenFrame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/graphics/ImageCodecs.h"
#include "platform/ui/ScreenRenderer.h"

namespace platform {

std::optional<Bytes> encodeScreenFrame(InterfaceOrientation orientation) {
  auto image = renderShownScreen(orientation);
  if (!image) return std::nullopt;
  return encodeFrameRegion(*image, {0, 0, image->pixelWidth(), image->pixelHeight()});
}

FrameRegion unionOf(const FrameRegion& a, const FrameRegion& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

namespace {

// Whether pixel x of two rows differs in what is drawn (an opaque screen's fourth byte means nothing).
bool differs(const uint8_t* a, const uint8_t* b, int x, int bytesPerPixel, bool opaque) {
  const size_t at = size_t(x) * size_t(bytesPerPixel);
  if (bytesPerPixel == 1) return a[at] != b[at];
  const int n = opaque ? 3 : 4;
  for (int c = 0; c < n; ++c) {
    // Native-endian words: the colour bytes are the low three on little-endian machines.
    const size_t byte = at + size_t(opaque && std::endian::native == std::endian::big ? c + 1 : c);
    if (a[byte] != b[byte]) return true;
  }
  return false;
}

bool rowDiffers(const uint8_t* a, const uint8_t* b, int width, int bytesPerPixel, bool opaque) {
  const size_t bytes = size_t(width) * size_t(bytesPerPixel);
  if (std::memcmp(a, b, bytes) == 0) return false;
  for (int x = 0; x < width; ++x)
    if (differs(a, b, x, bytesPerPixel, opaque)) return true;
  return false;
}

}  // namespace

FrameRegion changedRegion(const Image& before, const Image& after) {
  const int w = after.pixelWidth(), h = after.pixelHeight();
  const FrameRegion whole{0, 0, w, h};
  if (before.pixelWidth() != w || before.pixelHeight() != h || before.format() != after.format()) return whole;
  const int bpp = after.format() == Image::Format::Gray8 ? 1 : 4;
  const bool opaque = after.format() == Image::Format::Rgb24;
  const size_t stride = size_t(after.bytesPerRow());
  if (before.pixels().size() < stride * size_t(h) || after.pixels().size() < stride * size_t(h)) return whole;
  const uint8_t* a = before.pixels().data();
  const uint8_t* b = after.pixels().data();
  int top = 0, bottom = h - 1;
  while (top < h && !rowDiffers(a + stride * size_t(top), b + stride * size_t(top), w, bpp, opaque)) ++top;
  if (top == h) return {};
  while (bottom > top && !rowDiffers(a + stride * size_t(bottom), b + stride * size_t(bottom), w, bpp, opaque))
    --bottom;
  int left = w, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* ra = a + stride * size_t(y);
    const uint8_t* rb = b + stride * size_t(y);
    for (int x = 0; x < left; ++x)
      if (differs(ra, rb, x, bpp, opaque)) {
        left = x;
        break;
      }
    for (int x = w - 1; x > right; --x)
      if (differs(ra, rb, x, bpp, opaque)) {
        right = x;
        break;
      }
  }
  if (right < left) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

namespace {

// The rows of a region one after the other; nullopt when the region is not inside the image.
// Whether every pixel of native ARGB words is opaque.
bool opaque(const Bytes& pixels) {
  const size_t alpha = std::endian::native == std::endian::little ? 3 : 0;
  for (size_t at = alpha; at < pixels.size(); at += 4)
    if (pixels[at] != 0xFF) return false;
  return true;
}

std::optional<Bytes> regionPixels(const Image& image, const FrameRegion& r) {
  if (r.isEmpty() || r.x < 0 || r.y < 0 || r.x + r.width > image.pixelWidth() ||
      r.y + r.height > image.pixelHeight())
    return std::nullopt;
  const size_t bpp = image.format() == Image::Format::Gray8 ? 1 : 4;
  const size_t stride = size_t(image.bytesPerRow());
  if (image.pixels().size() < stride * size_t(image.pixelHeight())) return std::nullopt;
  Bytes part(size_t(r.width) * size_t(r.height) * bpp);
  const size_t rowBytes = size_t(r.width) * bpp;
  for (int y = 0; y < r.height; ++y)
    std::memcpy(part.data() + rowBytes * size_t(y),
                image.pixels().data() + stride * size_t(r.y + y) + size_t(r.x) * bpp, rowBytes);
  return part;
}

}  // namespace

std::optional<Bytes> encodeFrameRegionJpeg(const Image& image, const FrameRegion& r) {
  auto part = regionPixels(image, r);
  if (!part) return std::nullopt;
  return imagecodecs::encodeJpeg(image.format(), r.width, r.height, *part, kFrameJpegQuality);
}

std::optional<Bytes> encodeFrameRegionStored(const Image& image, const FrameRegion& r) {
  auto part = regionPixels(image, r);
  if (!part) return std::nullopt;
  if (image.format() == Image::Format::Rgb24 || (image.format() == Image::Format::Argb32 && opaque(*part)))
    return imagecodecs::encodePngStored(r.width, r.height, *part);
  return encodeFrameRegion(image, r);
}

std::optional<Bytes> encodeFrameRegion(const Image& image, const FrameRegion& r) {
  if (r.isEmpty() || r.x < 0 || r.y < 0 || r.x + r.width > image.pixelWidth() ||
      r.y + r.height > image.pixelHeight())
    return std::nullopt;
  const size_t stride = size_t(image.bytesPerRow());
  if (image.pixels().size() < stride * size_t(image.pixelHeight())) return std::nullopt;
  // A drawn screen is opaque almost always: written without alpha it is smaller, and quicker to write.
  auto opaqueFormat = [&](const Bytes& pixels) {
    if (image.format() != Image::Format::Argb32) return image.format();
    return opaque(pixels) ? Image::Format::Rgb24 : Image::Format::Argb32;
  };
  if (r.width == image.pixelWidth() && r.height == image.pixelHeight())
    return imagecodecs::encodePng(opaqueFormat(image.pixels()), r.width, r.height, image.pixels(), true);
  auto part = regionPixels(image, r);
  if (!part) return std::nullopt;
  return imagecodecs::encodePng(opaqueFormat(*part), r.width, r.height, *part, true);
}

namespace {

// A signature line ("<address> <class> x,y,w,h ...") without the picture version that ends a video view's
// line (" [picture N]", the state every SurfaceView, of whatever class, gives), the view's frame, and
// whether the line had one; nullopt when the line names no frame.
struct PictureLine {
  std::string rest;
  Rect frame;
  bool picture = false;
};

std::optional<PictureLine> withoutPicture(std::string_view line) {
  const size_t kind = line.find(' ');
  if (kind == std::string_view::npos) return std::nullopt;
  const size_t place = line.find(' ', kind + 1);
  if (place == std::string_view::npos) return std::nullopt;
  float x = 0, y = 0, w = 0, h = 0;
  const std::string head(line.substr(place + 1, 80));
  if (std::sscanf(head.c_str(), "%f,%f,%f,%f", &x, &y, &w, &h) != 4) return std::nullopt;
  PictureLine out{std::string(line), Rect(x, y, w, h), false};
  // The state is the line's last part (a text the view shows comes before it, quoted), before what the
  // signature adds after its last line ("|...").
  const size_t at = out.rest.rfind(" [picture ");
  const size_t end = at == std::string::npos ? at : out.rest.find(']', at);
  if (end != std::string::npos && (end + 1 == out.rest.size() || out.rest[end + 1] == '|')) {
    const std::string_view digits = std::string_view(out.rest).substr(at + 10, end - at - 10);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
      out.rest.erase(at, end + 1 - at);
      out.picture = true;
    }
  }
  return out;
}

}  // namespace

Rect unionOf(const Rect& a, const Rect& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const float x = std::min(a.x(), b.x()), y = std::min(a.y(), b.y());
  return Rect(x, y, std::max(a.x() + a.width(), b.x() + b.width()) - x,
              std::max(a.y() + a.height(), b.y() + b.height()) - y);
}

std::optional<Rect> pictureOnlyChange(const std::string& before, const std::string& after) {
  std::string_view a(before), b(after);
  Rect changed(0, 0, 0, 0);
  while (!a.empty() || !b.empty()) {
    const size_t ea = a.find('\n'), eb = b.find('\n');
    const std::string_view la = a.substr(0, ea), lb = b.substr(0, eb);
    if (la != lb) {
      auto pa = withoutPicture(la), pb = withoutPicture(lb);
      if (!pa || !pb || pa->rest != pb->rest || !(pa->picture || pb->picture)) return std::nullopt;
      changed = unionOf(changed, pb->frame);
    }
    if ((ea == std::string_view::npos) != (eb == std::string_view::npos)) return std::nullopt;
    if (ea == std::string_view::npos) break;
    a.remove_prefix(ea + 1);
    b.remove_prefix(eb + 1);
  }
  return changed;
}

FrameRegion pixelRegionOf(const Rect& points, float scale, int width, int height) {
  if (points.isEmpty()) return {};
  const int x0 = std::max(0, int(std::floor(points.x() * scale)));
  const int y0 = std::max(0, int(std::floor(points.y() * scale)));
  const int x1 = std::min(width, int(std::ceil((points.x() + points.width()) * scale)));
  const int y1 = std::min(height, int(std::ceil((points.y() + points.height()) * scale)));
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

std::shared_ptr<const Image> drawnOver(const Image& under, const Image& over, const FrameRegion& r) {
  if (over.pixelWidth() != r.width || over.pixelHeight() != r.height || under.format() != over.format())
    return nullptr;
  const size_t stride = size_t(under.bytesPerRow()), overStride = size_t(over.bytesPerRow());
  const size_t bpp = under.format() == Image::Format::Gray8 ? 1 : 4;
  if (r.x < 0 || r.y < 0 || r.x + r.width > under.pixelWidth() || r.y + r.height > under.pixelHeight() ||
      under.pixels().size() < stride * size_t(under.pixelHeight()) ||
      over.pixels().size() < overStride * size_t(r.height))
    return nullptr;
  Bytes pixels = under.pixels();
  for (int y = 0; y < r.height; ++y)
    std::memcpy(pixels.data() + stride * size_t(r.y + y) + size_t(r.x) * bpp, over.pixels().data() + overStride * size_t(y),
                size_t(r.width) * bpp);
  return Image::imageWithPixels(under.format(), under.pixelWidth(), under.pixelHeight(), std::move(pixels),
                                under.scale());
}

}  // namespace platform
