#pragma once
// Whether the screen shows its video yet: the gallery draws a playing video only once it has a picture, and
// one drawn for the screen as it is now.
#include <map>
#include <memory>

#include "platform/graphics/YuvCanvas.h"
#include "platform/ui/View.h"
#include "testing/screen/ScreenDriver.h"

namespace kivotest {

// A video surface is visible and each visible one has been given a picture (a surface that has shown
// nothing yet draws the black behind it).
bool showsVideoPictures(const ScreenDriver& driver, platform::View* inside = nullptr);

// How many pictures each visible video surface has been given so far.
using VideoPictureCounts = std::map<std::shared_ptr<platform::PictureSurface>, uint64_t>;
VideoPictureCounts videoPictureCounts(const ScreenDriver& driver, platform::View* inside = nullptr);

// As showsVideoPictures, with every visible surface given two pictures since the counts were taken: the
// second is drawn wholly after, for the screen as it was then (the first may have been under way before, and
// a surface keeps its last picture as the screen turns or resizes until the next is drawn).
bool showsVideoPicturesSince(const ScreenDriver& driver, const VideoPictureCounts& before,
                             platform::View* inside = nullptr);

}  // namespace kivotest
