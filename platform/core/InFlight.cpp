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
  // The latest due time of each connection's answers (InFlight::Answers), which keeps it up to date.
  std::vector<const std::atomic<int64_t>*> ledgers GUARDED_BY(mutex);
};
TimedAnswers& timedAnswers() {
  static auto* t = new TimedAnswers;  // looked at until the process ends
  return *t;
}
int64_t nowMono() { return Clock::current().monotonicMicros(); }
int64_t dueWithin(int64_t now, double seconds) {
  // At least a microsecond: an answer owed is owed at the time it was asked for.
  return now + std::max<int64_t>(1, static_cast<int64_t>(seconds * 1e6));
}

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
  if (!t.dues.empty() && *t.dues.rbegin() > now) return true;
  return std::any_of(t.ledgers.begin(), t.ledgers.end(), [now](const std::atomic<int64_t>* until) {
    return until->load(std::memory_order_acquire) > now;
  });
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
  due_ = dueWithin(nowMono(), seconds);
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

InFlight::Answers::Answers() {
  auto& t = timedAnswers();
  platform::MutexLock lock(t.mutex);
  t.ledgers.push_back(&owedUntil_);
}

InFlight::Answers::~Answers() {
  auto& t = timedAnswers();
  platform::MutexLock lock(t.mutex);
  t.ledgers.erase(std::find(t.ledgers.begin(), t.ledgers.end(), &owedUntil_));
}

void InFlight::Answers::owe(uint64_t kind, double seconds, int count) {
  const int64_t now = nowMono();
  // Those whose time has passed are given up, so that requests never answered cost nothing for ever.
  giveUpPassed(now);
  if (count > 0) {
    const int64_t due = dueWithin(now, seconds);
    for (int i = 0; i < count; ++i) {
      soonest_.push_back(Due{due, first_ + owed_.size()});
      std::push_heap(soonest_.begin(), soonest_.end(), Due::later);
      owed_.push_back(Owed{kind, true});
    }
    while (!latest_.empty() && latest_.back().due <= due) latest_.pop_back();
    latest_.push_back(Due{due, first_ + owed_.size() - 1});
    heldOfKind_[kind] += static_cast<size_t>(count);
    held_ += static_cast<size_t>(count);
  }
  publish();
}

void InFlight::Answers::giveUpPassed(int64_t now) {
  while (!soonest_.empty() && soonest_.front().due <= now) {
    const uint64_t number = soonest_.front().number;
    std::pop_heap(soonest_.begin(), soonest_.end(), Due::later);
    soonest_.pop_back();
    if (number < first_) continue;  // answered, or passed over, already
    Owed& o = owed_[number - first_];
    if (!o.held) continue;
    o.held = false;
    --heldOfKind_[o.kind];
    --held_;
  }
  dropGone();
}

bool InFlight::Answers::came(uint64_t kind) {
  const auto ofKind = heldOfKind_.find(kind);
  if (ofKind == heldOfKind_.end() || ofKind->second == 0) return false;
  // Those sent before the first of its kind end with it.
  for (bool found = false; !found;) {
    const Owed o = owed_.front();
    owed_.pop_front();
    ++first_;
    if (!o.held) continue;
    found = o.kind == kind;
    --(found ? ofKind->second : heldOfKind_[o.kind]);
    --held_;
  }
  dropGone();
  publish();
  return true;
}

void InFlight::Answers::clear() {
  owed_.clear();
  soonest_.clear();
  latest_.clear();
  heldOfKind_.clear();
  held_ = 0;
  publish();
}

void InFlight::Answers::dropGone() {
  while (!owed_.empty() && !owed_.front().held) {
    owed_.pop_front();
    ++first_;
  }
  if (owed_.empty()) {
    soonest_.clear();  // what is left in it is gone
    latest_.clear();
  }
  while (!latest_.empty() && latest_.front().number < first_) latest_.pop_front();
}

void InFlight::Answers::publish() {
  owedUntil_.store(latest_.empty() ? 0 : latest_.front().due, std::memory_order_release);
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
