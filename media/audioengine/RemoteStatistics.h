#pragma once
// The statistics reports to the media server: every 60 passes of the statistics timer (once a minute) the
// connection, play-out and call-wide figures of the minute, and once when the call is over the same three
// plus the record of the whole call. Runs on the statistics timer thread.
#include <cstdint>

#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/GeneralStat.h"
#include "media/audioengine/StatRecords.h"
#include "media/runtime/TimerThread.h"

namespace audiosdk {

class RemoteStatistics {
 public:
  static constexpr int kPassesPerReport = 60;

  class TaskEveryMinute : public kivomobile::ITimerHandler {
   public:
    explicit TaskEveryMinute(RemoteStatistics* owner) : owner_(owner) {}
    void onTimer() override;
    int passes() const { return passes_; }

   private:
    RemoteStatistics* owner_;
    int passes_ = 0;
  };
  class TaskOnCallOver : public kivomobile::ITimerHandler {
   public:
    explicit TaskOnCallOver(RemoteStatistics* owner) : owner_(owner) {}
    void onTimer() override { owner_->sendCallOverReport(); }

   private:
    RemoteStatistics* owner_;
  };

  RemoteStatistics(uint32_t uid, IGeneralStat* unit, IDataSource* dataSource);
  RemoteStatistics(const RemoteStatistics&) = delete;
  RemoteStatistics& operator=(const RemoteStatistics&) = delete;

  void setCallOverStat(MediaCallOverStat* stat) { callOverStat_ = stat; }
  TaskEveryMinute* minuteTask() { return &minuteTask_; }
  TaskOnCallOver* callOverTask() { return &callOverTask_; }

  void sendMinuteReport();
  void sendCallOverReport();

 private:
  void updatePlayStat(const VoiceStat& v);
  void updateCallingStat(const VoiceStat& v);
  void updateConnStat(const VoiceStat& v);
  void updateCallOverRates();
  void send(StatToMS& stats);

  uint32_t uid_;
  IGeneralStat* unit_;
  IDataSource* dataSource_;
  // Baselines of the previous report.
  uint32_t lastPlayed_ = 0, lastLost_ = 0, lastDiscarded_ = 0, lastSilenceDiscard_ = 0;
  uint32_t lastRecvNormal_ = 0, lastLinkLoss_ = 0;
  uint32_t lastPlayLossDist_[7] = {};
  uint32_t lastLinkLossDist_[7] = {};
  uint32_t lastReportMs_ = 0;
  bool reported_ = false;
  const uint32_t startMs_;
  uint64_t lastBytesWritten_ = 0, lastBytesRead_ = 0;
  P2pRttResult p2pRtt_;
  AudioConnStat connStat_;
  PlayStat playStat_;
  MediaCallingStat callingStat_;
  MediaCallOverStat* callOverStat_ = nullptr;
  TaskEveryMinute minuteTask_{this};
  TaskOnCallOver callOverTask_{this};
};

}  // namespace audiosdk
