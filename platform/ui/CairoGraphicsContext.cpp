#include "platform/ui/CairoGraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/LargeBuffers.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;

const cairo_user_data_key_t kImageKey{};

// Images drawn again and again at one size other than their own (a guide's picture over a playing video, a
// background scaled to its view): each is kept scaled from the second time it is drawn at that size, and
// from then on drawn as it is; the first time it is drawn from a copy scaled alike that is not kept, so that
// it comes out the same every time. Bounded in count and bytes; an image gone takes its copies with it. Any
// thread.
class Renditions {
 public:
  static Renditions& shared() {
    static Renditions* renditions = new Renditions;
    return *renditions;
  }
  // `source` (the image's surface) scaled to width x height pixels, to be destroyed by the caller (kept from
  // the second time it is asked for at that size); nullptr when it cannot be made.
  cairo_surface_t* scaled(const std::shared_ptr<Image>& image, cairo_surface_t* source, int width, int height) {
    MutexLock lock(mutex_);
    ++clock_;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->image.expired()) {
        drop(*it);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    for (Entry& entry : entries_) {
      if (entry.key != image.get() || entry.width != width || entry.height != height) continue;
      entry.used = clock_;
      if (!entry.surface) {
        entry.surface = scale(source, width, height);
        if (!entry.surface) return nullptr;
        bytes_ += bytesOf(entry);
        keepWithin(&entry);
      }
      return cairo_surface_reference(entry.surface);
    }
    entries_.push_back(Entry{image, image.get(), width, height, nullptr, clock_});
    keepWithin(&entries_.back());
    return scale(source, width, height);
  }

  static constexpr size_t kEntries = 32;
  static constexpr size_t kBytes = size_t(32) << 20;

 private:
  struct Entry {
    std::weak_ptr<Image> image;
    const Image* key = nullptr;
    int width = 0, height = 0;
    cairo_surface_t* surface = nullptr;  // made the second time
    uint64_t used = 0;
  };
  static size_t bytesOf(const Entry& e) { return e.surface ? size_t(e.width) * size_t(e.height) * 4 : 0; }
  void drop(Entry& e) REQUIRES(mutex_) {
    bytes_ -= bytesOf(e);
    if (e.surface) cairo_surface_destroy(e.surface);
    e.surface = nullptr;
  }
  // The least recently used go until the rest fit; `keep` stays.
  void keepWithin(const Entry* keep) REQUIRES(mutex_) {
    while (entries_.size() > kEntries || bytes_ > kBytes) {
      auto oldest = entries_.end();
      for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (&*it != keep && (oldest == entries_.end() || it->used < oldest->used)) oldest = it;
      if (oldest == entries_.end()) return;
      const bool kept = keep > &*oldest;  // an erase moves the entries after it down by one
      drop(*oldest);
      entries_.erase(oldest);
      if (kept) --keep;
    }
  }
  // Scaled as a drawing of the whole image at that size scales it.
  static cairo_surface_t* scale(cairo_surface_t* source, int width, int height) {
    cairo_surface_t* out = cairo_image_surface_create(cairo_image_surface_get_format(source), width, height);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(out);
      return nullptr;
    }
    cairo_t* cr = cairo_create(out);
    cairo_scale(cr, double(width) / cairo_image_surface_get_width(source),
                double(height) / cairo_image_surface_get_height(source));
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    return out;
  }

  Mutex mutex_;
  std::vector<Entry> entries_ GUARDED_BY(mutex_);
  size_t bytes_ GUARDED_BY(mutex_) = 0;
  uint64_t clock_ GUARDED_BY(mutex_) = 0;
};

