#pragma once
// Tells the host when the received video has been poor for most of a window of seconds: once a second the
// receive code rate is compared with a threshold, and at the end of each window the share of low seconds
// gives a low or a normal verdict.
#include <cstdint>

#include "media/runtime/TimerHandler.h"
#include "platform/core/ThreadAnnotations.h"

namespace kivomobile_network {
class SelectorEPoll;
}

namespace videosdk {

class LowQualityMonitorListener {
 public:
  virtual ~LowQualityMonitorListener() = default;
  virtual void onVideoQuality(bool low) = 0;
  // bit/s
  virtual int32_t recvCodeRate() = 0;
  virtual int32_t sendCodeRate() = 0;
};

class LowQualityMonitor : public kivomobile_network::TimerHandler {
 public:
  static constexpr int32_t kMinWindowSeconds = 6;

  // Neither is owned.
  LowQualityMonitor(kivomobile_network::SelectorEPoll* selector, LowQualityMonitorListener* listener);
  ~LowQualityMonitor() override;
  LowQualityMonitor(const LowQualityMonitor&) = delete;
  LowQualityMonitor& operator=(const LowQualityMonitor&) = delete;

  // A window below 6 s becomes 6 s; the counts gathered so far are kept.
  void setLowQualityMonitor(int32_t thresholdCodeRate, int32_t percentage, int32_t seconds);
  void startMonitor();
  void stopMonitor();
  void reset();
  bool isMonitoring();

  // Once a second on the network loop while monitoring.
  bool Timer() override;

 private:
  void resetCounts() REQUIRES(mutex_);

  kivomobile_network::SelectorEPoll* selector_;
  LowQualityMonitorListener* listener_;
  // Held while the listener is asked and told, so that a monitor being stopped on another thread waits for
  // the tick under way. The listener reads an atomic rate and posts its message, and never calls back.
  platform::Mutex mutex_;
  int32_t threshold_ GUARDED_BY(mutex_) = 80000;
  int32_t window_ GUARDED_BY(mutex_) = 8;
  int32_t lowCount_ GUARDED_BY(mutex_) = 0;
  int32_t percentage_ GUARDED_BY(mutex_) = 80;
  int32_t totalCount_ GUARDED_BY(mutex_) = 0;
  bool monitoring_ GUARDED_BY(mutex_) = false;
};

}  // namespace videosdk
