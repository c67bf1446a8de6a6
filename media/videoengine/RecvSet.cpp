/*
 * Holds at most three timed rates and answers with the largest; update slides the set along, while
 * maximize and reset collapse it to one entry.
 */
#include "media/videoengine/RecvSet.h"

#include <algorithm>

namespace videosdk {

int32_t RecvSet::max() const {
  int32_t m = 0;
  for (const auto& e : entries_) m = std::max(m, e.rate);
  return m == 0 ? kUnlimited : m;
}

void RecvSet::update(int32_t now, int32_t rate) {
  while (entries_.size() > 2) entries_.pop_front();
  entries_.push_back({now, rate});
}

void RecvSet::maximize(int32_t now, int32_t rate) {
  // Without the kUnlimited test, an empty set would store that marker as if it were a measured
  // rate.
  const int32_t m = max();
  reset(now, m != kUnlimited && rate < m ? m : rate);
}

void RecvSet::scale(float factor) {
  for (auto& e : entries_) e.rate = int32_t(float(e.rate) * factor);
}

void RecvSet::reset(int32_t now, int32_t rate) {
  entries_.clear();
  entries_.push_back({now, rate});
}

}  // namespace videosdk
