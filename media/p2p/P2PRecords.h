#pragma once
// Small value records of the peer statistics: a running mean of delay samples, the three send counters at
// the head of the statistics collector, and the marshallable status of one sub-stream.
#include <cstdint>
#include <vector>

#include "media/runtime/Sox.h"

// Mean of delay samples. The total wraps modulo 2^32 like the counters it mirrors.
class DelayCalculator {
 public:
  DelayCalculator() = default;
  void reset() { total_ = 0, count_ = 0; }
  void addDelay(uint32_t d) { total_ += d, count_ += 1; }
  // 0 without samples, else total / count.
  uint32_t getDelay() const { return count_ == 0 ? 0 : total_ / count_; }
  uint32_t total() const { return total_; }
  uint32_t count() const { return count_; }

 private:
  uint32_t total_ = 0;
  uint32_t count_ = 0;
};

struct VideoSendCountInfo {
  uint32_t values[3] = {0, 0, 0};
};

namespace protocol::session {

// Wire form: u16, u32, u32 count + u32 items, u32, u16 (16 bytes with an empty list).
struct SubStreamStatus : public sox::Marshallable {
  uint16_t first = 0;
  uint32_t second = 0;
  std::vector<uint32_t> values;
  uint32_t third = 0;  // the collector keeps the sub-stream's running average delay here
  uint16_t fourth = 0;

  void reset() { *this = SubStreamStatus{}; }
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::session
