#include "media/audioengine/UDPMediaLink.h"

#include "media/audioengine/MediaMessages.h"
#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {
namespace {

constexpr int kUriCheckRes = PMediaProxyCheckRes::uri;
constexpr int kUriVoiceOld = 0x2602;

uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }

}  // namespace

// ---- UpdateableMinIntAverage ----

UpdateableMinIntAverage::UpdateableMinIntAverage(int capacity)
    : capacity_(capacity < 1 ? 1 : capacity), table_(size_t(capacity_)) {}

int UpdateableMinIntAverage::insertOrUpdate(int key, int value) {
  const int n = full_ ? capacity_ : next_;
  int found = -1;
  int smallest = -1;
  for (int i = 0; i < n; ++i) {
    if (table_[size_t(i)].first == key) {
      found = i;
      break;
    }
    if (smallest < 0 || table_[size_t(i)].first < table_[size_t(smallest)].first) smallest = i;
  }
  if (found >= 0) {
    auto& entry = table_[size_t(found)];
    if (value < entry.second) {
      sum_ += value - entry.second;
      entry.second = value;
    }
  } else if (!full_) {
    sum_ += value;
    table_[size_t(next_)] = {key, value};
    next_ = (next_ + 1) % capacity_;
    if (next_ == 0) full_ = true;
  } else {
    // The table is full: the smallest key gives way to a newer one.
    for (int i = 0; i < n; ++i)
      if (table_[size_t(i)].first < table_[size_t(smallest)].first) smallest = i;
    auto& entry = table_[size_t(smallest)];
    if (entry.first < key) {
      sum_ += value - entry.second;
      entry = {key, value};
    }
  }
  const int count = full_ ? capacity_ : next_;
  const int average = count > 0 ? sum_ / count : -1;
  avg_.store(average, std::memory_order_relaxed);
  return average;
}

// ---- link ----

UDPMediaLink::UDPMediaLink(NetworkLooper* looper, int groupCode, uint32_t ip, uint16_t port,
                           IConnectListener* listener, const LoginInfo* loginInfo)
    : MediaLink(looper, groupCode, ip, port, false, listener) {
  if (loginInfo) loginInfo_.cloneFrom(*loginInfo);
  pingTask_.setBody([this] { onPingTask(); });
  slaveCheckTask_.setBody([this] { onSlaveCheckTask(); });
  loginTimeoutTask_.setBody([this] { onLoginTimeoutTask(); });
  p2pPing3Task_.setBody([this] { onP2pPing3Task(); });
  p2pKeepAlive2Task_.setBody([this] { onP2pKeepAlive2Task(); });
  for (auto* t : {&pingTask_, &slaveCheckTask_}) t->setValid(false);
  loginTimeoutTask_.setValid(false);
  p2pPing3Task_.setValid(false);
  p2pKeepAlive2Task_.setValid(false);
}

UDPMediaLink::~UDPMediaLink() {
  unscheduleTask(&pingTask_);
  unscheduleTask(&slaveCheckTask_);
  unscheduleTask(&loginTimeoutTask_);
  unscheduleTask(&p2pPing3Task_);
  unscheduleTask(&p2pKeepAlive2Task_);
}

void UDPMediaLink::enableFirstCheck(bool on) { setDataHandler(kUriCheckRes, on ? &firstCheckHandler_ : nullptr); }

void UDPMediaLink::checkConnection() {
  PMediaProxyCheck check;
  check.uid = loginInfo_.uid();
  check.sid = loginInfo_.sid();
  check.stamp = nowMs();
  check.timestamp = loginInfo_.timestamp();
  std::string out;
  check.marshal(out);
  send(out.data(), int(out.size()));
  KIVO_RT_LOG('V', "[udp-link]send check packet to %s", info_);
}

