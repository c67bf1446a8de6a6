/*
 * Turns drawn screens into encoded frames and works out which part of a frame changed. A drawn
 * image becomes an immutable picture made of bands of rows; drawing a part over it gives a new
 * picture that can share the untouched bands, and the pixel comparison skips rows that are the
 * same memory. A coarser path compares two descriptions of the view tree and gives a rectangle in
 * points, which can be rounded to pixels and used to limit the pixel comparison. Encoders read
 * rows straight from the bands, and a large PNG is split between the caller and a thread pool.
 */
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
  auto picture = BandedPicture::of(renderShownScreen(orientation));
  // A null image and an image without pixels both end here, since of() turns either into a null
  // picture.
  if (!picture) return std::nullopt;
  return encodeFrameRegion(*picture, {0, 0, picture->pixelWidth(), picture->pixelHeight()});
}

std::shared_ptr<const BandedPicture> BandedPicture::of(std::shared_ptr<const Image> image) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
  // The constructor is private, so std::make_shared cannot call it here; drawnOver() can use
  // make_shared because it goes through the public copy constructor.
  auto picture = std::shared_ptr<BandedPicture>(new BandedPicture());
  picture->width_ = image->pixelWidth();
  picture->height_ = image->pixelHeight();
  picture->format_ = image->format();
  picture->scale_ = image->scale();
  picture->rowBytes_ = size_t(picture->width_) * picture->bytesPerPixel();
  picture->stride_ = size_t(image->bytesPerRow());
  // The last row must be there with its full stride, padding included. After this check row() can
  // compute addresses without testing them again.
  if (picture->stride_ < picture->rowBytes_ || image->pixels().size() < picture->stride_ * size_t(picture->height_))
    return nullptr;
  const uint8_t* pixels = image->pixels().data();
  // Each band holds a reference to the image, so the pixels live as long as any picture that still
  // uses one of these bands. With 40 rows the bands start at rows 0, 16 and 32, and the last one
  // has only 8 rows.
  for (int y = 0; y < picture->height_; y += kBandRows)
    picture->bands_.push_back(Band{image, pixels + picture->stride_ * size_t(y)});
  return picture;
}

// No range check: y must lie in [0, pixelHeight()). Row 37 is the sixth row (index 5) of band 2.
// Only rows of one band lie at a fixed distance from each other, so a pointer must not be carried
// from one band into the next.
const uint8_t* BandedPicture::row(int y) const {
  return bands_[size_t(y / kBandRows)].data + stride_ * size_t(y % kBandRows);
}

bool BandedPicture::sharesRow(const BandedPicture& other, int y) const {
  // The height is compared first because it makes the band index valid in both pictures. The
  // stride matters too: with the same band start but another stride, every row after the first
  // would be at a different address.
  return height_ == other.height_ && bands_[size_t(y / kBandRows)].data == other.bands_[size_t(y / kBandRows)].data &&
         stride_ == other.stride_;
}

