/*
 * Runs the connection state machine for a call's media links. Public calls change shared state and
 * arm zero-delay timers, whose bodies then do the work on the network loop: a round of UDP checks,
 * a switch of links or a TCP attempt. Links report back through the listener callbacks, which
 * compare the pointer with the prime, slave, TCP and switching slots to decide what the event
 * means. The address list has its own lock; where both locks are held, unitLock_ is taken first. A
 * link leaving a slot is closed, the slot is cleared, and deletion is left to the loop.
 */
#include "media/audioengine/ConnBizUnit.h"

#include <algorithm>

#include "media/audioengine/TCPMediaLink.h"
#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/Utility.h"

namespace audiosdk {
namespace {

uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }

// Matches on IP and UDP port together, so a server that stays listed but has lost the port in use
// counts as gone.
bool listHolds(const std::deque<IPInfo>& addrs, uint32_t ip, uint16_t port) {
  for (const auto& a : addrs)
    if (a.ip == ip && std::find(a.udpPorts.begin(), a.udpPorts.end(), port) != a.udpPorts.end()) return true;
  return false;
}

}  // namespace

ConnBizUnit::ConnBizUnit(NetworkLooper* looper, const LoginInfo* loginInfo, const std::vector<IPInfo>* addrs)
    : looper_(looper) {
  // Both arguments may be null: the login info then keeps its defaults and the address list starts
  // empty. The list is copied, so the caller's vector need not outlive the constructor.
  if (loginInfo) loginInfo_.cloneFrom(*loginInfo);
  if (addrs) addrs_.assign(addrs->begin(), addrs->end());
  // Each repeating timer here clears its valid flag before the work, not after it. FunctionTimer
  // answers with isValid() once the body returns, so a re-arm made during the work survives, while
  // clearing afterwards would cancel it.
  startLoginTask_.setBody([this] {
    startLoginTask_.setValid(false);
    startCheckAllUDP();
  });
  checkTimeoutTask_.setBody([this] {
    checkTimeoutTask_.setValid(false);
    onCheckTimeout();
  });
  connNumSwitchTask_.setBody([this] {
    connNumSwitchTask_.setValid(false);
    onConnNumberSwitched();
  });
  reSetAddressTask_.setBody([this] {
    reSetAddressTask_.setValid(false);
    dealWithNewAddrs();
  });
  delayedTCPLoginTask_.setBody([this] {
    // The prime link may have logged in during the pause before this retry; a TCP attempt would
    // then only compete with a working UDP link.
    if (primeLink_ && primeLink_->isLogined()) {
      KIVO_RT_LOG('W', "[conn-biz]prime already reconnected, cancel TCP login");
      return;
    }
    tryRegetMS();
    startTryTCPConn();
  });
  // FixedTimer starts out valid, so these are switched off until something arms them. The one-shot
  // TCP task already starts invalid.
  for (auto* t : {&startLoginTask_, &connNumSwitchTask_, &reSetAddressTask_}) t->setValid(false);
  checkTimeoutTask_.setValid(false);
}

ConnBizUnit::~ConnBizUnit() {
  // The timer bodies capture this, so they leave the loop before any member they use is destroyed.
  if (looper_) {
    looper_->removeTimer(&startLoginTask_);
    looper_->removeTimer(&checkTimeoutTask_);
    looper_->removeTimer(&connNumSwitchTask_);
    looper_->removeTimer(&reSetAddressTask_);
    looper_->removeTimer(&delayedTCPLoginTask_);
  }
  for (auto& [key, link] : checkingLinks_) {
    link->close();
    delete link;
  }
  checkingLinks_.clear();
  // Links still held here are deleted directly instead of through the loop. After stop() the slots
  // are null and the deletes do nothing.
  for (MediaLink* link : {static_cast<MediaLink*>(primeLink_), static_cast<MediaLink*>(slaveLink_),
                          static_cast<MediaLink*>(switchingLink_), tcpLink_})
    delete link;
}

