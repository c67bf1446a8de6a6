/*
 * Passes the main screen's scale on, so the picture matches the screen's pixels.
 */
#include "ui/shell/navigation/ViewSnapshot.h"

#include "platform/ui/CairoGraphicsContext.h"

std::shared_ptr<platform::Image> takeSnapShot(platform::View& view) {
  return platform::renderViewToImage(view, platform::Screen::mainScreen().scale());
}
