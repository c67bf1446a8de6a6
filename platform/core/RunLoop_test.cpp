/*
 * Drives the run loop, its timers and threads with loops of their own through queued callbacks,
 * mostly under a manual clock, so that due times can be checked to the microsecond. A typical test
 * queues work on the shared main loop, moves the clock with runFor() and then reads locals that
 * the callbacks captured by reference. Tests with worker threads hand results back through a
 * waiting perform, a join or atomics, because there the callback and the assertion run on
 * different threads.
 */
#include "platform/core/RunLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <poll.h>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "testing/fixture/KivoTest.h"

using platform::RunLoop;
using platform::Timer;
using ::testing::ElementsAre;

// Adds nothing of its own: clock(), runFor(), runUntil() and runUntilIdle() come from the base
// fixture.
class RunLoopTest : public kivotest::KivoTest {};

TEST_F(RunLoopTest, PostedBlockRunsOnLaterTurnNotInline) {
  auto& loop = RunLoop::main();
  std::vector<int> order;
  loop.post([&] {
    order.push_back(1);
    loop.post([&] { order.push_back(3); });  // queued during a turn: runs on the next one
  });
  loop.post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  // One call is one turn, and the zero wait keeps it from blocking when nothing is ready.
  loop.runOnce(std::chrono::microseconds(0));
  EXPECT_THAT(order, ElementsAre(1, 2));
  loop.runOnce(std::chrono::microseconds(0));
  EXPECT_THAT(order, ElementsAre(1, 2, 3));
}

TEST_F(RunLoopTest, TimersFireInDueOrderUnderManualClock) {
  auto& loop = RunLoop::main();
  std::vector<std::string> fired;
  // Relies on the clock starting at 3600 s: when this runs it reads 3603 s and some fraction at
  // most, which the integer division drops, so the label is "c@3".
  loop.postAfter(3.0, [&] { fired.push_back("c@" + std::to_string(clock().monotonicMs() / 1000 - 3600)); });
  loop.postAfter(1.0, [&] { fired.push_back("a"); });
  loop.postAfter(2.0, [&] { fired.push_back("b"); });
  // Stops between b, due at 2.0 s, and c, due at 3.0 s; the second step ends at 3.5 s and takes in
  // c.
  runFor(2.5);
  EXPECT_THAT(fired, ElementsAre("a", "b"));
  runFor(1.0);
  EXPECT_THAT(fired, ElementsAre("a", "b", "c@3"));
}

TEST_F(RunLoopTest, RunForMovesClockExactlyByDuration) {
  const int64_t start = clock().monotonicMicros();
  // A timer due inside the stretch must neither shorten nor lengthen the move: the clock still
  // ends 120,000,000 microseconds on.
  RunLoop::main().postAfter(0.25, [] {});
  runFor(120);
  EXPECT_EQ(clock().monotonicMicros() - start, 120 * 1000000LL);
}

TEST_F(RunLoopTest, BlockPostedDuringRunForRunsWithinIt) {
  auto& loop = RunLoop::main();
  bool inner = false;
  // The timer falls due at the very end of the stretch and its block queues another for a later
  // turn, so runFor() has to go on turning after the clock has reached its end.
  loop.postAfter(1.0, [&] { loop.post([&] { inner = true; }); });
  runFor(1.0);
  EXPECT_TRUE(inner);
}

TEST_F(RunLoopTest, CancelledTimerAndPerformsDoNotRun) {
  auto& loop = RunLoop::main();
  int a = 0, b = 0, c = 0;
  int targetX = 0, targetY = 0;
  auto id = loop.postAfter(1.0, [&] { ++a; });
  // The target ints serve only as distinct addresses. Both performs that must survive the
  // cancelling count into c, hence the 2 expected below.
  loop.performAfter(&targetX, platform::Selector("tick", [&] { ++b; }), 1.0);
  loop.performAfter(&targetX, platform::Selector("tock", [&] { ++c; }), 1.0);
  loop.performAfter(&targetY, platform::Selector("tick", [&] { ++c; }), 1.0);
  loop.cancel(id);
  loop.cancelPerforms(&targetX, "tick");
  runFor(2.0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 2);  // other selector of the same target and same selector of another target still ran

  loop.performAfter(&targetX, platform::Selector("tick", [&] { ++b; }), 1.0);
  loop.performAfter(&targetX, platform::Selector("tock", [&] { ++b; }), 1.0);
  // Without a selector name the call drops every pending perform of the target, so neither "tick"
  // nor "tock" may raise b.
  loop.cancelPerforms(&targetX);
  runFor(2.0);
  EXPECT_EQ(b, 0);
}