void ConnBizUnit::start() {
  platform::MutexLock lock(unitLock_);
  // Clearing the flag lets a unit that was stopped run again; otherwise onLinkError would drop
  // each failed link without recovering.
  closing_ = false;
  started_ = true;
  // The period is 0, so the first check round starts on the loop's next timer pass and not inside
  // this call.
  startLoginTask_.setValid(true);
  looper_->addTimer(&startLoginTask_);
}

void ConnBizUnit::setConnectionNumber(int n) {
  platform::MutexLock lock(unitLock_);
  // Values other than 1 and 2 are ignored, as is the number already in force, so a repeated call
  // does not log a slave in or out again.
  if ((n != 1 && n != 2) || n == connNum_) return;
  connNum_ = n;
  KIVO_RT_LOG('I', "[conn-biz]setConnectionNumber:%d", n);
  // Before start() the number is just stored; onCheckSuccess reads it when it picks a slave.
  if (started_) {
    connNumSwitchTask_.setValid(true);
    looper_->addTimer(&connNumSwitchTask_);
  }
}

void ConnBizUnit::setClosing() {
  platform::MutexLock lock(unitLock_);
  closing_ = true;
}

void ConnBizUnit::stop() {
  platform::MutexLock lock(unitLock_);
  closing_ = true;
  started_ = false;
  releaseCheckingLinks();
  // The slots are emptied without telling the listener, since the owner asked for the stop.
  for (MediaLink** slot : {reinterpret_cast<MediaLink**>(&primeLink_), reinterpret_cast<MediaLink**>(&slaveLink_),
                           reinterpret_cast<MediaLink**>(&switchingLink_), &tcpLink_}) {
    release(*slot);
    *slot = nullptr;
  }
}

UDPMediaLink* ConnBizUnit::getPrimeLink() {
  platform::MutexLock lock(unitLock_);
  return primeLink_;
}
UDPMediaLink* ConnBizUnit::getSlaveLink() {
  platform::MutexLock lock(unitLock_);
  return slaveLink_;
}
MediaLink* ConnBizUnit::getTcpLink() {
  platform::MutexLock lock(unitLock_);
  return tcpLink_;
}

std::vector<IPInfo> ConnBizUnit::addresses() {
  platform::MutexLock lock(addrLock_);
  return std::vector<IPInfo>(addrs_.begin(), addrs_.end());
}

// Closes now but deletes later, because this can run inside a callback from the very link being
// released, as in onCheckSuccess. The caller must clear its own pointer.
void ConnBizUnit::release(MediaLink* link) {
  if (!link) return;
  link->close();
  looper_->deleteLater(link);
}

void ConnBizUnit::releaseCheckingLinks() {
  for (auto& [key, link] : checkingLinks_) release(link);
  checkingLinks_.clear();
}

// For the INVALIDATE codes the state is the current one, repeated, and msgCode tells which link
// changed. Callers release unitLock_ first, because the listener may call the getters that take
// it.
void ConnBizUnit::notifyStateChange(int state, int msgCode) {
  if (!networkListener_) return;
  KIVO_RT_LOG('D', "[conn-biz]notify state change, state:%d, msgCode:%d", state, msgCode);
  networkListener_->onNetworkStateChange(state, msgCode);
}

void ConnBizUnit::tryRegetMS() {
  KIVO_RT_LOG('I', "[conn-biz]try reget MS...");
  // Asked without the address lock: the host may answer at once with new addresses, which take it.
  if (regetListener_) regetListener_->onRequestMS();
}

// Starts from nothing: running checks, prime and slave are all dropped, with no report to the
// listener. The TCP and switching links are left alone, so they can carry media until a new prime
// logs in.
void ConnBizUnit::startCheckAllUDP() {
  KIVO_RT_LOG('I', "[conn-biz]startCheckAllUDP...");
  releaseCheckingLinks();
  {
    platform::MutexLock lock(unitLock_);
    release(primeLink_);
    primeLink_ = nullptr;
    release(slaveLink_);
    slaveLink_ = nullptr;
  }
  // Making the timer valid restarts its 3 seconds, so a new round gets its full time even when an
  // earlier one was still running.
  checkTimeoutTask_.setValid(true);
  looper_->addTimer(&checkTimeoutTask_);
  checkAddresses(false);
}