std::shared_ptr<const BandedPicture> BandedPicture::drawnOver(const std::shared_ptr<const Image>& partImage,
                                                              const FrameRegion& r) const {
  if (!partImage) return nullptr;
  const Image& part = *partImage;
  if (part.pixelWidth() != r.width || part.pixelHeight() != r.height || part.format() != format_ || r.isEmpty() ||
      r.x < 0 || r.y < 0 || r.x + r.width > width_ || r.y + r.height > height_)
    return nullptr;
  const size_t bpp = bytesPerPixel(), partStride = size_t(part.bytesPerRow());
  if (part.pixels().size() < partStride * size_t(r.height)) return nullptr;
  // The copy shares all bands with this picture; the loop below then replaces entries in the
  // copy's own vector, so this picture stays as it was.
  auto picture = std::make_shared<BandedPicture>(*this);
  // Bands made anew are packed: their rows follow one another. Every band of a picture has one stride.
  const bool repack = stride_ != rowBytes_;
  // The stride belongs to the whole picture, so changing it means that the untouched bands must be
  // copied as well. That happens on the first drawing over a padded image; pictures made from the
  // result are packed already.
  picture->stride_ = rowBytes_;
  // A part as wide as the picture lends its rows to the bands it covers whole, unless that would keep more
  // parts than kKeptParts alive for the rows they still show.
  bool lend = r.x == 0 && r.width == width_ && partStride == rowBytes_ && !repack;
  if (lend) {
    std::vector<const void*> kept;
    // Counts the distinct parts that would stay alive only through bands this drawing leaves
    // alone. A band that is touched even in part gets new memory below and lets go of its old
    // owner, so it does not count. With three such parts the new one may be lent as the fourth;
    // with four, its rows are copied.
    for (size_t band = 0; band < bands_.size(); ++band) {
      const int y0 = int(band) * kBandRows, rows = std::min(kBandRows, height_ - y0);
      const bool replaced = y0 < r.y + r.height && y0 + rows > r.y;
      const void* owner = bands_[band].owner.get();
      if (bands_[band].ofPart && !replaced && std::find(kept.begin(), kept.end(), owner) == kept.end())
        kept.push_back(owner);
    }
    lend = int(kept.size()) < kKeptParts;
  }
  for (size_t band = 0; band < bands_.size(); ++band) {
    const int y0 = int(band) * kBandRows, rows = std::min(kBandRows, height_ - y0);
    const bool touched = y0 < r.y + r.height && y0 + rows > r.y;
    if (!touched && !repack) continue;
    // Lending needs the whole band inside the part. With 16-row bands and a part covering rows 10
    // to 39, band 1 (rows 16 to 31) is lent starting at the part's row 6, while bands 0 and 2 are
    // copied, mixing both sources.
    if (lend && y0 >= r.y && y0 + rows <= r.y + r.height) {
      picture->bands_[band] = Band{partImage, part.pixels().data() + partStride * size_t(y0 - r.y), true};
      continue;
    }
    // Each row written once: the part where it lies, this picture's row around it.
    auto bytes = std::make_shared<Bytes>();
    // The exact final size is reserved, so the inserts below do not reallocate.
    bytes->reserve(rowBytes_ * size_t(rows));
    const size_t left = size_t(r.x) * bpp, middle = size_t(r.width) * bpp;
    for (int y = 0; y < rows; ++y) {
      const uint8_t* under = row(y0 + y);
      const int py = y0 + y - r.y;
      // Rows above or below the part come wholly from this picture. In a repack this also serves
      // bands the part does not touch at all.
      if (py < 0 || py >= r.height) {
        bytes->insert(bytes->end(), under, under + rowBytes_);
        continue;
      }
      const uint8_t* over = part.pixels().data() + partStride * size_t(py);
      bytes->insert(bytes->end(), under, under + left);
      bytes->insert(bytes->end(), over, over + middle);
      bytes->insert(bytes->end(), under + left + middle, under + rowBytes_);
    }
    // The band's owner is the byte vector itself, which is not changed after this point, so the
    // pointer into it stays valid as long as the band does.
    picture->bands_[band] = Band{bytes, bytes->data(), false};
  }
  return picture;
}

std::optional<Bytes> BandedPicture::pixelsOf(const FrameRegion& r) const {
  if (r.isEmpty() || r.x < 0 || r.y < 0 || r.x + r.width > width_ || r.y + r.height > height_) return std::nullopt;
  const size_t bpp = bytesPerPixel(), bytes = size_t(r.width) * bpp;
  Bytes out(bytes * size_t(r.height));
  // Copied row by row because a region may cross bands, whose memory is not contiguous, and
  // because the stride may include padding that the result leaves out.
  for (int y = 0; y < r.height; ++y) std::memcpy(out.data() + bytes * size_t(y), row(r.y + y) + size_t(r.x) * bpp, bytes);
  return out;
}

std::shared_ptr<const Image> BandedPicture::image() const {
  auto pixels = pixelsOf({0, 0, width_, height_});
  if (!pixels) return nullptr;
  return Image::imageWithPixels(format_, width_, height_, std::move(*pixels), scale_);
}