// A cairo surface over an image's stored pixels, which it keeps alive while it lives (grey is spread to
// colour in a copy of its own); nullptr when the image cannot be turned into one.
cairo_surface_t* surfaceForImage(const std::shared_ptr<Image>& image) {
  const int w = image->pixelWidth();
  const int h = image->pixelHeight();
  if (w <= 0 || h <= 0) return nullptr;
  const cairo_format_t format = image->format() == Image::Format::Argb32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  if (image->format() != Image::Format::Gray8 && cairo_format_stride_for_width(format, w) == image->bytesPerRow() &&
      image->pixels().size() >= static_cast<size_t>(image->bytesPerRow()) * static_cast<size_t>(h)) {
    // Cairo only reads a surface it draws from: the image's own pixels serve, uncopied.
    auto* data = const_cast<unsigned char*>(image->pixels().data());
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, format, w, h, image->bytesPerRow());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return nullptr;
    }
    auto* keep = new std::shared_ptr<Image>(image);
    if (cairo_surface_set_user_data(surface, &kImageKey, keep,
                                    [](void* kept) { delete static_cast<std::shared_ptr<Image>*>(kept); }) !=
        CAIRO_STATUS_SUCCESS) {
      delete keep;
      cairo_surface_destroy(surface);
      return nullptr;
    }
    return surface;
  }
  cairo_surface_t* surface = cairo_image_surface_create(format, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint8_t* src = image->pixels().data();
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * stride);
    if (image->format() == Image::Format::Gray8) {
      const uint8_t* s = src + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (s[x] * 0x010101u);
    } else {
      std::memcpy(row, src + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// One pass of a box blur of width 2 r + 1 over n values spaced `step` apart, from `in` into `out`.
void boxBlur(const float* in, float* out, int n, int step, int r) {
  double sum = 0;
  const int width = 2 * r + 1;
  for (int i = -r; i <= r; ++i)
    if (i >= 0 && i < n) sum += in[static_cast<size_t>(i) * step];
  for (int i = 0; i < n; ++i) {
    out[static_cast<size_t>(i) * step] = static_cast<float>(sum / width);
    const int enter = i + r + 1, leave = i - r;
    if (enter < n) sum += in[static_cast<size_t>(enter) * step];
    if (leave >= 0) sum -= in[static_cast<size_t>(leave) * step];
  }
}

// The coverage (alpha) of a drawn group, softened by a Gaussian blur of the deviation in pixels (three box
// blurs each way), as an A8 surface, with the device position of its top left corner; nullptr when the
// group holds nothing or cannot be read.
cairo_surface_t* blurredCoverage(cairo_surface_t* group, double sigma, double* originX, double* originY) {
  cairo_surface_t* image = cairo_surface_map_to_image(group, nullptr);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) {
    cairo_surface_unmap_image(group, image);
    return nullptr;
  }
  const int w = cairo_image_surface_get_width(image);
  const int h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  auto alphaAt = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x] >> 24; };
  // Only the part that holds ink is blurred: the group spans the whole clip.
  int minX = w, minY = h, maxX = -1, maxY = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (alphaAt(x, y)) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  if (maxX < 0) {
    cairo_surface_unmap_image(group, image);
    return nullptr;
  }
  // Box widths whose three passes have the deviation asked for; the margin holds the blur's spread.
  const int r = sigma > 0 ? static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)) : 0;
  const int pad = 3 * r + 1;
  const int bw = maxX - minX + 1 + 2 * pad, bh = maxY - minY + 1 + 2 * pad;
  std::vector<float> a(static_cast<size_t>(bw) * bh, 0.f), b(a.size());
  for (int y = minY; y <= maxY; ++y)
    for (int x = minX; x <= maxX; ++x)
      a[static_cast<size_t>(y - minY + pad) * bw + (x - minX + pad)] = static_cast<float>(alphaAt(x, y));
  cairo_surface_unmap_image(group, image);
  if (r > 0) {
    for (int pass = 0; pass < 3; ++pass) {
      for (int y = 0; y < bh; ++y) boxBlur(&a[static_cast<size_t>(y) * bw], &b[static_cast<size_t>(y) * bw], bw, 1, r);
      for (int x = 0; x < bw; ++x) boxBlur(&b[x], &a[x], bh, bw, r);
    }
  }
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, bw, bh);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return nullptr;
  }
  cairo_surface_flush(mask);
  unsigned char* out = cairo_image_surface_get_data(mask);
  const int outStride = cairo_image_surface_get_stride(mask);
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x)
      out[static_cast<size_t>(y) * outStride + x] =
          static_cast<unsigned char>(std::clamp(std::lround(a[static_cast<size_t>(y) * bw + x]), 0L, 255L));
  cairo_surface_mark_dirty(mask);
  // The group's pixel (0, 0) lies at the device point its device offset takes back to the origin.
  double offsetX = 0, offsetY = 0;
  cairo_surface_get_device_offset(group, &offsetX, &offsetY);
  *originX = minX - pad - offsetX;
  *originY = minY - pad - offsetY;
  return mask;
}

// The blurred coverage of whole-pixel boxes, kept between drawings: a layer shadow whose box keeps its
// size and blur is painted from its copy instead of being blurred for every drawing of the screen. The
// copy depends only on the box's size and the deviation, so copies are shared by every context and view.
// Any thread.
class BoxShadows {
 public:
  static BoxShadows& shared() {
    static BoxShadows* shadows = new BoxShadows;
    return *shadows;
  }
  // The mask for a box of width x height pixels, with the place of its top left corner against the box's;
  // nullptr when it cannot be made.
  std::shared_ptr<cairo_surface_t> mask(int width, int height, double sigma, double* originX, double* originY) {
    {
      MutexLock lock(mutex_);
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->width != width || it->height != height || it->sigma != sigma) continue;
        std::rotate(entries_.begin(), it, it + 1);  // the newest first
        *originX = entries_.front().originX;
        *originY = entries_.front().originY;
        return entries_.front().mask;
      }
    }
    // Made from the very coverage a layer drawing the box casts, by the same blur.
    cairo_surface_t* box = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(box) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(box);
      return nullptr;
    }
    cairo_t* cr = cairo_create(box);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    Entry entry{width, height, sigma, 0, 0, nullptr};
    cairo_surface_t* made = blurredCoverage(box, sigma, &entry.originX, &entry.originY);
    cairo_surface_destroy(box);
    if (!made) return nullptr;
    entry.mask = std::shared_ptr<cairo_surface_t>(made, cairo_surface_destroy);
    *originX = entry.originX;
    *originY = entry.originY;
    MutexLock lock(mutex_);
    ++made_;
    entries_.insert(entries_.begin(), entry);
    if (entries_.size() > kKept) entries_.pop_back();
    return entry.mask;
  }
  uint64_t made() {
    MutexLock lock(mutex_);
    return made_;
  }

 private:
  static constexpr size_t kKept = 8;
  struct Entry {
    int width, height;
    double sigma, originX, originY;
    std::shared_ptr<cairo_surface_t> mask;
  };
  Mutex mutex_;
  std::vector<Entry> entries_ GUARDED_BY(mutex_);
  uint64_t made_ GUARDED_BY(mutex_) = 0;
};

// Whether a device coordinate lies on a pixel's edge (as far as float geometry tells).
bool onPixelEdge(double v) { return std::fabs(v - std::round(v)) < 1e-3; }

