#include "platform/core/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

#include "platform/core/Clock.h"
#include "platform/core/InFlight.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform {
namespace {
thread_local DispatchQueue::State* t_currentState = nullptr;
// Tasks queued or running on every background queue together, so that drainAll sees a task handed from
// one queue to another whichever queue it looked at first.
std::atomic<int64_t> g_outstandingTasks{0};

// Counts tasks as outstanding, and as work in flight towards the main loop.
void countTasks(int64_t n) {
  g_outstandingTasks += n;
  InFlight::addTasks(n);
}

// Queues a task that g_outstandingTasks already counts. A queue that is shutting down drops it.
void enqueue(const std::shared_ptr<DispatchQueue::State>& state, Block block) {
  {
    platform::MutexLock lock(state->mutex);
    if (state->quit) {
      countTasks(-1);
      return;
    }
    state->tasks.push_back(std::move(block));
    // Behind a task that waits for a peer it waits for the peer too.
    if (state->serial && state->waiting > 0) {
      ++state->held;
      InFlight::addTasks(-1);
    }
  }
  // All: drainAll waits on the same condition, and a single wake-up taken by it would leave the workers
  // asleep with the task queued.
  state->cv.notify_all();
}

int64_t nowMono() { return Clock::current().monotonicMicros(); }

// A running task of the queue begins or ends a wait for a peer: it, and on a serial queue what is queued
// behind it, stop or start again counting as work in flight (the counts grow before they shrink).
void onWaitForPeer(void* context, bool waiting) {
  auto* state = static_cast<DispatchQueue::State*>(context);
  platform::MutexLock lock(state->mutex);
  if (waiting) {
    if (state->waiting++ == 0 && state->serial) {
      state->held = static_cast<int64_t>(state->tasks.size());
      InFlight::addTasks(-state->held);
    }
    InFlight::addTasks(-1);
    return;
  }
  InFlight::addTasks(1);
  if (--state->waiting == 0 && state->held > 0) {
    InFlight::addTasks(state->held);
    state->held = 0;
  }
}

// The delays of the background queues, kept by a thread of their own on the platform clock, so that they
// fall due whatever the main thread is doing. A manual clock's advance wakes the thread.
class DelayedTasks final : public RunLoop::ClockDrivenSource {
 public:
  static DelayedTasks& get() {
    static DelayedTasks* d = [] {
      auto* made = new DelayedTasks;  // lives for the whole process, as its thread does
      RunLoop::addClockDrivenSource(made);
      Clock::addAdvanceListener([made] { made->wake(); });
      std::thread(&DelayedTasks::loop, made).detach();
      return made;
    }();
    return *d;
  }

  void add(int64_t due, std::weak_ptr<DispatchQueue::State> queue, Block block) {
    {
      platform::MutexLock lock(mutex_);
      entries_.emplace(due, Entry{std::move(queue), std::move(block)});
    }
    cv_.notify_all();
  }

  bool nextDue(int64_t* monoMicros) override {
    platform::MutexLock lock(mutex_);
    if (entries_.empty()) return false;
    *monoMicros = entries_.begin()->first;
    return true;
  }

  // No background task is queued or running, and nothing is due and not yet handed on to its queue. Read
  // under the lock the handing-on takes too: a due task is always either here or counted as outstanding,
  // so the two are never seen apart (read one after the other, a task handed on in between was in neither).
  bool quiet() {
    platform::MutexLock lock(mutex_);
    return handing_ == 0 && (entries_.empty() || entries_.begin()->first > nowMono()) &&
           g_outstandingTasks.load() == 0;
  }

  void settle() override {
    CondMutexLock lock(mutex_);
    cv_.notify_all();
    cv_.wait(lock.native(), [&]() REQUIRES(mutex_) {
      return handing_ == 0 && (entries_.empty() || entries_.begin()->first > nowMono());
    });
  }

  void reset() override {
    std::multimap<int64_t, Entry> dropped;
    {
      platform::MutexLock lock(mutex_);
      dropped.swap(entries_);
    }
  }

 private:
  struct Entry {
    std::weak_ptr<DispatchQueue::State> queue;
    Block block;
  };

  void wake() {
    { platform::MutexLock lock(mutex_); }
    cv_.notify_all();
  }

  void loop() {
    CondMutexLock lock(mutex_);
    while (true) {
      const int64_t now = nowMono();
      std::vector<Entry> due;
      while (!entries_.empty() && entries_.begin()->first <= now) {
        due.push_back(std::move(entries_.begin()->second));
        entries_.erase(entries_.begin());
      }
      if (!due.empty()) {
        countTasks(static_cast<int64_t>(due.size()));
        ++handing_;
        lock.unlock();
        for (Entry& e : due) {
          if (auto state = e.queue.lock())
            enqueue(state, std::move(e.block));
          else
            countTasks(-1);
        }
        due.clear();  // captures die here, outside the lock
        lock.lock();
        --handing_;
        cv_.notify_all();
        continue;
      }
      // A wait bounded even under a manual clock, so that installing another clock is noticed.
      int64_t waitUs = kLongestWaitUs;
      if (!entries_.empty()) waitUs = std::min(waitUs, entries_.begin()->first - now);
      cv_.wait_for(lock.native(), std::chrono::microseconds(waitUs));
    }
  }

  static constexpr int64_t kLongestWaitUs = 200000;

  platform::Mutex mutex_;
  std::condition_variable cv_;
  std::multimap<int64_t, Entry> entries_ GUARDED_BY(mutex_);
  int handing_ GUARDED_BY(mutex_) = 0;
};

}  // namespace

