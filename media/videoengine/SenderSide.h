#pragma once
// The sending half of TCP-friendly rate control: round-trip time, the equation rate, the allowed rate X and
// the instantaneous rate X_inst that paces the send window, and the no-feedback timer. Rates in bytes/s,
// times in engine milliseconds, p in 1/10000.
#include <cstdint>

namespace videosdk {

class ISendRateControl;

struct SenderSideStats {
  int32_t rtt_ms = 0;
  int32_t allowed_rate_bytes_per_s = 0;
  int32_t inst_rate_bytes_per_s = 0;
  int32_t calc_rate_bytes_per_s = 0;
  int32_t loss_event_rate_per_10000 = 0;
  uint32_t no_feedback_expiries = 0;  // lifetime
};

class SenderSide {
 public:
  SenderSide() = default;
  virtual ~SenderSide() = default;

  void setControl(ISendRateControl* control) { control_ = control; }
  // Both in bits per second.
  virtual void initParam(int32_t x, int32_t xInst);
  void onPacketSent(int32_t seq, int32_t size);
  void checkNoFeedbackTimer();
  void updateRtt(int32_t sendTime, int32_t delay);
  virtual void onFeedback(int32_t seq, int32_t rate, int32_t p);

  int32_t rtt() const { return rtt_; }
  int32_t instRate() const { return instRate_; }
  int32_t allowedRate() const { return allowedRate_; }
  int32_t calcRate() const { return calcRate_; }
  int32_t packetSize() const { return packetSize_; }
  void setPacketSize(int32_t size) { packetSize_ = size; }
  SenderSideStats stats() const;

 protected:
  virtual int32_t timerInterval();
  virtual void onTimerExpired(int32_t now);
  void updateRate();
  void smoothRtt(int32_t now, int32_t sample);
  // X_inst from X by the oscillation factor R_sqmean / sqrt(R_sample) over whole roots, at least 125.
  int32_t oscillationRate(int32_t allowed) const;

  ISendRateControl* control_ = nullptr;
  int32_t rtt_ = 1000;
  int32_t rttSqrtMeanTenths_ = -1;  // smoothed whole square root of the samples, in tenths
  int32_t rttSample_ = -1;
  int32_t calcRate_ = -1;
  int32_t allowedRate_ = -1;
  int32_t instRate_ = -1;
  int32_t packetSize_ = -1;
  int32_t lastIncreaseTime_ = -1;
  int32_t feedbackTime_ = -1;
  int32_t lossEventRate_ = 0;
  int32_t noFeedbackInterval_ = -1;
  int32_t timerStart_ = -1;
  int32_t timerFirstSeq_ = 0;
  bool noFeedbackYet_ = true;
  int32_t outstandingBytes_ = 0;
  uint32_t expiries_ = 0;
};

}  // namespace videosdk
