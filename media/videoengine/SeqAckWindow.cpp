/*
 * Slides a 64-bit history along with the newest number and cuts acknowledgement bytes out of it.
 */
#include "media/videoengine/SeqAckWindow.h"

namespace videosdk {

void SeqAckWindow::mark(uint16_t seq) {
  if (!valid_) {
    latest_ = seq;
    seen_ = 1;
    valid_ = true;
    return;
  }
  const uint16_t d = seqDiff(latest_, seq);
  if (d <= 120) {  // at or behind the newest
    if (d <= 63) seen_ |= uint64_t(1) << d;
    return;
  }
  const uint16_t c = seqDiff(seq, latest_);
  // Shifting by 64 or more is undefined, so such a jump keeps only the new number's bit.
  seen_ = c >= 64 ? 1 : (seen_ << c) | 1;
  latest_ = seq;
}

uint8_t SeqAckWindow::ackBits(uint16_t seq) const {
  const uint16_t d = seqDiff(latest_, seq);
  if (d > 63 || d + 1 >= 64) return 0;
  return uint8_t(seen_ >> (d + 1));
}

}  // namespace videosdk
