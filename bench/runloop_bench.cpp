// The run loop beside a bare mutex-and-deque queue and an ordered map of timers doing the same work:
// posting and running blocks, posts from another thread, timers scheduled, cancelled and fired (plain
// blocks and Timer objects), and delayed performs cancelled by target.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "bench/PairedBench.h"
#include "platform/core/RunLoop.h"

namespace {

using Fn = std::function<void()>;

// The raw twin of the loop's block queue.
struct RawQueue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Fn> blocks;

  // Takes the lock but wakes nobody, so it suits a thread that posts and then drains the queue
  // itself; a consumer asleep in waitForWork needs postAndNotify.
  void post(Fn f) {
    std::lock_guard<std::mutex> lock(mutex);
    blocks.push_back(std::move(f));
  }
  // From another thread: wakes the consumer when the queue was empty.
  void postAndNotify(Fn f) {
    bool wasEmpty;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Read under the same lock as the push, so only the post that ends an empty spell notifies.
      // One wake-up is enough for a single consumer, because runReady takes the whole queue at
      // once.
      wasEmpty = blocks.empty();
      blocks.push_back(std::move(f));
    }
    if (wasEmpty) cv.notify_one();
  }
  bool runReady() {
    std::deque<Fn> ready;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Swapping the queue out lets the blocks run without the lock, so a block may post again
      // without deadlocking on the mutex. Such a post lands in the emptied queue and waits for the
      // next pass.
      ready.swap(blocks);
    }
    for (auto& f : ready) f();
    return !ready.empty();
  }
  // Repeats because a pass can leave blocks posted by the blocks it ran; a block that keeps
  // reposting itself would keep this from returning.
  void runUntilIdle() {
    while (runReady()) {
    }
  }
  void waitForWork() {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked under the lock, so a post made just before the wait is seen rather
    // than missed, and a spurious wake-up goes back to sleep. The blocks stay queued for runReady.
    cv.wait(lock, [&] { return !blocks.empty(); });
  }
};

// The raw twin of the loop's timers: an ordered map by due time, and an index of delayed performs by target.
struct RawTimers {
  using Key = std::pair<int64_t, uint64_t>;
  std::map<Key, Fn> timers;
  std::multimap<const void*, Key> byTarget;
  uint64_t seq = 0;

  static int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  Key add(double seconds, Fn f) {
    // The due time sorts first and the sequence number breaks ties, so timers due in the same
    // microsecond keep separate entries and fire in the order added. A delay of 0.5 adds 500000 to
    // the current time.
    Key key{nowMicros() + static_cast<int64_t>(seconds * 1e6), ++seq};
    timers.emplace(key, std::move(f));
    return key;
  }
  void addPerform(const void* target, double seconds, Fn f) { byTarget.emplace(target, add(seconds, std::move(f))); }
  void cancelPerforms(const void* target) {
    auto [from, to] = byTarget.equal_range(target);
    // Erasing a key whose timer has already fired does nothing, and since sequence numbers are not
    // reused it cannot hit another timer.
    for (auto it = from; it != to; ++it) timers.erase(it->second);
    byTarget.erase(from, to);
  }
  void fireDue() {
    // Read once per call, so timers that fall due while the blocks run are left for the next call.
    const int64_t now = nowMicros();
    while (!timers.empty() && timers.begin()->first.first <= now) {
      // The block is moved out and its entry erased before the call, so it may add or erase timers
      // itself; the loop looks up the first entry afresh each time.
      Fn f = std::move(timers.begin()->second);
      timers.erase(timers.begin());
      f();
    }
  }
};

void BM_PostAndRun(benchmark::State& state) {
  const int64_t n = state.range(0);
  platform::RunLoop loop;
  RawQueue raw;
  int64_t counter = 0;
  kivobench::runPaired(
      state, std::max<int64_t>(1, 1024 / n),
      [&] {
        // For 1, 64 and 1024 blocks the count passed above is 1024, 16 and 1, so count times n
        // stays at 1024 posts.
        for (int64_t i = 0; i < n; ++i) loop.post([&counter] { ++counter; });
        loop.runUntilIdle();
      },
      [&] {
        for (int64_t i = 0; i < n; ++i) raw.post([&counter] { ++counter; });
        raw.runUntilIdle();
      });
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_PostAndRun)->Arg(1)->Arg(64)->Arg(1024);

constexpr int64_t kCrossThreadPosts = 200000;

