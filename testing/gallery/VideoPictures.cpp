#include "testing/gallery/VideoPictures.h"

#include <algorithm>

#include "platform/ui/SurfaceView.h"

namespace kivotest {

bool showsVideoPictures(const ScreenDriver& driver, platform::View* inside) {
  const auto surfaces = driver.findAll<platform::SurfaceView>(inside);
  return !surfaces.empty() && std::all_of(surfaces.begin(), surfaces.end(), [](platform::SurfaceView* s) {
    return s->pictureSurface() && s->pictureSurface()->picture();
  });
}

VideoPictureCounts videoPictureCounts(const ScreenDriver& driver, platform::View* inside) {
  VideoPictureCounts counts;
  for (platform::SurfaceView* s : driver.findAll<platform::SurfaceView>(inside))
    if (s->pictureSurface()) counts[s->pictureSurface()] = s->pictureSurface()->version();
  return counts;
}

bool showsVideoPicturesSince(const ScreenDriver& driver, const VideoPictureCounts& before, platform::View* inside) {
  if (!showsVideoPictures(driver, inside)) return false;
  const auto surfaces = driver.findAll<platform::SurfaceView>(inside);
  return std::all_of(surfaces.begin(), surfaces.end(), [&](platform::SurfaceView* s) {
    const auto it = before.find(s->pictureSurface());
    return s->pictureSurface()->version() >= (it == before.end() ? 0 : it->second) + 2;
  });
}

}  // namespace kivotest
