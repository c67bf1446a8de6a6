#pragma once
// What is on its way to the main loop from outside it: work on another thread of the process (a task on a
// background queue, a block on another thread's loop) and answers owed by a peer (a connection being made, a
// request not yet answered, an HTTP transfer going on). One who may run a manual clock ahead of the real time
// (the screen driver settling a screen) does so only while nothing is in flight, so that no timer overtakes
// an answer that would have come before it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace platform {

class InFlight {
 public:
  // How the owner of a running task is told that the task begins (true) or ends (false) a wait for a peer.
  using WaitHook = void (*)(void* context, bool waiting);

  // Work running, queued or due on another thread of the process, whose results come to the main loop:
  // the tasks counted, or a probe that finds some.
  static bool tasksPending();
  // Answers owed by peers: connections being made, requests not yet answered, transfers going on.
  static bool answersOwed();
  static bool any() { return tasksPending() || answersOwed(); }

  // Counts what the owner of the work tells (from any thread): the queues count their tasks.
  static void addTasks(int64_t n);
  // Adds a look (from the main thread, for the rest of the process) at work that is not counted: what is
  // due on other threads' loops.
  static void addTaskProbe(bool (*probe)());

  // One answer owed while held (moved with its owner, ended by end() or destruction). From any thread.
  class Answer {
   public:
    Answer() = default;
    ~Answer() { end(); }
    Answer(Answer&& other) noexcept : held_(other.held_), due_(other.due_) { other.held_ = false; }
    Answer& operator=(Answer&& other) noexcept;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    // Starts owing (again); a held answer stays one.
    void begin();
    // The same for an answer due within `seconds` of the clock (its request's time-out): once they have
    // passed it no longer counts as owed, though it is still held.
    void beginWithin(double seconds);
    void end();
    bool isHeld() const { return held_; }
    // Held, and its time (if it has one) not yet passed.
    bool isOwed() const;

   private:
    bool held_ = false;
    int64_t due_ = 0;  // the clock's monotonic time it is owed until; 0: until it ends
  };

  // The answers owed on one connection, one for each request sent on it. Each is owed until the answer
  // that matches it comes (of its kind, the one owed longest ends first), its time passes, the peer answers
  // a request sent after it (the peer has passed it over: what it did not answer by then is not counted as
  // on its way) or the connection ends (clear(), or destruction); what comes with no request of its kind
  // owed (a push) ends none. The kinds are the connection's own names for what answers a request. Used by
  // one thread, its owner's. An owe reads the clock once, and a step touches only what it gives up or
  // ends, however many are held.
  class Answers {
   public:
    Answers();
    ~Answers();
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;
    // A request was sent that `count` answers of `kind` answer, each due within `seconds` of the clock.
    void owe(uint64_t kind, double seconds, int count = 1);
    // An answer of `kind` came: whether one was owed (and now ends, with those owed since before it).
    bool came(uint64_t kind);
    void clear();
    // Answers held, those whose time has passed too.
    size_t held() const { return held_; }

   private:
    struct Owed {
      uint64_t kind;
      bool held;  // false once given up: left in place until those sent before it are gone
    };
    // A due time and the number of the request it belongs to (in the order sent).
    struct Due {
      int64_t due;
      uint64_t number;
      // The heap's order: the soonest on top.
      static bool later(const Due& a, const Due& b) { return a.due > b.due; }
    };
    void giveUpPassed(int64_t now);
    void dropGone();
    void publish();

    // In the order the requests were sent; the first is request number first_.
    std::deque<Owed> owed_;
    uint64_t first_ = 0;
    // The due times of those held, soonest first (a heap); entries of requests already gone are skipped.
    std::vector<Due> soonest_;
    // The latest due time of the requests in owed_ and of those after it, latest first: its front is the
    // latest of them all.
    std::deque<Due> latest_;
    std::unordered_map<uint64_t, size_t> heldOfKind_;
    size_t held_ = 0;
    // The latest due time of the requests in owed_, for answersOwed() on any thread; 0: none. It may be
    // that of one given up, whose time has passed: then none held is owed either.
    std::atomic<int64_t> owedUntil_{0};
  };

  // For its scope, the task running on the calling thread waits for a peer (a transfer it performs): it is
  // counted as an answer owed instead of as a task. Off a queue's worker it only counts the answer. A wait
  // inside another one of the same thread is part of it and counts nothing more.
  class WaitingForPeer {
   public:
    WaitingForPeer();
    ~WaitingForPeer();
    WaitingForPeer(const WaitingForPeer&) = delete;
    WaitingForPeer& operator=(const WaitingForPeer&) = delete;

   private:
    bool outer_;
    bool task_;
    WaitHook hook_;
    void* context_;
  };

  // Marks the calling thread as running a counted task (the queues' workers do, around each task). While
  // the task waits for a peer, `waitHook` (if any) is told instead of the task's count being changed here:
  // called with true when the wait begins and false when it ends, it moves the counts itself (a serial
  // queue's waiting tasks hold the ones queued behind them).
  class RunningTask {
   public:
    explicit RunningTask(WaitHook waitHook = nullptr, void* context = nullptr);
    ~RunningTask();
    RunningTask(const RunningTask&) = delete;
    RunningTask& operator=(const RunningTask&) = delete;

   private:
    bool outer_;
  };
};

}  // namespace platform
