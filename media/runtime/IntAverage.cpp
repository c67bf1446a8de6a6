#include "media/runtime/IntAverage.h"

IntAverage::IntAverage(int window) : window_(window < 1 ? 1 : window), values_(size_t(window_)) {}

void IntAverage::push(int32_t v) {
  if (full_) sum_ -= values_[size_t(next_)];
  values_[size_t(next_)] = v;
  sum_ += v;
  last_ = v;
  next_ = (next_ + 1) % window_;
  if (!full_ && next_ == 0) full_ = true;
  const int64_t held = full_ ? window_ : next_;
  average_ = int32_t(sum_ / held);  // truncates toward zero
}

void IntAverage::reset() {
  full_ = false;
  next_ = 0;
  sum_ = 0;
  average_ = -1;
  last_ = 0;
}