void ConnBizUnit::startCheckSlaveUDP() {
  KIVO_RT_LOG('I', "[conn-biz]startCheckSlaveUDP...");
  releaseCheckingLinks();
  if (slaveLink_) {
    UDPMediaLink* old = slaveLink_;
    // The slot is cleared before the listener is told, so getSlaveLink() already answers null
    // during the notification, and the old object is queued for deletion only after that.
    old->close();
    {
      platform::MutexLock lock(unitLock_);
      slaveLink_ = nullptr;
    }
    notifyStateChange(state_, INVALIDATE_SLAVE);
    looper_->deleteLater(old);
  }
  checkTimeoutTask_.setValid(true);
  looper_->addTimer(&checkTimeoutTask_);
  checkAddresses(true);
}

void ConnBizUnit::checkAddresses(bool onlyOtherGroups) {
  // The links are opened from a copy of the list taken under the address lock: opening registers their
  // sockets with the loop, whose lock the socket callbacks hold when they come back here and take the
  // address lock.
  std::deque<IPInfo> addrs;
  {
    platform::MutexLock lock(addrLock_);
    addrs = addrs_;
  }
  for (const IPInfo& addr : addrs) {
    const int g = addr.groupCode();
    // A slave has to come from another group than the prime, so addresses of the prime's group are
    // not worth checking in a slave round.
    if (onlyOtherGroups && primeLink_ && g == primeLink_->groupCode()) continue;
    for (uint16_t port : addr.udpPorts) {
      auto* link = new UDPMediaLink(looper_, g, addr.ip, port, this, &loginInfo_);
      // The same address and port can be listed twice. The first link keeps the key, and the
      // duplicate is deleted before it connects.
      if (checkingLinks_.count(link->addrKey())) {
        delete link;
        continue;
      }
      checkingLinks_[link->addrKey()] = link;
      if (link->connect()) {
        link->enableFirstCheck(true);
        link->checkConnection();
        KIVO_RT_LOG('I', "[conn-biz]checking to %s", link->info());
      } else {
        // The failed link stays in the map and is released together with its round.
        KIVO_RT_LOG('E', "[conn-biz]link connect failed:%s", link->info());
      }
    }
  }
}

void ConnBizUnit::onCheckSuccess(MediaLink* link) {
  auto it = checkingLinks_.find(link->addrKey());
  // The pointer is compared as well as the key, since a link of a later round can carry the same
  // key as one already closed.
  if (it == checkingLinks_.end() || it->second != link) {
    KIVO_RT_LOG('W', "[conn-biz]ignore already closed link: %p", static_cast<void*>(link));
    return;
  }
  auto* udp = it->second;
  // Taken out of the map before it gets a role, so that releaseCheckingLinks() below cannot close
  // the link just chosen.
  checkingLinks_.erase(it);
  // The first answer becomes prime and logs in at once. The other checks and the timer go on,
  // because a later answer may still supply the slave.
  if (!primeLink_) {
    KIVO_RT_LOG('V', "[conn-biz]checking found prime link:%s, login now @ %u", udp->info(), nowMs());
    {
      platform::MutexLock lock(unitLock_);
      primeLink_ = udp;
    }
    udp->enableFirstCheck(false);
    udp->login();
    return;
  }
  // With a slave in place, or an answer from the prime's own group, the link adds nothing and is
  // let go. For example, with two ports of group 1 answering, the second is released.
  if (slaveLink_ || udp->groupCode() == primeLink_->groupCode()) {
    release(udp);
    return;
  }
  KIVO_RT_LOG('V', "[conn-biz]checking found slave link:%s", udp->info());
  {
    platform::MutexLock lock(unitLock_);
    slaveLink_ = udp;
  }
  if (connNum_ == 1) {
    udp->startSlave();
  } else {
    udp->enableFirstCheck(false);
    udp->login();
  }
  // Both roles are filled, so the round ends early. A timer left running would have nothing to
  // decide.
  checkTimeoutTask_.setValid(false);
  looper_->removeTimer(&checkTimeoutTask_);
  releaseCheckingLinks();
}