struct QueueRegistry {
  platform::Mutex mutex;
  std::vector<std::weak_ptr<DispatchQueue::State>> states;
  std::shared_ptr<DispatchQueue> main;
  std::shared_ptr<DispatchQueue> globals[4];

  static QueueRegistry& get() {
    static auto* r = new QueueRegistry;  // outlives static destruction: workers may still run
    return *r;
  }
  void add(const std::shared_ptr<DispatchQueue::State>& s) {
    platform::MutexLock lock(mutex);
    states.erase(std::remove_if(states.begin(), states.end(), [](auto& w) { return w.expired(); }),
                 states.end());
    states.push_back(s);
  }
};

DispatchQueue::DispatchQueue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}

DispatchQueue::~DispatchQueue() {
  {
    platform::MutexLock lock(state_->mutex);
    state_->quit = true;
  }
  state_->cv.notify_all();
  for (auto& t : threads_) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id())
      t.detach();  // the last reference was dropped by a task of this very queue
    else
      t.join();
  }
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
  auto& r = QueueRegistry::get();
  platform::MutexLock lock(r.mutex);
  if (!r.main) {
    r.main.reset(new DispatchQueue(Kind::Main, "main"));
    r.main->state_->owner = r.main;
  }
  return r.main;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(const std::string& label) {
  std::shared_ptr<DispatchQueue> q(new DispatchQueue(Kind::Serial, label));
  q->state_->owner = q;
  q->state_->serial = true;
  q->startThreads();
  QueueRegistry::get().add(q->state_);
  return q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(Priority priority) {
  static const char* labels[] = {"global.high", "global.default", "global.low", "global.background"};
  auto& r = QueueRegistry::get();
  std::shared_ptr<DispatchQueue> q;
  {
    platform::MutexLock lock(r.mutex);
    auto& slot = r.globals[static_cast<int>(priority)];
    if (slot) return slot;
    slot.reset(new DispatchQueue(Kind::Global, labels[static_cast<int>(priority)]));
    slot->state_->owner = slot;
    slot->startThreads();
    q = slot;
  }
  r.add(q->state_);
  return q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::current() {
  if (t_currentState) return t_currentState->owner.lock();
  if (RunLoop::isMainThread()) return main();
  return nullptr;
}

void DispatchQueue::startThreads() {
  const int n = kind_ == Kind::Global ? 4 : 1;
  for (int i = 0; i < n; ++i) threads_.emplace_back(&DispatchQueue::workerLoop, state_);
}

void DispatchQueue::workerLoop(std::shared_ptr<State> state) {
  t_currentState = state.get();
  CondMutexLock lock(state->mutex);
  while (true) {
    state->cv.wait(lock.native(),
                   [&]() REQUIRES(state->mutex) { return state->quit || !state->tasks.empty(); });
    if (state->tasks.empty()) break;  // quit, with nothing left to run
    Block task = std::move(state->tasks.front());
    state->tasks.pop_front();
    ++state->busy;
    lock.unlock();
    {
      InFlight::RunningTask running(&onWaitForPeer, state.get());
      if (task) task();
      task = nullptr;  // captured state dies on this queue, before the queue counts as idle
    }
    lock.lock();
    --state->busy;
    countTasks(-1);
    state->cv.notify_all();
  }
  t_currentState = nullptr;
}

void DispatchQueue::async(Block block) {
  if (kind_ == Kind::Main) {
    RunLoop::main().post(std::move(block));
    return;
  }
  // The task may drop the last reference to this queue as soon as it is queued: from then on only the
  // shared state is touched.
  std::shared_ptr<State> state = state_;
  countTasks(1);
  enqueue(state, std::move(block));
}

bool DispatchQueue::isCurrent() const {
  if (kind_ == Kind::Main) return RunLoop::isMainThread();
  return t_currentState == state_.get();
}

void DispatchQueue::sync(const Block& block) {
  if (isCurrent()) {
    block();
    return;
  }
  platform::Mutex m;
  std::condition_variable cv;
  bool done = false;
  async([&] {
    block();
    platform::MutexLock g(m);
    done = true;
    cv.notify_all();
  });
  CondMutexLock lock(m);
  cv.wait(lock.native(), [&] { return done; });
}

void DispatchQueue::after(double seconds, Block block) {
  if (kind_ == Kind::Main) {
    RunLoop::main().postAfter(seconds, std::move(block));
    return;
  }
  if (seconds < 0) seconds = 0;
  DelayedTasks::get().add(nowMono() + static_cast<int64_t>(seconds * 1e6), state_, std::move(block));
}

void DispatchQueue::drainAll() {
  auto& r = QueueRegistry::get();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    RunLoop::main().runUntilIdle();
    std::vector<std::shared_ptr<State>> states;
    {
      platform::MutexLock lock(r.mutex);
      for (auto& w : r.states)
        if (auto s = w.lock()) states.push_back(s);
    }
    bool waited = false;
    for (auto& s : states) {
      CondMutexLock lock(s->mutex);
      if (!s->tasks.empty() || s->busy > 0) {
        waited = true;
        s->cv.wait_for(lock.native(), std::chrono::milliseconds(2));
      }
    }
    // The main loop last: a background task that posted to it and ended is no longer outstanding.
    if (DelayedTasks::get().quiet() && !RunLoop::main().hasPendingWork()) return;
    if (!waited) std::this_thread::yield();
  }
}

void dispatchAsyncMain(Block block) { RunLoop::main().post(std::move(block)); }
void dispatchAfterMain(double seconds, Block block) { RunLoop::main().postAfter(seconds, std::move(block)); }

}  // namespace platform