FrameRegion unionOf(const FrameRegion& a, const FrameRegion& b) {
  // An empty region must not take part in the minimum: its default corner 0, 0 would pull the
  // union to the origin. This also lets callers start from an empty region and add to it. For {0,
  // 0, 10, 10} and {20, 5, 10, 10} the result is {0, 0, 30, 15}.
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

namespace {

// Whether pixel x of two rows differs in what is drawn (an opaque screen's fourth byte means nothing: the
// colour is the low three bytes of its native word).
bool differs(const uint8_t* a, const uint8_t* b, int x, int bytesPerPixel, bool opaque) {
  const size_t at = size_t(x) * size_t(bytesPerPixel);
  if (bytesPerPixel == 1) return a[at] != b[at];
  uint32_t pa = 0, pb = 0;
  std::memcpy(&pa, a + at, 4);
  std::memcpy(&pb, b + at, 4);
  // For an opaque format 0xFF102030 and 0x00102030 count as equal: they differ by 0xFF000000,
  // which the mask clears.
  return ((pa ^ pb) & (opaque ? 0x00FFFFFFu : 0xFFFFFFFFu)) != 0;
}

// Whether pixels [from, to) of two rows differ.
bool spanDiffers(const uint8_t* a, const uint8_t* b, int from, int to, int bytesPerPixel, bool opaque) {
  if (to <= from) return false;
  const size_t at = size_t(from) * size_t(bytesPerPixel);
  // Equal bytes settle most of the work in one comparison. Unequal bytes are proof of a change
  // unless the format is opaque, where the difference may lie in the fourth bytes alone and the
  // pixels have to be looked at one by one.
  if (std::memcmp(a + at, b + at, size_t(to - from) * size_t(bytesPerPixel)) == 0) return false;
  if (bytesPerPixel == 1 || !opaque) return true;
  for (int x = from; x < to; ++x)
    if (differs(a, b, x, bytesPerPixel, opaque)) return true;
  return false;
}

bool rowDiffers(const uint8_t* a, const uint8_t* b, int width, int bytesPerPixel, bool opaque) {
  return spanDiffers(a, b, 0, width, bytesPerPixel, opaque);
}

}  // namespace

FrameRegion changedRegion(const BandedPicture& before, const BandedPicture& after) {
  return changedRegion(before, after, {0, 0, after.pixelWidth(), after.pixelHeight()});
}

// Finds the first and last changed rows, then widens a column range over the rows between them.
// Columns are counted from x0 until the final result adds it back.
FrameRegion changedRegion(const BandedPicture& before, const BandedPicture& after, const FrameRegion& within) {
  const int w = after.pixelWidth(), h = after.pixelHeight();
  const FrameRegion whole{0, 0, w, h};
  if (before.pixelWidth() != w || before.pixelHeight() != h || before.format() != after.format()) return whole;
  const int bpp = int(after.bytesPerPixel());
  const bool opaque = after.format() == Image::Format::Rgb24;
  // The region is cut to the picture first, so row() is never asked for a row outside it. A region
  // lying wholly outside becomes empty and reports no change.
  const int x0 = std::clamp(within.x, 0, w), y0 = std::clamp(within.y, 0, h);
  const int x1 = std::clamp(within.x + std::max(within.width, 0), x0, w);
  const int y1 = std::clamp(within.y + std::max(within.height, 0), y0, h);
  if (x1 <= x0 || y1 <= y0) return {};
  const size_t first = size_t(x0) * size_t(bpp);
  const int span = x1 - x0;
  auto rowChanged = [&](int y) {
    // Shared memory is tested first: rows of an untouched band are dismissed without reading a
    // pixel.
    return !after.sharesRow(before, y) && rowDiffers(before.row(y) + first, after.row(y) + first, span, bpp, opaque);
  };
  int top = y0, bottom = y1 - 1;
  while (top < y1 && !rowChanged(top)) ++top;
  if (top == y1) return {};
  while (bottom > top && !rowChanged(bottom)) --bottom;
  // An empty column range: left beyond the last column, right before the first. The first changed
  // row sets both ends, and later rows can only widen it.
  int left = span, right = -1;
  for (int y = top; y <= bottom; ++y) {
    if (after.sharesRow(before, y)) continue;
    const uint8_t* ra = before.row(y) + first;
    const uint8_t* rb = after.row(y) + first;
    // Only what lies outside the columns known to change so far is looked at, a span at a time first.
    if (spanDiffers(ra, rb, 0, left, bpp, opaque)) {
      // The span test has already found a difference, so this scan ends at the leftmost one. If
      // left is 40 and this row first differs at column 12, left becomes 12.
      for (int x = 0; x < left; ++x)
        if (differs(ra, rb, x, bpp, opaque)) {
          left = x;
          break;
        }
    }
    // Starting at the larger of the two skips columns already settled. In the first changed row
    // right is still -1, and the columns before left are known to be equal there.
    if (spanDiffers(ra, rb, std::max(right + 1, left), span, bpp, opaque)) {
      for (int x = span - 1; x > right; --x)
        if (differs(ra, rb, x, bpp, opaque)) {
          right = x;
          break;
        }
    }
  }
  if (right < left) return {};
  return {x0 + left, top, right - left + 1, bottom - top + 1};
}

FrameRegion changedRegionAround(const BandedPicture& before, const BandedPicture& after, const FrameRegion& within,
                                const FrameRegion& hole) {
  // Cuts the part of the hole inside the region out of it and joins what changed in the four
  // strips left over. For a region of 100 by 100 at the origin and a hole {20, 30, 40, 50}, these
  // are {0, 0, 100, 30}, {0, 80, 100, 20}, {0, 30, 20, 50} and {60, 30, 40, 50}. They do not
  // overlap, so no pixel is compared twice.
  const int x0 = within.x, y0 = within.y, x1 = within.x + within.width, y1 = within.y + within.height;
  const int hx0 = std::clamp(hole.x, x0, x1), hy0 = std::clamp(hole.y, y0, y1);
  const int hx1 = std::clamp(hole.x + hole.width, hx0, x1), hy1 = std::clamp(hole.y + hole.height, hy0, y1);
  if (hole.isEmpty() || hx1 <= hx0 || hy1 <= hy0) return changedRegion(before, after, within);
  // The strips above and below the hole, and beside it.
  const FrameRegion strips[] = {{x0, y0, x1 - x0, hy0 - y0},
                                {x0, hy1, x1 - x0, y1 - hy1},
                                {x0, hy0, hx0 - x0, hy1 - hy0},
                                {hx1, hy0, x1 - hx1, hy1 - hy0}};
  FrameRegion changed;
  for (const FrameRegion& strip : strips)
    if (!strip.isEmpty()) changed = unionOf(changed, changedRegion(before, after, strip));
  return changed;
}

bool holds(const FrameRegion& outer, const FrameRegion& inner) {
  // Edges may touch: a region holds itself unless it is empty.
  return !inner.isEmpty() && inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;
}

std::optional<Bytes> encodeFrameRegionJpeg(const BandedPicture& picture, const FrameRegion& r) {
  if (r.isEmpty() || r.x < 0 || r.y < 0 || r.x + r.width > picture.pixelWidth() || r.y + r.height > picture.pixelHeight())
    return std::nullopt;
  // Read where the picture keeps its rows.
  const size_t left = size_t(r.x) * picture.bytesPerPixel();
  return imagecodecs::encodeJpegRows(
      picture.format(), r.width, r.height, [&](int y) { return picture.row(r.y + y) + left; }, kFrameJpegQuality);
}

FramePieceWorkers::FramePieceWorkers(int threads) {
  // The threads start running at once and use the mutex, the condition variable and the counters.
  // These are declared before threads_, so they are already constructed by now.
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  // Each holds its writer once this returns: what the workers keep is made whole before any frame is written.
  CondMutexLock lock(mutex_);
  while (keeping_ < threads) changed_.wait(lock.native());
}

FramePieceWorkers::~FramePieceWorkers() {
  {
    MutexLock lock(mutex_);
    // Set under the mutex so that a worker cannot miss it between testing its conditions and going
    // to sleep. A worker busy with a piece finishes it before it sees the flag.
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& t : threads_) t.join();
}

void FramePieceWorkers::run(int count, const std::function<void(int)>& piece) {
  {
    MutexLock lock(mutex_);
    // Only the address is kept. The function stays valid because this call does not return before
    // every piece has been counted as done.
    piece_ = &piece;
    count_ = count;
    next_ = done_ = 0;
  }
  changed_.notify_all();
  CondMutexLock lock(mutex_);
  for (;;) {
    // The caller takes pieces like any worker, so the work gets done even with no threads at all.
    // With a count of 0 the loop ends at once.
    if (next_ < count_) {
      const int i = next_++;
      lock.unlock();
      piece(i);
      lock.lock();
      ++done_;
      continue;
    }
    // All pieces are handed out but some may still be running on workers. The wait sits in a loop
    // because the same condition variable also announces new work, readiness and stopping, and may
    // wake without cause.
    if (done_ == count_) break;
    changed_.wait(lock.native());
  }
  piece_ = nullptr;
}

// Frames are written at zlib's quickest level: they go at once to a page on the same machine.
constexpr int kFrameLevel = 1;

void keepFrameWriter() { imagecodecs::keepPngWriter(kFrameLevel); }

void FramePieceWorkers::work() {
  keepFrameWriter();
  {
    MutexLock lock(mutex_);
    ++keeping_;
  }
  // Wakes the constructor, which waits until every worker has been counted.
  changed_.notify_all();
  CondMutexLock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    // After the last piece is handed out next_ equals count_, so workers sleep here even while
    // piece_ is still set.
    if (!piece_ || next_ >= count_) {
      changed_.wait(lock.native());
      continue;
    }
    const std::function<void(int)>& piece = *piece_;
    const int i = next_++;
    // The piece runs without the mutex; otherwise the pieces would run one after another.
    lock.unlock();
    piece(i);
    lock.lock();
    // Only the last piece to finish needs to wake anyone: the caller in run(), which waits for
    // done_ to reach count_.
    if (++done_ == count_) changed_.notify_all();
  }
}

