/*
 * Runs the network loop around poll(): a pass checks timers, snapshots the interested sockets,
 * waits up to one tick, calls the ready ones back and purges the destroyed ones. A destroyed
 * socket is only marked under m_socketMutex until that purge, so an address held by the running
 * pass can still be recognised as dead. Seconds timers are queued and merged at the start of
 * processTimers(), while millisecond timers enter and leave their set directly. init() has to come
 * before run(), which returns at once while m_running is false.
 */
#include "media/runtime/SelectorEPoll.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"

namespace kivomobile_network {
namespace {

std::atomic<int> g_sigpipeCount{0};

// Runs in signal context, so it does no more than one atomic increment. Having a handler at all is
// what lets a write to a closed peer return EPIPE.
void onSigpipe(int) { g_sigpipeCount.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

SelectorEPoll::SelectorEPoll() {
  readClock();
  m_lastSecondCheck = m_lastMsCheck = currentTimeMs.load(std::memory_order_relaxed);
}

SelectorEPoll::~SelectorEPoll() { m_running = false; }

// The millisecond value is the low 32 bits of the tick and wraps after about 49.7 days. Seconds
// are divided from the 64-bit tick, so they do not jump when the milliseconds wrap.
void SelectorEPoll::readClock() {
  const uint64_t now = kivomobile::MachClock::instance()->tick64();
  currentTimeMs.store(uint32_t(now), std::memory_order_relaxed);
  currentTimeSec.store(uint32_t(now / 1000), std::memory_order_relaxed);
}

bool SelectorEPoll::init() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSigpipe;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGPIPE, &action, nullptr) != 0) KIVO_RT_LOG('E', "signal return error, SIGPIPE");
  m_running = true;
  return true;
}

void SelectorEPoll::stop() { m_running = false; }

// Takes fresh starting points, so the time between construction and this call does not count as
// elapsed. The flag is not set here: a stop() made before run() still holds.
void SelectorEPoll::run() {
  KIVO_RT_LOG('D', "SelectorEPoll Enter Run");
  readClock();
  m_lastSecondCheck = m_lastMsCheck = currentTimeMs.load(std::memory_order_relaxed);
  while (m_running) runOnce();
  KIVO_RT_LOG('I', "exit the main loop");
}

// Both limits are strict: a difference of exactly 10 ms or 1000 ms is not due yet. The unsigned
// subtraction stays right across the wrap, for example 5 - 0xFFFFFFF0 = 21.
bool SelectorEPoll::checkTimers() {
  readClock();
  const uint32_t now = currentTimeMs.load(std::memory_order_relaxed);
  if (now - m_lastMsCheck > m_tickMs) {
    checkTimers2();
    m_lastMsCheck = now;
  }
  if (now - m_lastSecondCheck > 1000) {
    m_lastSecondCheck = now;
    return true;
  }
  return false;
}

void SelectorEPoll::checkTimers2() {
  const uint32_t now = currentTimeMs.load(std::memory_order_relaxed);
  std::vector<TimerHandler2*> due;
  {
    platform::MutexLock lock(m_timerMutex);
    due.assign(m_setTimer2.begin(), m_setTimer2.end());
  }
  // Called without the lock: a callback may take its owner's lock, and other threads add timers while
  // holding theirs. A timer removed meanwhile (perhaps by an earlier callback) is skipped.
  for (TimerHandler2* h : due) {
    {
      platform::MutexLock lock(m_timerMutex);
      if (!m_setTimer2.count(h)) continue;
    }
    h->TimerCheck2(now);
  }
}

void SelectorEPoll::checkSocketTimeouts() {
  const uint32_t now = currentTimeSec.load(std::memory_order_relaxed);
  // Held across the callbacks. A socket destroyed by one of them is only added to m_setRemoved, so
  // the set being walked loses no element under the iterator.
  kivomobile::MutexScoped lock(m_socketMutex);
  for (SocketBase* s : m_setSocket)
    if (!m_setRemoved.count(s)) s->checkTimeout(now);
}