std::vector<std::unique_ptr<CairoGraphicsContext>>& imageContexts() {
  static std::vector<std::unique_ptr<CairoGraphicsContext>> stack;
  return stack;
}

std::vector<GraphicsContext*>& currentContexts() {
  static std::vector<GraphicsContext*> stack;
  return stack;
}

}  // namespace

CairoGraphicsContext::CairoGraphicsContext(Size size, float scale, bool opaque)
    : size_(size), scale_(scale > 0 ? scale : 1) {
  const int w = std::max(1, static_cast<int>(std::ceil(size.width * scale_)));
  const int h = std::max(1, static_cast<int>(std::ceil(size.height * scale_)));
  // Drawn on in a buffer of its own, which takeImage() hands over whole.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  if (stride == w * 4 && static_cast<int64_t>(w) * h <= imagecodecs::kMaxPixels) {
    // An opaque drawing is painted white first: its buffer needs no filling.
    pixels_ = LargeBuffers::take(static_cast<size_t>(stride) * static_cast<size_t>(h), !opaque);
    surface_ = cairo_image_surface_create_for_data(pixels_.data(), CAIRO_FORMAT_ARGB32, w, h, stride);
  } else {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  }
  cr_ = cairo_create(surface_);
  wholeX1_ = w;
  wholeY1_ = h;
  if (opaque) {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
  }
  cairo_scale(cr_, scale_, scale_);
  cairo_set_line_width(cr_, 1);
}

CairoGraphicsContext::~CairoGraphicsContext() {
  while (!layers_.empty()) endTransparencyLayer();
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
  LargeBuffers::give(std::move(pixels_));
}

void CairoGraphicsContext::saveState() {
  stack_.push_back(state_);
  cairo_save(cr_);
}

void CairoGraphicsContext::restoreState() {
  if (stack_.empty()) return;  // an unbalanced restore is ignored, as the platform does
  state_ = stack_.back();
  stack_.pop_back();
  cairo_restore(cr_);
}

void CairoGraphicsContext::concatTransform(const AffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_transform(cr_, &m);
}

bool CairoGraphicsContext::mayDraw(const Rect& r) const {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  return r.maxX() > x1 && r.minX() < x2 && r.maxY() > y1 && r.minY() < y2;
}

bool CairoGraphicsContext::deviceBox(const Rect& r, double& x0, double& y0, double& x1, double& y1) const {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  if (!((m.xy == 0 && m.yx == 0) || (m.xx == 0 && m.yy == 0))) return false;
  double ax = r.minX(), ay = r.minY(), bx = r.maxX(), by = r.maxY();
  cairo_user_to_device(cr_, &ax, &ay);
  cairo_user_to_device(cr_, &bx, &by);
  x0 = std::min(ax, bx);
  x1 = std::max(ax, bx);
  y0 = std::min(ay, by);
  y1 = std::max(ay, by);
  return true;
}

void CairoGraphicsContext::setWholeArea(const Rect& area) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!deviceBox(area, x0, y0, x1, y1)) return;
  wholeX0_ = int(std::floor(x0 + 1e-3));
  wholeY0_ = int(std::floor(y0 + 1e-3));
  wholeX1_ = int(std::ceil(x1 - 1e-3));
  wholeY1_ = int(std::ceil(y1 - 1e-3));
}

uint64_t CairoGraphicsContext::boxShadowsMade() { return BoxShadows::shared().made(); }

void CairoGraphicsContext::clipToRect(const Rect& r) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (state_.clipExact && deviceBox(r, x0, y0, x1, y1) && onPixelEdge(x0) && onPixelEdge(y0) && onPixelEdge(x1) &&
      onPixelEdge(y1)) {
    state_.clipX0 = std::max(state_.clipX0, int(std::lround(x0)));
    state_.clipY0 = std::max(state_.clipY0, int(std::lround(y0)));
    state_.clipX1 = std::min(state_.clipX1, int(std::lround(x1)));
    state_.clipY1 = std::min(state_.clipY1, int(std::lround(y1)));
  } else {
    state_.clipExact = false;
  }
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr_);
}

void CairoGraphicsContext::setLineWidth(float width) { cairo_set_line_width(cr_, width); }

void CairoGraphicsContext::setLineCap(LineCap cap) {
  cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                          : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT);
}

void CairoGraphicsContext::setLineJoin(LineJoin join) {
  cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                           : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                     : CAIRO_LINE_JOIN_MITER);
}

void CairoGraphicsContext::setShadow(Size offset, float blur, const Color& color) {
  state_.shadowOffset = offset;
  state_.shadowBlur = std::max(0.0f, blur);
  state_.shadowColor = color;
}

void CairoGraphicsContext::setSource(const Color& c) {
  if (c.pattern) {
    cairo_surface_t* surface = surfaceForImage(c.pattern);
    if (surface) {
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
      cairo_matrix_t m;
      cairo_matrix_init_scale(&m, c.pattern->scale(), c.pattern->scale());
      cairo_pattern_set_matrix(pattern, &m);
      cairo_set_source(cr_, pattern);
      cairo_pattern_destroy(pattern);
      cairo_surface_destroy(surface);
      return;
    }
  }
  cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha);
}

