#pragma once
// The media library's task queue over the platform's dispatch queues: a task is a function with a context
// pointer, run once on the library's serial queue, the main queue, a global queue of a priority or a thread
// of its own, at once or after a delay in milliseconds, and cancellable by its 64-bit id.
#include <cstdint>
#include <thread>

namespace MediaLibrary {

// The dispatch system's global-queue priorities: 2 high, 0 default, -2 low.
enum TaskQueuePriority : int32_t {
  kTaskPriorityLow = -2,
  kTaskPriorityDefault = 0,
  kTaskPriorityHigh = 2,
};

}  // namespace MediaLibrary

// (task id, context)
using TaskCallback = void (*)(uint64_t id, void* context);

// Task kinds, carried in bits 56..59 of every id: 0 the serial queue, 1 a global queue, 2 a thread of its
// own, 3 the main queue. Bits 0..55 hold the task's sequence number within its table.
inline constexpr uint32_t kTaskKindSerial = 0;
inline constexpr uint32_t kTaskKindGlobal = 1;
inline constexpr uint32_t kTaskKindThread = 2;
inline constexpr uint32_t kTaskKindMain = 3;
inline constexpr const char* kTaskSerialQueueLabel = "media.platform.serial";

// Hints: serial dispatch with bit 0 or 1 set goes to the main queue; concurrent dispatch with bit 0 set
// gets a thread of its own.
inline constexpr int32_t kTaskHintMain = 2;
inline constexpr int32_t kTaskHintThread = 1;

struct TaskInfo {
  TaskInfo() = default;
  TaskInfo(uint64_t id, TaskCallback callback, void* context, MediaLibrary::TaskQueuePriority priority)
      : id(id), priority(priority), callback(callback), context(context) {}
  TaskInfo(const TaskInfo&) = default;
  TaskInfo& operator=(const TaskInfo&) = default;

  uint64_t id = 0;  // sequence, kind and state (bits 60..63: 1 pending, 2 running)
  MediaLibrary::TaskQueuePriority priority = MediaLibrary::kTaskPriorityDefault;
  TaskCallback callback = nullptr;
  void* context = nullptr;
  std::thread::id thread;  // the thread running the task, empty until it starts
};

// Creates the serial queue "media.platform.serial" once per process.
void TaskQueueInitialize();
// Files a task for the serial queue (kind 0) or, with hint bit 0 or 1, the main queue (kind 3). Returns its
// id, or 0 when the callback is null or the queue is not started.
uint64_t TaskQueueDispatchSerial(TaskCallback callback, void* context, uint32_t delayMs,
                                 MediaLibrary::TaskQueuePriority priority, int32_t hint);
// Files a task for the global queue of its priority (kind 1) or, with hint bit 0, a thread of its own
// (kind 2).
uint64_t TaskQueueDispatchConcurrent(TaskCallback callback, void* context, uint32_t delayMs,
                                     MediaLibrary::TaskQueuePriority priority, int32_t hint);
// Removes the task so it will not run; with wait, also waits until a run of it under way on another thread
// has ended (polling every 5 ms). A task may cancel itself from its own callback.
void TaskQueueCancel(uint64_t id, bool wait);

inline uint32_t TaskKindOf(uint64_t id) { return static_cast<uint32_t>((id >> 56) & 0xF); }
inline uint64_t TaskSequenceOf(uint64_t id) { return id & ((uint64_t(1) << 56) - 1); }
