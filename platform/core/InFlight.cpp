#include "platform/core/InFlight.h"

#include <atomic>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

namespace platform {
namespace {

std::atomic<int64_t> g_tasks{0};
std::atomic<int64_t> g_answers{0};
// The counted task the calling thread runs, if any, and how it is told of a wait for a peer.
struct CurrentTask {
  bool running = false;
  InFlight::WaitHook hook = nullptr;
  void* context = nullptr;
};
thread_local CurrentTask t_task;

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

bool InFlight::answersOwed() { return g_answers.load() > 0; }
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
    other.held_ = false;
  }
  return *this;
}

void InFlight::Answer::begin() {
  if (held_) return;
  held_ = true;
  ++g_answers;
}

void InFlight::Answer::end() {
  if (!held_) return;
  held_ = false;
  --g_answers;
}

// The answer is counted before the task stops counting, and the task again before the answer stops, so
// that the work is never seen in neither.
InFlight::WaitingForPeer::WaitingForPeer()
    : task_(t_task.running), hook_(t_task.hook), context_(t_task.context) {
  ++g_answers;
  if (!task_) return;
  if (hook_)
    hook_(context_, true);
  else
    --g_tasks;
}

InFlight::WaitingForPeer::~WaitingForPeer() {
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