template <class Draw>
void CairoGraphicsContext::withShadow(Draw draw) {
  const bool shadow = !state_.shadowColor.isClear();
  const bool layered = shadow || state_.alpha < 1;
  if (!layered) {
    draw();
    return;
  }
  cairo_path_t* path = cairo_copy_path(cr_);
  cairo_push_group(cr_);
  cairo_new_path(cr_);
  cairo_append_path(cr_, path);
  draw();
  cairo_pattern_t* content = cairo_pop_group(cr_);
  cairo_path_destroy(path);
  cairo_new_path(cr_);
  if (shadow) paintShadow(content, state_.shadowOffset, state_.shadowBlur, state_.shadowColor, state_.alpha);
  cairo_set_source(cr_, content);
  cairo_paint_with_alpha(cr_, state_.alpha);
  cairo_pattern_destroy(content);
}

double CairoGraphicsContext::shadowInPixels(Size offset, float blur, double* dx, double* dy) const {
  // The blur radius is in points: in pixels it grows with the drawing's scale.
  double ux = 1, uy = 0, vx = 0, vy = 1;
  cairo_user_to_device_distance(cr_, &ux, &uy);
  cairo_user_to_device_distance(cr_, &vx, &vy);
  const double pixelsPerPoint = std::sqrt(std::fabs(ux * vy - uy * vx));
  *dx = offset.width;
  *dy = offset.height;
  cairo_user_to_device_distance(cr_, dx, dy);
  return blur / 2 * pixelsPerPoint;
}

void CairoGraphicsContext::paintShadow(cairo_pattern_t* content, Size offset, float blur, const Color& color,
                                       float alpha) {
  cairo_surface_t* group = nullptr;
  cairo_pattern_get_surface(content, &group);
  double dx = 0, dy = 0;
  const double sigma = shadowInPixels(offset, blur, &dx, &dy);
  double originX = 0, originY = 0;
  cairo_surface_t* mask = group ? blurredCoverage(group, sigma, &originX, &originY) : nullptr;
  cairo_save(cr_);
  cairo_set_source_rgba(cr_, color.red, color.green, color.blue, color.alpha * alpha);
  if (mask) {
    cairo_identity_matrix(cr_);
    cairo_mask_surface(cr_, mask, originX + dx, originY + dy);
    cairo_surface_destroy(mask);
  } else {
    cairo_translate(cr_, offset.width, offset.height);
    cairo_mask(cr_, content);
  }
  cairo_restore(cr_);
}

void CairoGraphicsContext::fillRect(const Rect& r) {
  cairo_new_path(cr_);
  withShadow([&] {
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    setSource(state_.fill);
    cairo_fill(cr_);
  });
}

void CairoGraphicsContext::strokeRect(const Rect& r) {
  cairo_new_path(cr_);
  withShadow([&] {
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    setSource(state_.stroke);
    cairo_stroke(cr_);
  });
}

void CairoGraphicsContext::addEllipseInRect(const Rect& r) {
  if (r.width() <= 0 || r.height() <= 0) return;
  pathCurved_ = true;
  cairo_save(cr_);
  cairo_translate(cr_, r.midX(), r.midY());
  cairo_scale(cr_, r.width() / 2, r.height() / 2);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
  cairo_close_path(cr_);
  cairo_restore(cr_);
}

void CairoGraphicsContext::fillEllipse(const Rect& r) {
  beginPath();
  addEllipseInRect(r);
  fillPath();
}

void CairoGraphicsContext::strokeEllipse(const Rect& r) {
  beginPath();
  addEllipseInRect(r);
  strokePath();
}

void CairoGraphicsContext::strokeLine(Point from, Point to) {
  beginPath();
  moveToPoint(from);
  addLineToPoint(to);
  strokePath();
}

void CairoGraphicsContext::beginPath() {
  cairo_new_path(cr_);
  pathCurved_ = false;
}
void CairoGraphicsContext::moveToPoint(Point p) { cairo_move_to(cr_, p.x, p.y); }
void CairoGraphicsContext::addLineToPoint(Point p) {
  if (cairo_has_current_point(cr_)) {
    double x = 0, y = 0;
    cairo_get_current_point(cr_, &x, &y);
    if (std::fabs(x - p.x) > 1e-4 && std::fabs(y - p.y) > 1e-4) pathCurved_ = true;
    cairo_line_to(cr_, p.x, p.y);
  } else {
    cairo_move_to(cr_, p.x, p.y);
  }
}

void CairoGraphicsContext::addArc(Point center, float radius, float startAngle, float endAngle, bool clockwise) {
  pathCurved_ = true;
  if (clockwise)
    cairo_arc(cr_, center.x, center.y, radius, startAngle, endAngle);
  else
    cairo_arc_negative(cr_, center.x, center.y, radius, startAngle, endAngle);
}

void CairoGraphicsContext::addRect(const Rect& r) { cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height()); }

void CairoGraphicsContext::addRoundedRect(const Rect& r, float radius) {
  const double rad = std::max(0.0, std::min<double>(radius, std::min(r.width(), r.height()) / 2));
  if (rad <= 0) {
    addRect(r);
    return;
  }
  const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  pathCurved_ = true;
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, x1 - rad, y0 + rad, rad, -kPi / 2, 0);
  cairo_arc(cr_, x1 - rad, y1 - rad, rad, 0, kPi / 2);
  cairo_arc(cr_, x0 + rad, y1 - rad, rad, kPi / 2, kPi);
  cairo_arc(cr_, x0 + rad, y0 + rad, rad, kPi, 3 * kPi / 2);
  cairo_close_path(cr_);
}

void CairoGraphicsContext::closePath() {
  if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
}

void CairoGraphicsContext::fillPath() {
  withShadow([&] {
    setSource(state_.fill);
    paintPath(false);
  });
  beginPath();
}

void CairoGraphicsContext::strokePath() {
  withShadow([&] {
    setSource(state_.stroke);
    paintPath(true);
  });
  beginPath();
}

