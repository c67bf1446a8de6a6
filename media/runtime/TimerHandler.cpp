/*
 * Fires a timer once its period has elapsed at a check, then counts again from that check's time,
 * so periods missed by a late check are not made up.
 */
#include "media/runtime/TimerHandler.h"

#include "media/runtime/MachClock.h"

namespace kivomobile_network {

std::atomic<uint32_t> currentTimeMs{0};
std::atomic<uint32_t> currentTimeSec{0};

void TimerHandler::InitTimer(int periodSeconds) {
  last.store(uint32_t(kivomobile::MachClock::instance()->tick64() / 1000), std::memory_order_relaxed);
  period.store(uint32_t(periodSeconds), std::memory_order_relaxed);
}

bool TimerHandler::TimerCheck(uint32_t nowSeconds) {
  if (nowSeconds - last.load(std::memory_order_relaxed) < period.load(std::memory_order_relaxed)) return true;
  const bool keep = Timer();
  // Stored after the callback, so an InitTimer made inside Timer() keeps its period but counts
  // from nowSeconds.
  last.store(nowSeconds, std::memory_order_relaxed);
  return keep;
}

void TimerHandler2::InitTimer2(int intervalMs) {
  last = currentTimeMs.load(std::memory_order_relaxed);
  interval = uint32_t(intervalMs);
}

void TimerHandler2::TimerCheck2(uint32_t nowMs) {
  // Unsigned subtraction survives the tick's wrap: last 0xFFFFFFF0 and now 0x10 give 32 ms.
  const uint32_t elapsed = nowMs - last;
  // A difference above 0xEFFFFFFE means last lies ahead of now (set from another loop's newer reading).
  if (elapsed >= interval && elapsed <= 0xEFFFFFFEu) {
    Timer2();
    last = nowMs;
  }
}

}  // namespace kivomobile_network
