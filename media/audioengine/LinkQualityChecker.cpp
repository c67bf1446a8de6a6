#include "media/audioengine/LinkQualityChecker.h"

#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

LinkQualityChecker::LinkQualityChecker()
    : recvAvg_(std::make_unique<IntAverage>(5)), sentAvg_(std::make_unique<IntAverage>(5)) {}

bool LinkQualityChecker::tick() {
  bool ok = true;
  if (noAckTicks_ > 9 || noRecvTicks_ > 9) {
    reset();
    ok = false;
  }
  ++noAckTicks_;
  ++noRecvTicks_;
  return ok;
}

void LinkQualityChecker::onRecvSeq(int seq) {
  noRecvTicks_ = 0;
  if (lastSeq_ == -1) {
    ++sentCount_;
    ++recvCount_;
    lastSeq_ = seq;
  } else if (seq <= lastSeq_) {
    if (int64_t(seq) + 10 >= lastSeq_) return;
    KIVO_RT_LOG('E', "reset seq=%d, lastSeq=%d", seq, lastSeq_);
    reset();
  } else {
    ++recvCount_;
    sentCount_ += int(int64_t(seq) - lastSeq_);
    lastSeq_ = seq;
  }
}

void LinkQualityChecker::updateRtt(int sample) {
  noAckTicks_ = 0;
  rtt_ = rtt_ == -1 ? sample : (sample + 7 * rtt_) / 8;
}

int LinkQualityChecker::getScore() {
  if (sentCount_ == 0) return -1;
  sentAvg_->push(sentCount_);
  recvAvg_->push(recvCount_);
  const int64_t s = sentAvg_->sum();
  const int64_t r = recvAvg_->sum();
  lossRate_ = int(100 - (100 * r + 100) / (s + 2));
  KIVO_RT_LOG('V', "link quality rtt=%d,sendcount=%d,recvcount=%d,lossrate=%d", rtt_, sentCount_, recvCount_,
              lossRate_);
  sentCount_ = 0;
  recvCount_ = 0;
  int factor = 1;
  if (lossRate_ > 35)
    factor = 4;
  else if (lossRate_ > 20)
    factor = 3;
  else if (lossRate_ > 5)
    factor = 2;
  return rtt_ * factor;
}

void LinkQualityChecker::reset() {
  rtt_ = -1;
  sentCount_ = 0;
  recvCount_ = 0;
  lossRate_ = -1;
  lastSeq_ = -1;
  nextSeqNo_ = 0;
  sentAvg_->reset();
  recvAvg_->reset();
  noAckTicks_ = 0;
  noRecvTicks_ = 0;
}

}  // namespace audiosdk
