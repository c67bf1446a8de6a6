/*
 * Converts between packed RGB and YUV 4:2:0 and paints such pictures into a canvas of 32-bit words
 * by nearest-pixel sampling. Drawing clips the target rectangle, maps each canvas pixel's centre
 * back to a picture point, and converts the luma and chroma found there. A snapshot copies the
 * canvas into an image of its own, so drawing can go on while others hold it. The surface passes
 * such images between threads: a mutex guards the picture and the listeners, and an atomic counter
 * marks each change.
 */
#include "platform/graphics/YuvCanvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/LargeBuffers.h"

namespace platform {

namespace {

inline uint8_t clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Video-range BT.601 to full-range RGB, in 8.8 fixed point.
inline uint32_t rgbOf(int y, int u, int v) {
  // The 128 is half of 256, so the shifts below round; all three channels get it through c. Y 81,
  // U 90, V 240 gives c = 19498 and sums of 65306, 2 and -110, hence 255, 0 and, clamped, 0.
  const int c = 298 * (y - 16) + 128, d = u - 128, e = v - 128;
  const uint8_t r = clamp8((c + 409 * e) >> 8);
  const uint8_t g = clamp8((c - 100 * d - 208 * e) >> 8);
  const uint8_t b = clamp8((c + 516 * d) >> 8);
  return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

}  // namespace

std::vector<uint8_t> i420FromImage(const Image& image, int w, int h) {
  // Odd sides lose their last column or row, so 5 x 3 becomes 4 x 2 and 12 bytes. Callers must
  // find the planes from the rounded size, not from the one they asked for.
  w = std::clamp(w, 0, image.pixelWidth()) & ~1;
  h = std::clamp(h, 0, image.pixelHeight()) & ~1;
  std::vector<uint8_t> out(size_t(w) * size_t(h) * 3 / 2, 0);
  uint8_t* y = out.data();
  uint8_t* u = y + size_t(w) * size_t(h);
  uint8_t* v = u + size_t(w / 2) * size_t(h / 2);
  // Full-range RGB to video-range BT.601, in 8.8 fixed point.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const uint32_t px = image.pixelAt(c, r);
      const int R = int((px >> 16) & 0xFF), G = int((px >> 8) & 0xFF), B = int(px & 0xFF);
      // Needs no clamp: the weights add up to 220, so black gives 16 and white (56228 >> 8) + 16 =
      // 235.
      y[size_t(r) * size_t(w) + size_t(c)] = uint8_t(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
      if (r % 2 == 0 && c % 2 == 0) {
        const size_t at = size_t(r / 2) * size_t(w / 2) + size_t(c / 2);
        // The weights of each chroma sum to zero, so any grey lands on 128. Pure red gives u = -38
        // + 128 = 90 and v = 112 + 128 = 240.
        u[at] = uint8_t(((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128);
        v[at] = uint8_t(((112 * R - 94 * G - 18 * B + 128) >> 8) + 128);
      }
    }
  return out;
}

// Only points into data, which must outlive the picture and hold the three planes without padding
// between rows.
YuvPicture YuvPicture::i420(const uint8_t* data, int width, int height) {
  YuvPicture p;
  p.width = width;
  p.height = height;
  p.y = data;
  p.yPitch = width;
  p.u = data + size_t(width) * size_t(height);
  p.v = p.u + size_t(width / 2) * size_t(height / 2);
  p.uvPitch = width / 2;
  return p;
}

YuvPicture YuvPicture::yv12(const uint8_t* data, int width, int height) {
  YuvPicture p = i420(data, width, height);
  // YV12 stores the v plane before the u plane; sizes and pitches are the same.
  std::swap(p.u, p.v);
  return p;
}

// Checks pointers and pitches, but the length of the memory behind them is the caller's to
// guarantee. With step 2, a width of 4 needs a uvPitch of at least 4.
bool YuvPicture::valid() const {
  return width > 1 && height > 1 && y && u && v && yPitch >= width && uvStep >= 1 && uvStep <= 2 &&
         uvPitch >= (width / 2) * uvStep;
}

PictureMapping PictureMapping::turnedAsDrawn(int rotation) {
  switch (rotation) {
    // s = 1 - y and t = x: the canvas's top left shows the picture's top right corner.
    case 1: return {0, -1, 1, 1, 0, 0};
    case 2: return {-1, 0, 1, 0, -1, 1};
    case 3: return {0, 1, 0, -1, 0, 1};
    default: return {};
  }
}

void YuvCanvas::resize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  // An unchanged size keeps the pixels already drawn.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  pixels_.assign(size_t(width) * size_t(height) * 4, 0);
}

void YuvCanvas::fill(uint8_t red, uint8_t green, uint8_t blue) {
  const uint32_t word = (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
  auto* out = reinterpret_cast<uint32_t*>(pixels_.data());
  std::fill(out, out + size_t(width_) * size_t(height_), word);
}

void YuvCanvas::drawPicture(const YuvPicture& p, int x, int yFromBottom, int w, int h, const PictureMapping& m) {
  if (!p.valid() || w <= 0 || h <= 0 || width_ <= 0 || height_ <= 0) return;
  // On a canvas 8 high, a rectangle 4 high at yFromBottom 0 starts at row 4. It is negative when
  // the rectangle sticks out above.
  const int top = height_ - (yFromBottom + h);  // the rectangle's first row, counted from the top
  const int x0 = std::max(0, x), x1 = std::min(width_, x + w);
  const int y0 = std::max(0, top), y1 = std::min(height_, top + h);
  if (x0 >= x1 || y0 >= y1) return;
  auto* out = reinterpret_cast<uint32_t*>(pixels_.data());
  const float W = float(p.width), H = float(p.height);
  // The picture point of a canvas pixel's centre moves by a fixed step along a row.
  const float dx = 1.0f / float(w), dy = 1.0f / float(h);
  const float stepS = m.a * dx * W, stepT = m.d * dx * H;
  const int maxS = p.width - 1, maxT = p.height - 1;
  // Not turned, every row reads the picture at the same columns: found once, and a row that reads the picture
  // row the one before read is a copy of it (a picture drawn larger than it is repeats rows and columns).
  if (stepT == 0.0f && m.b == 0.0f) {
    // Kept per thread so that later draws reuse its memory.
    thread_local std::vector<int> columns;
    columns.resize(size_t(x1 - x0));
    // Measured from x, not x0, so clipping does not shift the picture: with x = -6, w = 24 and a
    // picture 8 wide, canvas column 0 reads 6.5 / 24 * 8 = 2.17, column 2.
    const float rx = (float(x0 - x) + 0.5f) * dx;
    float s = (m.a * rx + m.c) * W;
    for (int col = x0; col < x1; ++col, s += stepS) columns[size_t(col - x0)] = std::clamp(int(s), 0, maxS);
    int lastRow = -1, lastT = -1;
    for (int row = y0; row < y1; ++row) {
      const float ry = (float(row - top) + 0.5f) * dy;
      const int ti = std::clamp(int((m.d * rx + m.e * ry + m.f) * H), 0, maxT);
      uint32_t* line = out + size_t(row) * size_t(width_) + x0;
      // lastT starts at -1, which ti cannot be, so the first row is always converted and lastRow
      // is set before any copy.
      if (ti == lastT) {
        std::memcpy(line, out + size_t(lastRow) * size_t(width_) + x0, size_t(x1 - x0) * 4);
        continue;
      }
      const uint8_t* yRow = p.y + size_t(ti) * size_t(p.yPitch);
      const uint8_t* uRow = p.u + size_t(ti / 2) * size_t(p.uvPitch);
      const uint8_t* vRow = p.v + size_t(ti / 2) * size_t(p.uvPitch);
      int lastS = -1;
      uint32_t word = 0;
      for (size_t i = 0; i < columns.size(); ++i) {
        const int si = columns[i];
        if (si != lastS) {
          // Two columns share one chroma sample: si = 5 reads offset 2 in separate planes, 4 in
          // interleaved ones.
          const size_t c = size_t(si / 2) * size_t(p.uvStep);
          word = rgbOf(yRow[si], uRow[c], vRow[c]);
          lastS = si;
        }
        line[i] = word;
      }
      lastRow = row;
      lastT = ti;
    }
    return;
  }
  for (int row = y0; row < y1; ++row) {
    const float ry = (float(row - top) + 0.5f) * dy;
    const float rx = (float(x0 - x) + 0.5f) * dx;
    float s = (m.a * rx + m.b * ry + m.c) * W;
    float t = (m.d * rx + m.e * ry + m.f) * H;
    uint32_t* line = out + size_t(row) * size_t(width_);
    // Reached when b is not zero: s then starts elsewhere on each row, so one column table would
    // not serve them all.
    if (stepT == 0.0f) {
      // A row of the canvas along a row of the picture (not turned): one picture row for all of it.
      const int ti = std::clamp(int(t), 0, maxT);
      const uint8_t* yRow = p.y + size_t(ti) * size_t(p.yPitch);
      const uint8_t* uRow = p.u + size_t(ti / 2) * size_t(p.uvPitch);
      const uint8_t* vRow = p.v + size_t(ti / 2) * size_t(p.uvPitch);
      for (int col = x0; col < x1; ++col, s += stepS) {
        const int si = std::clamp(int(s), 0, maxS);
        const size_t c = size_t(si / 2) * size_t(p.uvStep);
        line[col] = rgbOf(yRow[si], uRow[c], vRow[c]);
      }
      continue;
    }
    // A quarter turn has stepS at 0 and walks down a picture column, so luma and chroma rows are
    // looked up per pixel.
    for (int col = x0; col < x1; ++col, s += stepS, t += stepT) {
      const int si = std::clamp(int(s), 0, maxS), ti = std::clamp(int(t), 0, maxT);
      const size_t c = size_t(ti / 2) * size_t(p.uvPitch) + size_t(si / 2) * size_t(p.uvStep);
      line[col] = rgbOf(p.y[size_t(ti) * size_t(p.yPitch) + size_t(si)], p.u[c], p.v[c]);
    }
  }
}

std::shared_ptr<Image> YuvCanvas::snapshot(double scale) const {
  if (width_ <= 0 || height_ <= 0) return nullptr;
  // A picture a frame: copied into memory a picture before it gave back, not into new pages.
  Bytes copy = LargeBuffers::take(pixels_.size(), false);
  std::memcpy(copy.data(), pixels_.data(), pixels_.size());
  return Image::imageWithPixels(Image::Format::Rgb24, width_, height_, std::move(copy), scale);
}

uint32_t YuvCanvas::pixelAt(int x, int y) const {
  // Outside the canvas reads as 0, the same as a black pixel.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  uint32_t word;
  std::memcpy(&word, pixels_.data() + (size_t(y) * size_t(width_) + size_t(x)) * 4, 4);
  return word & 0xFFFFFF;
}

void PictureSurface::present(std::shared_ptr<Image> picture) {
  // Listeners are copied under the lock and called after its release, so they can call back into
  // the surface. One removed after the copy is still called this round, so its captures must last
  // that long.
  std::vector<std::function<void()>> tell;
  {
    MutexLock lock(mutex_);
    picture_ = std::move(picture);
    for (const auto& entry : listeners_) tell.push_back(entry.second);
  }
  // Raised after the picture is stored: whoever sees the new version gets that picture or a later
  // one.
  ++version_;
  for (const auto& listener : tell) listener();
}

uint64_t PictureSurface::addPresentListener(std::function<void()> listener) {
  MutexLock lock(mutex_);
  // Ids count up from 1 and are not reused after removal.
  const uint64_t id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void PictureSurface::removePresentListener(uint64_t id) {
  MutexLock lock(mutex_);
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

// Counts as a present: the version grows and listeners are told, with picture() now null.
void PictureSurface::clear() { present(nullptr); }

std::shared_ptr<Image> PictureSurface::picture() const {
  MutexLock lock(mutex_);
  // The returned pointer shares ownership, so the image outlives a later present.
  return picture_;
}

}  // namespace platform