void ConnBizUnit::onCheckTimeout() {
  releaseCheckingLinks();
  // Three outcomes: without a prime, TCP is tried unless it is already logged in; with a prime but
  // no slave, the host is asked for new addresses; with both, nothing is left to do.
  if (!primeLink_) {
    KIVO_RT_LOG('E', "[conn-biz]checking timeout, no link chosen, close all");
    if (tcpLink_ && tcpLink_->isLogined()) {
      KIVO_RT_LOG('W', "[conn-biz]onCheckTimeout for all UDP, though TCP is OK.");
      return;
    }
    startTryTCPConn();
  } else if (!slaveLink_) {
    KIVO_RT_LOG('E', "[conn-biz]checking timeout, only prime chosen, request new MS addr");
    tryRegetMS();
  }
}

void ConnBizUnit::onLoginSuccess(MediaLink* link) {
  // A prime login retires the links that bridged the gap, first the switching link and then TCP.
  // Their INVALIDATE reports still carry the old state; CONNECTED follows once both are gone.
  if (link == primeLink_) {
    if (switchingLink_) {
      KIVO_RT_LOG('W', "[conn-biz]onLoginSuc for prime, close switching link:%s", switchingLink_->info());
      MediaLink* old = switchingLink_;
      old->close();
      {
        platform::MutexLock lock(unitLock_);
        switchingLink_ = nullptr;
      }
      notifyStateChange(state_, INVALIDATE_SWITCHING);
      looper_->deleteLater(old);
    }
    if (tcpLink_) {
      KIVO_RT_LOG('W', "[conn-biz]onLoginSuc for prime, close TCP link:%s", tcpLink_->info());
      MediaLink* old = tcpLink_;
      old->close();
      {
        platform::MutexLock lock(unitLock_);
        tcpLink_ = nullptr;
      }
      notifyStateChange(state_, INVALIDATE_TCP);
      looper_->deleteLater(old);
    }
    state_ = CONNECTED;
    KIVO_RT_LOG('I', "[conn-biz]prime login suc, notify CONNECTED @ %u", nowMs());
    notifyStateChange(CONNECTED, STATE_CHANGED);
  } else if (link == slaveLink_) {
    KIVO_RT_LOG('I', "[conn-biz]slave login suc, notify INVALIDATE_SLAVE @ %u", nowMs());
    notifyStateChange(state_, INVALIDATE_SLAVE);
  } else if (link == tcpLink_) {
    {
      platform::MutexLock lock(addrLock_);
      // startTryTCPConn took this port off the list for its attempt. Entries with this IP that are
      // still listed get it back at the end, which is where the next attempt looks first.
      for (auto& addr : addrs_) {
        if (addr.ip != link->ip()) continue;
        KIVO_RT_LOG('V', "[conn-biz]put back valid TCP ms addr:%s", link->info());
        addr.tcpPorts.push_back(link->port());
      }
    }
    if (state_ == CONNECTED)
      KIVO_RT_LOG('E', "[conn-biz]tcp logined after udp logined, prime:%p, slave:%p, tcp:%p",
                  static_cast<void*>(primeLink_), static_cast<void*>(slaveLink_), static_cast<void*>(tcpLink_));
    state_ = CONNECTED_TCP;
    KIVO_RT_LOG('I', "[conn-biz]tcp login suc, notify CONNECTED_TCP");
    notifyStateChange(CONNECTED_TCP, STATE_CHANGED);
    KIVO_RT_LOG('I', "[conn-biz]onLoginSuc for TCP:%s, check all UDP again", link->info());
    // TCP is the fallback, so UDP is tried again at once while the TCP link stays in its slot.
    startCheckAllUDP();
  }
}

