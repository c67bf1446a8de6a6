#include "platform/core/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/core/Clock.h"
#include "platform/core/InFlight.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform {
namespace {

// Static initialisation runs on the process's main thread.
const std::thread::id g_mainThreadId = std::this_thread::get_id();
thread_local RunLoop* t_currentLoop = nullptr;

struct LiveLoops {
  platform::Mutex mutex;
  std::set<RunLoop*> loops;
  bool listening = false;
};
LiveLoops& liveLoops() {
  static auto* l = new LiveLoops;
  return *l;
}

struct ClockDrivenSources {
  platform::Mutex mutex;
  std::vector<RunLoop::ClockDrivenSource*> sources;
};
ClockDrivenSources& clockDrivenSources() {
  static auto* s = new ClockDrivenSources;
  return *s;
}
std::vector<RunLoop::ClockDrivenSource*> sourcesSnapshot() {
  auto& s = clockDrivenSources();
  platform::MutexLock lock(s.mutex);
  return s.sources;
}

int64_t nowMono() { return Clock::current().monotonicMicros(); }
bool clockIsManual() { return dynamic_cast<ManualClock*>(&Clock::current()) != nullptr; }

constexpr int kMaxPassesPerDrain = 100000;
constexpr double kMinimumRepeatInterval = 0.0001;

}  // namespace

RunLoop::RunLoop() {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  auto& live = liveLoops();
  platform::MutexLock lock(live.mutex);
  live.loops.insert(this);
  if (!live.listening) {
    live.listening = true;
    InFlight::addTaskProbe(&RunLoop::loopsAtWork);
    Clock::addAdvanceListener([] {
      auto& l = liveLoops();
      platform::MutexLock g(l.mutex);
      for (RunLoop* loop : l.loops) loop->wakeIfSleeping();
    });
  }
}

RunLoop::~RunLoop() {
  {
    auto& live = liveLoops();
    platform::MutexLock lock(live.mutex);
    live.loops.erase(this);
  }
  if (wakeFd_ >= 0) close(wakeFd_);
}

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop;  // lives for the whole process
  return *loop;
}

RunLoop* RunLoop::current() {
  if (t_currentLoop) return t_currentLoop;
  if (isMainThread()) return &main();
  return nullptr;
}

void RunLoop::addClockDrivenSource(ClockDrivenSource* source) {
  auto& s = clockDrivenSources();
  platform::MutexLock lock(s.mutex);
  s.sources.push_back(source);
}

bool RunLoop::isMainThread() { return std::this_thread::get_id() == g_mainThreadId; }

void RunLoop::wake() {
  uint64_t one = 1;
  ssize_t n = write(wakeFd_, &one, sizeof one);
  (void)n;
}

// With the lock held: whether the caller is the one to wake the sleeping loop. The first waker takes the
// duty, so a burst of posts onto a sleeping loop writes the descriptor once.
bool RunLoop::takeWakeDutyLocked() {
  const bool sleeping = sleeping_;
  sleeping_ = false;
  return sleeping;
}

void RunLoop::wakeIfSleeping() {
  bool wakeUp;
  {
    platform::MutexLock lock(mutex_);
    wakeUp = takeWakeDutyLocked();
  }
  if (wakeUp) wake();
}

void RunLoop::post(Block block) {
  bool wakeUp;
  {
    platform::MutexLock lock(mutex_);
    blocks_.push_back(std::move(block));
    wakeUp = takeWakeDutyLocked();
  }
  if (wakeUp) wake();
}

RunLoop::Id RunLoop::addTimer(int64_t due, Block block, bool repeating, const void* target,
                              const std::string* selector, bool endsTransition) {
  Id id;
  bool wakeUp;
  {
    platform::MutexLock lock(mutex_);
    id = nextId_++;
    timers_.emplace(std::piecewise_construct, std::forward_as_tuple(due, id),
                    std::forward_as_tuple(std::move(block), target, repeating, endsTransition));
    timerDue_.emplace(id, due);
    if (target) performs_.emplace(std::make_pair(target, id), *selector);
    wakeUp = takeWakeDutyLocked();
  }
  if (wakeUp) wake();  // the new timer may be due before the loop's wait ends
  return id;
}

void RunLoop::eraseTimerLocked(std::map<TimerKey, TimerEntry>::iterator it) {
  timerDue_.erase(it->first.second);
  if (it->second.target) performs_.erase({it->second.target, it->first.second});
  timers_.erase(it);
}

