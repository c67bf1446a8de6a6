#pragma once
// The whole screen drawn as a person sees it (every window in level order, the status bar, upright or turned
// to a landscape) and the texts it shows in reading order, for screen tests, the gallery and the display.
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/ViewController.h"

namespace platform {

// The whole screen as a user sees it: every window on screen in level order at the screen's scale (or
// `scale`), and the status bar as a strip with the time of the platform clock.
std::shared_ptr<Image> renderScreen(float scale = 0);
// The same, as a person sees it holding the phone in `orientation`: turned into a landscape picture (480 ×
// 320 points) so that what the application shows in that landscape reads upright.
std::shared_ptr<Image> renderShownScreen(InterfaceOrientation orientation, float scale = 0);
// The same, only what lies inside `clip` (points of the shown picture, whole pixels at the scale): a picture
// of the clip's size.
std::shared_ptr<Image> renderShownScreen(InterfaceOrientation orientation, const Rect& clip, float scale = 0);
// Whether such a part comes out as the whole drawing has it, pixel for pixel: not where a view turned by
// other than quarter turns reaches into it (its pictures and slanted edges are sampled from the part's
// origin, a little otherwise than from the screen's), nor where the part cuts a view's blurred shadow (see
// View::castsBlurredShadow) or the bounds of a view that clips to a curve (View::clipsToCurve).
bool partDrawsAsWhole(const Rect& clip);
// Writes renderScreen() to a PNG file; false when it cannot be drawn or written.
bool writeScreenPng(const std::string& path, float scale = 0);

// The texts a user reads on the screen in reading order, top to bottom and left to right (hidden and
// transparent views left out).
std::vector<std::string> visibleScreenTexts();

}  // namespace platform
