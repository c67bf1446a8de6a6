/*
 * Files each task in a table and posts only its id to a dispatch queue or a new thread; when the
 * id comes up, runTask looks the task up, marks it running, calls it outside the lock and drops
 * the entry. Cancelling is therefore removal from the table: an id whose entry is gone runs
 * nothing. Three tables, each with its own lock and counter, are chosen by the kind held in the
 * id. TaskQueueInitialize must come first, since until then dispatching returns 0 and cancelling
 * does nothing.
 */
#include "media/base/TaskQueue.h"

#include <pthread.h>

#include <atomic>
#include <map>
#include <memory>

#include "media/base/MediaLog.h"
#include "platform/core/ThreadAnnotations.h"
#include "media/base/MediaPlatform.h"
#include "platform/core/Dispatch.h"

using MediaLibrary::TaskQueuePriority;
using platform::DispatchQueue;

namespace {

constexpr uint64_t kSequenceMask = (uint64_t(1) << 56) - 1;
// The state lives only in the stored id; callers and callbacks get the id with these bits cleared.
// The first serial task is stored as 0x1000000000000001 and returned as 1.
constexpr uint64_t kStateMask = uint64_t(0xF) << 60;
constexpr uint64_t kStatePending = uint64_t(1) << 60;
constexpr uint64_t kStateRunning = uint64_t(2) << 60;

// The lock is never held while a task runs or is posted, so it need not be recursive.
struct TaskTable {
  platform::Mutex mutex;
  std::map<uint64_t, TaskInfo> tasks GUARDED_BY(mutex);  // keyed by sequence number
  // Starts at 1 so that the first serial task, whose kind bits are 0, does not get id 0, the
  // answer for a refused dispatch.
  uint64_t counter GUARDED_BY(mutex) = 1;
};

struct TaskQueueState {
  TaskTable serial;  // kinds 0 and 3
  TaskTable global;  // kind 1
  TaskTable thread;  // kind 2
  std::shared_ptr<DispatchQueue> serialQueue;
  std::atomic<bool> initialized{false};
};

TaskQueueState& state() {
  static auto* s = new TaskQueueState;  // tasks may run on their threads until the process ends
  return *s;
}

TaskTable& tableFor(uint32_t kind) {
  TaskQueueState& s = state();
  if (kind == kTaskKindGlobal) return s.global;
  if (kind == kTaskKindSerial || kind == kTaskKindMain) return s.serial;
  return s.thread;
}

// 2 and up is high, -1 to 1 default, -2 low, -3 and below background. The -3 test must precede the
// -2 test, which would also match it.
std::shared_ptr<DispatchQueue> globalQueue(TaskQueuePriority priority) {
  if (priority >= 2) return DispatchQueue::global(DispatchQueue::Priority::High);
  if (priority <= -3) return DispatchQueue::global(DispatchQueue::Priority::Background);
  if (priority <= -2) return DispatchQueue::global(DispatchQueue::Priority::Low);
  return DispatchQueue::global(DispatchQueue::Priority::Default);
}

void runTask(uint64_t storedId) {
  if (!state().initialized) return;
  const uint32_t kind = TaskKindOf(storedId);
  LibAssert(kind <= 3, "media/base/TaskQueue", "CommonTaskCallbackHandler", "type");
  const uint64_t id = storedId & ~kStateMask;
  MediaLog(kMediaLogTrace, 100, "dispatch callback handler type %d, id %lld\n", static_cast<int>(kind),
           static_cast<long long>(id));
  TaskTable& table = tableFor(kind);
  const uint64_t key = storedId & kSequenceMask;
  TaskCallback callback = nullptr;
  void* context = nullptr;
  {
    platform::MutexLock lock(table.mutex);
    auto it = table.tasks.find(key);
    // A missing entry means the task was cancelled. Claiming it under the same lock that cancel
    // takes leaves no gap between the check and the change to running.
    if (it != table.tasks.end() && (it->second.id & kStateMask) == kStatePending && state().initialized) {
      it->second.id = (it->second.id & ~kStateMask) | kStateRunning;
      // Lets a waiting cancel recognise that it is called from this very task.
      it->second.thread = std::this_thread::get_id();
      callback = it->second.callback;
      context = it->second.context;
    }
  }
  MediaLog(kMediaLogTrace, 100, "dispatch callback handler call type %d, id %lld, cb %X\n", static_cast<int>(kind),
           static_cast<long long>(id), static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)));
  // With the lock released, the callback may dispatch or cancel tasks in the same table.
  if (callback) callback(id, context);
  {
    platform::MutexLock lock(table.mutex);
    // Only this run's entry: the task may have cancelled itself, and the key is never filed again.
    table.tasks.erase(key);
  }
}

void* taskThreadMain(void* request) {
  // The heap copy belongs to this thread once it is created; it is freed before the task runs.
  const uint64_t storedId = *static_cast<uint64_t*>(request);
  delete static_cast<uint64_t*>(request);
  runTask(storedId);
  return nullptr;
}

// A thread of the task's own, detached. If it cannot be made the task stays filed and never runs.
void startTaskThread(uint64_t storedId) {
  auto* request = new uint64_t(storedId);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, taskThreadMain, request) == 0)
    pthread_detach(thread);
  else
    delete request;
}

