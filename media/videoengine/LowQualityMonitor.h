#pragma once
// Tells the host when the received video has been poor for most of a window of seconds: once a second the
// receive code rate is compared with a threshold, and at the end of each window the share of low seconds
// gives a low or a normal verdict.
#include <cstdint>

#include "media/runtime/Mutex.h"
#include "media/runtime/TimerHandler.h"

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
  void resetCounts();

  kivomobile_network::SelectorEPoll* selector_;
  LowQualityMonitorListener* listener_;
  kivomobile::Mutex mutex_;
  int32_t threshold_ = 80000;
  int32_t window_ = 8;
  int32_t lowCount_ = 0;
  int32_t percentage_ = 80;
  int32_t totalCount_ = 0;
  bool monitoring_ = false;
};

}  // namespace videosdk
