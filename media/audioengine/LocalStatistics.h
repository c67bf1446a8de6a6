#pragma once
// The per-second figures the client shows through the function interface: bytes read and written per
// second over the media links, the mean round trips, the voice packets sent and resent in the last second,
// and the play loss rate over the last five seconds. One pass a second on the statistics timer thread.
#include <atomic>
#include <cstdint>
#include <vector>

#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/GeneralStat.h"
#include "media/runtime/TimerThread.h"

namespace audiosdk {

// The sum of the last N integers pushed.
class IntSum {
 public:
  explicit IntSum(int n) : values_(size_t(n > 0 ? n : 1), 0) {}
  void push(int value);
  int get_sum() const { return sum_; }

 private:
  std::vector<int> values_;
  int sum_ = 0;
  size_t next_ = 0;
  bool full_ = false;
};

// The record handed to the client once a second.
struct ConnMediaStat {
  int32_t intervalMs = 0;  // since the previous pass (1000 on the first)
  int32_t rttMs = 0;       // mean server round trip of the links that have one
  int32_t rttRs = 0;       // mean peer-ping round trip of the links that have one
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  int32_t bytesReadPerSecond = 0;
  int32_t bytesWritePerSecond = 0;
  int32_t sentPackets = 0;    // voice packets sent in the interval (all sends)
  int32_t resentPackets = 0;  // of those, resent on request
  float playLossRate = 0;     // lost / (lost + played) over the last five passes
};

class IMediaStatisticsListener {
 public:
  virtual void onMediaStatistics(ConnMediaStat* report) = 0;
  virtual ~IMediaStatisticsListener() = default;
};

class LocalStatistics : public kivomobile::ITimerHandler, public IPlayLossRate {
 public:
  static constexpr int kMaxSpeakers = 5;

  LocalStatistics(IGeneralStat* unit, IMediaStatisticsListener* listener);
  // One pass.
  void onTimer() override;
  float getPlayLossRate() override { return playLossRate_; }
  const ConnMediaStat& record() const { return record_; }

 private:
  IGeneralStat* unit_;
  IMediaStatisticsListener* listener_;
  ConnMediaStat record_;
  AudioPlayerStatsItem speakers_[kMaxSpeakers];
  uint32_t lastTickMs_ = 0;
  bool ticked_ = false;
  uint32_t lastSent_ = 0;
  uint32_t lastResent_ = 0;
  uint64_t lastBytesRead_ = 0;
  uint64_t lastBytesWritten_ = 0;
  IntSum playedSum_{5};
  IntSum lostSum_{5};
  std::atomic<float> playLossRate_{0};  // read by other threads
};

}  // namespace audiosdk
