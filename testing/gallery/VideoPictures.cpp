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

}  // namespace kivotest
