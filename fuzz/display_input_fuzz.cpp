// The display page's input events as the display's HTTP side receives them. An event read must be one the
// delivery can take: a point within bounds, a text that is not empty.
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/display/DisplayInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  auto event = platform::parseDisplayInputEvent(body);
  if (!event) return 0;
  using Type = platform::DisplayInputEvent::Type;
  if (event->type == Type::Touch && (!std::isfinite(event->point.x) || !std::isfinite(event->point.y) ||
                                     std::fabs(event->point.x) > 10000 || std::fabs(event->point.y) > 10000)) {
    __builtin_trap();
  }
  if ((event->type == Type::Text || event->type == Type::Paste) && event->text.empty()) __builtin_trap();
  return 0;
}
