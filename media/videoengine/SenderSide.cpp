#include "media/videoengine/SenderSide.h"

#include <algorithm>
#include <cmath>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/ISendRateControl.h"
#include "media/videoengine/TcpFriendlyEquation.h"

namespace videosdk {

namespace {

int32_t nowMs() { return int32_t(kivomobile::MachClock::instance()->tick()); }

constexpr int32_t kMinRate = 125;
constexpr int32_t kTimerFeedbackWindow = 1000;

int32_t clampRate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The whole square root of a round-trip sample of at least 1 ms.
int32_t sampleRoot(int32_t sampleMs) { return int32_t(std::sqrt(double(std::max(sampleMs, int32_t(1))))); }

// Nine tenths of the mean and one tenth of the new value, moving at least one unit toward the value: plain
// truncating smoothing falls on any lower value but stops short of a higher one by up to nine units.
int32_t smoothTenth(int32_t mean, int32_t value) {
  const int32_t step = (value - mean) / 10;
  if (step != 0) return mean + step;
  return mean + (value > mean) - (value < mean);
}

}  // namespace

void SenderSide::initParam(int32_t x, int32_t xInst) {
  allowedRate_ = x / 8;
  instRate_ = xInst / 8;
  KIVO_RT_LOG('I', "SenderSide initParam x=%d,x_inst=%d", allowedRate_, instRate_);
}

void SenderSide::onPacketSent(int32_t seq, int32_t size) {
  if (outstandingBytes_ == 0) {
    timerStart_ = nowMs();
    noFeedbackInterval_ = timerInterval();
    timerFirstSeq_ = seq;
  }
  outstandingBytes_ += size;
}

int32_t SenderSide::timerInterval() {
  const int32_t perPacket = clampRate(int64_t(2000) * packetSize_ / std::max(instRate_, int32_t(1)));
  if (noFeedbackYet_) return perPacket;
  const int32_t m = CongestionControlSettings::instance().mode();
  if (m == 1) return 2 * rtt_;
  if (m == 2) return lossEventRate_ != 0 ? std::max(4 * rtt_, perPacket) : 2 * rtt_;
  KIVO_RT_LOG('E', "unknown congestion control mode %d", m);
  return 2 * rtt_;
}

void SenderSide::checkNoFeedbackTimer() {
  if (timerStart_ == -1) return;
  const int32_t now = nowMs();
  if (timerStart_ + noFeedbackInterval_ < now) onTimerExpired(now);
}

int32_t SenderSide::oscillationRate(int32_t allowed) const {
  // The sample's root is taken as in the mean, so a steady round trip gives a factor of exactly 1.
  const int64_t rootTenths = 10 * int64_t(sampleRoot(rttSample_));
  return std::max(clampRate(int64_t(allowed) * rttSqrtMeanTenths_ / rootTenths), kMinRate);
}

void SenderSide::onTimerExpired(int32_t now) {
  timerStart_ = now;
  if (outstandingBytes_ == 0) return;
  ++expiries_;
  if (noFeedbackYet_) {
    allowedRate_ = std::max(allowedRate_ / 2, kMinRate);
    instRate_ = allowedRate_;
  } else {
    if (lossEventRate_ > 0) {
      calcRate_ /= 2;
      allowedRate_ = std::max(calcRate_, kMinRate);
    } else {
      allowedRate_ = std::max(allowedRate_ / 2, clampRate(int64_t(1000) * packetSize_ / std::max(rtt_, 1)));
    }
    instRate_ = oscillationRate(allowedRate_);
  }
  outstandingBytes_ = 0;
}

void SenderSide::smoothRtt(int32_t now, int32_t sample) {
  feedbackTime_ = now;
  sample = std::max(sample, int32_t(0));
  // On a sub-millisecond path the clock reads 0 ms; the oscillation factor takes such a sample as 1 ms.
  rttSample_ = std::max(sample, int32_t(1));
  const int32_t rootTenths = 10 * sampleRoot(rttSample_);
  if (noFeedbackYet_) {
    rtt_ = sample;
    rttSqrtMeanTenths_ = rootTenths;
  } else {
    rtt_ = (9 * rtt_ + sample) / 10;
    rttSqrtMeanTenths_ = smoothTenth(rttSqrtMeanTenths_, rootTenths);
  }
  if (rtt_ == 0) rtt_ = 10;
}

void SenderSide::updateRtt(int32_t sendTime, int32_t delay) {
  const int32_t now = nowMs();
  smoothRtt(now, now - sendTime - delay);
  noFeedbackYet_ = false;
}

void SenderSide::onFeedback(int32_t seq, int32_t, int32_t p) {
  feedbackTime_ = nowMs();
  noFeedbackYet_ = false;
  lossEventRate_ = p;
  updateRate();
  if (outstandingBytes_ > 0 && ((seq - timerFirstSeq_) & 0xFFFF) < kTimerFeedbackWindow) outstandingBytes_ = 0;
}

void SenderSide::updateRate() {
  // Without a hub the send rate sets no bound.
  const int64_t sendRate = control_ ? int64_t(control_->getSendRate()) : int64_t(INT32_MAX);
  if (lossEventRate_ > 0) {
    calcRate_ = clampRate(int64_t(1000.0 * packetSize_ / (double(rtt_) * getFp(lossEventRate_))));
    allowedRate_ = std::max(calcRate_, kMinRate);
    instRate_ = oscillationRate(allowedRate_);
    instRate_ = clampRate(std::min<int64_t>(instRate_, sendRate / 4));
    instRate_ = std::max(instRate_, kMinRate);
  } else if (lastIncreaseTime_ == -1 || lastIncreaseTime_ + rtt_ <= feedbackTime_) {
    allowedRate_ = std::max(clampRate(int64_t(allowedRate_) + 1500), clampRate(int64_t(1000) * packetSize_ / std::max(rtt_, 1)));
    allowedRate_ = clampRate(std::min<int64_t>(allowedRate_, 3 * sendRate / 16));
    instRate_ = std::max(allowedRate_, kMinRate);
    lastIncreaseTime_ = feedbackTime_;
  }
}

SenderSideStats SenderSide::stats() const {
  SenderSideStats s;
  s.rtt_ms = rtt_;
  s.allowed_rate_bytes_per_s = allowedRate_;
  s.inst_rate_bytes_per_s = instRate_;
  s.calc_rate_bytes_per_s = calcRate_;
  s.loss_event_rate_per_10000 = lossEventRate_;
  s.no_feedback_expiries = expiries_;
  return s;
}

}  // namespace videosdk
