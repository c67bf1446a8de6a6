#pragma once
// Which window a finger put down on the screen lands in, for the display's touches and the screen driver.
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace platform {

// The window a finger put down at a point of the screen lands in: the topmost window on screen whose views
// take a touch there (a window that passes touches through on its empty rest, such as the keyboard's, lets
// them reach the windows below); nullptr when nothing takes one.
Window* windowTakingTouchAt(Point screenPoint);

}  // namespace platform