RunLoop::Id RunLoop::postAfter(double seconds, Block block) {
  if (seconds < 0) seconds = 0;
  return addTimer(nowMono() + static_cast<int64_t>(seconds * 1e6), std::move(block), false);
}

RunLoop::Id RunLoop::postRepeatingAfter(double seconds, Block block) {
  if (seconds < 0) seconds = 0;
  return addTimer(nowMono() + static_cast<int64_t>(seconds * 1e6), std::move(block), true);
}

RunLoop::Id RunLoop::postTransitionEndAfter(double seconds, Block block) {
  if (seconds < 0) seconds = 0;
  return addTimer(nowMono() + static_cast<int64_t>(seconds * 1e6), std::move(block), false, nullptr, nullptr,
                  true);
}

void RunLoop::cancel(Id id) {
  TimerEntry dropped;  // its captures die outside the lock
  platform::MutexLock lock(mutex_);
  auto due = timerDue_.find(id);
  if (due == timerDue_.end()) return;
  auto it = timers_.find(TimerKey{due->second, id});
  dropped = std::move(it->second);
  eraseTimerLocked(it);
}

void RunLoop::performAfter(const void* target, const Selector& selector, double seconds) {
  if (seconds < 0) seconds = 0;
  addTimer(nowMono() + static_cast<int64_t>(seconds * 1e6), selector.action, false, target, &selector.name);
}

void RunLoop::cancelPerforms(const void* target) {
  std::vector<Block> dropped;
  platform::MutexLock lock(mutex_);
  if (!target) return;
  for (auto it = performs_.lower_bound({target, 0}); it != performs_.end() && it->first.first == target;) {
    const Id id = it->first.second;
    ++it;  // the entry goes with its timer
    auto timer = timers_.find(TimerKey{timerDue_.at(id), id});
    dropped.push_back(std::move(timer->second.block));
    eraseTimerLocked(timer);
  }
}

void RunLoop::cancelPerforms(const void* target, const std::string& selectorName) {
  std::vector<Block> dropped;
  platform::MutexLock lock(mutex_);
  if (!target) return;
  for (auto it = performs_.lower_bound({target, 0}); it != performs_.end() && it->first.first == target;) {
    const Id id = it->first.second;
    const bool named = it->second == selectorName;
    ++it;
    if (!named) continue;
    auto timer = timers_.find(TimerKey{timerDue_.at(id), id});
    dropped.push_back(std::move(timer->second.block));
    eraseTimerLocked(timer);
  }
}

std::vector<int64_t> RunLoop::performsDue(const void* target, const std::string& selectorName) {
  std::vector<int64_t> due;
  platform::MutexLock lock(mutex_);
  for (auto it = performs_.lower_bound({target, 0}); it != performs_.end() && it->first.first == target; ++it)
    if (it->second == selectorName) due.push_back(timerDue_.at(it->first.second));
  std::sort(due.begin(), due.end());
  return due;
}

RunLoop::Id RunLoop::watchFd(int fd, short events, FdCallback callback) {
  Id id;
  {
    platform::MutexLock lock(mutex_);
    id = nextId_++;
    watches_[id] = Watch{fd, events, std::make_shared<FdCallback>(std::move(callback))};
    if (events) ++activeWatches_;
  }
  wakeIfSleeping();  // a sleeping loop starts waiting for this one too
  return id;
}

void RunLoop::setFdEvents(Id id, short events) {
  {
    platform::MutexLock lock(mutex_);
    auto it = watches_.find(id);
    if (it == watches_.end()) return;
    if (it->second.events && !events) --activeWatches_;
    if (!it->second.events && events) ++activeWatches_;
    it->second.events = events;
  }
  wakeIfSleeping();
}

void RunLoop::unwatchFd(Id id) {
  std::shared_ptr<FdCallback> dropped;
  platform::MutexLock lock(mutex_);
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  if (it->second.events) --activeWatches_;
  dropped = std::move(it->second.callback);
  watches_.erase(it);
}

bool RunLoop::runReadyBlocks() {
  std::vector<Block> ready;
  {
    platform::MutexLock lock(mutex_);
    if (blocks_.empty()) return false;
    ready.swap(blocks_);
    blocks_.swap(spareBlocks_);  // a nested turn may have taken the spare: then blocks_ starts empty
  }
  for (auto& b : ready)
    if (b) b();
  ready.clear();
  platform::MutexLock lock(mutex_);
  if (ready.capacity() > spareBlocks_.capacity()) spareBlocks_.swap(ready);
  return true;
}