void ConnBizUnit::onLoginFailed(MediaLink* link, bool keepAddress) {
  KIVO_RT_LOG('E', "[conn-biz]on login failed for link:%s @ %u", link->info(), nowMs());
  // The address goes before onLinkError runs, so that the recovery started there does not pick it
  // again. Both IP and group must match, so the same IP under another group stays.
  if (!keepAddress) {
    KIVO_RT_LOG('E', "[conn-biz]invalidate ms addr:%s", link->info());
    platform::MutexLock lock(addrLock_);
    addrs_.erase(std::remove_if(addrs_.begin(), addrs_.end(),
                                [&](const IPInfo& a) {
                                  return a.ip == link->ip() && a.groupCode() == link->groupCode();
                                }),
                 addrs_.end());
  }
  onLinkError(link);
}

void ConnBizUnit::onDisconnected(MediaLink* link) {
  KIVO_RT_LOG('E', "[conn-biz]on disconnected for link:%s @ %u", link->info(), nowMs());
  onLinkError(link);
}

void ConnBizUnit::onLinkError(MediaLink* link) {
  link->close();
  // On shutdown a failed link is no longer replaced and nobody is notified.
  if (closing_) {
    KIVO_RT_LOG('W', "[conn-biz]ignore link error on closing:%s", link->info());
    looper_->deleteLater(link);
    return;
  }
  // The slave takes over as prime. If it was on standby it logs in now, and onLoginSuccess reports
  // CONNECTED when that succeeds.
  if (link == primeLink_ && slaveLink_) {
    UDPMediaLink* slave = slaveLink_;
    if (slave->isLogined()) {
      platform::MutexLock lock(unitLock_);
      primeLink_ = slave;
      slaveLink_ = nullptr;
    } else {
      slave->login();
      platform::MutexLock lock(unitLock_);
      primeLink_ = slave;
      slaveLink_ = nullptr;
    }
    // A logged-in slave carries on without a gap, so the state stays and only the slave is
    // reported as changed. Otherwise the call is back to CONNECTING until the login ends.
    if (slave->isLogined()) {
      KIVO_RT_LOG('E', "[conn-biz]prime link error, slave is logined, notify INVALIDATE_SLAVE.");
      notifyStateChange(state_, INVALIDATE_SLAVE);
    } else if (state_ == CONNECTED) {
      state_ = CONNECTING;
      KIVO_RT_LOG('E', "[conn-biz]prime link error,switch slave, notify CONNECTING.");
      notifyStateChange(CONNECTING, STATE_CHANGED);
    }
    // The slave slot is empty now, so a round looks for a replacement outside the new prime's
    // group.
    startCheckSlaveUDP();
  } else if (link == primeLink_) {
    {
      platform::MutexLock lock(unitLock_);
      primeLink_ = nullptr;
    }
    state_ = CONNECTING;
    KIVO_RT_LOG('E', "[conn-biz]prime link error,but no slave, notify CONNECTING.");
    notifyStateChange(CONNECTING, STATE_CHANGED);
    // While checks are still open, the next answer becomes prime because the slot is empty, and
    // the timeout falls back to TCP if none comes.
    if (!checkingLinks_.empty()) {
      KIVO_RT_LOG('W', "[conn-biz]prime break, but already checking UDP, no nothing.");
    } else if (tcpLink_ && tcpLink_->isLogined()) {
      KIVO_RT_LOG('W', "[conn-biz]prime break, no slave, though TCP is OK.");
    } else {
      KIVO_RT_LOG('E', "[conn-biz]prime break, no slave, try TCP login...");
      startTryTCPConn();
    }
  } else if (link == slaveLink_) {
    {
      platform::MutexLock lock(unitLock_);
      slaveLink_ = nullptr;
    }
    notifyStateChange(state_, INVALIDATE_SLAVE);
    startCheckSlaveUDP();
  } else if (link == tcpLink_) {
    {
      platform::MutexLock lock(unitLock_);
      tcpLink_ = nullptr;
    }
    // With a UDP link in place, losing TCP does not alter the state and needs no new attempt.
    if (primeLink_ || slaveLink_) {
      notifyStateChange(state_, INVALIDATE_TCP);
    } else {
      KIVO_RT_LOG('E', "[conn-biz]tcp break, no prime/slave, try TCP login..");
      state_ = CONNECTING;
      notifyStateChange(CONNECTING, STATE_CHANGED);
      // Attempts are spaced about 5 seconds apart, counted from the start of the last one. A break
      // after 1800 ms gives (5000 - 1800) / 1000 = 3 seconds of delay; after 4200 ms it gives 0,
      // the next timer pass. The unsigned difference stays right when the tick wraps around.
      const uint32_t e = nowMs() - tcpStartMs_;
      if (e <= 4999) {
        KIVO_RT_LOG('E', "[conn-biz]start try TCP conn after TCP break, past ms:%d", int(e));
        delayedTCPLoginTask_.setValid(true, int((5000 - e) / 1000));
        looper_->addTimer(&delayedTCPLoginTask_);
      } else {
        tryRegetMS();
        startTryTCPConn();
      }
    }
  } else if (link == switchingLink_) {
    platform::MutexLock lock(unitLock_);
    switchingLink_ = nullptr;
  } else {
    // A checking link that failed is released with its round.
    auto it = checkingLinks_.find(link->addrKey());
    if (it != checkingLinks_.end() && it->second == link) checkingLinks_.erase(it);
  }
  looper_->deleteLater(link);
}

