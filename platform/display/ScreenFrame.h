#pragma once
#include <optional>

#include "platform/core/Types.h"

namespace platform {

// One frame of the display: the whole screen as renderScreen() draws it, at the screen's scale, as PNG
// bytes; nullopt when it cannot be drawn. Main thread only.
std::optional<Bytes> encodeScreenFrame();

}  // namespace platform
