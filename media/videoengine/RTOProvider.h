#pragma once
// The sender's retransmission time-out, read by its send window before each resend decision.
#include <cstdint>

namespace videosdk {

class RTOProvider {
 public:
  virtual ~RTOProvider() = default;
  // Current retransmission time-out in milliseconds.
  virtual int32_t rto() = 0;
};

}  // namespace videosdk
