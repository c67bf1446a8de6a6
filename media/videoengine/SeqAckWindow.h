#pragma once
// Arrivals of the last 64 numbers of one 16-bit, wrapping numbering, answering the byte of an acknowledgement
// that tells which of the eight numbers before the acknowledged one have arrived.
#include <cstdint>

namespace videosdk {

class SeqAckWindow {
 public:
  void mark(uint16_t seq);
  // Bit i set: seq - 1 - i has been marked.
  uint8_t ackBits(uint16_t seq) const;
  static uint16_t seqDiff(uint16_t a, uint16_t b) { return uint16_t(a - b); }

 private:
  uint16_t latest_ = 0;
  uint64_t seen_ = 0;  // bit d: latest - d was marked
  bool valid_ = false;
};

}  // namespace videosdk
