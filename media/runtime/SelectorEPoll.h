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
#include "platform/core/ThreadAnnotations.h"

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
  void SetEvent(SocketBase* s, uint32_t remove, uint32_t add) EXCLUDES(m_socketMutex);
  // Called by a socket's destructor: the socket is skipped from now on and leaves at the end of the pass.
  void record_removed(SocketBase* s) EXCLUDES(m_socketMutex);
  bool isRemoved(SocketBase* s) EXCLUDES(m_socketMutex);

  // Seconds timers: an addition or removal takes effect at the next pass; the latest request wins.
  void addTimerHandler(TimerHandler* h) EXCLUDES(m_timerMutex);
  void removeTimerHandler(TimerHandler* h) EXCLUDES(m_timerMutex);
  // Millisecond timers: an addition takes effect at the next check; a removal at once, so that an owner may
  // delete the timer right after removing it.
  void addTimerHandler2(TimerHandler2* h) EXCLUDES(m_timerMutex);
  void removeTimerHandler2(TimerHandler2* h) EXCLUDES(m_timerMutex);
  void setTimerPrepareHandler(IPrepareTimerCheck* h);

  // One pass of run(): timers, a wait of at most 10 ms for ready sockets, their callbacks, the purge of
  // destroyed sockets. run() repeats it; tests call it (with the clock steps below) directly.
  void runOnce() EXCLUDES(m_socketMutex, m_timerMutex);
  // Reads the clock and runs due millisecond timers; answers whether a second pass is due.
  bool checkTimers();
  void checkSocketTimeouts() EXCLUDES(m_socketMutex);
  void processTimers(uint32_t nowSeconds) EXCLUDES(m_timerMutex);
  // Passes that waited for ready sockets and ran their callbacks, so far (one cut short by a signal does
  // not count): a pass begun after a packet came has handled it once this has grown by two.
  uint64_t passes() const { return m_passes.load(std::memory_order_acquire); }
  // Sockets found readable or failed, and called back, so far.
  uint64_t reads() const { return m_reads.load(std::memory_order_relaxed); }

 private:
  void readClock();
  void checkTimers2() EXCLUDES(m_timerMutex);
  void purgeRemoved() EXCLUDES(m_socketMutex);

  std::atomic<bool> m_timerChanged{false};
  std::atomic<bool> m_running{false};
  std::atomic<uint64_t> m_passes{0};
  std::atomic<uint64_t> m_reads{0};

  // Recursive: the ready sockets' callbacks run under it and register or destroy sockets.
  kivomobile::Mutex m_socketMutex;
  std::set<SocketBase*> m_setSocket GUARDED_BY(m_socketMutex);
  std::set<SocketBase*> m_setRemoved GUARDED_BY(m_socketMutex);
  // Sockets registered at the address of one destroyed in the same pass: they join after the purge.
  std::set<SocketBase*> m_setReRegistered GUARDED_BY(m_socketMutex);

  // Never held while a timer runs, so nobody locks it twice.
  platform::Mutex m_timerMutex;
  std::set<TimerHandler*> m_setTimer GUARDED_BY(m_timerMutex);
  std::set<TimerHandler*> m_setTimerToAdd GUARDED_BY(m_timerMutex);
  std::set<TimerHandler*> m_setTimerToRemove GUARDED_BY(m_timerMutex);
  std::set<TimerHandler2*> m_setTimer2 GUARDED_BY(m_timerMutex);
  std::atomic<IPrepareTimerCheck*> m_prepareHandler{nullptr};

  uint32_t m_tickMs = 10;
  uint32_t m_lastSecondCheck = 0;  // ms ticks, compared by unsigned difference
  uint32_t m_lastMsCheck = 0;
};

}  // namespace kivomobile_network
