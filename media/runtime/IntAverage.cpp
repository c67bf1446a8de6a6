#include "media/runtime/IntAverage.h"

IntAverage::IntAverage(int window) : window_(window < 1 ? 1 : window), values_(size_t(window_)) {}

void IntAverage::push(int32_t v) {
  int64_t sum = sum_.load(std::memory_order_relaxed);
  if (full_) sum -= values_[size_t(next_)];
  values_[size_t(next_)] = v;
  sum += v;
  sum_.store(sum, std::memory_order_relaxed);
  last_.store(v, std::memory_order_relaxed);
  next_ = (next_ + 1) % window_;
  if (!full_ && next_ == 0) full_ = true;
  const int64_t held = full_ ? window_ : next_;
  average_.store(int32_t(sum / held), std::memory_order_relaxed);  // truncates toward zero
}

void IntAverage::reset() {
  full_ = false;
  next_ = 0;
  sum_.store(0, std::memory_order_relaxed);
  average_.store(-1, std::memory_order_relaxed);
  last_.store(0, std::memory_order_relaxed);
}
