/*
 * Remembers visible toasts weakly so a later call can recognise those still showing, and computes
 * the clock's advance before a picture.
 */
#include "testing/gallery/PictureMoment.h"

#include "ui/widgets/MessageBox.h"

namespace kivotest {

Toasts visibleToasts(const ScreenDriver& driver) {
  Toasts out;
  // An expired entry later locks to null, matching no toast found.
  for (ToastView* toast : driver.findAll<ToastView>()) out.push_back(toast->weak_from_this());
  return out;
}

std::string toastShownBefore(const ScreenDriver& driver, const Toasts& before) {
  for (ToastView* toast : driver.findAll<ToastView>())
    for (const auto& earlier : before)
      if (earlier.lock().get() == toast) return toast->text();
  return "";
}

int64_t microsToPictureTime(int64_t monotonicMicros, int64_t wallMicros, int64_t realWallMicros) {
  constexpr int64_t kSecond = 1000000;
  int64_t micros = realWallMicros > wallMicros ? realWallMicros - wallMicros : 0;
  // The outer modulo keeps a whole second at 0; monotonic 5300000, 2500000 behind, adds 200000,
  // giving 2700000.
  micros += (kSecond - (monotonicMicros + micros) % kSecond) % kSecond;
  return micros;
}

}  // namespace kivotest