void UDPMediaLink::onFirstCheckRes(int, const char* data, int len) {
  PMediaProxyCheckRes res;
  res.unmarshal(data, len);
  if (res.resCode != 200) {
    KIVO_RT_LOG('E', "[udp-link]recv invalid check res.");
    return;
  }
  KIVO_RT_LOG('V', "[udp-link]recv a check res:%s, rtt:%d", info_, int(nowMs() - res.stamp));
  if (connectListener_) connectListener_->onCheckSuccess(this);
}

void UDPMediaLink::login() {
  if (slaveMode_) {
    KIVO_RT_LOG('I', "[udp-link]switch slave to login mode:%s", info_);
    stopSlaveCheckTask();
    slaveMode_ = false;
  }
  PLoginMediaProxyUdp2 msg;
  msg.uid = loginInfo_.uid();
  msg.sid = loginInfo_.sid();
  msg.subSid = 0;
  msg.cookie = loginInfo_.cookie();
  msg.timestamp = loginInfo_.timestamp();
  std::string out;
  msg.marshal(out);
  send(out.data(), int(out.size()));
  KIVO_RT_LOG('I', "[udp-link]send login packet->%s", info_);
  loginTimeoutTask_.setValid(true);
  scheduleTask(&loginTimeoutTask_);
  for (int uri : {int(PLoginMediaProxyRes::uri), 0x11802, 0xB402, kUriVoiceOld, int(PLoginMediaProxyResNew::uri)})
    setDataHandler(uri, &loginingHandler_);
}

void UDPMediaLink::onLogining(int uri, const char* data, int len) {
  if (uri == int(PLoginMediaProxyRes::uri)) {
    KIVO_RT_LOG('I', "[udp-link]recv login mediaproxy res:%s", info_);
  } else if (uri == int(PLoginMediaProxyResNew::uri)) {
    PLoginMediaProxyResNew res;
    res.unmarshal(data, len);
    KIVO_RT_LOG('I', "[udp-link]recv login mediaproxy new res:%s, code:%d", info_, int(res.code));
    if (res.code != 0) {
      KIVO_RT_LOG('E', "[udp-link]login MS failed:%d", int(res.code));
      logined_ = false;
      if (connectListener_) connectListener_->onLoginFailed(this, res.code == 5);
      return;
    }
  } else if (uri == 0x11802 || uri == 0xB402 || uri == kUriVoiceOld) {
    KIVO_RT_LOG('I', "[udp-link]recv voice after login:%s", info_);
  } else {
    return;
  }
  loginSucceeded();
}

void UDPMediaLink::loginSucceeded() {
  if (logined_) return;
  logined_ = true;
  loginTimeoutTask_.setValid(false);
  unscheduleTask(&loginTimeoutTask_);
  startLoginedTask();
  setDataHandler(PMediaProxyPingRes::uri, &pingDataHandler_);
  setDataHandler(PP2pPing3::uri, &p2pPing3DataHandler_);
  setDataHandler(PP2pKeepAlive2::uri, &p2pKeepAlive2Handler_);
  setDataHandler(PP2pKeepAlive2Ack::uri, &p2pKeepAlive2AckHandler_);
  for (int uri : {0x11802, 0xB402, kUriVoiceOld}) setDataHandler(uri, nullptr);
  if (connectListener_) connectListener_->onLoginSuccess(this);
}

void UDPMediaLink::onLoginTimeoutTask() {
  loginTimeoutTask_.setValid(false);
  if (connectListener_) connectListener_->onLoginFailed(this, true);
}

void UDPMediaLink::startLoginedTask() {
  KIVO_RT_LOG('V', "[udp-link]start logined task:%s", info_);
  missedCount_ = 0;
  pingTask_.setValid(true);
  p2pPing3Task_.setValid(true);
  p2pKeepAlive2Task_.setValid(true);
  scheduleTask(&pingTask_);
  scheduleTask(&p2pPing3Task_);
  scheduleTask(&p2pKeepAlive2Task_);
}

