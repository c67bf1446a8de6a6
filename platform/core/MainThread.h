#pragma once
// For objects that live on the main thread: their entry points assert (in builds with assertions) that the
// caller runs there, since a call from another thread would change their state under the main loop's feet.
#include <cassert>

#include "platform/core/RunLoop.h"

namespace platform {

inline void assertMainThread() { assert(RunLoop::isMainThread() && "called off the main thread"); }

}  // namespace platform
