#pragma once
// What the TCP-friendly send windows need of the control hub: its initial code rate (to seed the rate
// control), its current send rate (to bound it) and the bandwidth samples they report after each feedback.
#include <cstdint>

namespace videosdk {

class ISendRateControl {
 public:
  virtual ~ISendRateControl() = default;
  // Bits per second.
  virtual uint32_t getInitCodeRate() = 0;
  // Bits per second.
  virtual uint32_t getSendRate() = 0;
  // The rate control's instantaneous rate, bytes per second.
  virtual void addBandwidthSample(int32_t bytesPerSecond) = 0;
};

}  // namespace videosdk