TEST_F(RunLoopTest, PendingPerformsTellTheirDueTimesByTargetAndSelector) {
  auto& loop = RunLoop::main();
  int targetX = 0, targetY = 0;
  const int64_t now = clock().monotonicMicros();
  // Two performs with the same target and name stay pending side by side. The later one is queued
  // first, to show that performsDue() lists by due time and not by order of queueing.
  loop.performAfter(&targetX, platform::Selector("tick", [] {}), 3.0);
  loop.performAfter(&targetX, platform::Selector("tick", [] {}), 1.0);
  loop.performAfter(&targetX, platform::Selector("tock", [] {}), 2.0);
  loop.performAfter(&targetY, platform::Selector("tick", [] {}), 2.0);
  EXPECT_EQ(loop.performsDue(&targetX, "tick"), (std::vector<int64_t>{now + 1'000'000, now + 3'000'000}));
  // The perform due exactly at the end of the stretch runs, and so leaves the list.
  runFor(1.0);
  EXPECT_EQ(loop.performsDue(&targetX, "tick"), (std::vector<int64_t>{now + 3'000'000}));
  loop.cancelPerforms(&targetX, "tick");
  EXPECT_TRUE(loop.performsDue(&targetX, "tick").empty());
  EXPECT_EQ(loop.performsDue(&targetY, "tick"), (std::vector<int64_t>{now + 2'000'000}));
}

TEST_F(RunLoopTest, TimerCancelledByEarlierTimerOfSamePassDoesNotRun) {
  auto& loop = RunLoop::main();
  bool second = false;
  RunLoop::Id secondId = 0;
  // secondId is captured by reference and still 0 here; the block reads the id assigned on the
  // next line. Both timers are due at the same moment, so the test needs them to run in the order
  // they were posted, and the cancel to reach one that is already due.
  loop.postAfter(1.0, [&] { loop.cancel(secondId); });
  secondId = loop.postAfter(1.0, [&] { second = true; });
  runFor(1.0);
  EXPECT_FALSE(second);
}

TEST_F(RunLoopTest, RepeatingTimerFiresEachIntervalUntilInvalidated) {
  int count = 0;
  auto timer = Timer::scheduled(10.0, true, [&] { ++count; });
  // Turns fall at 10, 20 and 30 s; the next would come at 40 s.
  runFor(35);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(timer->isValid());
  timer->invalidate();
  runFor(100);
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, RepeatingTimerWithoutAPeriodRepeatsEveryTenthOfAMillisecond) {
  int count = 0;
  auto timer = Timer::scheduled(0, true, [&] { ++count; });
  runUntilIdle();  // not yet due: the loop is not held
  EXPECT_EQ(count, 0);
  runFor(0.01);  // would never return if the timer were due again at once
  // 0.01 s is 10 ms, which at one turn per 0.1 ms makes 100, the turn at the very end included.
  EXPECT_EQ(count, 100);
  timer->invalidate();
}

