/*
 * Runs the login and keep-alive of a media link over TCP. The connected event leads to login(),
 * which sends the request, arms a time-out and routes three answer uris to onLoginedData(). A
 * successful answer starts the periodic ping, whose answers feed the round-trip average. Login
 * state and the two timers are shared by these steps, and outcomes reach the owner through
 * connectListener_.
 */
#include "media/audioengine/TCPMediaLink.h"

#include "media/audioengine/MediaMessages.h"
#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {
namespace {

// Ping stamps and their round trips are both read from this clock, so the two must stay on the
// same source.
uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }

}  // namespace

TCPMediaLink::TCPMediaLink(NetworkLooper* looper, int groupCode, uint32_t ip, uint16_t port,
                           IConnectListener* listener, const LoginInfo& loginInfo)
    : MediaLink(looper, groupCode, ip, port, true, listener) {
  loginInfo_.cloneFrom(loginInfo);
  // Both timers start invalid; login() and startLoginedTask() arm them.
  loginTimeoutTask_.setValid(false);
  pingTask_.setValid(false);
  loginTimeoutTask_.setBody([this] {
    if (connectListener_) connectListener_->onLoginFailed(this, true);
    loginTimeoutTask_.setValid(false);
  });
  pingTask_.setBody([this] { onPingTask(); });
}

// Both timer bodies capture this, so the timers are unscheduled before the object goes away.
TCPMediaLink::~TCPMediaLink() {
  unscheduleTask(&loginTimeoutTask_);
  unscheduleTask(&pingTask_);
}

void TCPMediaLink::checkConnection() { KIVO_RT_LOG('E', "[tcp-link]checkConnection on TCP NOT implemented."); }

void TCPMediaLink::startSlave() { KIVO_RT_LOG('E', "[tcp-link]start slave on TCP is not implemented."); }

void TCPMediaLink::handleConnectedEvent() {
  KIVO_RT_LOG('V', "[tcp-link]start TCP login when connected:%s", info_);
  login();
}

void TCPMediaLink::login() {
  PLoginMediaProxy2 msg;
  msg.uid = loginInfo_.uid();
  msg.sid = loginInfo_.sid();
  msg.subSid = loginInfo_.subSid();
  msg.cookie = loginInfo_.cookie();
  msg.timestamp = loginInfo_.timestamp();
  std::string out;
  msg.marshal(out);
  send(out.data(), int(out.size()));
  KIVO_RT_LOG('V', "[tcp-link]send login packet ->%s", info_);
  loginTimeoutTask_.setValid(true);
  scheduleTask(&loginTimeoutTask_);
  for (uint32_t uri : {PMediaProxyPingRes::uri, PLoginMediaProxyRes::uri, PLoginMediaProxyResNew::uri})
    setDataHandler(int(uri), &loginedDataHandler_);
}

void TCPMediaLink::onLoginedData(int uri, const char* data, int len) {
  if (uri == int(PMediaProxyPingRes::uri)) {
    PMediaProxyPingRes res;
    res.unmarshal(data, len);
    const uint32_t now = nowMs();
    // An answer stamped with the current millisecond or later gives no sample: sent at 1000 and
    // answered at 1030 pushes 30, answered at 1000 pushes nothing.
    if (!(res.stamp < now)) return;
    const int r = int(now - res.stamp);
    rtt_.push(r);
    if (lastRttListener_) lastRttListener_->onLastRtt(this, r);
    KIVO_RT_LOG('V', "[tcp-link]recv a ping res<-%s, rtt:%d", info_, r);
  } else if (uri == int(PLoginMediaProxyRes::uri)) {
    KIVO_RT_LOG('I', "[tcp-link]recv login mediaproxy res <-%s", info_);
    loginSucceeded();
  } else if (uri == int(PLoginMediaProxyResNew::uri)) {
    PLoginMediaProxyResNew res;
    res.unmarshal(data, len);
    KIVO_RT_LOG('I', "[tcp-link]recv login mediaproxy new res:%s, code:%d", info_, int(res.code));
    // A refusal can also arrive after a success, so it clears the login state and stops the pings.
    // The listener's flag is true for code 5, as it is for a login time-out, and false for other
    // codes.
    if (res.code != 0) {
      logined_ = false;
      stopLoginedTask();
      if (connectListener_) connectListener_->onLoginFailed(this, res.code == 5);
      return;
    }
    loginSucceeded();
  }
}

void TCPMediaLink::loginSucceeded() {
  // Either kind of login answer may come first; a later one must not restart the ping count or
  // notify the listener again.
  if (logined_) return;
  logined_ = true;
  loginTimeoutTask_.setValid(false);
  unscheduleTask(&loginTimeoutTask_);
  startLoginedTask();
  if (connectListener_) connectListener_->onLoginSuccess(this);
}

void TCPMediaLink::startLoginedTask() {
  KIVO_RT_LOG('V', "[tcp-link]start logined task:%s", info_);
  missedCount_ = 0;
  pingTask_.setValid(true);
  scheduleTask(&pingTask_);
}

void TCPMediaLink::stopLoginedTask() {
  KIVO_RT_LOG('V', "[tcp-link]stop logined task:%s", info_);
  pingTask_.setValid(false);
  unscheduleTask(&pingTask_);
}

void TCPMediaLink::onPingTask() {
  // The old value is tested: with nothing resetting the count, ticks one and two see 0 and 1 and
  // send a ping, and tick three sees 2 and reports the disconnect instead.
  const int c = missedCount_++;
  if (c > 1) {
    KIVO_RT_LOG('E', "[tcp-link]ping in-balanced.");
    stopLoginedTask();
    if (connectListener_) connectListener_->onDisconnected(this);
    pingTask_.setValid(false);
    return;
  }
  PMediaProxyPing ping;
  ping.uid = loginInfo_.uid();
  ping.sid = loginInfo_.sid();
  ping.stamp = nowMs();
  ping.timestamp = loginInfo_.timestamp();
  ping.pktsSent = 0;
  std::string out;
  ping.marshal(out);
  send(out.data(), int(out.size()));
  KIVO_RT_LOG('V', "[tcp-link]send a ping->%s", info_);
}

void TCPMediaLink::logout(bool keepAlive) {
  // This path returns before anything is sent or stopped, so the pings go on.
  if (keepAlive) {
    KIVO_RT_LOG('E', "[tcp-link]keepalive logout is not implemented.");
    return;
  }
  PLeaveMediaProxyTcp msg;
  msg.uid = loginInfo_.uid();
  msg.sid = loginInfo_.sid();
  msg.timestamp = loginInfo_.timestamp();
  std::string out;
  msg.marshal(out);
  send(out.data(), int(out.size()));
  KIVO_RT_LOG('V', "[tcp-link]send leave TCP packet->%s", info_);
  stopLoginedTask();
}

// Quiets both timers without sending a leave packet or calling the listener.
void TCPMediaLink::stop() {
  if (logined_)
    stopLoginedTask();
  else if (loginTimeoutTask_.isValid())
    loginTimeoutTask_.setValid(false);
  unscheduleTask(&loginTimeoutTask_);
  unscheduleTask(&pingTask_);
}

}  // namespace audiosdk