bool RunLoop::runDueTimers() {
  std::vector<TimerKey> due;
  {
    platform::MutexLock lock(mutex_);
    if (timers_.empty()) return false;
    const int64_t now = nowMono();
    for (auto it = timers_.begin(); it != timers_.end() && it->first.first <= now; ++it)
      due.push_back(it->first);
  }
  // Only what was due when the pass began runs in it; a timer cancelled by an earlier one of the pass does
  // not.
  bool ran = false;
  for (const TimerKey& key : due) {
    Block block;
    {
      platform::MutexLock lock(mutex_);
      // The pass takes the timers in order, so the one wanted is mostly the first left.
      auto it = timers_.begin();
      if (it == timers_.end() || it->first != key) it = timers_.find(key);
      if (it == timers_.end()) continue;
      block = std::move(it->second.block);
      eraseTimerLocked(it);
    }
    ran = true;
    if (block) block();
  }
  return ran;
}

bool RunLoop::pollFds(int timeoutMs, bool sleeping) {
  std::vector<pollfd> fds;
  std::vector<Id> ids;
  {
    platform::MutexLock lock(mutex_);
    if (!sleeping && activeWatches_ == 0) return false;  // nothing to wait for or to look at
    fds.reserve(activeWatches_ + 1);
    ids.reserve(activeWatches_ + 1);
    if (sleeping) {
      fds.push_back(pollfd{wakeFd_, POLLIN, 0});
      ids.push_back(0);
    }
    for (auto& [id, w] : watches_) {
      if (w.events == 0) continue;
      fds.push_back(pollfd{w.fd, w.events, 0});
      ids.push_back(id);
    }
  }
  int n = ::poll(fds.data(), fds.size(), sleeping ? timeoutMs : 0);
  if (n <= 0) return false;
  bool ran = false;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    if (ids[i] == 0) {
      uint64_t v;
      while (read(wakeFd_, &v, sizeof v) > 0) {
      }
      continue;
    }
    std::shared_ptr<FdCallback> cb;
    {
      platform::MutexLock lock(mutex_);
      auto it = watches_.find(ids[i]);
      if (it == watches_.end()) continue;  // removed by an earlier callback of this pass
      cb = it->second.callback;
    }
    ran = true;
    (*cb)(fds[i].fd, fds[i].revents);
  }
  return ran;
}

bool RunLoop::nextTimerDue(int64_t* monoMicros) {
  platform::MutexLock lock(mutex_);
  if (timers_.empty()) return false;
  *monoMicros = timers_.begin()->first.first;
  return true;
}

bool RunLoop::nextOneShotTimer(TimerDue* next) {
  platform::MutexLock lock(mutex_);
  for (const auto& [key, entry] : timers_) {
    if (entry.repeating) continue;
    *next = TimerDue{key.first, key.second, entry.endsTransition};
    return true;
  }
  return false;
}

bool RunLoop::runEarly(Id id) {
  Block block;
  {
    platform::MutexLock lock(mutex_);
    auto due = timerDue_.find(id);
    if (due == timerDue_.end()) return false;
    auto it = timers_.find(TimerKey{due->second, id});
    block = std::move(it->second.block);
    eraseTimerLocked(it);
  }
  RunLoop* previous = t_currentLoop;
  t_currentLoop = this;
  if (block) block();
  t_currentLoop = previous;
  return true;
}

RunLoop::Id RunLoop::newestId() {
  platform::MutexLock lock(mutex_);
  return nextId_ - 1;
}

bool RunLoop::nextDueAnywhere(int64_t* monoMicros) {
  bool found = nextTimerDue(monoMicros);
  auto consider = [&](int64_t due) {
    if (!found || due < *monoMicros) *monoMicros = due;
    found = true;
  };
  if (this == &main()) {
    for (ClockDrivenSource* source : sourcesSnapshot()) {
      int64_t due;
      if (source->nextDue(&due)) consider(due);
    }
  }
  auto& live = liveLoops();
  platform::MutexLock g(live.mutex);
  for (RunLoop* loop : live.loops) {
    if (loop == this || !loop->running_.load()) continue;  // no thread runs it
    int64_t due;
    if (loop->nextTimerDue(&due)) consider(due);
  }
  return found;
}

bool RunLoop::atWork() {
  if (!running_.load()) return false;  // no thread runs it: nothing it holds is on its way
  if (awake_.load()) return true;
  platform::MutexLock lock(mutex_);
  int64_t now;
  return hasPendingWorkLocked(&now);
}

