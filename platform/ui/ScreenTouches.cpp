/*
 * Searches the window list from its end and returns the first window that takes the touch, testing
 * the point in that window's own coordinates.
 */
#include "platform/ui/ScreenTouches.h"

namespace platform {

Window* windowTakingTouchAt(Point p) {
  auto windows = Window::windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    Window* w = *it;
    Point local{p.x - w->frame().x(), p.y - w->frame().y()};
    View* hit = w->hitTest(local, nullptr);
    if (!hit) continue;
    if (hit == w && w->passesTouchesThrough) continue;
    return w;
  }
  return nullptr;
}

}  // namespace platform
