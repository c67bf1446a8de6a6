#pragma once
// Running average of the last N integers pushed (round-trip times, loss rates).
#include <cstddef>
#include <cstdint>
#include <vector>

class IntAverage {
 public:
  // A window below 1 is taken as 1.
  explicit IntAverage(int window);

  void push(int32_t v);
  int32_t avg() const { return average_; }  // -1 before the first push
  int32_t sum() const { return int32_t(sum_); }
  int32_t last() const { return last_; }  // 0 before the first push
  void reset();

 private:
  int32_t window_;
  std::vector<int32_t> values_;
  int64_t sum_ = 0;
  int32_t average_ = -1;
  int32_t last_ = 0;
  int32_t next_ = 0;
  bool full_ = false;
};
