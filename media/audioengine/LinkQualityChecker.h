#pragma once
// Turns numbered keep-alives and their answers into one score per path: the smoothed round trip in ms,
// times 1 to 4 by the loss of the other side's keep-alives (-1 while the other side sent nothing in the
// current window). Ten ticks without an answer, or without a keep-alive from the other side, reset it.
#include <cstdint>
#include <memory>

#include "media/runtime/IntAverage.h"

namespace audiosdk {

class LinkQualityChecker {
 public:
  LinkQualityChecker();

  uint32_t nextSeq() { return nextSeqNo_++; }
  // One tick per keep-alive sent; false (after a reset) when ten went by in silence.
  bool tick();
  void onRecvSeq(int seq);
  void updateRtt(int sample);
  int getScore();
  void reset();

  int rtt() const { return rtt_; }
  int lossRate() const { return lossRate_; }
  int sentCount() const { return sentCount_; }
  int recvCount() const { return recvCount_; }
  int noAckTicks() const { return noAckTicks_; }
  int noRecvTicks() const { return noRecvTicks_; }

 private:
  int noRecvTicks_ = 0;
  int noAckTicks_ = 0;
  int rtt_ = -1;
  int lastSeq_ = -1;
  int recvCount_ = 0;
  int sentCount_ = 0;
  std::unique_ptr<IntAverage> recvAvg_;
  std::unique_ptr<IntAverage> sentAvg_;
  int lossRate_ = 0;
  uint32_t nextSeqNo_ = 0;
};

}  // namespace audiosdk