namespace {

// Pieces of about this many pixels and more are worth a thread of their own.
constexpr int64_t kPiecePixels = 32 * 1024;

std::optional<Bytes> encodeRegionRows(const BandedPicture& picture, const FrameRegion& r, int filter,
                                      FramePieceWorkers* workers) {
  if (r.isEmpty() || r.x < 0 || r.y < 0 || r.x + r.width > picture.pixelWidth() || r.y + r.height > picture.pixelHeight())
    return std::nullopt;
  const size_t left = size_t(r.x) * picture.bytesPerPixel();
  const int64_t pixels = int64_t(r.width) * r.height;
  // One piece per 32768 pixels, at least one, and no more than the workers plus the calling
  // thread. A region of 640 by 480 has 307200 pixels, enough for 9 pieces, but three workers limit
  // it to 4; one of 100 by 100 stays whole.
  const int pieces = workers ? int(std::clamp<int64_t>(pixels / kPiecePixels, 1, workers->threads() + 1)) : 1;
  imagecodecs::RunPieces run;
  if (workers) run = [workers](int count, const std::function<void(int)>& piece) { workers->run(count, piece); };
  // A drawn screen is opaque almost always: written without alpha it is smaller, and quicker to write.
  return imagecodecs::encodePngRows(
      picture.format(), r.width, r.height, [&](int y) { return picture.row(r.y + y) + left; }, kFrameLevel, filter, pieces,
      run);
}

}  // namespace

