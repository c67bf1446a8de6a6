/*
 * Turns round-trip samples, feedback and silence into the allowed rate and the pacing rate.
 * Feedback first updates the set of receive rates, which gives recvLimit_, and then recomputes
 * both rates under that limit. An expired no-feedback timer lowers the limit itself, so later
 * feedback has to climb from there.
 */
#include "media/videoengine/SenderSideModified.h"

#include <algorithm>
#include <cstdint>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/TcpFriendlyEquation.h"

namespace videosdk {

namespace {

int32_t nowMs() { return int32_t(kivomobile::MachClock::instance()->tick()); }

constexpr int32_t kMinRate = 125;

int32_t clampRate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void SenderSideModified::initParam(int32_t x, int32_t xInst) {
  allowedRate_ = x / 8;
  instRate_ = xInst / 8;
  KIVO_RT_LOG('I', "SenderSideModified initParam x=%d,x_inst=%d", allowedRate_, instRate_);
}

// Clears the outstanding bytes when seq lies 0 to 999 after the timer's first packet, so the next
// expiry changes no rate. The mask keeps this right across the 16-bit wrap: first 65530 and seq 5
// give 11.
void SenderSideModified::updateRtt(int32_t seq, int32_t sendTime, int32_t delay) {
  const int32_t now = nowMs();
  smoothRtt(now, now - sendTime - delay);
  if (outstandingBytes_ > 0 && ((seq - timerFirstSeq_) & 0xFFFF) <= 999) outstandingBytes_ = 0;
}

int32_t SenderSideModified::timerInterval() {
  // Milliseconds needed to send two packets: 1000 bytes at 100000 bytes/s give 20. The floor of 1
  // keeps a zero or unset (-1) rate out of the divisor.
  const int32_t perPacket = clampRate(int64_t(2000) * packetSize_ / std::max(instRate_, int32_t(1)));
  return noFeedbackYet_ ? perPacket : std::max(4 * rtt_, perPacket);
}

void SenderSideModified::onFeedback(int32_t, int32_t rate, int32_t p) {
  const int32_t now = nowMs();
  feedbackTime_ = now;
  if (noFeedbackYet_) {
    // The initial window of RFC 5348: min(4s, max(2s, 4380)) per round trip.
    const int64_t w = std::min<int64_t>(4 * int64_t(packetSize_), std::max<int64_t>(2 * int64_t(packetSize_), 4380));
    allowedRate_ = std::max(clampRate(1000 * w / std::max(rtt_, 1)), kMinRate);
    instRate_ = allowedRate_;
    lastIncreaseTime_ = feedbackTime_;
    noFeedbackYet_ = false;
    return;
  }
  // Must come before lossEventRate_ takes p, since the data-limited branch compares the previous
  // loss rate with the new one.
  updateRecvSet(now, rate, p);
  lossEventRate_ = p;
  updateRate();
}

void SenderSideModified::updateRecvSet(int32_t now, int32_t rate, int32_t p) {
  if (rate == 0) return;
  if (dataLimited_) {
    if (lossEventRate_ < p) {
      recvSet_.scale(0.85f);
      rate = int32_t(float(rate) * 0.85f);
    }
    recvSet_.maximize(now, rate);
  } else {
    recvSet_.update(now, rate);
  }
  recvLimit_ = clampRate(2 * int64_t(recvSet_.max()));
}

void SenderSideModified::updateRate() {
  if (lossEventRate_ > 0) {
    calcRate_ = clampRate(int64_t(1000.0 * packetSize_ / (double(rtt_) * getFp(lossEventRate_))));
    allowedRate_ = std::min(calcRate_, recvLimit_);
    instRate_ = oscillationRate(allowedRate_);
  } else if (lastIncreaseTime_ == -1 || lastIncreaseTime_ + rtt_ <= feedbackTime_) {
    // Doubles 40000 to 80000 if recvLimit_ allows, but keeps at least one packet per round trip,
    // 10000 bytes/s for 1000 bytes and 100 ms.
    allowedRate_ = std::max(clampRate(std::min<int64_t>(2 * int64_t(allowedRate_), recvLimit_)),
                            clampRate(int64_t(1000) * packetSize_ / std::max(rtt_, 1)));
    instRate_ = oscillationRate(allowedRate_);
    lastIncreaseTime_ = feedbackTime_;
  }
}

void SenderSideModified::onTimerExpired(int32_t now) {
  timerStart_ = now;
  if (outstandingBytes_ == 0) return;
  ++expiries_;
  if (noFeedbackYet_) {
    allowedRate_ = std::max(allowedRate_ / 2, kMinRate);
    instRate_ = allowedRate_;
  } else {
    // With a largest rate of 10000 and an equation rate of 8000 under loss, x is 2000, the limit
    // 4000, and the set restarts from 2000. Without loss x is half the largest rate, so the limit
    // becomes about that rate rather than twice it.
    const int32_t m = recvSet_.max();
    int32_t x = m / 2;
    if (lossEventRate_ > 0 && int64_t(calcRate_) < 2 * int64_t(m)) x = calcRate_ / 4;
    x = std::max(x, kMinRate);
    recvLimit_ = clampRate(2 * int64_t(x));
    recvSet_.reset(now, x);
    if (lossEventRate_ > 0) {
      allowedRate_ = std::min(calcRate_, recvLimit_);
    } else {
      allowedRate_ = std::max(std::min(allowedRate_, recvLimit_), clampRate(int64_t(1000) * packetSize_ / std::max(rtt_, 1)));
    }
    instRate_ = oscillationRate(allowedRate_);
  }
  outstandingBytes_ = 0;
}

}  // namespace videosdk
