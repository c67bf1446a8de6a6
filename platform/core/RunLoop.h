#pragma once
// The phone's run loops: queued blocks, clock-driven timers and delayed performs, and descriptor readiness,
// on the main thread and on each platform::Thread, with the Timer objects screens and services schedule on
// them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Selector.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Types.h"

namespace platform {

class Timer;

// A run loop: queued blocks, timers read from platform::Clock, and readiness of file descriptors.
// The main thread's loop is RunLoop::main(); each platform::Thread has its own.
class RunLoop {
 public:
  using Id = uint64_t;
  using FdCallback = std::function<void(int fd, short revents)>;

  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  static RunLoop& main();
  // The loop of the calling thread: the main loop on the main thread, a Thread's loop on its thread,
  // nullptr elsewhere.
  static RunLoop* current();
  static bool isMainThread();

  // A timer source kept outside every run loop (the background queues' delays). Under a manual clock the
  // main loop's runFor steps through its due times as through its own timers, and the main loop's reset()
  // clears it.
  class ClockDrivenSource {
   public:
    virtual ~ClockDrivenSource() = default;
    // Clock time of the earliest entry, if any.
    virtual bool nextDue(int64_t* monoMicros) = 0;
    // Returns once every entry due at the clock's current time has been handed on.
    virtual void settle() = 0;
    virtual void reset() = 0;
  };
  // Registers a source for the rest of the process.
  static void addClockDrivenSource(ClockDrivenSource* source);

  // Queues a block for a later turn (never runs inside the call). Safe from any thread.
  void post(Block block);
  // Runs a block once after `seconds` of clock time. Returns an id for cancel().
  Id postAfter(double seconds, Block block);
  // The same for the next turn of work that posts itself again for ever (a poll, a look at devices), as a
  // repeating Timer's turns are: left out of nextOneShotTimer.
  Id postRepeatingAfter(double seconds, Block block);
  // The same for the end of an animation or a transition, which until then only draws: one who settles the
  // screen may end it at once (runEarly) without moving the clock.
  Id postTransitionEndAfter(double seconds, Block block);
  void cancel(Id id);

  // Delayed performs, cancellable by target or by target and selector name.
  void performAfter(const void* target, const Selector& selector, double seconds);
  void cancelPerforms(const void* target);
  void cancelPerforms(const void* target, const std::string& selectorName);
  // The clock times (monotonic microseconds) the pending performs of a target and selector name are due at,
  // earliest first.
  std::vector<int64_t> performsDue(const void* target, const std::string& selectorName);

  // Descriptor readiness (poll events POLLIN/POLLOUT). Callbacks run on this loop's thread.
  Id watchFd(int fd, short events, FdCallback callback);
  void setFdEvents(Id id, short events);
  void unwatchFd(Id id);

  // Runs one turn: ready blocks, due timers, descriptors; waits at most maxWait (real time) for work.
  // Returns true when something ran.
  bool runOnce(std::chrono::microseconds maxWait);
  // Runs until stop().
  void run();
  void stop();
  bool isStopped() const { return stopped_.load(); }

  // Runs for `d` of clock time. Under a manual clock: runs ready work and polls descriptors without
  // waiting, then moves the clock to the next timer due within d, until d has passed. Under the real
  // clock it simply runs for d.
  void runFor(std::chrono::microseconds d);
  void runForSeconds(double s) { runFor(std::chrono::microseconds(static_cast<int64_t>(s * 1e6))); }
  // Runs (never moving a manual clock) until pred() holds or realLimit of real time passed.
  bool runUntil(const std::function<bool()>& pred,
                std::chrono::milliseconds realLimit = std::chrono::seconds(5));
  // Runs queued blocks and timers already due until none is left.
  void runUntilIdle();

  // Drops every queued block, timer and watch (test teardown).
  void reset();

  bool hasPendingWork();
  // Clock time of the earliest timer, if any.
  bool nextTimerDue(int64_t* monoMicros);
  struct TimerDue {
    int64_t monoMicros = 0;
    Id id = 0;
    bool endsTransition = false;  // made by postTransitionEndAfter
  };
  // The earliest timer, its id and kind, leaving out the next turns of repeating Timers (a poll, a flash, a
  // frame), which go on for ever: for one who waits for the work that comes to an end.
  bool nextOneShotTimer(TimerDue* next);
  // Runs a timer now, before it is due, without moving the clock; false when it is not pending.
  bool runEarly(Id id);
  // The newest id handed out so far: timers made later have greater ones.
  Id newestId();
  // Clock time of the earliest timer on the clock anywhere: this loop's (repeating ones included), the main
  // loop's clock-driven sources', every other loop's that a thread runs. Main loop.
  bool nextDueAnywhere(int64_t* monoMicros);
  void wake();

