/*
 * Checks the task queue end to end: the ids it hands out, where each kind of task runs, delays,
 * and cancelling before, during and after a run. The callback record appends the id, context,
 * queue label and thread of a run to a shared list, which the tests wait on and then inspect; the
 * main fixture empties it before each test. Tests that need a task held in mid-run use three flags
 * to step through its start, release and end.
 */
#include "media/base/TaskQueue.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

using MediaLibrary::kTaskPriorityDefault;
using MediaLibrary::kTaskPriorityHigh;

namespace {

struct TaskRun {
  uint64_t id;
  void* context;
  std::string queue;  // label of the dispatch queue it ran on, "" on a thread of its own
  bool mainThread;
};

std::mutex g_mutex;
std::vector<TaskRun> g_runs;

// Runs on whichever thread carries the task, so the list is guarded; a task on its own thread has
// no current queue and gets an empty label.
void record(uint64_t id, void* context) {
  auto queue = platform::DispatchQueue::current();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_runs.push_back({id, context, queue ? queue->label() : "", platform::RunLoop::isMainThread()});
}

// Returns a copy, so the caller can index it while later tasks still append.
std::vector<TaskRun> runs() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_runs;
}

class TaskQueueTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_runs.clear();
  }

  // Also true with more than n runs; tests that need an exact count check it separately.
  bool waitForRuns(size_t n) {
    return runUntil([n] { return runs().size() >= n; });
  }
};

// Mirrors the id layout without state bits: idOf(2, 3) is 0x0300000000000002.
uint64_t idOf(uint64_t sequence, uint32_t kind) { return sequence | (uint64_t(kind) << 56); }

}  // namespace

// Without the library started by the fixture.
class TaskQueueFreshTest : public kivotest::KivoTest {};

// Sequence numbers belong to the table, not the kind: serial and main tasks share one counter and
// so get 1, 2, 3, while global and thread tasks each start at 1. The refused first call uses up no
// number. The counters last as long as the process, hence the fresh one.
TEST_F(TaskQueueFreshTest, IdsCarryTheirTableSequenceAndKind) {
  EXPECT_IN_FRESH_PROCESS("", {
    // Before the platform start nothing is filed.
    EXPECT_EQ(TaskQueueDispatchSerial(record, nullptr, 0, kTaskPriorityDefault, 0), 0u);
    mediatest::StartLibrary();
    EXPECT_EQ(TaskQueueDispatchSerial(record, nullptr, 0, kTaskPriorityDefault, 0), idOf(1, 0));
    EXPECT_EQ(TaskQueueDispatchSerial(record, nullptr, 0, kTaskPriorityDefault, kTaskHintMain), idOf(2, 3));
    EXPECT_EQ(TaskQueueDispatchSerial(record, nullptr, 0, kTaskPriorityDefault, 1), idOf(3, 3));
    EXPECT_EQ(TaskQueueDispatchConcurrent(record, nullptr, 0, kTaskPriorityDefault, 0), idOf(1, 1));
    EXPECT_EQ(TaskQueueDispatchConcurrent(record, nullptr, 0, kTaskPriorityDefault, kTaskHintThread), idOf(1, 2));
    EXPECT_EQ(TaskQueueDispatchConcurrent(record, nullptr, 0, kTaskPriorityDefault, 2), idOf(2, 1));
    platform::DispatchQueue::drainAll();
  });
}

TEST_F(TaskQueueTest, SerialTasksRunInOrderOnTheLibraryQueue) {
  int context[3];
  std::vector<uint64_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(TaskQueueDispatchSerial(record, &context[i], 0, kTaskPriorityDefault, 0));
  ASSERT_TRUE(waitForRuns(3));
  auto r = runs();
  // The ids are in dispatch order, so matching by index proves the run order.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r[i].id, ids[i]);
    EXPECT_EQ(r[i].context, &context[i]);
    EXPECT_EQ(r[i].queue, "media.platform.serial");
    EXPECT_EQ(TaskKindOf(ids[i]), kTaskKindSerial);
  }
}

TEST_F(TaskQueueTest, EachKindRunsWhereItBelongs) {
  const uint64_t main = TaskQueueDispatchSerial(record, nullptr, 0, kTaskPriorityDefault, kTaskHintMain);
  const uint64_t high = TaskQueueDispatchConcurrent(record, nullptr, 0, kTaskPriorityHigh, 0);
  const uint64_t own = TaskQueueDispatchConcurrent(record, nullptr, 0, kTaskPriorityDefault, kTaskHintThread);
  ASSERT_TRUE(waitForRuns(3));
  // The three run independently, so they may be recorded in any order and are matched by id.
  for (const TaskRun& r : runs()) {
    if (r.id == main) {
      EXPECT_TRUE(r.mainThread);
    } else if (r.id == high) {
      EXPECT_EQ(r.queue, "global.high");
    } else {
      EXPECT_EQ(r.id, own);
      EXPECT_EQ(r.queue, "");
      EXPECT_FALSE(r.mainThread);
    }
  }
}

