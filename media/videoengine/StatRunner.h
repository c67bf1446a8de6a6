#pragma once
// The video engine's statistics: a timer thread ticking once a second that reports the call's quality to
// the media server every minute (and once more when the call's statistics stop), publishes three-second send
// and receive code rates on the code-rate board, and every third second hands the resend rates to the
// control hub, which builds the report for the peer from them.
#include <atomic>
#include <cstdint>

#include "media/runtime/IntAverage.h"
#include "media/runtime/TimerThread.h"
#include "media/videoengine/PlayStat.h"
#include "media/videoengine/StatRecords.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

class INetStatProvider;
class IRTOProvider;
class IRawDataSender;
class IVideoSender;
class VideoControl;
class VideoId;
class VideoReceiver;

// The figures of the minute reports, gathered from the sender, the receiver and player, the connection and
// the control hub.
class VideoStat {
 public:
  VideoStat(IVideoSender* sender, IRTOProvider* rto, VideoReceiver* receiver, INetStatProvider* netStat);
  void setVideoControl(VideoControl* control) { control_ = control; }

  // Per-second samples; with minute set, also the minute figures.
  void update(uint32_t nowMs, bool minute);
  // The three-second send and receive code rates (on ticks without a minute report).
  void updateCodeRate3s(uint32_t nowMs);

  const VideoConStat& conStat() const { return conStat_; }
  const VideoConStat& conStat3s() const { return conStat3s_; }
  const PlayStat& playStat() const { return playStat_; }
  // Bytes through the server at the last minute report.
  uint32_t bytesRead() const { return prevBytesRead_; }
  uint32_t bytesWrite() const { return prevBytesWrite_; }

 private:
  void updatePlay(bool minute);
  void updateConnection(uint32_t nowMs, bool minute);

  IVideoSender* sender_;
  IRTOProvider* rto_;
  VideoReceiver* receiver_;
  INetStatProvider* netStat_;
  VideoControl* control_ = nullptr;

  VideoConStat conStat_;
  VideoConStat conStat3s_;
  PlayStat playStat_;
  PlayStat prevPlayStat_;

  IntAverage2 asmQueueLen_, jitterLen_, jitterTimeLen_, frameRate_, codeRate_, sendQueueLen_, sendWaitTime_,
      rtoMean_;
  IntAverage sendRate3s_{3};
  IntAverage recvRate3s_{3};

  uint32_t prevTime_ = 0;
  uint32_t prevBytesWrite_ = 0;
  uint32_t prevBytesRead_ = 0;
  uint32_t prevNoAck_ = 0;
  uint32_t prevPlayed_ = 0;
  uint32_t prevPlayLost_ = 0;
  uint32_t prevRestored_ = 0;
  uint32_t prevLinkLost_ = 0;
  std::array<uint32_t, 5> prevLossDist_{};
  uint32_t prevEncoded_ = 0;
  uint32_t prevCamera_ = 0;
  uint32_t prev3sTime_ = 0;
  uint32_t prev3sVideoBytes_ = 0;
  uint32_t prev3sBytesRead_ = 0;
};

class StatRunner : public kivomobile::ITimerHandler {
 public:
  static constexpr uint32_t kMinuteTicks = 60;
  static constexpr uint32_t kPeerStatTicks = 3;

  // None is owned.
  StatRunner(VideoReceiver* receiver, IVideoSender* sender, IRTOProvider* rto, INetStatProvider* netStat,
             IRawDataSender* rawSender, const VideoId* videoId);
  ~StatRunner() override;
  StatRunner(const StatRunner&) = delete;
  StatRunner& operator=(const StatRunner&) = delete;

  void setCodeRateBoard(CodeRateStat* board) { board_ = board; }
  void setVideoControl(VideoControl* control);

  // At the first connection, with the time since the connect request.
  void start(uint32_t connectTimeMs);
  // Each sends the final report once and stops the timer thread.
  void stopStat();
  void stop();

  // One tick (the timer thread's call; tests call it directly).
  void onTimer() override;

  const VideoStat& videoStat() const { return videoStat_; }

 private:
  bool stopOnce();
  void fillMisc() REQUIRES(mutex_);
  void sendReport(bool final) EXCLUDES(mutex_);
  // The report of a minute, or the final one, sent from a tick or from sendReport.
  void sendReportLocked(bool final) REQUIRES(mutex_);

  VideoReceiver* receiver_;
  IVideoSender* sender_;
  INetStatProvider* netStat_;
  IRawDataSender* rawSender_;
  const VideoId* videoId_;
  CodeRateStat* board_ = nullptr;
  VideoControl* control_ = nullptr;

  // One tick, or the final report, at a time.
  platform::Mutex mutex_;
  uint32_t tick_ GUARDED_BY(mutex_) = 0;
  std::atomic<bool> stopped_{true};
  kivomobile::TimerThread timer_{1000};
  VideoStat videoStat_;
  CallStat callStat_ GUARDED_BY(mutex_);
  MiscStat miscStat_ GUARDED_BY(mutex_);

  int32_t prevSendNoDup_ = 0;
  int32_t prevSendAll_ = 0;
  int32_t prevRecvNoDup_ = 0;
  uint32_t prevResendNoDup_ = 0;
  uint32_t prevResendAll_ = 0;
  int32_t prevRecvAll_ = 0;
};

}  // namespace videosdk