// The next one-shot timer leaves out the turns of repeating Timers and of work that posts itself again,
// which never come to an end.
TEST_F(RunLoopTest, NextOneShotTimerLeavesOutTheTurnsOfRepeatingTimers) {
  auto& loop = RunLoop::main();
  const int64_t now = clock().monotonicMicros();
  int64_t due = 0;
  RunLoop::TimerDue next;
  auto beat = Timer::scheduled(0.1, true, [] {});
  EXPECT_FALSE(loop.nextOneShotTimer(&next));
  // Unlike nextOneShotTimer(), this query does count a repeating timer's next turn.
  ASSERT_TRUE(loop.nextTimerDue(&due));
  EXPECT_EQ(due, now + 100000);
  // The block posts nothing again; it is left out because of the call that queued it, not because
  // of what it does.
  loop.postRepeatingAfter(0.2, [] {});
  EXPECT_FALSE(loop.nextOneShotTimer(&next));
  auto once = Timer::scheduled(0.5, false, [] {});
  loop.postAfter(0.3, [] {});
  // The timer at 0.3 s was added after the one at 0.5 s, yet is the answer because it is due
  // first. Once it has run, the one at 0.5 s takes its place.
  ASSERT_TRUE(loop.nextOneShotTimer(&next));
  EXPECT_EQ(next.monoMicros, now + 300000);
  runFor(0.35);
  ASSERT_TRUE(loop.nextOneShotTimer(&next));
  EXPECT_EQ(next.monoMicros, now + 500000);
  beat->invalidate();
}

// The end of a transition is a one-shot timer of its own kind, which may run before it is due: the clock
// stays, and it runs once.
TEST_F(RunLoopTest, TheEndOfATransitionMayRunEarlyWithoutMovingTheClock) {
  auto& loop = RunLoop::main();
  const int64_t now = clock().monotonicMicros();
  std::vector<std::string> ran;
  const RunLoop::Id end = loop.postTransitionEndAfter(0.3, [&] { ran.push_back("end"); });
  loop.postAfter(0.5, [&] { ran.push_back("timer"); });
  RunLoop::TimerDue next;
  ASSERT_TRUE(loop.nextOneShotTimer(&next));
  EXPECT_EQ(next.id, end);
  EXPECT_EQ(next.monoMicros, now + 300000);
  EXPECT_TRUE(next.endsTransition);
  EXPECT_GE(loop.newestId(), end);
  // True means that the block ran. The id is then used up, so the second call returns false, and
  // runFor(1) passes the 0.3 s mark without running it again.
  EXPECT_TRUE(loop.runEarly(end));
  EXPECT_THAT(ran, ElementsAre("end"));
  EXPECT_EQ(clock().monotonicMicros(), now);
  EXPECT_FALSE(loop.runEarly(end));
  ASSERT_TRUE(loop.nextOneShotTimer(&next));
  EXPECT_FALSE(next.endsTransition);
  runFor(1);
  EXPECT_THAT(ran, ElementsAre("end", "timer"));
}

// The earliest timer anywhere: the main loop's repeating turns, the background queues' delays and the timers
// of other threads' loops count too.
TEST_F(RunLoopTest, NextDueAnywhereSeesRepeatingTurnsBackgroundDelaysAndOtherLoops) {
  auto& loop = RunLoop::main();
  const int64_t now = clock().monotonicMicros();
  int64_t due = 0;
  // Each source added below is due earlier than those before it (0.9, 0.7, 0.5, then 0.2 s), so
  // each new answer can come only from the source just added.
  loop.postAfter(0.9, [] {});
  ASSERT_TRUE(loop.nextDueAnywhere(&due));
  EXPECT_EQ(due, now + 900000);
  platform::Thread thread("test.anywhere");
  thread.start();
  // The final true waits for the block, so the worker's timer is in place before the query.
  thread.perform([] { RunLoop::current()->postAfter(0.7, [] {}); }, true);
  ASSERT_TRUE(loop.nextDueAnywhere(&due));
  EXPECT_EQ(due, now + 700000);
  auto queue = platform::DispatchQueue::serial("test.anywhere");
  queue->after(0.5, [] {});
  ASSERT_TRUE(loop.nextDueAnywhere(&due));
  EXPECT_EQ(due, now + 500000);
  loop.postRepeatingAfter(0.2, [] {});
  ASSERT_TRUE(loop.nextDueAnywhere(&due));
  EXPECT_EQ(due, now + 200000);
  thread.stop();
}