void BM_PostsFromAnotherThread(benchmark::State& state) {
  platform::RunLoop loop;
  RawQueue raw;
  int64_t counter = 0;  // touched only by the consumer
  kivobench::runPaired(
      state, 1,
      [&] {
        counter = 0;
        std::thread producer([&] {
          for (int64_t i = 0; i < kCrossThreadPosts; ++i) loop.post([&counter] { ++counter; });
        });
        while (counter < kCrossThreadPosts) loop.runOnce(std::chrono::milliseconds(50));
        // The last block can be counted while the producer is still returning from its post, and
        // destroying a joinable std::thread ends the process.
        producer.join();
      },
      [&] {
        counter = 0;
        std::thread producer([&] {
          for (int64_t i = 0; i < kCrossThreadPosts; ++i) raw.postAndNotify([&counter] { ++counter; });
        });
        while (counter < kCrossThreadPosts) {
          // Cannot wait forever: while the counter is short of the total, some block is still
          // queued or yet to be posted.
          raw.waitForWork();
          raw.runReady();
        }
        producer.join();
      });
}
BENCHMARK(BM_PostsFromAnotherThread)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TimerScheduleAndInvalidate(benchmark::State& state) {
  RawTimers raw;
  int fired = 0;
  kivobench::runPaired(
      state, 256,
      [&] {
        // Ten seconds is far longer than the timer lives, so this measures scheduling and
        // cancelling, not firing.
        auto timer = platform::Timer::scheduled(10.0, false, [&fired] { ++fired; });
        timer->invalidate();
      },
      [&] {
        auto key = raw.add(10.0, [&fired] { ++fired; });
        raw.timers.erase(key);
      });
  benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_TimerScheduleAndInvalidate);

void BM_PostAfterAndCancel(benchmark::State& state) {
  platform::RunLoop loop;
  RawTimers raw;
  int fired = 0;
  kivobench::runPaired(
      state, 256, [&] { loop.cancel(loop.postAfter(10.0, [&fired] { ++fired; })); },
      [&] { raw.timers.erase(raw.add(10.0, [&fired] { ++fired; })); });
  benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_PostAfterAndCancel);

constexpr int kPending = 1000;

void BM_CancelPerformsWith1000Pending(benchmark::State& state) {
  platform::RunLoop loop;
  RawTimers raw;
  int fired = 0;
  // Only the addresses matter: each byte serves as a distinct target.
  static char others[kPending];
  const platform::Selector selector("tick", [&fired] { ++fired; });
  for (int i = 0; i < kPending; ++i) {
    // These fall due 60 to 1059 seconds after being added, so they stay pending behind the
    // 5-second perform that is added and cancelled below.
    loop.performAfter(&others[i], selector, 60.0 + i);
    raw.addPerform(&others[i], 60.0 + i, selector.action);
  }
  char target = 0;
  kivobench::runPaired(
      state, 256,
      [&] {
        loop.performAfter(&target, selector, 5.0);
        loop.cancelPerforms(&target);
      },
      [&] {
        raw.addPerform(&target, 5.0, selector.action);
        // Removes only this target's perform, leaving the thousand others in place for the next
        // round.
        raw.cancelPerforms(&target);
      });
  benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_CancelPerformsWith1000Pending);

void BM_Fire1000DueTimers(benchmark::State& state) {
  platform::RunLoop loop;
  RawTimers raw;
  int64_t fired = 0;
  kivobench::runPaired(
      state, 1,
      [&] {
        for (int i = 0; i < kPending; ++i) loop.postAfter(0, [&fired] { ++fired; });
        loop.runUntilIdle();
      },
      [&] {
        for (int i = 0; i < kPending; ++i) raw.add(0, [&fired] { ++fired; });
        // A zero delay makes each key the time it was added, which is never later than the time
        // fireDue reads, so one call empties the map.
        raw.fireDue();
      });
  benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_Fire1000DueTimers);

// The same with the Timer objects screens and services schedule: each one-shot timer's block holds it.
void BM_Fire1000DueTimerObjects(benchmark::State& state) {
  // Timer::scheduled is given no loop, so the main loop is run here instead of a local one.
  platform::RunLoop& loop = platform::RunLoop::main();
  RawTimers raw;
  int64_t fired = 0;
  kivobench::runPaired(
      state, 1,
      [&] {
        for (int i = 0; i < kPending; ++i) platform::Timer::scheduled(0, false, [&fired] { ++fired; });
        loop.runUntilIdle();
      },
      [&] {
        for (int i = 0; i < kPending; ++i) raw.add(0, [&fired] { ++fired; });
        raw.fireDue();
      });
  benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_Fire1000DueTimerObjects);

}  // namespace
