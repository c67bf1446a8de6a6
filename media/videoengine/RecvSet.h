#pragma once
// Recent receive rates of the modified rate control (bytes/s), oldest first.
#include <cstdint>
#include <list>

namespace videosdk {

struct RecvSetData {
  int32_t time = 0;
  int32_t rate = 0;
};

class RecvSet {
 public:
  static constexpr int32_t kUnlimited = 0x20000000;

  // The largest rate; kUnlimited when the set is empty or all rates are 0.
  int32_t max() const;
  // Keeps the two newest entries and appends (now, rate).
  void update(int32_t now, int32_t rate);
  // Collapses the set to one entry: the current maximum when rate is below it, else rate.
  void maximize(int32_t now, int32_t rate);
  void scale(float factor);
  void clear() { entries_.clear(); }
  void reset(int32_t now, int32_t rate);
  const std::list<RecvSetData>& entries() const { return entries_; }

 private:
  std::list<RecvSetData> entries_;
};

}  // namespace videosdk