void SelectorEPoll::processTimers(uint32_t nowSeconds) {
  // Comes before the merge and outside the lock, so timers it adds or removes already count in
  // this pass.
  if (IPrepareTimerCheck* prepare = m_prepareHandler.load()) prepare->prepareTimerCheck();
  std::vector<TimerHandler*> pass;
  {
    platform::MutexLock lock(m_timerMutex);
    for (TimerHandler* h : m_setTimerToRemove) m_setTimer.erase(h);
    m_setTimerToRemove.clear();
    for (TimerHandler* h : m_setTimerToAdd) m_setTimer.insert(h);
    m_setTimerToAdd.clear();
    pass.assign(m_setTimer.begin(), m_setTimer.end());
  }
  // The callbacks run without the lock: they take their owners' locks, while other threads add and remove
  // timers holding those same locks. Only this thread changes m_setTimer.
  for (TimerHandler* h : pass) {
    {
      // A handler whose removal was asked for during this pass is not called again: its owner may be
      // about to delete it.
      platform::MutexLock lock(m_timerMutex);
      if (m_setTimerToRemove.count(h)) continue;
    }
    // A false answer drops the timer from the active set only. If the callback queued itself
    // again, that request stays in m_setTimerToAdd and is merged later.
    if (!h->TimerCheck(nowSeconds)) {
      platform::MutexLock lock(m_timerMutex);
      m_setTimer.erase(h);
    }
  }
  m_timerChanged = false;
}

void SelectorEPoll::runOnce() {
  if (checkTimers()) {
    checkSocketTimeouts();
    processTimers(currentTimeSec.load(std::memory_order_relaxed));
  } else if (m_timerChanged) {
    KIVO_RT_LOG('D', "selector:timer check immediately.");
    processTimers(currentTimeSec.load(std::memory_order_relaxed));
  }

  // Every registered descriptor is watched, whatever its number.
  std::vector<pollfd> fds;
  // Runs parallel to fds: owners[i] is the socket behind fds[i], so both must be filled together.
  std::vector<SocketBase*> owners;
  {
    kivomobile::MutexScoped lock(m_socketMutex);
    fds.reserve(m_setSocket.size());
    owners.reserve(m_setSocket.size());
    for (SocketBase* s : m_setSocket) {
      if (!s || m_setRemoved.count(s)) continue;
      const int fd = s->fd();
      const uint32_t events = s->events.load(std::memory_order_relaxed);
      // Such a socket is not polled but stays registered, so it still gets its timeout checks.
      if (fd == -1 || !(events & (kEventRead | kEventWrite))) continue;
      short want = 0;
      if (events & kEventRead) want |= POLLIN | POLLPRI;
      if (events & kEventWrite) want |= POLLOUT;
      fds.push_back(pollfd{fd, want, 0});
      owners.push_back(s);
    }
  }

  // Waits without the lock, so other threads can register sockets meanwhile; their interest counts
  // from the next pass. With no descriptors this is simply a sleep of one tick.
  const int ready = ::poll(fds.data(), fds.size(), int(m_tickMs));
  if (ready < 0) {
    if (errno == EINTR) return;
    const int err = errno;
    KIVO_RT_LOG('E', "epoll error:%d, %s", err, std::strerror(err));
  } else if (ready > 0) {
    kivomobile::MutexScoped lock(m_socketMutex);
    for (size_t i = 0; i < fds.size(); ++i) {
      const short re = fds[i].revents;
      if (!re) continue;
      // May point to a destroyed object by now. Its address has to be looked up in m_setRemoved
      // before anything is read through it.
      SocketBase* s = owners[i];
      // Destroyed earlier in this pass, closed, or holding another descriptor now: the readiness is stale.
      if (m_setRemoved.count(s) || s->fd() == -1 || s->fd() != fds[i].fd) continue;
      const bool wantsRead = fds[i].events & POLLIN;
      // A hang-up is an error only for a socket without read interest. With it, the hang-up goes
      // to onReadable(), which can still take the remaining data and meet the end of the stream.
      const short exception = POLLERR | POLLNVAL | POLLPRI | (wantsRead ? 0 : POLLHUP);
      if (re & exception) {
        m_reads.fetch_add(1, std::memory_order_relaxed);
        s->onError();
        continue;
      }
      if (re & (POLLIN | POLLHUP)) {
        if (m_setRemoved.count(s)) {
          KIVO_RT_LOG('D', "DESTROY IN LOOP FOUND");
        } else {
          m_reads.fetch_add(1, std::memory_order_relaxed);
          s->onReadable();
        }
      }
      // onReadable() may have destroyed or closed the socket, so the set is asked first and fd()
      // only afterwards.
      if (m_setRemoved.count(s) || s->fd() == -1) {
        KIVO_RT_LOG('D', "Maybe socketBase has deleted by onReadSocket,so check it again");
        continue;
      }
      if (re & POLLOUT) {
        KIVO_RT_LOG('D', "happened FD_ISSET wrset fd:%u", unsigned(s->fd()));
        s->onWritable();
      }
    }
  }
  purgeRemoved();
  if (ready >= 0) m_passes.fetch_add(1, std::memory_order_release);
}

