#include "platform/core/InFlight.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform {
namespace {

std::atomic<int64_t> g_tasks{0};
// Answers owed until they end, and the times until which those due within a time are owed.
std::atomic<int64_t> g_answers{0};
struct TimedAnswers {
  platform::Mutex mutex;
  std::multiset<int64_t> dues GUARDED_BY(mutex);
};
TimedAnswers& timedAnswers() {
  static auto* t = new TimedAnswers;  // looked at until the process ends
  return *t;
}
int64_t nowMono() { return Clock::current().monotonicMicros(); }

// The counted task the calling thread runs, if any, and how it is told of a wait for a peer.
struct CurrentTask {
  bool running = false;
  InFlight::WaitHook hook = nullptr;
  void* context = nullptr;
};
thread_local CurrentTask t_task;
// How many waits for a peer the calling thread is in: only the outermost one moves the counts.
thread_local int t_waits = 0;

struct Probes {
  platform::Mutex mutex;
  std::vector<bool (*)()> probes GUARDED_BY(mutex);
};
Probes& probes() {
  static auto* p = new Probes;  // looked at until the process ends
  return *p;
}

}  // namespace

bool InFlight::tasksPending() {
  if (g_tasks.load() > 0) return true;
  std::vector<bool (*)()> looks;
  {
    auto& p = probes();
    platform::MutexLock lock(p.mutex);
    looks = p.probes;
  }
  for (auto* look : looks)
    if (look()) return true;
  return false;
}

bool InFlight::answersOwed() {
  if (g_answers.load() > 0) return true;
  const int64_t now = nowMono();  // read before the lock: the clock is never asked while it is held
  auto& t = timedAnswers();
  platform::MutexLock lock(t.mutex);
  return !t.dues.empty() && *t.dues.rbegin() > now;
}
void InFlight::addTasks(int64_t n) { g_tasks += n; }

void InFlight::addTaskProbe(bool (*probe)()) {
  auto& p = probes();
  platform::MutexLock lock(p.mutex);
  p.probes.push_back(probe);
}

InFlight::Answer& InFlight::Answer::operator=(Answer&& other) noexcept {
  if (this != &other) {
    end();
    held_ = other.held_;
    due_ = other.due_;
    other.held_ = false;
  }
  return *this;
}

void InFlight::Answer::begin() {
  if (held_) return;
  held_ = true;
  due_ = 0;
  ++g_answers;
}

void InFlight::Answer::beginWithin(double seconds) {
  if (held_) return;
  held_ = true;
  // At least a microsecond: an answer owed is owed at the time it was asked for.
  due_ = nowMono() + std::max<int64_t>(1, static_cast<int64_t>(seconds * 1e6));
  auto& t = timedAnswers();
  platform::MutexLock lock(t.mutex);
  t.dues.insert(due_);
}

void InFlight::Answer::end() {
  if (!held_) return;
  held_ = false;
  if (due_ == 0) {
    --g_answers;
    return;
  }
  auto& t = timedAnswers();
  platform::MutexLock lock(t.mutex);
  t.dues.erase(t.dues.find(due_));
}

bool InFlight::Answer::isOwed() const { return held_ && (due_ == 0 || due_ > nowMono()); }

void InFlight::Answers::owe(uint64_t kind, double seconds, int count) {
  // Those whose time has passed are given up, so that requests never answered cost nothing for ever.
  for (auto o = owed_.begin(); o != owed_.end();) {
    o = o->answer.isOwed() ? std::next(o) : owed_.erase(o);
  }
  for (int i = 0; i < count; ++i) {
    owed_.push_back(Owed{kind, Answer()});
    owed_.back().answer.beginWithin(seconds);
  }
}

bool InFlight::Answers::came(uint64_t kind) {
  auto found = std::find_if(owed_.begin(), owed_.end(), [kind](const Owed& o) { return o.kind == kind; });
  if (found == owed_.end()) return false;
  owed_.erase(owed_.begin(), std::next(found));
  return true;
}

// The answer is counted before the task stops counting, and the task again before the answer stops, so
// that the work is never seen in neither. A wait inside another of the same thread is part of it.
InFlight::WaitingForPeer::WaitingForPeer()
    : outer_(t_waits++ == 0), task_(outer_ && t_task.running), hook_(t_task.hook), context_(t_task.context) {
  if (!outer_) return;
  ++g_answers;
  if (!task_) return;
  if (hook_)
    hook_(context_, true);
  else
    --g_tasks;
}

InFlight::WaitingForPeer::~WaitingForPeer() {
  --t_waits;
  if (!outer_) return;
  if (task_) {
    if (hook_)
      hook_(context_, false);
    else
      ++g_tasks;
  }
  --g_answers;
}

InFlight::RunningTask::RunningTask(WaitHook waitHook, void* context) : outer_(!t_task.running) {
  if (outer_) t_task = CurrentTask{true, waitHook, context};
}

InFlight::RunningTask::~RunningTask() {
  if (outer_) t_task = CurrentTask{};
}

}  // namespace platform