bool RunLoop::loopsAtWork() {
  RunLoop* mainLoop = &main();
  {
    platform::MutexLock lock(mainLoop->mutex_);
    if (!mainLoop->blocks_.empty()) return true;
  }
  auto& live = liveLoops();
  platform::MutexLock g(live.mutex);
  for (RunLoop* loop : live.loops)
    if (loop != mainLoop && loop->atWork()) return true;
  return false;
}

bool RunLoop::hasPendingWorkLocked(int64_t* now) {
  if (!blocks_.empty()) return true;
  if (timers_.empty()) return false;
  *now = nowMono();
  return timers_.begin()->first.first <= *now;
}

bool RunLoop::hasPendingWork() {
  platform::MutexLock lock(mutex_);
  int64_t now;
  return hasPendingWorkLocked(&now);
}

bool RunLoop::runOnce(std::chrono::microseconds maxWait) {
  RunLoop* previous = t_currentLoop;
  t_currentLoop = this;
  bool ran = runReadyBlocks();
  ran |= runDueTimers();
  bool sleeping = false;
  int64_t waitUs = 0;
  if (!ran && maxWait.count() > 0) {
    const bool manual = clockIsManual();
    platform::MutexLock lock(mutex_);
    int64_t now = 0;
    if (!hasPendingWorkLocked(&now)) {
      waitUs = maxWait.count();
      if (!manual && !timers_.empty()) {
        if (now == 0) now = nowMono();
        waitUs = std::max<int64_t>(0, std::min<int64_t>(waitUs, timers_.begin()->first.first - now));
      }
      // Set with the queue seen empty under the lock: a post after this point writes the wake-up descriptor.
      sleeping = sleeping_ = waitUs > 0;
      if (sleeping) awake_ = false;
    }
  }
  const int timeoutMs = static_cast<int>((waitUs + 999) / 1000);
  ran |= pollFds(timeoutMs, sleeping);
  if (sleeping) {
    awake_ = true;
    platform::MutexLock lock(mutex_);
    sleeping_ = false;
  }
  t_currentLoop = previous;
  return ran;
}

void RunLoop::run() {
  while (!stopped_) runOnce(std::chrono::milliseconds(500));
  stopped_ = false;  // a stop ends one run(); a stop before run() makes it return at once
}

void RunLoop::stop() {
  stopped_ = true;
  wake();  // always: the loop may be just about to wait
}

void RunLoop::runUntilIdle() {
  for (int i = 0; i < kMaxPassesPerDrain; ++i) {
    RunLoop* previous = t_currentLoop;
    t_currentLoop = this;
    bool ran = runReadyBlocks();
    ran |= runDueTimers();
    pollFds(0, false);
    t_currentLoop = previous;
    if (!ran && !hasPendingWork()) return;
  }
}

void RunLoop::runFor(std::chrono::microseconds d) {
  const int64_t end = nowMono() + d.count();
  if (!clockIsManual()) {
    while (true) {
      int64_t left = end - nowMono();
      if (left <= 0) break;
      runOnce(std::chrono::microseconds(std::min<int64_t>(left, 50000)));
    }
    runUntilIdle();
    return;
  }
  // The main loop also steps through the timers kept outside it, and waits at each step until what fell
  // due there has been handed on, as if it had fired on this loop.
  const std::vector<ClockDrivenSource*> sources =
      this == &main() ? sourcesSnapshot() : std::vector<ClockDrivenSource*>{};
  auto settleSources = [&] {
    for (ClockDrivenSource* source : sources) source->settle();
  };
  settleSources();
  while (true) {
    runUntilIdle();
    auto* manual = dynamic_cast<ManualClock*>(&Clock::current());
    if (!manual) return;  // the clock was swapped under us
    int64_t now = nowMono();
    int64_t due = 0;
    bool haveDue = nextTimerDue(&due);
    for (ClockDrivenSource* source : sources) {
      int64_t sourceDue;
      if (source->nextDue(&sourceDue) && (!haveDue || sourceDue < due)) {
        due = sourceDue;
        haveDue = true;
      }
    }
    if (haveDue && due <= end) {
      if (due > now) manual->advance(std::chrono::microseconds(due - now));
      settleSources();
      continue;
    }
    if (end > now) manual->advance(std::chrono::microseconds(end - now));
    settleSources();
    runUntilIdle();
    return;
  }
}

bool RunLoop::runUntil(const std::function<bool()>& pred, std::chrono::milliseconds realLimit) {
  const auto deadline = std::chrono::steady_clock::now() + realLimit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    runOnce(std::chrono::milliseconds(5));
  }
  return true;
}