void CairoGraphicsContext::paintPath(bool stroke) {
  const bool rounded = stroke && (cairo_get_line_cap(cr_) == CAIRO_LINE_CAP_ROUND ||
                                  cairo_get_line_join(cr_) == CAIRO_LINE_JOIN_ROUND);
  if (!pathCurved_ && !rounded) {
    stroke ? cairo_stroke_preserve(cr_) : cairo_fill_preserve(cr_);
    return;
  }
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_path_extents(cr_, &x0, &y0, &x1, &y1);
  if (x1 <= x0 && y1 <= y0) return;
  const double width = cairo_get_line_width(cr_), miter = cairo_get_miter_limit(cr_);
  const cairo_line_cap_t cap = cairo_get_line_cap(cr_);
  const cairo_line_join_t join = cairo_get_line_join(cr_);
  const cairo_fill_rule_t rule = cairo_get_fill_rule(cr_);
  // What a stroke's joins and caps reach past the path, a point more for what antialiasing covers.
  const double reach = (stroke ? width / 2 * std::max(join == CAIRO_LINE_JOIN_MITER ? miter : 1.0, 1.5) : 0) + 1;
  cairo_path_t* path = cairo_copy_path(cr_);
  cairo_pattern_t* source = cairo_pattern_reference(cairo_get_source(cr_));
  inTiles(Rect(float(x0 - reach), float(y0 - reach), float(x1 - x0 + 2 * reach), float(y1 - y0 + 2 * reach)),
          [&](cairo_t* cr) {
            cairo_set_source(cr, source);
            cairo_append_path(cr, path);
            cairo_set_fill_rule(cr, rule);
            if (stroke) {
              cairo_set_line_width(cr, width);
              cairo_set_line_cap(cr, cap);
              cairo_set_line_join(cr, join);
              cairo_set_miter_limit(cr, miter);
              cairo_stroke(cr);
            } else {
              cairo_fill(cr);
            }
          });
  cairo_pattern_destroy(source);
  cairo_path_destroy(path);
}

void CairoGraphicsContext::clipToPath() {
  state_.clipExact = false;
  cairo_clip(cr_);
  pathCurved_ = false;
}

namespace {

// The part `from` (points) of an image's surface stretched into `to` (user space of `cr`).
void paintSlice(cairo_t* cr, cairo_surface_t* surface, double scale, const Rect& from, const Rect& to) {
  cairo_save(cr);
  cairo_rectangle(cr, to.x(), to.y(), to.width(), to.height());
  cairo_clip(cr);
  cairo_translate(cr, to.x(), to.y());
  cairo_scale(cr, to.width() / from.width(), to.height() / from.height());
  cairo_scale(cr, 1 / scale, 1 / scale);
  // The slice alone, so that stretching it never blends in its neighbours' pixels. The whole image is
  // its own slice: padded as it is, not copied first (a video's picture is drawn so many times a second).
  const double x = std::round(from.x() * scale), y = std::round(from.y() * scale);
  const double width = std::round(from.width() * scale), height = std::round(from.height() * scale);
  const bool whole = x == 0 && y == 0 && width == cairo_image_surface_get_width(surface) &&
                     height == cairo_image_surface_get_height(surface);
  cairo_surface_t* slice =
      whole ? cairo_surface_reference(surface) : cairo_surface_create_for_rectangle(surface, x, y, width, height);
  cairo_set_source_surface(cr, slice, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(slice);
}

}  // namespace

bool CairoGraphicsContext::onWholePixels(const Rect& box, double pixelWidth, double pixelHeight) const {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
  double x0 = box.x(), y0 = box.y(), x1 = box.maxX(), y1 = box.maxY();
  cairo_user_to_device(cr_, &x0, &y0);
  cairo_user_to_device(cr_, &x1, &y1);
  auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-3; };
  // Each way once, twice, four or eight times its pixels: the steps between samples are then exact, and where
  // a drawing starts samples it alike (at three times they are not, and it does not).
  auto times = [&](double drawn, double own) {
    const double n = std::round(drawn / own);
    return (n == 1 || n == 2 || n == 4 || n == 8) && std::fabs(drawn - n * own) < 1e-3;
  };
  return whole(x0) && whole(y0) && times(x1 - x0, pixelWidth) && times(y1 - y0, pixelHeight);
}

// Drawn straight, a stretched picture is sampled, and glyphs that a clip cuts are set, a little otherwise
// where the drawing starts elsewhere (a part of the screen drawn alone). Such a drawing is made in tiles of
// its own instead, counted from the pixel where its box starts, and each tile the clip reaches is laid on: a
// tile comes out the same wherever the drawing starts. Turned or mirrored, it is drawn straight.
template <class Paint>
void CairoGraphicsContext::inTiles(const Rect& box, Paint paint) {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) {
    paint(cr_);
    return;
  }
  double x0 = box.x(), y0 = box.y(), x1 = box.maxX(), y1 = box.maxY();
  cairo_user_to_device(cr_, &x0, &y0);
  cairo_user_to_device(cr_, &x1, &y1);
  const double left = std::floor(x0), top = std::floor(y0), right = std::ceil(x1), bottom = std::ceil(y1);
  // The clip in pixels.
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  cairo_restore(cr_);
  const double firstX = left + kTile * std::max(0.0, std::floor((cx0 - left) / kTile));
  const double firstY = top + kTile * std::max(0.0, std::floor((cy0 - top) / kTile));
  for (double ty = firstY; ty < std::min(bottom, cy1); ty += kTile) {
    for (double tx = firstX; tx < std::min(right, cx1); tx += kTile) {
      const int width = int(std::min(kTile, right - tx)), height = int(std::min(kTile, bottom - ty));
      cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
      if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        continue;
      }
      cairo_t* cr = cairo_create(tile);
      cairo_matrix_t moved = m;
      moved.x0 -= tx;
      moved.y0 -= ty;
      cairo_set_matrix(cr, &moved);
      paint(cr);
      cairo_destroy(cr);
      cairo_save(cr_);
      cairo_identity_matrix(cr_);
      cairo_set_source_surface(cr_, tile, tx, ty);
      cairo_paint(cr_);
      cairo_restore(cr_);
      cairo_surface_destroy(tile);
    }
  }
}

