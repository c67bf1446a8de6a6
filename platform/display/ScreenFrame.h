#pragma once
// The display's frames: the shown screen drawn and encoded (PNG, stored PNG or JPEG), the region that changed
// between two drawn screens, and the changes that are only video pictures; for the web display and its benches.
#include <memory>
#include <optional>
#include <string>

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
Rect unionOf(const Rect& a, const Rect& b);

// The smallest region that holds every pixel whose colour differs between two drawn screens of one size and
// format (an empty region when they are alike); the whole of `after` when their sizes or formats differ.
// Any thread.
FrameRegion changedRegion(const Image& before, const Image& after);
// The same, looking only inside `within` (a region of `after`), where the caller knows all change lies.
FrameRegion changedRegion(const Image& before, const Image& after, const FrameRegion& within);

// A region of a drawn screen as PNG bytes, in libpng's fast mode (frames go at once to a page on the same
// machine: speed matters more than size); nullopt when the region is not inside the image. Any thread.
std::optional<Bytes> encodeFrameRegion(const Image& image, const FrameRegion& region);
// The same as PNG without compression (exact, and written many times quicker than compressed): for
// regions that hold video pictures with what lies around and over them. Any thread.
std::optional<Bytes> encodeFrameRegionStored(const Image& image, const FrameRegion& region);
// The same as JPEG at kFrameJpegQuality: for regions that hold video pictures alone. Any thread.
constexpr int kFrameJpegQuality = 90;
std::optional<Bytes> encodeFrameRegionJpeg(const Image& image, const FrameRegion& region);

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

// `under` with `region` of it replaced by `over`, a picture of the region's size; nullptr when it does not fit.
std::shared_ptr<const Image> drawnOver(const Image& under, const Image& over, const FrameRegion& region);

}  // namespace platform
