#pragma once
// The call statistics hub of the audio engine. Its timer thread wakes every second and runs the local
// statistics (figures for the client), the per-minute reports to the media server, the peer heartbeat (a
// peer ping a second until capture starts) and, for a callee outside group chat, the sniffer (at most 20
// peer pings until the call connects); when the call is over it sends the call-over report. It marks the
// call connected on the peer's first packet (a caller then sends three peer pings), keeps the record of the
// whole call, answers the media server's voice-packet counts and gathers the figures the statistics read.
#include <atomic>
#include <cstdint>
#include <memory>

#include "media/audioengine/AudioNetAdapter.h"
#include "media/audioengine/AudioPlayUnit.h"
#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/GeneralStat.h"
#include "media/audioengine/LocalStatistics.h"
#include "media/audioengine/RemoteStatistics.h"
#include "media/audioengine/StatRecords.h"
#include "media/runtime/Mutex.h"
#include "media/runtime/TimerThread.h"

namespace audiosdk {

class IPeerConnectListener {
 public:
  virtual void onPeerConnected() = 0;
  virtual ~IPeerConnectListener() = default;
};

class StatisticsUnit : public IGeneralStat, public UriDataHandler {
 public:
  static constexpr int kMaxLinks = 4;
  static constexpr int kMaxSniffs = 20;

  // Any of the sources may be null; its figures are then 0. intervalMs is the timer thread's period.
  StatisticsUnit(IConnectionStat* connStat, IPlayStat* playStat, IDataSource* dataSource, INetVoiceStat* sendStat,
                 uint32_t intervalMs = 1000);
  ~StatisticsUnit() override;
  StatisticsUnit(const StatisticsUnit&) = delete;
  StatisticsUnit& operator=(const StatisticsUnit&) = delete;

  void setUidSid(uint32_t uid, uint32_t sid);
  void setMediaStatisticsListener(IMediaStatisticsListener* l) { statisticsListener_ = l; }
  void setConnectorCount(int n) { connectorCount_ = uint32_t(n); }
  void setPeerConnectListener(IPeerConnectListener* l) { peerConnectListener_ = l; }
  // Whether this side placed the call and whether the call is a group chat; set when the call starts, before
  // connect. A group chat enabled in the engine settings counts as one too.
  void setCallRole(bool isCaller, bool isGroupChat);
  bool isCaller() const { return isCaller_; }

  void onStartConnect();
  void start();
  void onCallStart() { callOverStat_->on_call_start(); }
  void disablePeerHeartbeat();
  void onP2pConnected() { callOverStat_->on_p2p_connected(); }
  void onP2pDisconnected() { callOverStat_->on_p2p_disconnected(); }
  void stop();
  void resetCallState();

  IPeerResponseListener* peerResponseListener() { return &peerResponseListener_; }
  IFrontEndSvrListener* frontEndListener() { return &frontEndListener_; }
  bool isStarted() const { return started_; }
  bool isCallConnected() const { return callConnected_; }
  const MediaCallOverStat& callOverStat() const { return *callOverStat_; }
  // The parts the timer thread runs (null before start).
  LocalStatistics* localStatistics() { return localStat_.get(); }
  RemoteStatistics* remoteStatistics() { return remoteStat_.get(); }
  kivomobile::ITimerHandler* heartbeatTask() { return &heartbeatTask_; }
  kivomobile::ITimerHandler* snifferTask() { return &snifferTask_; }

  // IGeneralStat
  int getPlayerCount() override;
  int getCodecType() override;
  void getSendStat(int* sent, int* resent, int* firstSends) override;
  void getSpeakerStats(AudioPlayerStatsItem* items, int* count) override;
  void getLinkStats(const LinkStatItem** items, int* count) override;
  void getPacketCount(uint32_t* sent, uint32_t* received) override;
  int getBytesWriteAtConnect() override { return int(bytesWriteAtConnect_); }
  int getBytesReadAtConnect() override { return int(bytesReadAtConnect_); }
  int getConnectorCount() override { return int(connectorCount_); }
  int getCpuUsage() override;
  int getMemoryUsage() override;
  int getNetworkType() override;
  void getP2pRttStat(P2pRttResult& result) override;
  void getVoiceStat(VoiceStat& stat) override;