void UDPMediaLink::stopLoginedTask() {
  KIVO_RT_LOG('V', "[udp-link]stop logined task:%s", info_);
  pingTask_.setValid(false);
  p2pPing3Task_.setValid(false);
  p2pKeepAlive2Task_.setValid(false);
  unscheduleTask(&pingTask_);
  unscheduleTask(&p2pPing3Task_);
  unscheduleTask(&p2pKeepAlive2Task_);
}

void UDPMediaLink::onPingTask() {
  const int c = missedCount_++;
  if (c > 2) {
    KIVO_RT_LOG('E', "[udp-link]ping in-balanced.");
    pingTask_.setValid(false);
    logined_ = false;
    if (connectListener_) connectListener_->onDisconnected(this);
    return;
  }
  PMediaProxyPing ping;
  ping.uid = loginInfo_.uid();
  ping.sid = loginInfo_.sid();
  ping.stamp = nowMs();
  ping.timestamp = loginInfo_.timestamp();
  ping.pktsSent = pktsSend();
  std::string out;
  ping.marshal(out);
  send(out.data(), int(out.size()));
  KIVO_RT_LOG('V', "[udp-link]send a ping->%s, pktsSent:%d", info_, int(ping.pktsSent));
}

void UDPMediaLink::onPingRes(int uri, const char* data, int len) {
  if (uri != int(PMediaProxyPingRes::uri)) return;
  PMediaProxyPingRes res;
  res.unmarshal(data, len);
  const uint32_t now = nowMs();
  if (!(res.stamp < now)) return;
  const int r = int(now - res.stamp);
  rtt_.push(r);
  if (lastRttListener_) lastRttListener_->onLastRtt(this, r);
  KIVO_RT_LOG('V', "[udp-link]recv a ping res:%s, rtt:%d", info_, r);
  sendRealRtt(loginInfo_.subSid(), loginInfo_.uid(), r, r);
}

void UDPMediaLink::sendRealRtt(uint32_t subSid, uint32_t uid, int rtt1, int rtt2) {
  PMediaProxyRealRtt2 msg;
  msg.subSid = subSid;
  msg.uid = uid;
  msg.rtt1 = uint32_t(rtt1);
  msg.rtt2 = uint32_t(rtt2);
  std::string out;
  msg.marshal(out);
  send(out.data(), int(out.size()));
}

void UDPMediaLink::startSlave() {
  slaveMode_ = true;
  setDataHandler(kUriCheckRes, &slaveCheckHandler_);
  slaveCheckTask_.setValid(true);
  scheduleTask(&slaveCheckTask_);
}

void UDPMediaLink::onSlaveCheckTask() {
  const int c = slaveCheckMissed_++;
  if (c > 2) {
    KIVO_RT_LOG('E', "[udp-link]slave check in-balance->%s", info_);
    slaveCheckTask_.setValid(false);
    if (connectListener_) connectListener_->onDisconnected(this);
    return;
  }
  checkConnection();
}

void UDPMediaLink::onSlaveCheckRes(int, const char* data, int len) {
  PMediaProxyCheckRes res;
  res.unmarshal(data, len);
  if (res.resCode != 200) {
    KIVO_RT_LOG('E', "[udp-link]recv invalid check res.");
    return;
  }
  slaveCheckMissed_ = 0;
  KIVO_RT_LOG('V', "[udp-link]recv a slave check res:%s", info_);
}

void UDPMediaLink::stopSlaveCheckTask() {
  KIVO_RT_LOG('V', "[udp-link]stop slave check task");
  setDataHandler(kUriCheckRes, nullptr);
  slaveCheckTask_.setValid(false);
  unscheduleTask(&slaveCheckTask_);
}

void UDPMediaLink::logout(bool keepAlive) {
  if (keepAlive) {
    KIVO_RT_LOG('E', "[udp-link]keepalive logout not implemented yet!");
    return;
  }
  PLeaveMediaProxyUdp msg;
  msg.uid = loginInfo_.uid();
  msg.sid = loginInfo_.sid();
  msg.timestamp = loginInfo_.timestamp();
  std::string out;
  msg.marshal(out);
  send(out.data(), int(out.size()));
  KIVO_RT_LOG('I', "[udp-link]send leave UDP packet->%s", info_);
}

