#pragma once
// Whether the screen shows its video yet: the gallery draws a playing video only once it has a picture.
#include "platform/ui/View.h"
#include "testing/screen/ScreenDriver.h"

namespace kivotest {

// A video surface is visible and each visible one has been given a picture (a surface that has shown
// nothing yet draws the black behind it).
bool showsVideoPictures(const ScreenDriver& driver, platform::View* inside = nullptr);

}  // namespace kivotest