void CairoGraphicsContext::drawImageSlice(cairo_surface_t* surface, const Image& image, const Rect& from,
                                          const Rect& to) {
  if (from.width() <= 0 || from.height() <= 0 || to.width() <= 0 || to.height() <= 0) return;
  // On whole pixels at its size, or a whole number of times it, it is drawn alike wherever the drawing starts.
  if (onWholePixels(to, from.width() * image.scale(), from.height() * image.scale())) {
    paintSlice(cr_, surface, image.scale(), from, to);
    return;
  }
  inTiles(to, [&](cairo_t* cr) { paintSlice(cr, surface, image.scale(), from, to); });
}

bool CairoGraphicsContext::drawRendition(const std::shared_ptr<Image>& image, cairo_surface_t* surface, const Rect& r) {
  // Only a square on whole pixels, the image neither turned nor mirrored, and not at its own size.
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
  double x0 = r.x(), y0 = r.y(), x1 = r.maxX(), y1 = r.maxY();
  cairo_user_to_device(cr_, &x0, &y0);
  cairo_user_to_device(cr_, &x1, &y1);
  auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-3; };
  if (!whole(x0) || !whole(y0) || !whole(x1) || !whole(y1)) return false;
  const int left = int(std::lround(x0)), top = int(std::lround(y0));
  const int width = int(std::lround(x1)) - left, height = int(std::lround(y1)) - top;
  if (width <= 0 || height <= 0 || (width == image->pixelWidth() && height == image->pixelHeight())) return false;
  if (size_t(width) * size_t(height) * 4 > Renditions::kBytes / 4) return false;
  cairo_surface_t* scaled = Renditions::shared().scaled(image, surface, width, height);
  if (!scaled) return false;
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_rectangle(cr_, left, top, width, height);
  cairo_clip(cr_);
  cairo_set_source_surface(cr_, scaled, left, top);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_paint(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(scaled);
  return true;
}

void CairoGraphicsContext::drawImage(const std::shared_ptr<Image>& original, const Rect& r) {
  if (!original || r.width() <= 0 || r.height() <= 0) return;
  std::shared_ptr<Image> image = original;
  if (image->imageOrientation() != ImageOrientation::Up) {
    auto upright = image->imageByRedrawingAtSize(image->size());
    if (!upright) return;
    image = upright->stretchableImage(original->leftCapWidth(), original->topCapHeight());
  }
  cairo_surface_t* surface = surfaceForImage(image);
  if (!surface) return;
  const Size s = image->size();
  cairo_new_path(cr_);
  withShadow([&] {
    const float left = static_cast<float>(image->leftCapWidth());
    const float top = static_cast<float>(image->topCapHeight());
    if ((left <= 0 && top <= 0) || (r.width() == s.width && r.height() == s.height)) {
      // Drawn twice its size or so (a video's picture at the screen's scale), it is drawn alike without a copy.
      const bool multiple = onWholePixels(r, image->pixelWidth(), image->pixelHeight());
      if (multiple || !drawRendition(image, surface, r))
        drawImageSlice(surface, *image, Rect(0, 0, s.width, s.height), r);
      return;
    }
    // Nine parts: the caps keep their size, the one-point middle stretches (a side without a cap
    // stretches whole). Where two parts meet is moved to the nearest whole pixel: met on a fraction of
    // one, each would cover that pixel in part and the background would show through as a lighter line.
    // Along a side, device = a · user + b.
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const bool upright = m.xy == 0 && m.yx == 0, turned = m.xx == 0 && m.yy == 0;
    auto spans = [](float cap, float imageLength, double start, double drawnLength, double a, double b,
                    double out[4], float in[4]) {
      if (cap <= 0 || cap + 1 > imageLength) {
        in[0] = 0, in[1] = 0, in[2] = imageLength, in[3] = imageLength;
        out[0] = start, out[1] = start, out[2] = start + drawnLength, out[3] = start + drawnLength;
        return;
      }
      const double far = imageLength - cap - 1;
      const double scaleDown = std::min(1.0, drawnLength / (cap + far));  // caps shrink when drawn smaller
      in[0] = 0, in[1] = cap, in[2] = cap + 1, in[3] = imageLength;
      out[0] = start, out[1] = start + cap * scaleDown, out[2] = start + drawnLength - far * scaleDown;
      out[3] = start + drawnLength;
      if (a == 0) return;  // slanted: no pixel edge to meet on (drawn as it is)
      // floor(v + 0.5): alike wherever the drawing lands a whole number of pixels off.
      for (int k = 1; k <= 2; ++k) out[k] = (std::floor(a * out[k] + b + 0.5) - b) / a;
      out[1] = std::clamp(out[1], out[0], out[3]);
      out[2] = std::clamp(out[2], out[1], out[3]);
    };
    // Device x = xx·x + x0 (and y = yy·y + y0) upright; a quarter turned, x lands on y = yx·x + y0 and y on
    // x = xy·y + x0.
    const double ax = upright ? m.xx : turned ? m.yx : 0, bx = upright ? m.x0 : m.y0;
    const double ay = upright ? m.yy : turned ? m.xy : 0, by = upright ? m.y0 : m.x0;
    double xout[4], yout[4];
    float xin[4], yin[4];
    spans(left, s.width, r.x(), r.width(), ax, bx, xout, xin);
    spans(top, s.height, r.y(), r.height(), ay, by, yout, yin);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        Rect from(xin[i], yin[j], xin[i + 1] - xin[i], yin[j + 1] - yin[j]);
        const Rect to(static_cast<float>(xout[i]), static_cast<float>(yout[j]),
                      static_cast<float>(xout[i + 1] - xout[i]), static_cast<float>(yout[j + 1] - yout[j]));
        drawImageSlice(surface, *image, from, to);
      }
    }
  });
  cairo_surface_destroy(surface);
}

