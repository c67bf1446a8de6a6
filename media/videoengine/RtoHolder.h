#pragma once
// The retransmission time-out the peer reported in its latest statistics report.
#include <atomic>
#include <cstdint>

#include "media/videoengine/IRTOProvider.h"

namespace videosdk {

// The RTO from the peer's latest statistics report; written on the network thread, read by the resend
// control and the jitter buffer.
class RtoHolder : public IRTOProvider {
 public:
  int32_t rto() override { return int32_t(value_.load()); }
  int32_t maxRto() override { return int32_t(value_.load()); }
  int32_t minRto() override { return int32_t(value_.load()); }
  void resetMaxMinRto() override {}
  void update(uint32_t rto) { value_.store(rto); }

 private:
  std::atomic<uint32_t> value_{0};
};

}  // namespace videosdk