TEST_F(TaskQueueTest, DelayedTasksRunWhenTheClockGetsThere) {
  TaskQueueDispatchSerial(record, nullptr, 1000, kTaskPriorityDefault, 0);
  TaskQueueDispatchSerial(record, nullptr, 1, kTaskPriorityDefault, kTaskHintMain);
  TaskQueueDispatchConcurrent(record, nullptr, 1500, kTaskPriorityDefault, kTaskHintThread);
  // Clock after each step: 0.5 ms nothing, 1 ms the main task, 999 ms still one run, 1001 ms the
  // serial task, 1501 ms the thread task.
  runFor(0.0005);
  EXPECT_TRUE(runs().empty());
  runFor(0.0005);
  ASSERT_TRUE(waitForRuns(1));  // the 1 ms task, on the main thread
  EXPECT_TRUE(runs()[0].mainThread);
  runFor(0.998);
  EXPECT_EQ(runs().size(), 1u);
  runFor(0.002);
  ASSERT_TRUE(waitForRuns(2));
  EXPECT_EQ(runs()[1].queue, "media.platform.serial");
  runFor(0.5);
  ASSERT_TRUE(waitForRuns(3));
  EXPECT_EQ(runs()[2].queue, "");
}

TEST_F(TaskQueueTest, CancelledDelayedTasksNeverRun) {
  // Beside each cancelled task, one of the same kind and delay that is not cancelled: once those have run,
  // the cancelled ones have had their turn.
  int marker = 0;
  for (int32_t hint : {0, kTaskHintMain}) {
    TaskQueueCancel(TaskQueueDispatchSerial(record, nullptr, 200, kTaskPriorityDefault, hint), false);
    TaskQueueDispatchSerial(record, &marker, 200, kTaskPriorityDefault, hint);
  }
  for (int32_t hint : {0, kTaskHintThread}) {
    // Waiting makes no difference here: the task is still pending, so cancel removes it and
    // returns.
    TaskQueueCancel(TaskQueueDispatchConcurrent(record, nullptr, 200, MediaLibrary::kTaskPriorityLow, hint), true);
    TaskQueueDispatchConcurrent(record, &marker, 200, MediaLibrary::kTaskPriorityLow, hint);
  }
  runFor(1);
  ASSERT_TRUE(waitForRuns(4));
  platform::DispatchQueue::drainAll();
  runFor(0.001);
  const auto ran = runs();
  EXPECT_EQ(ran.size(), 4u);
  for (const TaskRun& run : ran) EXPECT_EQ(run.context, &marker);
}

TEST_F(TaskQueueTest, NothingToRunOrCancel) {
  EXPECT_EQ(TaskQueueDispatchSerial(nullptr, nullptr, 0, kTaskPriorityDefault, 0), 0u);
  EXPECT_EQ(TaskQueueDispatchConcurrent(nullptr, nullptr, 0, kTaskPriorityDefault, 0), 0u);
  TaskQueueCancel(0, true);
  TaskQueueCancel(uint64_t(7) << 56 | 1, true);  // no such kind
  const uint64_t done = TaskQueueDispatchSerial(record, nullptr, 0, kTaskPriorityDefault, 0);
  ASSERT_TRUE(waitForRuns(1));
  // The run is recorded inside the callback, before the queue drops the entry; draining lets that
  // last step finish too.
  platform::DispatchQueue::drainAll();
  TaskQueueCancel(done, true);  // finished already
  TaskQueueCancel(done, false);
}

namespace {

std::atomic<int> g_selfCancelSteps{0};
void cancelSelf(uint64_t id, void*) {
  TaskQueueCancel(id, true);  // returns at once: the task is running on this very thread
  // Reached only if the cancel returned; a task waiting for its own end would never get here.
  g_selfCancelSteps = 2;
}

std::atomic<bool> g_started{false};
std::atomic<bool> g_release{false};
std::atomic<bool> g_finished{false};
// Holds a task in the running state until the test sets g_release; g_finished comes last, so
// seeing it set means the hold is over.
void holdUntilReleased(uint64_t, void*) {
  g_started = true;
  while (!g_release) std::this_thread::sleep_for(std::chrono::microseconds(200));
  g_finished = true;
}

}  // namespace

TEST_F(TaskQueueTest, TaskCanCancelItselfWithWait) {
  g_selfCancelSteps = 0;
  TaskQueueDispatchSerial(cancelSelf, nullptr, 0, kTaskPriorityDefault, 0);
  ASSERT_TRUE(runUntil([] { return g_selfCancelSteps == 2; }));
}

TEST_F(TaskQueueTest, CancelWithWaitReturnsAfterTheRunningCallback) {
  // The flags are process-wide and keep the values an earlier test left.
  g_started = false;
  g_release = false;
  g_finished = false;
  const uint64_t id = TaskQueueDispatchConcurrent(holdUntilReleased, nullptr, 0, kTaskPriorityDefault, 0);
  ASSERT_TRUE(runUntil([] { return g_started.load(); }));
  std::atomic<bool> returned{false};
  std::atomic<bool> finishedFirst{false};
  mediatest::SleepWatch watch;
  std::thread canceller([&] {
    watch.watchThisThread();
    TaskQueueCancel(id, true);
    // Read straight after the cancel returns, to show that the callback had ended by then.
    finishedFirst = g_finished.load();
    returned = true;
  });
  // The canceller has found the task running and waits for it to end.
  EXPECT_TRUE(watch.waitForSleeps(2));
  EXPECT_FALSE(returned);
  g_release = true;
  canceller.join();
  EXPECT_TRUE(finishedFirst);
}

TEST_F(TaskQueueTest, CancelWithoutWaitLetsARunningTaskFinish) {
  g_started = false;
  g_release = false;
  g_finished = false;
  const uint64_t id = TaskQueueDispatchConcurrent(holdUntilReleased, nullptr, 0, kTaskPriorityDefault, kTaskHintThread);
  ASSERT_TRUE(runUntil([] { return g_started.load(); }));
  // Drops the entry and returns while the callback is still held; the later removal in runTask
  // then finds nothing.
  TaskQueueCancel(id, false);
  g_release = true;
  ASSERT_TRUE(runUntil([] { return g_finished.load(); }));
}
