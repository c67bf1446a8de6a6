#include "platform/display/ScreenFrame.h"

#include "platform/ui/ScreenRenderer.h"

namespace platform {

std::optional<Bytes> encodeScreenFrame() {
  auto image = renderScreen();
  if (!image) return std::nullopt;
  return image->pngRepresentation();
}

}  // namespace platform
