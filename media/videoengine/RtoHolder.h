#pragma once
// Retransmission time-outs as the engine's parts read them, and a holder of the one the peer reported.
#include <atomic>
#include <cstdint>

namespace videosdk {

class IRTOProvider {
 public:
  virtual ~IRTOProvider() = default;
  virtual int32_t rto() = 0;  // ms
  virtual int32_t maxRto() = 0;
  virtual int32_t minRto() = 0;
  virtual void resetMaxMinRto() = 0;
};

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