  // The voice-packet count exchange (uri 0x35C02).
  void onUriData(int uri, const char* data, int len, int flag) override;

 private:
  class PeerHeartbeatTask : public kivomobile::ITimerHandler {
   public:
    explicit PeerHeartbeatTask(StatisticsUnit* u) : unit(u) {}
    void onTimer() override;
    void enable(bool on) { enabled = on; }
    StatisticsUnit* unit;
    std::atomic<bool> enabled{false};
  };
  class CalleeSnifferTask : public kivomobile::ITimerHandler {
   public:
    explicit CalleeSnifferTask(StatisticsUnit* u) : unit(u) {}
    void onTimer() override;
    StatisticsUnit* unit;
    std::atomic<bool> active{false};
  };
  // A duty of the pass that runs while its flag says so.
  class PassTask : public kivomobile::ITimerHandler {
   public:
    PassTask(StatisticsUnit* u, void (StatisticsUnit::*step)()) : unit(u), step(step) {}
    void onTimer() override { (unit->*step)(); }
    StatisticsUnit* unit;
    void (StatisticsUnit::*step)();
  };
  class MyPeerResponseListener : public IPeerResponseListener {
   public:
    explicit MyPeerResponseListener(StatisticsUnit* u) : unit(u) {}
    void onPeerResponse(uint32_t uid) override;
    StatisticsUnit* unit;
  };
  class StatisticsUnitFrontEndSvrListener : public IFrontEndSvrListener {
   public:
    explicit StatisticsUnitFrontEndSvrListener(StatisticsUnit* u) : unit(u) {}
    void onFrontEndChanged() override;
    StatisticsUnit* unit;
  };

  void runLocal();
  void runMinute();
  void runCallOver();
  void scheduleSniffer();
  void sendP2pPing3();
  void sendConnectedPings();
  void snapshotConnectBytes();
  bool groupChat() const;

  MyPeerResponseListener peerResponseListener_{this};
  StatisticsUnitFrontEndSvrListener frontEndListener_{this};
  IMediaStatisticsListener* statisticsListener_ = nullptr;
  IConnectionStat* connStat_;
  IPlayStat* playStat_;
  IDataSource* dataSource_;
  INetVoiceStat* sendStat_;
  std::unique_ptr<LocalStatistics> localStat_;
  std::unique_ptr<RemoteStatistics> remoteStat_;
  std::unique_ptr<MediaCallOverStat> callOverStat_;
  LinkStatItem linkStats_[kMaxLinks];
  std::unique_ptr<kivomobile::TimerThread> timerThread_;
  CalleeSnifferTask snifferTask_{this};
  // Every duty stays registered with the thread from construction on, and start and stop only switch them:
  // start runs on the network thread, which must never wait for a pass (a pass waits for the links' lock).
  PassTask localTask_{this, &StatisticsUnit::runLocal};
  PassTask minuteTask_{this, &StatisticsUnit::runMinute};
  PassTask callOverTask_{this, &StatisticsUnit::runCallOver};
  std::atomic<bool> localActive_{false};
  std::atomic<bool> minuteActive_{false};
  std::atomic<bool> callOverPending_{false};
  std::atomic<bool> started_{false};
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::atomic<bool> isCaller_{false};
  std::atomic<bool> isGroupChat_{false};
  std::atomic<bool> callConnected_{false};
  std::atomic<bool> captureStarted_{false};  // the heartbeat stays off, even when the login comes later
  std::atomic<uint32_t> uid_{0};
  std::atomic<uint32_t> sid_{0};
  std::atomic<uint32_t> connectorCount_{1};
  std::atomic<uint32_t> sniffCount_{0};
  std::atomic<uint32_t> bytesReadAtConnect_{0};
  std::atomic<uint32_t> bytesWriteAtConnect_{0};
  uint32_t lastSvrSent_ = 0;
  uint32_t lastClientRecv_ = 0;
  std::atomic<IPeerConnectListener*> peerConnectListener_{nullptr};
  platform::Mutex mutex_;  // start and stop; never held while waiting for the timer thread
  PeerHeartbeatTask heartbeatTask_{this};
};

}  // namespace audiosdk