void UDPMediaLink::stop() {
  if (slaveMode_)
    stopSlaveCheckTask();
  else if (logined_)
    stopLoginedTask();
  else
    loginTimeoutTask_.setValid(false);
  pingTask_.setValid(false);
  p2pPing3Task_.setValid(false);
  p2pKeepAlive2Task_.setValid(false);
  unscheduleTask(&pingTask_);
  unscheduleTask(&slaveCheckTask_);
  unscheduleTask(&loginTimeoutTask_);
  unscheduleTask(&p2pPing3Task_);
  unscheduleTask(&p2pKeepAlive2Task_);
}

void UDPMediaLink::onP2pPing3Task() {
  ++p2pPingSeq_;
  PP2pPing3 ping;
  ping.sid = loginInfo_.subSid();
  ping.uid = loginInfo_.uid();
  ping.seq = p2pPingSeq_;
  ping.flag = 1;
  ping.measures.emplace_back(0, uint32_t(getRttMS()));
  std::string out;
  ping.marshal(out);
  send(out.data(), int(out.size()));
}

void UDPMediaLink::onP2pPing3(int uri, const char* data, int len) {
  if (uri != int(PP2pPing3::uri)) return;
  PP2pPing3 ping;
  ping.unmarshal(data, len);
  if (ping.uid == loginInfo_.uid()) return;
  const int r = getRttMS();
  bool usable = r > 0 && ping.seq != 0;
  uint64_t sum = 0;
  if (usable) {
    for (const auto& m : ping.measures) {
      if (m.type & 0x80000000u) usable = false;
      sum += m.type;
    }
  }
  if (usable && sum > 0 && sum < 10000) {
    rttRS_.insertOrUpdate(int(ping.seq), int(sum));
    p2pPing3Stat_.onPing3(ping, uint32_t(r));
  }
  onRelayedData(int(PP2pPing3::uri), data, len);
}

void UDPMediaLink::sendWrapped(const std::string& inner) {
  const std::string envelope = wrapTransmission(loginInfo_.subSid(), loginInfo_.uid(), inner);
  send(envelope.data(), int(envelope.size()));
}

void UDPMediaLink::onP2pKeepAlive2Task() {
  linkQualityChecker_->tick();
  PP2pKeepAlive2 ka;
  ka.uid = loginInfo_.uid();
  ka.stamp = nowMs();
  ka.seq = linkQualityChecker_->nextSeq();
  std::string out;
  ka.marshal(out);
  sendWrapped(out);
  KIVO_RT_LOG('V', "[udp-link]send a p2p keepalive->%s, timestamp:%u", info_, ka.stamp);
}

void UDPMediaLink::onP2pKeepAlive2(int, const char* data, int len) {
  PP2pKeepAlive2 ka;
  ka.unmarshal(data, len);
  if (ka.resCode != 200) {
    KIVO_RT_LOG('E', "[udp-link]recv invalid check res.");
    return;
  }
  linkQualityChecker_->onRecvSeq(int(ka.seq));
  PP2pKeepAlive2Ack ack;
  ack.uid = ka.uid;
  ack.stamp = ka.stamp;
  std::string out;
  ack.marshal(out);
  sendWrapped(out);
  KIVO_RT_LOG('V', "[udp-link]recv a p2p keepalive:%s", info_);
}

void UDPMediaLink::onP2pKeepAlive2Ack(int, const char* data, int len) {
  PP2pKeepAlive2Ack ack;
  ack.unmarshal(data, len);
  if (ack.resCode != 200) {
    KIVO_RT_LOG('E', "[udp-link]recv invalid check res.");
    return;
  }
  const int r = int(nowMs() - ack.stamp);
  linkQualityChecker_->updateRtt(r);
  KIVO_RT_LOG('V', "[udp-link]recv a p2p keepalive ack:%s, rtt:%d, timestamp:%u", info_, r, ack.stamp);
}

}  // namespace audiosdk
