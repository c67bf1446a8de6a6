#include "media/audioengine/StatisticsUnit.h"

#include <initializer_list>

#include "media/audioengine/AudioPlayer.h"
#include "media/audioengine/JitterBuffer.h"
#include "media/audioengine/MediaMessages.h"
#include "media/audioengine/SdkConfig.h"
#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/Utility.h"

namespace audiosdk {

StatisticsUnit::StatisticsUnit(IConnectionStat* connStat, IPlayStat* playStat, IDataSource* dataSource,
                               INetVoiceStat* sendStat, uint32_t intervalMs)
    : connStat_(connStat),
      playStat_(playStat),
      dataSource_(dataSource),
      sendStat_(sendStat),
      callOverStat_(std::make_unique<MediaCallOverStat>()),
      timerThread_(std::make_unique<kivomobile::TimerThread>(intervalMs)) {
  for (kivomobile::ITimerHandler* task : std::initializer_list<kivomobile::ITimerHandler*>{
           &localTask_, &minuteTask_, &heartbeatTask_, &snifferTask_, &callOverTask_})
    timerThread_->addTimer(task);
}

StatisticsUnit::~StatisticsUnit() {
  // The thread goes first: its tasks reach the parts below.
  timerThread_.reset();
}

void StatisticsUnit::setUidSid(uint32_t uid, uint32_t sid) {
  uid_ = uid;
  sid_ = sid;
}

void StatisticsUnit::setCallRole(bool isCaller, bool isGroupChat) {
  isCaller_ = isCaller;
  isGroupChat_ = isGroupChat;
}

bool StatisticsUnit::groupChat() const {
  const SdkConfig* config = SdkConfig::getInstance();
  return isGroupChat_ || (config && config->isUseGroupChat());
}

void StatisticsUnit::onStartConnect() {
  callOverStat_->set_is_caller(isCaller_, groupChat());
  callOverStat_->on_start_connect();
}

void StatisticsUnit::start() {
  platform::MutexLock lock(mutex_);
  if (started_ || stopping_) {
    KIVO_RT_LOG('W', "[kivo-statistics] statistics already started, or stopping");
    return;
  }
  KIVO_RT_LOG('I', "[kivo-statistics] statistics start() begin");
  started_ = true;
  // The thread is not running (never started, or ended by stop): the parts of a previous run go now.
  localStat_ = std::make_unique<LocalStatistics>(this, statisticsListener_);
  remoteStat_ = std::make_unique<RemoteStatistics>(uid_, this, dataSource_);
  callOverPending_ = false;
  snifferTask_.active = false;
  if (!isCaller_ && !groupChat()) scheduleSniffer();
  localActive_ = true;
  minuteActive_ = true;
  if (!captureStarted_) heartbeatTask_.enable(true);
  timerThread_->start();
  KIVO_RT_LOG('I', "[kivo-statistics] statistics start() end");
}

void StatisticsUnit::scheduleSniffer() {
  KIVO_RT_LOG('I', ">>>schedule sniffer");
  snifferTask_.active = true;
}

void StatisticsUnit::disablePeerHeartbeat() {
  KIVO_RT_LOG('V', "[stat-unit]disable peer HB task after capture started");
  captureStarted_ = true;
  heartbeatTask_.enable(false);
}

void StatisticsUnit::stop() {
  {
    platform::MutexLock lock(mutex_);
    if (!started_ || stopping_) return;
    KIVO_RT_LOG('I', "[kivo-statistics] statistics stop() begin");
    stopping_ = true;
    started_ = false;
    peerConnectListener_ = nullptr;
    sniffCount_ = 0;
    // A group chat enabled during the call is reported as one.
    callOverStat_->set_is_caller(isCaller_, groupChat());
    callOverStat_->on_p2p_disconnected();
    callOverStat_->on_player_stop();
    callOverStat_->on_call_stop();
    localActive_ = false;
    minuteActive_ = false;
    remoteStat_->setCallOverStat(callOverStat_.get());
    callOverPending_ = true;
  }
  // The wait for the thread holds no lock of the unit: a pass may wait for the links' lock, whose holder may
  // be on its way into start(), which refuses while this stop runs.
  // Registering the (registered) task waits out a pass under way, so a whole pass follows that sends the
  // call-over report once, from the timer thread, before the thread ends.
  timerThread_->addTimer(&callOverTask_);
  timerThread_->stop();
  platform::MutexLock lock(mutex_);
  stopping_ = false;
  KIVO_RT_LOG('I', "[kivo-statistics] statistics stop() end");
}

void StatisticsUnit::runLocal() {
  if (localActive_) localStat_->onTimer();
}

void StatisticsUnit::runMinute() {
  if (minuteActive_) remoteStat_->minuteTask()->onTimer();
}

void StatisticsUnit::runCallOver() {
  if (callOverPending_.exchange(false)) remoteStat_->callOverTask()->onTimer();
}

void StatisticsUnit::resetCallState() {
  callConnected_ = false;
  captureStarted_ = false;
  resetPlayStartTime();
  resetPlayRestartCount();
}

void StatisticsUnit::PeerHeartbeatTask::onTimer() {
  if (!enabled) return;  // off until start, and for good once capture started
  KIVO_RT_LOG('V', "[peer-heartbeat]send p2pPing3 @ %d", int(kivomobile::MachClock::instance()->tick()));
  unit->sendP2pPing3();
}

void StatisticsUnit::CalleeSnifferTask::onTimer() {
  if (!active) return;
  if (!unit->callConnected_ && unit->sniffCount_++ < uint32_t(kMaxSniffs)) {
    KIVO_RT_LOG('I', "[kivo-statistics] callee send sniffer");
    unit->sendP2pPing3();
    return;
  }
  active = false;  // connected, or 20 pings sent
}

void StatisticsUnit::sendP2pPing3() {
  if (!dataSource_) return;
  PP2pPing3 ping;
  ping.sid = sid_;
  ping.uid = uid_;
  ping.seq = 0;
  ping.flag = 1;
  ping.measures.emplace_back(0, 0xFFFFFFFFu);
  std::string packet;
  ping.marshal(packet);
  dataSource_->send(packet.data(), int(packet.size()));
}

void StatisticsUnit::sendConnectedPings() {
  for (int i = 0; i < 3; ++i) sendP2pPing3();
}

void StatisticsUnit::MyPeerResponseListener::onPeerResponse(uint32_t) {
  if (unit->callConnected_.exchange(true)) return;
  KIVO_RT_LOG('I', "[kivo-statistics] =====call connected");
  if (IPeerConnectListener* l = unit->peerConnectListener_.load()) l->onPeerConnected();
  unit->callOverStat_->on_connect_other();
  unit->snapshotConnectBytes();
  if (unit->isCaller_) unit->sendConnectedPings();
}

void StatisticsUnit::snapshotConnectBytes() {
  // A buffer of its own: this runs on the network thread while the timer thread may use linkStats_.
  LinkStatItem items[kMaxLinks];
  int count = 0;
  if (connStat_) connStat_->getLinkStats(items, kMaxLinks, &count);
  uint32_t read = 0, written = 0;
  for (int i = 0; i < count && i < kMaxLinks; ++i) {
    read += uint32_t(items[i].tcpBytesRead) + uint32_t(items[i].udpBytesRead);
    written += uint32_t(items[i].tcpBytesWritten) + uint32_t(items[i].udpBytesWritten);
  }
  bytesReadAtConnect_ = read;
  bytesWriteAtConnect_ = written;
}

void StatisticsUnit::StatisticsUnitFrontEndSvrListener::onFrontEndChanged() {
  unit->lastSvrSent_ = 0;
  unit->lastClientRecv_ = 0;
}

void StatisticsUnit::onUriData(int uri, const char* data, int len, int) {
  if (uri != int(PNotifyVoicePkgNum::uri)) return;
  PNotifyVoicePkgNum num;
  if (!parsePacket(num, data, len) || num.uid != uid_) return;
  const uint32_t svrSent = num.pkgNum > lastSvrSent_ ? num.pkgNum - lastSvrSent_ : 0;
  lastSvrSent_ = num.pkgNum;
  uint32_t sent = 0, received = 0;
  getPacketCount(&sent, &received);
  const uint32_t clientRecv = received > lastClientRecv_ ? received - lastClientRecv_ : 0;
  lastClientRecv_ = received;
  PNotifyVoicePkgLoss loss;
  loss.svrSent = svrSent;
  loss.clientRecv = clientRecv;
  loss.timestamp = kivomobile::MachClock::instance()->tick();
  loss.uid = uid_;
  std::string packet;
  loss.marshal(packet);
  if (dataSource_) dataSource_->send(packet.data(), int(packet.size()));
  KIVO_RT_LOG('I', "[stat-unit]handling PNotifyVoicePkgNum, svrSent:%d, clientRecv:%d", int(svrSent),
              int(clientRecv));
}

int StatisticsUnit::getPlayerCount() { return playStat_ ? playStat_->getActivePlayerCount() : 0; }

int StatisticsUnit::getCodecType() { return playStat_ ? playStat_->getLastCodecType() : 0; }

void StatisticsUnit::getSendStat(int* sent, int* resent, int* firstSends) {
  if (sendStat_) {
    sendStat_->getSendStat(sent, resent, firstSends);
    return;
  }
  *sent = *resent = *firstSends = 0;
}

void StatisticsUnit::getSpeakerStats(AudioPlayerStatsItem* items, int* count) {
  *count = 0;
  if (playStat_) playStat_->getSpeakerStats(items, LocalStatistics::kMaxSpeakers, count);
}

void StatisticsUnit::getLinkStats(const LinkStatItem** items, int* count) {
  // Each pass starts from clean items, so that a slot now holding a UDP link adds no TCP bytes of the link
  // it held before.
  for (auto& item : linkStats_) item = LinkStatItem();
  *count = 0;
  if (connStat_) connStat_->getLinkStats(linkStats_, kMaxLinks, count);
  *items = linkStats_;
}

void StatisticsUnit::getPacketCount(uint32_t* sent, uint32_t* received) {
  *sent = *received = 0;
  if (connStat_) connStat_->getPacketCount(sent, received);
}

int StatisticsUnit::getCpuUsage() { return kivomobile::utility::getCpuUsage(); }

int StatisticsUnit::getMemoryUsage() { return kivomobile::utility::getMemoryUsage(); }

int StatisticsUnit::getNetworkType() { return kivomobile::utility::getNetworkType(); }

void StatisticsUnit::getP2pRttStat(P2pRttResult& result) {
  result.reset();  // with no link to ask, no figures rather than the previous report's
  if (connStat_) connStat_->getP2pRttStat(result);
}

void StatisticsUnit::getVoiceStat(VoiceStat& stat) {
  stat.reset();
  if (playStat_) playStat_->getVoiceStat(stat);
  stat.dump();
}

}  // namespace audiosdk
