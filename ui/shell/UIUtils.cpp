/*
 * Turns a portrait position into the view's origin on the turned screen.
 */
#include "ui/shell/UIUtils.h"

#include "platform/ui/View.h"

platform::Point UIUtils::knGetLandscapePos(platform::Size size, platform::Point fullScrnPos, bool turnLeft) {
  const platform::Rect frame = platform::Screen::mainScreen().applicationFrame();
  const float W = frame.size.width;
  const float H = frame.size.height;
  const float w = size.width;
  const float h = size.height;
  const float x = fullScrnPos.x;
  const float y = fullScrnPos.y;
  // With W = 320, a 100 by 40 view at (10, 20) goes to (320 - 20 - 70, 10 + 30) = (230, 40).
  if (turnLeft) return platform::Point{W - y - (w + h) / 2, x + (w - h) / 2};
  return platform::Point{y + (h - w) / 2, H - x - (w + h) / 2};
}
