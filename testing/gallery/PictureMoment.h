#pragma once
// The moment a state is pictured: no toast of an earlier step on the screen, the phone's clock at the time of
// day and at a whole second.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "testing/screen/ScreenDriver.h"

namespace kivotest {

// The toasts on the screen now (they go away by themselves).
using Toasts = std::vector<std::weak_ptr<platform::Object>>;
Toasts visibleToasts(const ScreenDriver& driver);

// The text of a toast on the screen that was among `before` (taken as the state's last action began): a toast
// of an earlier step, which the picture of what the last one did must not carry. Empty when there is none.
std::string toastShownBefore(const ScreenDriver& driver, const Toasts& before);

// How far the phone's clock moves on before the picture, in microseconds: to the first whole second of its
// monotonic time at or after the real time of day (what is drawn by the time, carets and spinners, is then at
// rest, and the status bar reads the time of day); never back, so a clock ahead only goes to its next whole
// second.
int64_t microsToPictureTime(int64_t monotonicMicros, int64_t wallMicros, int64_t realWallMicros);

}  // namespace kivotest
