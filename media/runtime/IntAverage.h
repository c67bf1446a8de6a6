#pragma once
// Running average of the last N integers pushed (round-trip times, loss rates). One thread pushes and resets;
// the figures (average, sum, last value) may be read from any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class IntAverage {
 public:
  // A window below 1 is taken as 1.
  explicit IntAverage(int window);

  void push(int32_t v);
  int32_t avg() const { return average_.load(std::memory_order_relaxed); }  // -1 before the first push
  int32_t sum() const { return int32_t(sum_.load(std::memory_order_relaxed)); }
  int32_t last() const { return last_.load(std::memory_order_relaxed); }  // 0 before the first push
  void reset();

 private:
  int32_t window_;
  std::vector<int32_t> values_;
  std::atomic<int64_t> sum_{0};
  std::atomic<int32_t> average_{-1};
  std::atomic<int32_t> last_{0};
  int32_t next_ = 0;
  bool full_ = false;
};
