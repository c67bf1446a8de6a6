#pragma once
// The error-correction configuration chosen by the control hub and applied by the FEC generator from the next
// frame on. fecCalType: low nibble the code for I frames, high nibble for P frames (0x02/0x20 groups of five,
// 0x01/0x10 grids); fecRedundancy: the share of parity in the send rate.
#include <cstdint>

namespace videosdk {

struct FecConfig {
  uint8_t fecCalType = 0;
  float fecRedundancy = 0.0f;

  void copyTo(FecConfig& other) const { other = *this; }
};

}  // namespace videosdk