// A thread without a run loop schedules its timers on the main loop, and may invalidate them from there.
TEST_F(RunLoopTest, TimerScheduledAndInvalidatedOffTheMainThreadStopsFiring) {
  auto queue = platform::DispatchQueue::serial("test.timers");
  std::shared_ptr<Timer> timer;
  std::atomic<int> count{0};
  // sync() returns after the block has run, so the pointer is set before the main thread goes on.
  queue->sync([&] { timer = Timer::scheduled(1.0, true, [&] { ++count; }); });
  runFor(3.0);
  EXPECT_EQ(count.load(), 3);
  std::atomic<bool> invalidated{false};
  queue->async([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // while the main loop fires it
    timer->invalidate();
    invalidated = true;
  });
  while (!invalidated.load()) runFor(1.0);  // the timer keeps firing while it is invalidated
  // Read only after the invalidation is known to be done; a timer still alive would add ten more
  // in the next 10 s.
  const int fired = count.load();
  runFor(10.0);
  EXPECT_EQ(count.load(), fired);
  EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, OneShotTimerFireRunsNowAndInvalidates) {
  int count = 0;
  auto timer = Timer::scheduled(10.0, false, [&] { ++count; });
  // The action runs inside this call, and the turn due at 10 s must then not come.
  timer->fire();
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(timer->isValid());
  runFor(20);
  EXPECT_EQ(count, 1);
}

TEST_F(RunLoopTest, RepeatingTimerFireKeepsSchedule) {
  int count = 0;
  auto timer = Timer::scheduled(10.0, true, [&] { ++count; });
  runFor(5);
  // Adds a run at 5 s and leaves the turn at 10 s in place, which makes two. Had it restarted the
  // interval, the next turn would fall at 15 s and the count would be 1.
  timer->fire();
  runFor(5);
  EXPECT_EQ(count, 2);
  timer->invalidate();
}

TEST_F(RunLoopTest, TimerInvalidatingItselfInAction) {
  int count = 0;
  // The returned pointer is dropped, so the schedule itself has to keep the timer alive. The
  // action receives the timer as an argument and needs no captured pointer to stop it.
  Timer::scheduled(1.0, true, [&](Timer& t) {
    if (++count == 2) t.invalidate();
  });
  runFor(10);
  EXPECT_EQ(count, 2);
}

TEST_F(RunLoopTest, DescriptorReadinessIsDelivered) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto& loop = RunLoop::main();
  std::string got;
  // Reading empties the pipe; unread bytes would leave the descriptor ready. The length goes to
  // append() because read() adds no terminator.
  auto id = loop.watchFd(fds[0], POLLIN, [&](int fd, short) {
    char buf[16];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) got.append(buf, n);
  });
  ASSERT_EQ(write(fds[1], "hi", 2), 2);
  EXPECT_TRUE(runUntil([&] { return got == "hi"; }));
  // Unwatched before it is closed, as the system may give a closed descriptor's number to another
  // file. The "x" then stays unread in the pipe.
  loop.unwatchFd(id);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  runUntilIdle();
  EXPECT_EQ(got, "hi");
  close(fds[0]);
  close(fds[1]);
}

TEST_F(RunLoopTest, ThreadPerformWaitsAndRunsOnThatThread) {
  platform::Thread thread("worker");
  thread.start();
  bool onThread = false;
  thread.perform([&] { onThread = thread.isCurrent() && RunLoop::current() == &thread.runLoop(); }, true);
  EXPECT_TRUE(onThread);
  int nested = 0;
  // If the inner perform were queued instead, it would wait for a turn that cannot come while the
  // outer block occupies the thread.
  thread.perform([&] { thread.perform([&] { nested = 1; }, true); }, true);  // inline on its own thread
  EXPECT_EQ(nested, 1);
  thread.stop();
}

TEST_F(RunLoopTest, ThreadStartedAgainAfterStopRunsOnItsNewThread) {
  platform::Thread thread("restarted");
  for (int round = 0; round < 3; ++round) {
    thread.start();
    std::thread::id ranOn;
    bool current = false;
    thread.perform(
        [&] {
          ranOn = std::this_thread::get_id();
          // Has to answer for this round's thread; an identity kept from an earlier round would
          // give false.
          current = thread.isCurrent();
        },
        true);
    EXPECT_TRUE(current);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(thread.isCurrent());
    thread.stop();
  }
}