std::optional<Bytes> encodeFrameRegionCover(const BandedPicture& picture, const FrameRegion& r,
                                            FramePieceWorkers* workers) {
  return encodeRegionRows(picture, r, 1, workers);
}

std::optional<Bytes> encodeFrameRegion(const BandedPicture& picture, const FrameRegion& r, FramePieceWorkers* workers) {
  return encodeRegionRows(picture, r, 0, workers);
}

namespace {

// Whether two lines of one view differ only in the picture version that ends a video view's line
// (" [picture N]", the state every SurfaceView, of whatever class, gives).
bool onlyPictureDiffers(std::string_view a, std::string_view b) {
  // The line without its picture version; whether it had one.
  auto withoutPicture = [](std::string_view& line) {
    // The marker is 10 characters long, hence the offset below. In "Video [picture 12]" it starts
    // at 5, the digits are the 2 characters from 15 on, and "Video" remains. Searching from the
    // end leaves an earlier marker within the text alone.
    const size_t at = line.rfind(" [picture ");
    if (at == std::string_view::npos || line.back() != ']') return false;
    const std::string_view digits = line.substr(at + 10, line.size() - 1 - (at + 10));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    line = line.substr(0, at);
    return true;
  };
  // Both lines are stripped before the test; calling the helper inside the condition could skip
  // the second one. One version is enough, so a view that has just gained its first picture also
  // counts.
  const bool pa = withoutPicture(a), pb = withoutPicture(b);
  return (pa || pb) && a == b;
}

// The rectangle each line's view and everything it holds can draw on: its own reach and that of the lines
// after it that lie deeper.
std::vector<Rect> subtreeReach(const std::vector<ScreenContent::Line>& lines) {
  // Relies on the lines being in tree order, each view followed by what it holds. A line is closed
  // when one of the same or smaller depth arrives, and its finished reach is then added to its
  // parent. With depths 0, 1, 2, 1 the fourth line closes the third into the second, then the
  // second into the first.
  std::vector<Rect> reach(lines.size());
  std::vector<size_t> open;  // the lines whose subtree is still being read, the deepest last
  for (size_t i = 0; i <= lines.size(); ++i) {
    // The extra round past the end uses depth -1, which closes every line still open.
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
  // With nothing changed this is returned as made, with pictures still true, so that flag says
  // something only when the area is not empty.
  ScreenChange change;
  if (before.tail != after.tail) {
    change.area = Screen::mainScreen().statusBarFrame();
    change.pictures = false;
  }
  std::unordered_map<const void*, size_t> earlier;
  earlier.reserve(before.lines.size());
  // Views are matched by address. emplace keeps the first line of a view listed twice, so the
  // second is not marked as kept and its reach counts as changed.
  for (size_t i = 0; i < before.lines.size(); ++i) earlier.emplace(before.lines[i].view, i);
  std::vector<Rect> reachBefore, reachAfter;
  auto reach = [](const ScreenContent& content, std::vector<Rect>& cache, size_t i) {
    // The reaches are computed at the first request and kept, so a comparison where only video
    // pictures changed does not pay for them.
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
    // Kept views must come in rising order of their old positions. From A, B, C to A, X, C the
    // positions are 0 and 2, which is fine; from A, B to B, A they are 1 and then 0, and the
    // comparison gives up. Views that came or went do not disturb the order.
    lastKept = j;
    anyKept = true;
    kept[j] = true;
    const auto& old = before.lines[j];
    if (old.text == line.text && old.depth == line.depth) continue;
    // A video view draws its pictures inside its bounds.
    if (old.depth == line.depth && onlyPictureDiffers(old.text, line.text)) {
      change.area = unionOf(change.area, line.bounds);
      continue;
    }
    // Both reaches are needed: a view that moved uncovers its old place and covers its new one.
    change.area = unionOf(change.area, unionOf(reach(before, reachBefore, j), reach(after, reachAfter, i)));
    change.pictures = false;
  }
  for (size_t j = 0; j < before.lines.size(); ++j) {
    // What is left was in the old content only; the place it occupied now shows something else.
    if (kept[j]) continue;
    change.area = unionOf(change.area, reach(before, reachBefore, j));
    change.pictures = false;
  }
  return change;
}

FrameRegion pixelRegionOf(const Rect& points, float scale, int width, int height) {
  if (points.isEmpty()) return {};
  // The near edges round down and the far edges up, so a partly covered pixel is included. At
  // scale 2, x 10.3 with width 5.1 spans 20.6 to 30.8 and gives pixels 20 to 30, a width of 11.
  const int x0 = std::max(0, int(std::floor(points.x() * scale)));
  const int y0 = std::max(0, int(std::floor(points.y() * scale)));
  const int x1 = std::min(width, int(std::ceil((points.x() + points.width()) * scale)));
  const int y1 = std::min(height, int(std::ceil((points.y() + points.height()) * scale)));
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace platform
