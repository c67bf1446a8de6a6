#include "platform/display/ScreenFrame.h"

#include "platform/graphics/ImageCodecs.h"
#include "platform/ui/ScreenRenderer.h"

namespace platform {

std::optional<Bytes> encodeScreenFrame(InterfaceOrientation orientation) {
  auto image = renderShownScreen(orientation);
  if (!image) return std::nullopt;
  // Frames go to a page on the same machine at once: speed matters more than their size.
  return imagecodecs::encodePng(image->format(), image->pixelWidth(), image->pixelHeight(), image->pixels(), true);
}

}  // namespace platform