// The erase has to precede the insert: a new socket may have the very address of a destroyed one,
// and the other order would throw it out as well.
void SelectorEPoll::purgeRemoved() {
  kivomobile::MutexScoped lock(m_socketMutex);
  for (SocketBase* s : m_setRemoved) m_setSocket.erase(s);
  m_setRemoved.clear();
  m_setSocket.insert(m_setReRegistered.begin(), m_setReRegistered.end());
  m_setReRegistered.clear();
}

void SelectorEPoll::SetEvent(SocketBase* s, uint32_t remove, uint32_t add) {
  if (!s) return;
  {
    kivomobile::MutexScoped lock(m_socketMutex);
    if (m_setRemoved.count(s))
      m_setReRegistered.insert(s);  // a new socket at the address of one destroyed in this pass
    else
      m_setSocket.insert(s);
  }
  if (remove & (kEventRead | kEventWrite)) s->events &= ~remove;
  if (add & (kEventRead | kEventWrite)) s->events |= add & (kEventRead | kEventWrite);
  KIVO_RT_LOG('D', "SelectorEPoll: SetEvent fd:%u", unsigned(s->fd()));
}

void SelectorEPoll::record_removed(SocketBase* s) {
  kivomobile::MutexScoped lock(m_socketMutex);
  m_setRemoved.insert(s);
  m_setReRegistered.erase(s);
}

bool SelectorEPoll::isRemoved(SocketBase* s) {
  kivomobile::MutexScoped lock(m_socketMutex);
  return m_setRemoved.count(s) != 0;
}

void SelectorEPoll::addTimerHandler(TimerHandler* h) {
  if (!h) return;
  platform::MutexLock lock(m_timerMutex);
  m_setTimerToRemove.erase(h);
  // Only a newly queued handler raises the flag, which makes the next runOnce() process the timers
  // without waiting for the second to pass.
  if (m_setTimerToAdd.insert(h).second) m_timerChanged = true;
}

void SelectorEPoll::removeTimerHandler(TimerHandler* h) {
  if (!h) return;
  platform::MutexLock lock(m_timerMutex);
  m_setTimerToAdd.erase(h);
  m_setTimerToRemove.insert(h);
}

void SelectorEPoll::addTimerHandler2(TimerHandler2* h) {
  if (!h) return;
  platform::MutexLock lock(m_timerMutex);
  m_setTimer2.insert(h);
}

void SelectorEPoll::removeTimerHandler2(TimerHandler2* h) {
  platform::MutexLock lock(m_timerMutex);
  m_setTimer2.erase(h);
}

void SelectorEPoll::setTimerPrepareHandler(IPrepareTimerCheck* h) { m_prepareHandler = h; }

}  // namespace kivomobile_network
