#pragma once
// A fixed ring of recent non-negative values (per-frame durations in milliseconds) with running minimum,
// maximum and sum. No lock: the owner serialises calls.
// Kept as the base layer's frame-timing window for the codec wrappers; no wrapper keeps that timing yet.
#include <cstdint>

namespace MediaLibrary {

class SampleWindow {
 public:
  static constexpr int32_t kMaxCapacity = 256;

  SampleWindow();

  // Capacity n, bounded to 2..256; empties the window.
  void SetCapacity(int32_t n);
  void Add(int32_t value);
  // Average of the values held (0 when empty), minimum (2147483647 when empty), maximum (-1 when empty).
  void GetStats(int32_t* average, int32_t* minimum, int32_t* maximum) const;

 private:
  void Reset();

  int32_t iMin;
  int32_t iMax;
  int32_t iCount;
  int32_t iCapacity;
  int32_t iRing[kMaxCapacity];
  int64_t iSum;
};

}  // namespace MediaLibrary
