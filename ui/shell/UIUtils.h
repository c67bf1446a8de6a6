#pragma once
// Geometry helpers for views laid over a screen turned a quarter turn (unused so far).
#include "platform/ui/Geometry.h"

// Geometry for views laid over a screen that is turned by a quarter turn.
// No view is laid over a turned screen this way yet; it stays as the shell's helper for such views.
class UIUtils {
 public:
  // The origin that keeps a view of `size`, placed at `fullScrnPos` in full-screen portrait coordinates,
  // centred on the turned image of its portrait centre (to the left or to the right), within the main
  // screen's application frame.
  static platform::Point knGetLandscapePos(platform::Size size, platform::Point fullScrnPos, bool turnLeft);
};