TEST_F(RunLoopTest, ThreadTimerWakesWhenManualClockAdvances) {
  platform::Thread thread("timers");
  thread.start();
  std::atomic<int> fired{0};
  // Waits until the timer is posted: one posted after the clock had moved would be due 5 s later
  // still, and would not fire.
  thread.perform([&] { thread.runLoop().postAfter(5.0, [&] { ++fired; }); }, true);
  clock().advanceSeconds(5.0);
  EXPECT_TRUE(runUntil([&] { return fired.load() == 1; }));
  thread.stop();
}

// A loop waiting for work wakes for whatever another thread gives it, however long it meant to wait.
TEST_F(RunLoopTest, LoopWaitingForWorkWakesForWorkFromAnotherThread) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // This byte is never read, so the descriptor is ready for every round that watches it.
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  const std::pair<const char*, std::function<void(RunLoop&, std::atomic<int>&)>> wakers[] = {
      {"post", [](RunLoop& l, std::atomic<int>& ran) { l.post([&ran] { ++ran; }); }},
      {"timer due now", [](RunLoop& l, std::atomic<int>& ran) { l.postAfter(0, [&ran] { ++ran; }); }},
      {"ready descriptor", [&](RunLoop& l, std::atomic<int>& ran) {
         l.watchFd(fds[0], POLLIN, [&ran](int, short) { ++ran; });
       }},
      {"clock moved to a timer", [&](RunLoop& l, std::atomic<int>& ran) {
         l.postAfter(5.0, [&ran] { ++ran; });
         clock().advanceSeconds(5.0);
       }},
  };
  for (const auto& [name, waker] : wakers) {
    for (int round = 0; round < 20; ++round) {  // the work comes before, while or after the loop falls asleep
      // A fresh loop for each round, which outlives its runner because of the join below.
      RunLoop loop;
      std::atomic<int> ran{0};
      std::atomic<bool> started{false};
      // With an hour's wait, a missed wake shows as a hang in join() and not as a failed
      // expectation.
      std::thread runner([&] {
        started = true;
        while (ran.load() == 0) loop.runOnce(std::chrono::hours(1));
      });
      while (!started.load()) std::this_thread::yield();
      waker(loop, ran);
      runner.join();
      EXPECT_EQ(ran.load(), 1) << name;
    }
  }
  close(fds[0]);
  close(fds[1]);
}

TEST_F(RunLoopTest, StopEndsOneRunAfterTheCurrentTurn) {
  auto& loop = RunLoop::main();
  std::vector<int> order;
  loop.post([&] {
    order.push_back(1);
    loop.stop();
  });
  loop.post([&] { order.push_back(2); });  // the same turn still runs
  // Returning uses up the stop request, which is why isStopped() is false afterwards.
  loop.run();
  EXPECT_THAT(order, ElementsAre(1, 2));
  EXPECT_FALSE(loop.isStopped());

  loop.post([&] { order.push_back(3); });
  loop.stop();  // before run(): it returns at once, running nothing
  loop.run();
  EXPECT_THAT(order, ElementsAre(1, 2));
  // Block 3 is still queued from before and comes first, so it is recorded before this stop ends
  // the run.
  loop.post([&] { loop.stop(); });
  loop.run();  // the earlier stop was used up
  EXPECT_THAT(order, ElementsAre(1, 2, 3));
}

TEST_F(RunLoopTest, StopFromAnotherThreadEndsRun) {
  auto& loop = RunLoop::main();
  std::atomic<bool> running{false};
  // Waits for a block that run() itself executes, so the stop arrives during the run and not ahead
  // of it.
  std::thread stopper([&] {
    while (!running.load()) std::this_thread::yield();
    loop.stop();
  });
  loop.post([&] { running = true; });
  loop.run();
  stopper.join();
  EXPECT_TRUE(running.load());
  EXPECT_FALSE(loop.isStopped());
}
