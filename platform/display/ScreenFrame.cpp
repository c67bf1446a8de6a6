#include "platform/display/ScreenFrame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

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
  return changedRegion(before, after, {0, 0, after.pixelWidth(), after.pixelHeight()});
}

FrameRegion changedRegion(const Image& before, const Image& after, const FrameRegion& within) {
  const int w = after.pixelWidth(), h = after.pixelHeight();
  const FrameRegion whole{0, 0, w, h};
  if (before.pixelWidth() != w || before.pixelHeight() != h || before.format() != after.format()) return whole;
  const int bpp = after.format() == Image::Format::Gray8 ? 1 : 4;
  const bool opaque = after.format() == Image::Format::Rgb24;
  const size_t stride = size_t(after.bytesPerRow());
  if (before.pixels().size() < stride * size_t(h) || after.pixels().size() < stride * size_t(h)) return whole;
  const int x0 = std::clamp(within.x, 0, w), y0 = std::clamp(within.y, 0, h);
  const int x1 = std::clamp(within.x + std::max(within.width, 0), x0, w);
  const int y1 = std::clamp(within.y + std::max(within.height, 0), y0, h);
  if (x1 <= x0 || y1 <= y0) return {};
  const size_t first = size_t(x0) * size_t(bpp);
  const int span = x1 - x0;
  const uint8_t* a = before.pixels().data() + first;
  const uint8_t* b = after.pixels().data() + first;
  int top = y0, bottom = y1 - 1;
  while (top < y1 && !rowDiffers(a + stride * size_t(top), b + stride * size_t(top), span, bpp, opaque)) ++top;
  if (top == y1) return {};
  while (bottom > top && !rowDiffers(a + stride * size_t(bottom), b + stride * size_t(bottom), span, bpp, opaque))
    --bottom;
  int left = span, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* ra = a + stride * size_t(y);
    const uint8_t* rb = b + stride * size_t(y);
    for (int x = 0; x < left; ++x)
      if (differs(ra, rb, x, bpp, opaque)) {
        left = x;
        break;
      }
    for (int x = span - 1; x > right; --x)
      if (differs(ra, rb, x, bpp, opaque)) {
        right = x;
        break;
      }
  }
  if (right < left) return {};
  return {x0 + left, top, right - left + 1, bottom - top + 1};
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

// Whether two lines of one view differ only in the picture version that ends a video view's line
// (" [picture N]", the state every SurfaceView, of whatever class, gives).
bool onlyPictureDiffers(std::string_view a, std::string_view b) {
  // The line without its picture version; whether it had one.
  auto withoutPicture = [](std::string_view& line) {
    const size_t at = line.rfind(" [picture ");
    if (at == std::string_view::npos || line.back() != ']') return false;
    const std::string_view digits = line.substr(at + 10, line.size() - 1 - (at + 10));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    line = line.substr(0, at);
    return true;
  };
  const bool pa = withoutPicture(a), pb = withoutPicture(b);
  return (pa || pb) && a == b;
}

// The rectangle each line's view and everything it holds can draw on: its own reach and that of the lines
// after it that lie deeper.
std::vector<Rect> subtreeReach(const std::vector<ScreenContent::Line>& lines) {
  std::vector<Rect> reach(lines.size());
  std::vector<size_t> open;  // the lines whose subtree is still being read, the deepest last
  for (size_t i = 0; i <= lines.size(); ++i) {
    const int depth = i < lines.size() ? lines[i].depth : -1;
    while (!open.empty() && lines[open.back()].depth >= depth) {
      const size_t done = open.back();
      open.pop_back();
      if (!open.empty()) reach[open.back()] = reach[open.back()].unionWith(reach[done]);
    }
    if (i == lines.size()) break;
    reach[i] = lines[i].drawn;
    open.push_back(i);
  }
  return reach;
}

}  // namespace

Rect unionOf(const Rect& a, const Rect& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const float x = std::min(a.x(), b.x()), y = std::min(a.y(), b.y());
  return Rect(x, y, std::max(a.x() + a.width(), b.x() + b.width()) - x,
              std::max(a.y() + a.height(), b.y() + b.height()) - y);
}

std::optional<ScreenChange> screenChange(const ScreenContent& before, const ScreenContent& after) {
  if (before.head != after.head) return std::nullopt;
  ScreenChange change;
  if (before.tail != after.tail) {
    change.area = Screen::mainScreen().statusBarFrame();
    change.pictures = false;
  }
  std::unordered_map<const void*, size_t> earlier;
  earlier.reserve(before.lines.size());
  for (size_t i = 0; i < before.lines.size(); ++i) earlier.emplace(before.lines[i].view, i);
  std::vector<Rect> reachBefore, reachAfter;
  auto reach = [](const ScreenContent& content, std::vector<Rect>& cache, size_t i) {
    if (cache.empty()) cache = subtreeReach(content.lines);
    return cache[i];
  };
  std::vector<bool> kept(before.lines.size(), false);
  size_t lastKept = 0;
  bool anyKept = false;
  for (size_t i = 0; i < after.lines.size(); ++i) {
    const auto& line = after.lines[i];
    const auto found = earlier.find(line.view);
    if (found == earlier.end()) {
      change.area = unionOf(change.area, reach(after, reachAfter, i));
      change.pictures = false;
      continue;
    }
    const size_t j = found->second;
    // A view drawn before one it was drawn after: what covers what changed.
    if (anyKept && j < lastKept) return std::nullopt;
    lastKept = j;
    anyKept = true;
    kept[j] = true;
    const auto& old = before.lines[j];
    if (old.text == line.text && old.depth == line.depth) continue;
    if (old.depth == line.depth && onlyPictureDiffers(old.text, line.text)) {
      change.area = unionOf(change.area, line.drawn);
      continue;
    }
    change.area = unionOf(change.area, unionOf(reach(before, reachBefore, j), reach(after, reachAfter, i)));
    change.pictures = false;
  }
  for (size_t j = 0; j < before.lines.size(); ++j) {
    if (kept[j]) continue;
    change.area = unionOf(change.area, reach(before, reachBefore, j));
    change.pictures = false;
  }
  return change;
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
