#pragma once
// The way the phone is held to read what its screen shows (portrait or a landscape, by the status bar or by a
// turned screen), and the mapping between screen points and the picture seen that way, for the display.
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

namespace platform {

// The way a person holds the phone to read what its screen shows. The application turns to a landscape
// either by the status bar's orientation (the interface's own, which alerts and the keyboard follow) or,
// its interface staying portrait, by turning a screen's view a quarter turn over the whole screen (the
// broadcast screen in its shell); either way the phone is held so that what is shown reads upright. A view
// turned by +π/2 faces the screen's right side with its top: landscape right (the home button on the
// right); by −π/2, landscape left. Upside down and everything else count as portrait. Main thread only.
InterfaceOrientation shownInterfaceOrientation();

inline bool isLandscape(InterfaceOrientation o) {
  return o == InterfaceOrientation::LandscapeRight || o == InterfaceOrientation::LandscapeLeft;
}
// The screen's size in points as seen in the orientation: its sides swapped in a landscape (480 × 320).
Size shownScreenSize(InterfaceOrientation o);
// From the screen's points to the points of the picture seen in the orientation, turned so that the
// application's landscape reads upright; the identity in portrait.
AffineTransform screenToShownTransform(InterfaceOrientation o);
// A point of that picture on the screen.
Point screenPointFromShown(Point shown, InterfaceOrientation o);

}  // namespace platform