void CairoGraphicsContext::showLayout(PangoLayout* layout) {
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  if (ink.width <= 0 || ink.height <= 0 || !cairo_has_current_point(cr_)) {
    pango_cairo_show_layout(cr_, layout);
    return;
  }
  double x = 0, y = 0;
  cairo_get_current_point(cr_, &x, &y);
  // A point more than the ink on each side, for what hinting moves.
  const Rect box(float(x + ink.x - 1), float(y + ink.y - 1), float(ink.width + 2), float(ink.height + 2));
  cairo_pattern_t* source = cairo_get_source(cr_);
  inTiles(box, [&](cairo_t* cr) {
    cairo_set_source(cr, source);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
  });
}

void CairoGraphicsContext::drawText(const std::string& text, const Rect& r, const Font& font, LineBreakMode mode,
                                    TextAlignment alignment) {
  if (text.empty() || r.width() <= 0 || r.height() <= 0) return;
  cairo_save(cr_);
  cairo_new_path(cr_);
  {
    platform::MutexLock guard(textlayout::lock());
    textlayout::Spec spec;
    spec.text = text;
    spec.font = font;
    spec.width = r.width();
    spec.height = r.height();
    spec.mode = mode;
    spec.alignment = alignment;
    PangoLayout* layout = textlayout::keptLayout(cr_, spec);
    // The glyphs are cut at the rectangle, their shadow is not: it falls around the text as it is drawn.
    withShadow([&] {
      cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
      cairo_clip(cr_);
      setSource(state_.fill);
      cairo_move_to(cr_, r.x(), r.y());
      showLayout(layout);
    });
  }
  cairo_restore(cr_);
}

void CairoGraphicsContext::drawTextAtPoint(const std::string& text, Point point, const Font& font) {
  if (text.empty()) return;
  platform::MutexLock guard(textlayout::lock());
  textlayout::Spec spec;
  spec.text = text;
  spec.font = font;
  spec.singleLine = true;
  PangoLayout* layout = textlayout::keptLayout(cr_, spec);
  cairo_new_path(cr_);
  withShadow([&] {
    setSource(state_.fill);
    cairo_move_to(cr_, point.x, point.y);
    showLayout(layout);
  });
  cairo_new_path(cr_);
}

void CairoGraphicsContext::beginTransparencyLayer(float alpha) {
  layers_.push_back(Layer{alpha, state_.shadowOffset, state_.shadowBlur, state_.shadowColor, state_});
  state_.shadowColor = Color::clear();
  cairo_push_group(cr_);
}

void CairoGraphicsContext::endTransparencyLayer() {
  if (layers_.empty()) return;
  const Layer layer = layers_.back();
  layers_.pop_back();
  cairo_pattern_t* content = cairo_pop_group(cr_);
  state_.shadowOffset = layer.shadowOffset;
  state_.shadowBlur = layer.shadowBlur;
  state_.shadowColor = layer.shadowColor;
  // Popping the group ends the clip set inside it.
  state_.clipExact = layer.state.clipExact;
  state_.clipX0 = layer.state.clipX0;
  state_.clipY0 = layer.state.clipY0;
  state_.clipX1 = layer.state.clipX1;
  state_.clipY1 = layer.state.clipY1;
  if (!layer.shadowColor.isClear()) paintShadow(content, layer.shadowOffset, layer.shadowBlur, layer.shadowColor, layer.alpha);
  cairo_set_source(cr_, content);
  cairo_paint_with_alpha(cr_, layer.alpha);
  cairo_pattern_destroy(content);
}

