#include "platform/ui/ScreenOrientation.h"

#include <cmath>
#include <optional>

#include "platform/device/Application.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

constexpr double kEpsilon = 1e-3;
// A view counts as covering the screen when its edges are within this many points of the screen's.
constexpr float kCoverSlack = 1;

std::optional<InterfaceOrientation> quarterTurn(const AffineTransform& t) {
  if (std::fabs(t.a) > kEpsilon || std::fabs(t.d) > kEpsilon) return std::nullopt;
  if (std::fabs(t.b - 1) < kEpsilon && std::fabs(t.c + 1) < kEpsilon) return InterfaceOrientation::LandscapeRight;
  if (std::fabs(t.b + 1) < kEpsilon && std::fabs(t.c - 1) < kEpsilon) return InterfaceOrientation::LandscapeLeft;
  return std::nullopt;
}

bool coversScreen(const Rect& r, const Rect& screen) {
  return r.minX() <= screen.minX() + kCoverSlack && r.minY() <= screen.minY() + kCoverSlack &&
         r.maxX() >= screen.maxX() - kCoverSlack && r.maxY() >= screen.maxY() - kCoverSlack;
}

// The frontmost shown view of the tree that is turned a quarter turn over the whole screen.
std::optional<InterfaceOrientation> turnedOverScreen(const View& view, const Rect& screen) {
  if (view.isHidden() || view.alpha() <= 0.01f) return std::nullopt;
  if (auto turn = quarterTurn(view.transform())) {
    if (coversScreen(view.convertRectToView(view.bounds(), nullptr), screen)) return turn;
  }
  const auto& subviews = view.subviews();
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    if (auto turn = turnedOverScreen(**it, screen)) return turn;
  }
  return std::nullopt;
}

}  // namespace

InterfaceOrientation shownInterfaceOrientation() {
  const auto bar = static_cast<InterfaceOrientation>(Application::sharedApplication().statusBarOrientation());
  if (isLandscape(bar)) return bar;
  // The application's own windows decide, the frontmost first; a window that only shows something over
  // part of the screen (the keyboard) is passed over.
  const Rect screen = Screen::mainScreen().bounds();
  const auto windows = Window::windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const Window& window = **it;
    if (window.windowLevel() >= kWindowLevelStatusBar || window.passesTouchesThrough) continue;
    return turnedOverScreen(window, screen).value_or(InterfaceOrientation::Portrait);
  }
  return InterfaceOrientation::Portrait;
}

Size shownScreenSize(InterfaceOrientation o) {
  const Size size = Screen::mainScreen().bounds().size;
  return isLandscape(o) ? Size{size.height, size.width} : size;
}

AffineTransform screenToShownTransform(InterfaceOrientation o) {
  const Size size = Screen::mainScreen().bounds().size;
  AffineTransform t;
  switch (o) {
    case InterfaceOrientation::LandscapeRight:
      // The screen's right side is the picture's top: (x, y) -> (y, W - x).
      t.a = 0, t.b = -1, t.c = 1, t.d = 0, t.tx = 0, t.ty = size.width;
      break;
    case InterfaceOrientation::LandscapeLeft:
      // The screen's left side is the picture's top: (x, y) -> (H - y, x).
      t.a = 0, t.b = 1, t.c = -1, t.d = 0, t.tx = size.height, t.ty = 0;
      break;
    default:
      break;
  }
  return t;
}

Point screenPointFromShown(Point shown, InterfaceOrientation o) {
  return screenToShownTransform(o).inverted().apply(shown);
}

}  // namespace platform