// Takes the front address, uses its last TCP port and puts the address back at the end with the
// ports that remain, so attempts rotate over the servers. With A having ports 1 and 2 and B having
// port 3, the order is A:2, B:3, A:1, and the next call finds the list empty and reports
// DISCONNECTED.
void ConnBizUnit::startTryTCPConn() {
  for (;;) {
    tcpStartMs_ = nowMs();
    KIVO_RT_LOG('V', "[conn-biz]start try TCP conn...");
    if (tcpLink_) {
      MediaLink* old = tcpLink_;
      {
        platform::MutexLock lock(unitLock_);
        tcpLink_ = nullptr;
      }
      release(old);
    }
    IPInfo addr;
    bool usedUp = false;
    {
      platform::MutexLock lock(addrLock_);
      if (addrs_.empty()) {
        KIVO_RT_LOG('E', "[conn-biz]tcp addrs used out, notify DISCONNECTED.");
        usedUp = true;
      } else {
        addr = addrs_.front();
        addrs_.pop_front();
        if (addr.tcpPorts.empty()) {
          KIVO_RT_LOG('V', "[conn-biz]no tcp port, try next tcp addr");
          // Leaving the block releases the address lock, and the loop starts again with the next
          // entry.
          continue;
        }
        IPInfo rest = addr;
        rest.tcpPorts.pop_back();
        if (!rest.tcpPorts.empty()) addrs_.push_back(rest);
      }
    }
    if (usedUp) {
      // Told after the address lock is released: the listener reads the links through the unit's lock.
      state_ = DISCONNECTED;
      notifyStateChange(DISCONNECTED, STATE_CHANGED);
      return;
    }
    const uint16_t port = addr.tcpPorts.back();
    auto* link = new TCPMediaLink(looper_, 0, addr.ip, port, this, loginInfo_);
    {
      platform::MutexLock lock(unitLock_);
      tcpLink_ = link;
    }
    if (link->connect())
      KIVO_RT_LOG('V', "[conn-biz]TCP connecting:%s", link->info());
    else
      KIVO_RT_LOG('V', "[conn-biz]TCP connecting:%s failed immediately, wait timeout.", link->info());
    return;
  }
}

