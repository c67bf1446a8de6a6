#include "platform/ui/ScreenRenderer.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/device/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/CairoGraphicsContext.h"
#include "platform/ui/ScreenOrientation.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

void drawStatusBar(GraphicsContext& context) {
  const Rect bar = Screen::mainScreen().statusBarFrame();
  if (bar.isEmpty() || !context.mayDraw(bar)) return;
  context.saveState();
  context.setFillColor(Color::black());
  context.fillRect(bar);
  DateFormatter formatter("HH:mm");
  context.setFillColor(Color::whiteColor());
  context.drawText(formatter.stringFromDate(Date::now()), bar.insetBy(0, 3), Font::boldSystemFontOfSize(12),
                   LineBreakMode::Clip, TextAlignment::Center);
  context.restoreState();
}

struct PlacedText {
  float top, left;
  std::string text;
};

void collectTexts(const View& view, std::vector<PlacedText>& out) {
  if (view.isHidden() || view.alpha() <= 0.01f) return;
  const Rect r = view.convertRectToView(view.bounds(), nullptr);
  for (auto& t : view.visibleTexts()) out.push_back(PlacedText{r.minY(), r.minX(), t});
  for (auto& sub : view.subviews()) collectTexts(*sub, out);
}

}  // namespace

std::shared_ptr<Image> renderScreen(float scale) { return renderShownScreen(InterfaceOrientation::Portrait, scale); }

namespace {

std::shared_ptr<Image> renderClipped(InterfaceOrientation orientation, const Rect* clip, float scale) {
  Screen& screen = Screen::mainScreen();
  if (scale <= 0) scale = screen.scale();
  Window::layoutAll();
  // A part of the upright screen that one opaque view covers: what lies under it is not drawn.
  const std::vector<Window*> windows = Window::windows();
  const Window* coveringWindow = nullptr;
  const View* covering = nullptr;
  if (clip && orientation == InterfaceOrientation::Portrait) {
    for (auto it = windows.rbegin(); it != windows.rend() && !covering; ++it) {
      const Rect f = (*it)->frame();
      covering = (*it)->coveringView(*clip, AffineTransform::translation(f.x(), f.y()));
      if (covering) coveringWindow = *it;
    }
  }
  // A clipped drawing is as large as its clip, and the screen is drawn moved to it; a covered one needs no
  // ground.
  CairoGraphicsContext context(clip ? clip->size : shownScreenSize(orientation), scale, covering == nullptr);
  CurrentContextScope scope(context);
  context.setCoveringView(covering);
  if (clip) context.concatTransform(AffineTransform::translation(-clip->x(), -clip->y()));
  // Shadows fall as in the whole picture, wherever it is cut.
  const Size shown = shownScreenSize(orientation);
  context.setWholeArea(Rect(0, 0, shown.width, shown.height));
  context.concatTransform(screenToShownTransform(orientation));
  bool barDrawn = false;
  bool beneath = coveringWindow != nullptr;
  for (Window* window : windows) {
    if (window == coveringWindow) beneath = false;
    // The status bar sits above the normal windows and below alerts.
    if (!barDrawn && window->windowLevel() >= kWindowLevelStatusBar) {
      if (!beneath) drawStatusBar(context);
      barDrawn = true;
    }
    if (beneath) continue;
    context.saveState();
    const Rect f = window->frame();
    context.concatTransform(AffineTransform::translation(f.x(), f.y()));
    window->drawHierarchy(context);
    context.restoreState();
  }
  if (!barDrawn) drawStatusBar(context);
  return context.takeImage();
}

}  // namespace

std::shared_ptr<Image> renderShownScreen(InterfaceOrientation orientation, float scale) {
  return renderClipped(orientation, nullptr, scale);
}

std::shared_ptr<Image> renderShownScreen(InterfaceOrientation orientation, const Rect& clip, float scale) {
  return renderClipped(orientation, &clip, scale);
}

namespace {

// A turn that maps rows to rows or to columns (none, a quarter, a half, three quarters, mirrored or scaled).
bool axisAligned(const AffineTransform& t) {
  constexpr double kNone = 1e-9;
  return (std::fabs(t.b) < kNone && std::fabs(t.c) < kNone) || (std::fabs(t.a) < kNone && std::fabs(t.d) < kNone);
}

// Whether a visible view in the tree under `view` (at `toScreen`) is turned askew and reaches into `clip`,
// casts a blurred shadow that `clip` cuts (drawn alone, the part would blur only what lies in it), or clips
// what it draws to a curve that `clip` cuts.
bool turnedInto(const View& view, const AffineTransform& toScreen, const Rect& clip) {
  if (view.isHidden() || view.alpha() <= 0) return false;
  if (view.castsBlurredShadow()) {
    const Rect reach = view.reachOnScreen(true);
    if (reach.intersects(clip) && !clip.contains(reach)) return true;
  }
  if (view.clipsToCurve() && axisAligned(toScreen)) {
    const Rect box = toScreen.apply(view.bounds());
    if (box.intersects(clip) && !clip.contains(box)) return true;
  }
  if (!axisAligned(toScreen)) {
    // Everything it holds is turned with it; what it holds reaches past its bounds unless it clips to them.
    if (!view.clipsToBounds()) return true;
    return toScreen.apply(view.bounds()).insetBy(-2, -2).intersects(clip);
  }
  for (const auto& sub : view.subviews()) {
    const Rect b = sub->bounds();
    // Into the holder's bounds: the sub-view's bounds' middle at its centre, turned by its own transform.
    const AffineTransform into = AffineTransform::translation(-b.midX(), -b.midY())
                                     .concat(sub->transform())
                                     .concat(AffineTransform::translation(sub->center().x, sub->center().y))
                                     .concat(toScreen);
    if (turnedInto(*sub, into, clip)) return true;
  }
  return false;
}

}  // namespace

bool partDrawsAsWhole(const Rect& clip) {
  for (Window* window : Window::windows()) {
    const Rect f = window->frame();
    if (turnedInto(*window, AffineTransform::translation(f.x(), f.y()), clip)) return false;
  }
  return true;
}

bool writeScreenPng(const std::string& path, float scale) {
  auto image = renderScreen(scale);
  if (!image) return false;
  auto png = image->pngRepresentation();
  if (!png) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return static_cast<bool>(out);
}

std::vector<std::string> visibleScreenTexts() {
  std::vector<PlacedText> placed;
  for (Window* window : Window::windows()) collectTexts(*window, placed);
  // Reading order: by line (tops within a few points share one), then from the left.
  std::stable_sort(placed.begin(), placed.end(), [](const PlacedText& a, const PlacedText& b) {
    if (std::fabs(a.top - b.top) > 4) return a.top < b.top;
    return a.left < b.left;
  });
  std::vector<std::string> out;
  for (auto& p : placed) out.push_back(std::move(p.text));
  return out;
}

}  // namespace platform