bool CairoGraphicsContext::paintBoxShadow(const Rect& box, const Rect& reach, Size offset, float blur,
                                          const Color& color) {
  // The shadow a layer casts is the blur of its coverage inside the whole picture and the clip: here all of
  // the box and nothing else, when the box and the clip are whole pixels and nothing is drawn outside the box.
  double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0, rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;
  if (!state_.clipExact || !deviceBox(box, bx0, by0, bx1, by1) || !deviceBox(reach, rx0, ry0, rx1, ry1)) return false;
  if (!onPixelEdge(bx0) || !onPixelEdge(by0) || !onPixelEdge(bx1) || !onPixelEdge(by1)) return false;
  const int x0 = std::max({int(std::lround(bx0)), wholeX0_, state_.clipX0});
  const int y0 = std::max({int(std::lround(by0)), wholeY0_, state_.clipY0});
  const int x1 = std::min({int(std::lround(bx1)), wholeX1_, state_.clipX1});
  const int y1 = std::min({int(std::lround(by1)), wholeY1_, state_.clipY1});
  // What reaches past the box counts unless it falls outside what is drawn at all.
  const double sx0 = std::max({rx0, double(wholeX0_), double(state_.clipX0)});
  const double sy0 = std::max({ry0, double(wholeY0_), double(state_.clipY0)});
  const double sx1 = std::min({rx1, double(wholeX1_), double(state_.clipX1)});
  const double sy1 = std::min({ry1, double(wholeY1_), double(state_.clipY1)});
  if (sx1 > sx0 && sy1 > sy0 && (sx0 < x0 - 1e-3 || sy0 < y0 - 1e-3 || sx1 > x1 + 1e-3 || sy1 > y1 + 1e-3))
    return false;
  if (color.isClear() || x1 <= x0 || y1 <= y0) return true;  // no shadow, or nothing that casts one
  // The layer's opaque fill is drawn over the box: of the shadow only what falls around it shows. A box that
  // fills all that is drawn here (a screen-wide layer's) leaves nothing of it to paint.
  const int vx0 = std::max(0, state_.clipX0), vy0 = std::max(0, state_.clipY0);
  const int vx1 = std::min(cairo_image_surface_get_width(surface_), state_.clipX1);
  const int vy1 = std::min(cairo_image_surface_get_height(surface_), state_.clipY1);
  const int ox0 = int(std::lround(bx0)), oy0 = int(std::lround(by0));
  const int ox1 = int(std::lround(bx1)), oy1 = int(std::lround(by1));
  if (vx1 <= vx0 || vy1 <= vy0 || (ox0 <= vx0 && oy0 <= vy0 && ox1 >= vx1 && oy1 >= vy1)) return true;
  double dx = 0, dy = 0;
  const double sigma = shadowInPixels(offset, std::max(0.0f, blur), &dx, &dy);
  double originX = 0, originY = 0;
  auto mask = BoxShadows::shared().mask(x1 - x0, y1 - y0, sigma, &originX, &originY);
  if (!mask) return false;
  cairo_save(cr_);
  cairo_set_source_rgba(cr_, color.red, color.green, color.blue, color.alpha);
  cairo_identity_matrix(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, vx0, vy0, vx1 - vx0, vy1 - vy0);
  cairo_rectangle(cr_, ox0, oy0, ox1 - ox0, oy1 - oy0);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr_);
  cairo_mask_surface(cr_, mask.get(), x0 + originX + dx, y0 + originY + dy);
  cairo_restore(cr_);
  return true;
}

std::shared_ptr<Image> CairoGraphicsContext::image() {
  cairo_surface_flush(surface_);
  const int w = cairo_image_surface_get_width(surface_);
  const int h = cairo_image_surface_get_height(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  // Copied row by row into a buffer that is not cleared first: a screen's worth is drawn many times a second.
  const size_t row = static_cast<size_t>(w) * 4;
  Bytes pixels;
  pixels.reserve(row * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const unsigned char* from = data + static_cast<size_t>(y) * static_cast<size_t>(stride);
    pixels.insert(pixels.end(), from, from + row);
  }
  return Image::imageWithPixels(Image::Format::Argb32, w, h, std::move(pixels), scale_);
}

std::shared_ptr<Image> CairoGraphicsContext::takeImage() {
  if (pixels_.empty()) return image();
  while (!layers_.empty()) endTransparencyLayer();
  cairo_surface_flush(surface_);
  const int w = cairo_image_surface_get_width(surface_);
  const int h = cairo_image_surface_get_height(surface_);
  // What is drawn after goes nowhere: a surface of one pixel.
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cr_ = cairo_create(surface_);
  Bytes pixels = std::move(pixels_);
  pixels_.clear();
  return Image::imageWithPixels(Image::Format::Argb32, w, h, std::move(pixels), scale_);
}

void beginImageContext(Size size, bool opaque, float scale) {
  if (scale <= 0) scale = Screen::mainScreen().scale();
  imageContexts().push_back(std::make_unique<CairoGraphicsContext>(size, scale, opaque));
  currentContexts().push_back(imageContexts().back().get());
}

GraphicsContext* currentGraphicsContext() {
  return currentContexts().empty() ? nullptr : currentContexts().back();
}

std::shared_ptr<Image> imageFromCurrentImageContext() {
  if (imageContexts().empty() || currentContexts().empty() || currentContexts().back() != imageContexts().back().get())
    return nullptr;
  return imageContexts().back()->image();
}

void endImageContext() {
  if (imageContexts().empty()) return;
  GraphicsContext* top = imageContexts().back().get();
  auto& current = currentContexts();
  for (auto it = current.rbegin(); it != current.rend(); ++it) {
    if (*it == top) {
      current.erase(std::next(it).base());
      break;
    }
  }
  imageContexts().pop_back();
}

CurrentContextScope::CurrentContextScope(GraphicsContext& context) { currentContexts().push_back(&context); }
CurrentContextScope::~CurrentContextScope() { currentContexts().pop_back(); }

std::shared_ptr<Image> renderViewToImage(View& view, float scale) {
  if (scale <= 0) scale = Screen::mainScreen().scale();
  Rect b = view.bounds();
  if (b.width() <= 0 || b.height() <= 0) return nullptr;
  CairoGraphicsContext context(b.size, scale);
  context.concatTransform(AffineTransform::translation(-b.x(), -b.y()));
  {
    CurrentContextScope scope(context);
    view.drawHierarchy(context);
  }
  return context.image();
}

}  // namespace platform
