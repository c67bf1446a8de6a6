#pragma once
// The display's frames: the shown screen drawn and encoded (PNG, stored PNG or JPEG), the region that changed
// between two drawn screens, and the changes that are only video pictures; for the web display and its benches.
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Types.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ScreenRecorder.h"
#include "platform/ui/ViewController.h"

namespace platform {

// One frame of the display: the whole screen as renderShownScreen() draws it for a phone held in
// `orientation` (turned into a landscape picture there), at the screen's scale, as PNG bytes; nullopt when
// it cannot be drawn. Main thread only.
std::optional<Bytes> encodeScreenFrame(InterfaceOrientation orientation = InterfaceOrientation::Portrait);

// A rectangle of a frame, in pixels.
struct FrameRegion {
  int x = 0, y = 0, width = 0, height = 0;
  bool isEmpty() const { return width <= 0 || height <= 0; }
  bool operator==(const FrameRegion&) const = default;
};
// The smallest region holding both (points for rectangles).
FrameRegion unionOf(const FrameRegion& a, const FrameRegion& b);
// Whether `inner` lies inside `outer` (an empty region lies nowhere).
bool holds(const FrameRegion& outer, const FrameRegion& inner);
Rect unionOf(const Rect& a, const Rect& b);

// A drawn screen kept as bands of rows, each band shared with the drawings before it that left it alone: a
// drawing over another copies only the bands it touches, and rows of one band in two pictures are alike
// without being compared. Immutable once made; any thread.
class BandedPicture {
 public:
  static constexpr int kBandRows = 16;
  // Over the image's own pixels (nothing is copied); nullptr without an image.
  static std::shared_ptr<const BandedPicture> of(std::shared_ptr<const Image> image);
  // This picture with `region` replaced by `part`, a picture of the region's size and format; nullptr when
  // it does not fit. The bands a part as wide as the picture covers whole are its own rows, not copies
  // (the part is kept with them and must not change; at most kKeptParts parts are kept so at a time).
  std::shared_ptr<const BandedPicture> drawnOver(const std::shared_ptr<const Image>& part,
                                                 const FrameRegion& region) const;
  static constexpr int kKeptParts = 4;

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  Image::Format format() const { return format_; }
  double scale() const { return scale_; }
  size_t bytesPerPixel() const { return format_ == Image::Format::Gray8 ? 1 : 4; }
  // The pixels of row y, bytesPerPixel() each.
  const uint8_t* row(int y) const;
  // Whether row y is the same memory in both (and so alike).
  bool sharesRow(const BandedPicture& other, int y) const;
  // The rows of a region one after the other; nullopt when the region is not inside the picture.
  std::optional<Bytes> pixelsOf(const FrameRegion& region) const;
  // The whole as an image.
  std::shared_ptr<const Image> image() const;

 private:
  struct Band {
    std::shared_ptr<const void> owner;
    const uint8_t* data = nullptr;  // its first row; rows follow at rowBytes_
    bool ofPart = false;            // rows of a part drawn over, not a copy
  };
  BandedPicture() = default;
  int width_ = 0, height_ = 0;
  Image::Format format_ = Image::Format::Argb32;
  double scale_ = 1;
  size_t rowBytes_ = 0, stride_ = 0;  // a row's pixels, and the distance between rows inside a band
  std::vector<Band> bands_;
};

// The smallest region that holds every pixel whose colour differs between two drawn screens of one size and
// format (an empty region when they are alike); the whole of `after` when their sizes or formats differ.
// Any thread.
FrameRegion changedRegion(const BandedPicture& before, const BandedPicture& after);
// The same, looking only inside `within` (a region of `after`), where the caller knows all change lies.
FrameRegion changedRegion(const BandedPicture& before, const BandedPicture& after, const FrameRegion& within);
// The same, leaving out what changed inside `hole`: the smallest region that holds every change of `within`
// lying outside the hole (it may reach into the hole).
FrameRegion changedRegionAround(const BandedPicture& before, const BandedPicture& after, const FrameRegion& within,
                                const FrameRegion& hole);

// Threads that write the pieces of a large frame together with the thread that asks for it.
class FramePieceWorkers {
 public:
  explicit FramePieceWorkers(int threads);
  ~FramePieceWorkers();
  FramePieceWorkers(const FramePieceWorkers&) = delete;
  FramePieceWorkers& operator=(const FramePieceWorkers&) = delete;
  int threads() const { return int(threads_.size()); }
  // Runs piece(0), ..., piece(count - 1), the caller taking its share; returns once all have run. One caller
  // at a time.
  void run(int count, const std::function<void(int)>& piece);

 private:
  void work();
  Mutex mutex_;
  std::condition_variable changed_;
  const std::function<void(int)>* piece_ GUARDED_BY(mutex_) = nullptr;
  int count_ GUARDED_BY(mutex_) = 0, next_ GUARDED_BY(mutex_) = 0, done_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  int keeping_ GUARDED_BY(mutex_) = 0;  // workers that hold their writer
  std::vector<std::thread> threads_;
};

// Makes the calling thread, one that writes frames all its life, keep its PNG writer from now on (each of
// FramePieceWorkers' threads does): what it keeps is then made before its first frame, not at whatever frame
// first hands it a piece.
void keepFrameWriter();

// A region of a drawn screen as PNG bytes, quick to write (no row filters, zlib's quickest level: frames go
// at once to a page on the same machine, speed matters more than size), a large one in pieces on `workers`
// when given; nullopt when the region is not inside the picture. Any thread.
std::optional<Bytes> encodeFrameRegion(const BandedPicture& picture, const FrameRegion& region,
                                       FramePieceWorkers* workers = nullptr);
// The same with each row filtered (exact, a fraction of the stored size for a camera's picture, where no
// filter hardly compresses): for regions that hold video pictures with what lies around and over them.
std::optional<Bytes> encodeFrameRegionCover(const BandedPicture& picture, const FrameRegion& region,
                                            FramePieceWorkers* workers = nullptr);
// The same as JPEG at kFrameJpegQuality: for regions that hold video pictures alone. Any thread.
constexpr int kFrameJpegQuality = 90;
std::optional<Bytes> encodeFrameRegionJpeg(const BandedPicture& picture, const FrameRegion& region);

// Where the screen changed between two looks at its content (ScreenRecorder::screenContent), in screen
// points: the reach of every view that came, went or shows something else, with all it holds; nullopt when
// it cannot be told (another screen on top, an alert, the keyboard, views drawn in another order: the whole
// screen). `pictures` when all that changed is the picture of video views (SurfaceView and its kinds), each
// drawn inside its own frame.
struct ScreenChange {
  Rect area;
  bool pictures = true;
};
std::optional<ScreenChange> screenChange(const ScreenContent& before, const ScreenContent& after);

// The pixels of a region in points at `scale`, rounded out to whole pixels and kept inside width x height.
FrameRegion pixelRegionOf(const Rect& points, float scale, int width, int height);

}  // namespace platform