void ConnBizUnit::onConnNumberSwitched() {
  KIVO_RT_LOG('V', "[conn-biz]onConnNumberSwitched->%d", connNum_);
  // Going to two, a standby slave is logged in; without one, new addresses are requested, and
  // dealWithNewAddrs can then start a slave round.
  if (connNum_ == 2) {
    if (!slaveLink_) {
      KIVO_RT_LOG('V', "[conn-biz]switching to 2 conns, but no slave, try reget MS");
      tryRegetMS();
    } else if (!slaveLink_->isLogined()) {
      KIVO_RT_LOG('V', "[conn-biz]login slave link for 2 conns->%s", slaveLink_->info());
      slaveLink_->login();
    }
  } else if (slaveLink_ && slaveLink_->isLogined()) {
    UDPMediaLink* old = slaveLink_;
    old->logout(false);
    old->close();
    {
      platform::MutexLock lock(unitLock_);
      slaveLink_ = nullptr;
    }
    KIVO_RT_LOG('I', "[conn-biz]logout slave for 1 conns, notify INVALIDATE_SLAVE.");
    notifyStateChange(state_, INVALIDATE_SLAVE);
    looper_->deleteLater(old);
    tryRegetMS();
  }
}

void ConnBizUnit::onResetAddress(const std::vector<IPInfo>& addrs) {
  // An empty answer would leave nothing to check or fall back to, so the old list is kept.
  if (addrs.empty()) {
    KIVO_RT_LOG('W', "[conn-biz]onResetAddress addresses is empty!");
    return;
  }
  platform::MutexLock lock(unitLock_);
  {
    platform::MutexLock alock(addrLock_);
    addrs_.clear();
    for (const auto& a : addrs) {
      addrs_.push_back(a);
      KIVO_RT_LOG('V', "[conn-biz]on reset MS:%s", kivomobile::utility::addr_ntoa(a.ip).c_str());
    }
  }
  // The links are re-examined by the loop, which alone changes them while running; the caller just
  // swaps the list.
  reSetAddressTask_.setValid(true);
  looper_->addTimer(&reSetAddressTask_);
}

void ConnBizUnit::dealWithNewAddrs() {
  // The list is read under the address lock and acted on after it: the actions take the unit's lock.
  bool primeListed = false;
  bool slaveListed = false;
  {
    platform::MutexLock lock(addrLock_);
    KIVO_RT_LOG('V', "[conn-biz]dealing with new MS addrs:%lu", static_cast<unsigned long>(addrs_.size()));
    primeListed = primeLink_ && listHolds(addrs_, primeLink_->ip(), primeLink_->port());
    slaveListed = slaveLink_ && listHolds(addrs_, slaveLink_->ip(), slaveLink_->port());
  }
  if (primeLink_ && primeLink_->isLogined()) {
    // A prime whose address is still listed is never disturbed. If the slave is missing or no
    // longer listed, a slave round replaces it alone.
    if (primeListed) {
      if (slaveListed) {
        KIVO_RT_LOG('I', "[conn-biz]prime & slave link addr still works, do nothing");
      } else {
        KIVO_RT_LOG('I', "[conn-biz]prime link addr still works, only re-choose slave");
        startCheckSlaveUDP();
      }
    } else {
      KIVO_RT_LOG('W', "[conn-biz]prime addr not avail, switching prime & slave.");
      MediaLink* older = nullptr;
      {
        // The old prime moves to the switching slot, because startCheckAllUDP closes whatever is
        // in the prime slot. It stays open there until the new prime logs in and onLoginSuccess
        // retires it.
        platform::MutexLock ulock(unitLock_);
        older = switchingLink_;
        switchingLink_ = primeLink_;
        primeLink_ = nullptr;
      }
      // A link left over from an earlier switch loses its slot here and has to be released, or
      // nothing would own it.
      release(older);
      startCheckAllUDP();
    }
  } else {
    KIVO_RT_LOG('W', "[conn-biz]no prime link now, checking all");
    startCheckAllUDP();
  }
}

}  // namespace audiosdk