 private:
  friend class Timer;
  friend class Thread;
  // Timers in firing order: due time, then scheduling order (ids only grow).
  using TimerKey = std::pair<int64_t, Id>;
  // Kept small: every timer's node holds one, and a node of more than 120 bytes leaves the allocator's
  // fast bins (a thousand due timers then cost a fifth more). A delayed perform's
  // selector name is kept with its target in performs_.
  struct TimerEntry {
    TimerEntry() = default;
    TimerEntry(Block b, const void* t, bool r, bool e)
        : block(std::move(b)), target(t), repeating(r), endsTransition(e) {}
    Block block;
    const void* target = nullptr;
    bool repeating = false;  // the next turn of work that repeats for ever
    bool endsTransition = false;
  };
  static_assert(sizeof(TimerEntry) <= sizeof(Block) + 16,
                "a timer's node outgrows the allocator's fast bins");
  struct Watch {
    int fd;
    short events;
    std::shared_ptr<FdCallback> callback;
  };

  // A delayed perform names its target and selector; a plain timer neither.
  Id addTimer(int64_t due, Block block, bool repeating, const void* target = nullptr,
              const std::string* selector = nullptr, bool endsTransition = false);
  // Whether a block waits on the main loop (posted there from any thread), or another thread's loop has
  // work to do now or is doing it (a look for InFlight).
  static bool loopsAtWork();
  bool atWork();
  // Removes a timer with the lock held.
  void eraseTimerLocked(std::map<TimerKey, TimerEntry>::iterator it) REQUIRES(mutex_);
  bool hasPendingWorkLocked(int64_t* now) REQUIRES(mutex_);
  bool runReadyBlocks();
  bool runDueTimers();
  bool pollFds(int timeoutMs, bool sleeping);
  // Wakes the loop when it waits for work (the wake-up descriptor is written only then).
  void wakeIfSleeping();
  bool takeWakeDutyLocked() REQUIRES(mutex_);

  platform::Mutex mutex_;
  std::vector<Block> blocks_ GUARDED_BY(mutex_);
  std::vector<Block> spareBlocks_ GUARDED_BY(mutex_);  // an emptied batch, kept for its storage
  std::map<TimerKey, TimerEntry> timers_ GUARDED_BY(mutex_);
  std::unordered_map<Id, int64_t> timerDue_ GUARDED_BY(mutex_);
  // Delayed performs by target, with their selector names.
  std::map<std::pair<const void*, Id>, std::string> performs_ GUARDED_BY(mutex_);
  std::map<Id, Watch> watches_ GUARDED_BY(mutex_);
  size_t activeWatches_ GUARDED_BY(mutex_) = 0;  // watches with events to wait for
  Id nextId_ GUARDED_BY(mutex_) = 1;
  // The loop's thread waits in poll() and nobody woke it yet.
  bool sleeping_ GUARDED_BY(mutex_) = false;
  std::atomic<bool> stopped_{false};
  // A Thread runs it (from its start to its stop), and it is not waiting for work.
  std::atomic<bool> running_{false};
  std::atomic<bool> awake_{false};
  int wakeFd_ = -1;
};

// Repeating or one-shot timer on the run loop of the thread that schedules it.
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::function<void(Timer&)> action);
  static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Block action);
  ~Timer();

  void invalidate();
  bool isValid() const { return valid_; }
  // Runs the action now; a one-shot timer is invalidated, a repeating one keeps its schedule.
  void fire();
  double interval() const { return interval_; }
  bool repeats() const { return repeats_; }

 private:
  struct Made;
  Timer(RunLoop& loop, double interval, bool repeats, std::function<void(Timer&)> action, Block plainAction);
  static std::shared_ptr<Timer> make(double interval, bool repeats, std::function<void(Timer&)> action,
                                     Block plainAction);
  void schedule();
  void runAction();

  RunLoop* loop_;
  double interval_;
  bool repeats_;
  std::function<void(Timer&)> action_;
  Block plainAction_;  // an action that does not look at its timer
  // A timer scheduled from a thread without a run loop lives on the main loop and may be invalidated from
  // that thread while the main loop fires it.
  std::atomic<bool> valid_{true};
  std::atomic<RunLoop::Id> pending_{0};
};

// A thread with its own run loop.
class Thread {
 public:
  explicit Thread(std::string name);
  ~Thread();  // stops and joins

  void start();
  void stop();  // stops the loop and joins
  const std::string& name() const { return name_; }
  RunLoop& runLoop() { return loop_; }
  bool isCurrent() const;

  // Runs a block on the thread; with wait, returns after it ran (inline when already on the thread).
  void perform(Block block, bool waitUntilDone);

 private:
  std::string name_;
  RunLoop loop_;
  std::thread thread_;
  std::thread::id id_;
  platform::Mutex mutex_;
  std::condition_variable started_;
  bool running_ GUARDED_BY(mutex_) = false;
};

}  // namespace platform
