#pragma once
// The call engines' network loop: sockets register read or write interest and are called back when ready,
// and two kinds of timers run beside them (seconds timers once per second, millisecond timers about every
// 10 ms). One thread calls init() and run(); stop() from another thread ends run() after the current pass.
// The loop never owns the sockets or timers registered with it.
#include <atomic>
#include <cstdint>
#include <set>

#include "media/runtime/Mutex.h"
#include "media/runtime/SocketBase.h"
#include "media/runtime/TimerHandler.h"

namespace kivomobile_network {

class SelectorEPoll {
 public:
  SelectorEPoll();
  ~SelectorEPoll();
  SelectorEPoll(const SelectorEPoll&) = delete;
  SelectorEPoll& operator=(const SelectorEPoll&) = delete;

  // Makes writes to a closed peer fail with an error instead of ending the process; sets the running flag.
  bool init();
  void run();
  void stop();

  // Registers the socket and changes its interest: the bits of `remove` are cleared, then those of `add` set.
  void SetEvent(SocketBase* s, uint32_t remove, uint32_t add);
  // Called by a socket's destructor: the socket is skipped from now on and leaves at the end of the pass.
  void record_removed(SocketBase* s);
  bool isRemoved(SocketBase* s);

  // Seconds timers: an addition or removal takes effect at the next pass; the latest request wins.
  void addTimerHandler(TimerHandler* h);
  void removeTimerHandler(TimerHandler* h);
  // Millisecond timers: an addition takes effect at the next check; a removal at once, so that an owner may
  // delete the timer right after removing it.
  void addTimerHandler2(TimerHandler2* h);
  void removeTimerHandler2(TimerHandler2* h);
  void setTimerPrepareHandler(IPrepareTimerCheck* h);

  // One pass of run(): timers, a wait of at most 10 ms for ready sockets, their callbacks, the purge of
  // destroyed sockets. run() repeats it; tests call it (with the clock steps below) directly.
  void runOnce();
  // Reads the clock and runs due millisecond timers; answers whether a second pass is due.
  bool checkTimers();
  void checkSocketTimeouts();
  void processTimers(uint32_t nowSeconds);

 private:
  void readClock();
  void checkTimers2();
  void purgeRemoved();

  std::atomic<bool> m_timerChanged{false};
  std::atomic<bool> m_running{false};

  kivomobile::Mutex m_socketMutex;  // guards the socket sets
  std::set<SocketBase*> m_setSocket;
  std::set<SocketBase*> m_setRemoved;
  // Sockets registered at the address of one destroyed in the same pass: they join after the purge.
  std::set<SocketBase*> m_setReRegistered;

  kivomobile::Mutex m_timerMutex;  // guards the timer sets
  std::set<TimerHandler*> m_setTimer;
  std::set<TimerHandler*> m_setTimerToAdd;
  std::set<TimerHandler*> m_setTimerToRemove;
  std::set<TimerHandler2*> m_setTimer2;
  std::atomic<IPrepareTimerCheck*> m_prepareHandler{nullptr};

  uint32_t m_tickMs = 10;
  uint32_t m_lastSecondCheck = 0;  // ms ticks, compared by unsigned difference
  uint32_t m_lastMsCheck = 0;
};

}  // namespace kivomobile_network