void RunLoop::reset() {
  {
    platform::MutexLock lock(mutex_);
    blocks_.clear();
    timers_.clear();
    timerDue_.clear();
    performs_.clear();
    watches_.clear();
    activeWatches_ = 0;
    stopped_ = false;
  }
  if (this == &main())
    for (ClockDrivenSource* source : sourcesSnapshot()) source->reset();
}

// Timer

Timer::Timer(RunLoop& loop, double interval, bool repeats, std::function<void(Timer&)> action,
             Block plainAction)
    : loop_(&loop),
      interval_(interval),
      repeats_(repeats),
      action_(std::move(action)),
      plainAction_(std::move(plainAction)) {}

Timer::~Timer() = default;

// The timer and its count share one allocation.
struct Timer::Made : Timer {
  Made(RunLoop& loop, double interval, bool repeats, std::function<void(Timer&)> action, Block plainAction)
      : Timer(loop, interval, repeats, std::move(action), std::move(plainAction)) {}
};

std::shared_ptr<Timer> Timer::make(double interval, bool repeats, std::function<void(Timer&)> action,
                                   Block plainAction) {
  RunLoop* loop = RunLoop::current();
  if (!loop) loop = &RunLoop::main();
  std::shared_ptr<Timer> t =
      std::make_shared<Made>(*loop, interval, repeats, std::move(action), std::move(plainAction));
  t->schedule();
  return t;
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> action) {
  return make(interval, repeats, std::move(action), nullptr);
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Block action) {
  return make(interval, repeats, nullptr, std::move(action));
}

void Timer::runAction() {
  if (plainAction_)
    plainAction_();
  else if (action_)
    action_(*this);
}

void Timer::schedule() {
  // The loop keeps a valid timer alive, as the phone's run loop retains its timers.
  auto self = shared_from_this();
  // As on the phone, a repeating timer never repeats faster than every 0.1 ms: a zero period would hold the
  // loop (and runFor under a manual clock) forever.
  const double delay = repeats_ ? std::max(interval_, kMinimumRepeatInterval) : interval_;
  auto turn = [self = std::move(self)] {
    self->pending_ = 0;
    if (!self->valid_) return;
    if (self->repeats_)
      self->schedule();
    else
      self->valid_ = false;
    self->runAction();
  };
  // A repeating timer's turns are marked, so that one who waits for the loop's work to end does not wait
  // for them. The block is moved in, never copied: a copy would take and drop a hold on the timer at every
  // turn.
  pending_ =
      repeats_ ? loop_->postRepeatingAfter(delay, std::move(turn)) : loop_->postAfter(delay, std::move(turn));
}

void Timer::invalidate() {
  valid_ = false;
  if (const RunLoop::Id pending = pending_.exchange(0)) loop_->cancel(pending);
}

void Timer::fire() {
  if (!valid_) return;
  auto self = shared_from_this();
  if (!repeats_) invalidate();
  runAction();
}

// Thread

Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() { stop(); }

void Thread::start() {
  CondMutexLock lock(mutex_);
  if (running_) return;
  running_ = true;
  id_ = std::thread::id();  // a restarted thread is current only once its new thread has begun
  // What is posted from now on is on its way: the thread is about to run it.
  loop_.awake_ = true;
  loop_.running_ = true;
  thread_ = std::thread([this] {
    t_currentLoop = &loop_;
    {
      platform::MutexLock g(mutex_);
      id_ = std::this_thread::get_id();
    }
    started_.notify_all();
    loop_.run();
    t_currentLoop = nullptr;
  });
  started_.wait(lock.native(), [this]() REQUIRES(mutex_) { return id_ != std::thread::id(); });
}

void Thread::stop() {
  {
    platform::MutexLock lock(mutex_);
    if (!running_) return;
    running_ = false;
  }
  loop_.stop();
  if (thread_.joinable()) {
    if (std::this_thread::get_id() == thread_.get_id())
      thread_.detach();
    else
      thread_.join();
  }
  loop_.running_ = false;
  loop_.awake_ = false;
}

bool Thread::isCurrent() const { return std::this_thread::get_id() == id_; }

void Thread::perform(Block block, bool waitUntilDone) {
  if (waitUntilDone && isCurrent()) {
    block();
    return;
  }
  if (!waitUntilDone) {
    loop_.post(std::move(block));
    return;
  }
  platform::Mutex m;
  std::condition_variable cv;
  bool done = false;
  loop_.post([&] {
    block();
    platform::MutexLock g(m);
    done = true;
    cv.notify_all();
  });
  CondMutexLock lock(m);
  cv.wait(lock.native(), [&] { return done; });
}

}  // namespace platform
