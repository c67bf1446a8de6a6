/*
 * Keeps the latest values in a ring and updates their sum and extremes as each one arrives, so
 * reading the statistics needs no loop. Only the loss of an extreme costs a pass over the ring.
 */
#include "media/base/SampleWindow.h"

#include <algorithm>
#include <climits>

namespace MediaLibrary {

SampleWindow::SampleWindow() : iCapacity(2) { Reset(); }

void SampleWindow::Reset() {
  iMin = INT32_MAX;
  iMax = -1;
  iCount = 0;
  iSum = 0;
  // Add subtracts whatever a slot held, so unused slots must be 0 for the sum to stay right.
  std::fill(iRing, iRing + kMaxCapacity, 0);
}

void SampleWindow::SetCapacity(int32_t n) {
  iCapacity = std::max(2, std::min(n, kMaxCapacity));
  Reset();
}

void SampleWindow::Add(int32_t value) {
  const int32_t slot = static_cast<int32_t>(static_cast<uint32_t>(iCount) % static_cast<uint32_t>(iCapacity));
  const int32_t replaced = iRing[slot];
  iRing[slot] = value;
  if (iCount < iCapacity || (replaced != iMin && replaced != iMax)) {
    iMin = std::min(iMin, value);
    iMax = std::max(iMax, value);
  } else {
    // An extreme left the ring: look at every slot again (the new value is already in place).
    iMin = INT32_MAX;
    iMax = -1;
    for (int32_t i = 0; i < iCapacity; ++i) {
      iMin = std::min(iMin, iRing[i]);
      iMax = std::max(iMax, iRing[i]);
    }
  }
  iSum += static_cast<int64_t>(value) - replaced;
  // With capacity 3 the count becomes 3 + 1 = 4, then 5 below, so the next slot is 2, just as it
  // follows slot 1.
  if (iCount == INT32_MAX)
    iCount = iCapacity + INT32_MAX % iCapacity;  // same ring position, and still past the capacity
  ++iCount;
}

void SampleWindow::GetStats(int32_t* average, int32_t* minimum, int32_t* maximum) const {
  if (minimum) *minimum = iMin;
  if (maximum) *maximum = iMax;
  if (average) {
    const int64_t held = iCount > iCapacity ? iCapacity : iCount;
    *average = held == 0 ? 0 : static_cast<int32_t>(iSum / held);
  }
}

}  // namespace MediaLibrary
