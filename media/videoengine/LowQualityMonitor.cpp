/*
 * Each Timer tick adds to the total and, when the receive rate is below the threshold, to the low
 * count; a full window makes one onVideoQuality call and clears both counts. Starting registers
 * the object with the selector and stopping removes it, each clearing the counts. Settings, counts
 * and the running flag share one mutex, so they can be changed between ticks.
 */
#include "media/videoengine/LowQualityMonitor.h"

#include "media/runtime/RuntimeLog.h"
#include "media/runtime/SelectorEPoll.h"

namespace videosdk {

LowQualityMonitor::LowQualityMonitor(kivomobile_network::SelectorEPoll* selector,
                                     LowQualityMonitorListener* listener)
    : selector_(selector), listener_(listener) {
  InitTimer(1);
}

LowQualityMonitor::~LowQualityMonitor() {
  // Must come before the pointers are cleared, because stopMonitor removes the timer handler
  // through selector_.
  stopMonitor();
  listener_ = nullptr;
  selector_ = nullptr;
}

void LowQualityMonitor::setLowQualityMonitor(int32_t thresholdCodeRate, int32_t percentage, int32_t seconds) {
  KIVO_RT_LOG('D', "#### LowQualityMonitor setLowQualityMonitor remoteCR:%u per:%u sec:%u ####",
              uint32_t(thresholdCodeRate), uint32_t(percentage), uint32_t(seconds));
  platform::MutexLock lock(mutex_);
  threshold_ = thresholdCodeRate;
  percentage_ = percentage;
  window_ = seconds < kMinWindowSeconds ? kMinWindowSeconds : seconds;
}

void LowQualityMonitor::startMonitor() {
  KIVO_RT_LOG('D', "#### LowQualityMonitor startMonitor ####");
  platform::MutexLock lock(mutex_);
  // A second start neither registers the handler again nor loses the counts of the window under
  // way.
  if (monitoring_) return;
  resetCounts();
  monitoring_ = true;
  InitTimer(1);
  if (selector_) selector_->addTimerHandler(this);
}

void LowQualityMonitor::stopMonitor() {
  KIVO_RT_LOG('D', "#### LowQualityMonitor stopMonitor ####");
  platform::MutexLock lock(mutex_);
  if (!monitoring_) return;
  resetCounts();
  monitoring_ = false;
  if (selector_) selector_->removeTimerHandler(this);
}

void LowQualityMonitor::reset() {
  KIVO_RT_LOG('D', "#### LowQualityMonitor reset ####");
  platform::MutexLock lock(mutex_);
  resetCounts();
}

bool LowQualityMonitor::isMonitoring() {
  platform::MutexLock lock(mutex_);
  return monitoring_;
}

void LowQualityMonitor::resetCounts() {
  lowCount_ = 0;
  totalCount_ = 0;
}

bool LowQualityMonitor::Timer() {
  platform::MutexLock lock(mutex_);
  if (!listener_) return true;
  if (listener_->recvCodeRate() < threshold_) ++lowCount_;
  ++totalCount_;
  // Not an equality test, because setLowQualityMonitor can shrink the window below the ticks
  // already counted.
  if (totalCount_ >= window_) {
    // Integer division rounds down and the comparison is strict: with a window of 8 and 80
    // percent, 7 low ticks give 87 and a low verdict, 6 give 75 and a normal one.
    const int32_t share = lowCount_ * 100 / totalCount_;
    if (share > percentage_) {
      KIVO_RT_LOG('D', "#### OP_LOW_VIDEO_QUALITY remote:%u total:%u percentage:%u", uint32_t(lowCount_),
                  uint32_t(totalCount_), uint32_t(percentage_));
      listener_->onVideoQuality(true);
    } else {
      KIVO_RT_LOG('D', "#### OP_NORMAL_VIDEO_QUALITY ####");
      listener_->onVideoQuality(false);
    }
    resetCounts();
  }
  return true;
}

}  // namespace videosdk
