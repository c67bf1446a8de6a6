#pragma once
// The retransmission time-out that the jitter buffer, the downlink resend controller, the receiver and the
// statistics read, as the RTO estimator or holder of a video link provides it.
#include <cstdint>

namespace videosdk {

// A source of a retransmission time-out in milliseconds (a link's estimator, or the peer's reported one).
class IRTOProvider {
 public:
  virtual ~IRTOProvider() = default;
  virtual int32_t rto() = 0;
  virtual int32_t maxRto() = 0;
  virtual int32_t minRto() = 0;
  virtual void resetMaxMinRto() = 0;
};

}  // namespace videosdk
