#pragma once
// The retransmission time-out estimate of the link to the video proxy, fed by the acknowledgements of the
// peer: a smoothed round trip and its variation, plus a back-off that late acknowledgements raise.
#include <atomic>
#include <cstdint>

#include "media/videoengine/IRTOProvider.h"

namespace videosdk {

class CalcRTO : public IRTOProvider {
 public:
  static constexpr int32_t kMaxSampleMs = 60000;

  int32_t rto() override { return rto_.load(); }
  int32_t maxRto() override { return maxRto_.load(); }
  int32_t minRto() override { return minRto_.load(); }
  void resetMaxMinRto() override {
    maxRto_ = 100;
    minRto_ = 1000;
  }
  // sendTime: the engine clock (ms) when the acknowledged packet was sent; extra: the send window's answer
  // for that acknowledgement. Called on the network thread only.
  void update(uint32_t sendTime, int32_t extra);

  int32_t srtt() const { return srtt_; }
  int32_t rttvar() const { return rttvar_; }
  int32_t backoff() const { return backoff_; }

 private:
  int32_t srtt_ = 200;
  int32_t rttvar_ = 0;
  int32_t backoff_ = 0;
  std::atomic<int32_t> rto_{1000};
  std::atomic<int32_t> maxRto_{100};
  std::atomic<int32_t> minRto_{1000};
};

}  // namespace videosdk
