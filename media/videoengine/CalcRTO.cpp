#include "media/videoengine/CalcRTO.h"

#include <algorithm>

#include "media/runtime/MachClock.h"

namespace videosdk {

void CalcRTO::update(uint32_t sendTime, int32_t extra) {
  int32_t sample = int32_t(kivomobile::MachClock::instance()->tick() - sendTime);
  if (sample < 50) sample = 50;
  // The send time comes back in the peer's acknowledgement: a round trip beyond a minute is not one, and
  // keeps the estimate's arithmetic within range.
  if (sample > kMaxSampleMs) sample = kMaxSampleMs;
  const int32_t old = srtt_;
  if (old < sample) {
    rttvar_ = (2 * rttvar_ + sample - old) / 3;
    srtt_ = (2 * old + sample) / 3;
  } else {
    rttvar_ = (7 * rttvar_ + old - sample) / 8;
    srtt_ = (7 * old + sample) / 8;
  }
  if (extra > 0)
    backoff_ = std::min(backoff_ + extra, 1000);
  else
    backoff_ = backoff_ * 19 / 20;
  const int32_t rto = std::max(srtt_ + rttvar_ + std::min((srtt_ + rttvar_) / 2, 150) + backoff_, 100);
  rto_ = rto;
  maxRto_ = std::max(maxRto_.load(), rto);
  minRto_ = std::min(minRto_.load(), rto);
}

}  // namespace videosdk