void postNow(uint64_t storedId, TaskQueuePriority priority) {
  switch (TaskKindOf(storedId)) {
    case kTaskKindSerial: state().serialQueue->async([storedId] { runTask(storedId); }); break;
    case kTaskKindMain: DispatchQueue::main()->async([storedId] { runTask(storedId); }); break;
    case kTaskKindGlobal: globalQueue(priority)->async([storedId] { runTask(storedId); }); break;
    default: startTaskThread(storedId); break;
  }
}

// The delayed form of a task's first step: kind 2 creates its thread only if the task is still filed when
// the delay has passed.
void fireDelayed(uint64_t storedId) {
  const uint32_t kind = TaskKindOf(storedId);
  if (kind == kTaskKindSerial || kind == kTaskKindGlobal || kind == kTaskKindMain) {
    runTask(storedId);
    return;
  }
  if (kind != kTaskKindThread) return;
  TaskTable& table = state().thread;
  platform::MutexLock lock(table.mutex);
  // The lock is held across thread creation so that no cancel can fall between the check and the
  // start; the new thread waits in runTask until it is released.
  if (table.tasks.count(storedId & kSequenceMask)) startTaskThread(storedId);
}

void postDelayed(uint64_t storedId, TaskQueuePriority priority, uint32_t delayMs) {
  std::shared_ptr<DispatchQueue> queue;
  switch (TaskKindOf(storedId)) {
    case kTaskKindSerial: queue = state().serialQueue; break;
    case kTaskKindMain: queue = DispatchQueue::main(); break;
    // Only the waiting happens on this queue; fireDelayed then moves the task to its thread, so
    // its priority plays no part.
    case kTaskKindThread: queue = globalQueue(MediaLibrary::kTaskPriorityDefault); break;
    default: queue = globalQueue(priority); break;
  }
  queue->after(delayMs / 1000.0, [storedId] { fireDelayed(storedId); });
}

uint64_t dispatch(uint32_t kind, TaskCallback callback, void* context, uint32_t delayMs, TaskQueuePriority priority,
                  int32_t hint, const char* format) {
  if (!callback || !state().initialized) return 0;
  TaskTable& table = tableFor(kind);
  uint64_t storedId;
  {
    platform::MutexLock lock(table.mutex);
    const uint64_t sequence = table.counter++ & kSequenceMask;
    storedId = sequence | (uint64_t(kind) << 56) | kStatePending;
    // Filed before posting, or the run could start first and find no entry.
    table.tasks[sequence] = TaskInfo(storedId, callback, context, priority);
  }
  if (delayMs > 0)
    postDelayed(storedId, priority, delayMs);
  else
    postNow(storedId, priority);
  const uint64_t id = storedId & ~kStateMask;
  MediaLog(kMediaLogTrace, 100, format, static_cast<long long>(id), static_cast<int>(delayMs),
           static_cast<int>(priority), static_cast<int>(hint));
  return id;
}

}  // namespace

void TaskQueueInitialize() {
  TaskQueueState& s = state();
  if (s.initialized) return;
  // The queue must exist before the flag is set, since postNow uses it without a check.
  if (!s.serialQueue) s.serialQueue = DispatchQueue::serial(kTaskSerialQueueLabel);
  s.initialized = true;
}

uint64_t TaskQueueDispatchSerial(TaskCallback callback, void* context, uint32_t delayMs, TaskQueuePriority priority,
                                 int32_t hint) {
  const uint32_t kind = (hint & 3) ? kTaskKindMain : kTaskKindSerial;
  return dispatch(kind, callback, context, delayMs, priority, hint,
                  "dispatch serial id %lld, later %d, pri %d, hint %d\n");
}

uint64_t TaskQueueDispatchConcurrent(TaskCallback callback, void* context, uint32_t delayMs,
                                     TaskQueuePriority priority, int32_t hint) {
  const uint32_t kind = (hint & 1) ? kTaskKindThread : kTaskKindGlobal;
  return dispatch(kind, callback, context, delayMs, priority, hint,
                  "dispatch concurrent id %lld, later %d, pri %d, hint %d\n");
}

void TaskQueueCancel(uint64_t id, bool wait) {
  if (id == 0 || !state().initialized) return;
  const uint32_t kind = TaskKindOf(id);
  // tableFor would send any other kind to the thread table, where the key could match an unrelated
  // task.
  if (kind > 3) return;
  MediaLog(kMediaLogTrace, 100, "dispatch cancel id %lld, type %d, wait %d\n", static_cast<long long>(id),
           static_cast<int>(kind), wait ? 1 : 0);
  const std::thread::id self = std::this_thread::get_id();
  TaskTable& table = tableFor(kind);
  const uint64_t key = id & kSequenceMask;
  while (state().initialized) {
    {
      platform::MutexLock lock(table.mutex);
      auto it = table.tasks.find(key);
      if (it == table.tasks.end()) return;
      // Without wait the entry goes even while its callback runs on. With wait, a task not yet
      // started is removed at once, and a task cancelling itself does not wait, as it would never
      // end.
      if (!wait || it->second.thread == self || (it->second.id & kStateMask) != kStateRunning) {
        table.tasks.erase(it);
        return;
      }
    }
    PlatSleepMs(5);  // running on another thread: look again once it may have ended
  }
}
