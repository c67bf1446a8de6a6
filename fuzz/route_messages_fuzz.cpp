// The reader of the kernel's route dump (netlink route messages) that finds the default route.
#include <cstdint>

#include "platform/device/Reachability.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto route = platform::Reachability::defaultRouteFromMessages(data, size);
  if (route && route->gateway.size() > size) __builtin_trap();
  return 0;
}
