#pragma once
#include <optional>

#include "platform/core/Types.h"
#include "platform/ui/ViewController.h"

namespace platform {

// One frame of the display: the whole screen as renderShownScreen() draws it for a phone held in
// `orientation` (turned into a landscape picture there), at the screen's scale, as PNG bytes; nullopt when
// it cannot be drawn. Main thread only.
std::optional<Bytes> encodeScreenFrame(InterfaceOrientation orientation = InterfaceOrientation::Portrait);

}  // namespace platform
