/*
 * Drives the named timers and their two receiver layers on the fixture's clock, so intervals of
 * many minutes pass at once. runFor both fires timers and delivers their notifications, while
 * fireWithoutDelivering stops in between to expose the extra main-queue turn. The expected counts
 * follow from elapsed time divided by interval. Receivers live on the stack and are not retained,
 * so the tests stop each receiver's timers before it goes out of scope.
 */
#include "utils/timer/TimerUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "testing/fixture/KivoTest.h"

namespace {

// Counts the calls of its selectors.
struct Receiver {
  int ticks = 0;
  int beats = 0;
  // Each call builds a new selector with the same name, and the code under test identifies it by
  // that name. The closure captures `this`, so the receiver must stay alive and in place while a
  // timer can call it.
  platform::Selector tick() { return {"tick", [this] { ++ticks; }}; }
  platform::Selector beat() { return {"beat", [this] { ++beats; }}; }
};

class TimerUtilsTest : public kivotest::KivoTest {
 protected:
  // Moves the clock and fires due timers without running the blocks they queue.
  void fireWithoutDelivering(double seconds) {
    clock().advanceSeconds(seconds);
    // A single pass without waiting fires the due timers; the notifications they queue on the main
    // queue stay there for a later run.
    platform::RunLoop::main().runOnce(std::chrono::microseconds(0));
  }
};

TEST_F(TimerUtilsTest, NamedTimerPostsItsNameEveryIntervalOnTheMainQueue) {
  std::vector<platform::Notification> got;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, "Heartbeat", [&](const platform::Notification& n) { got.push_back(n); });
  EXPECT_TRUE(TimerUtils::sharedObject().startRepeatTimer(2.0, "Heartbeat"));
  // Stopping at 1.9 and then adding 0.1 shows that the first firing comes after a full interval
  // and not at the start.
  runFor(1.9);
  EXPECT_TRUE(got.empty());
  runFor(0.1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "Heartbeat");
  EXPECT_EQ(got[0].sender.get(), &TimerUtils::sharedObject());
  EXPECT_TRUE(got[0].userInfo.isNone());
  runFor(6.0);
  // One firing at 2 seconds, then three more at 4, 6 and 8.
  EXPECT_EQ(got.size(), 4u);
  // The observer's closure refers to the local `got`, so it has to be removed before the test
  // returns.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(TimerUtilsTest, FiringIsDeliveredOneMainQueueTurnLater) {
  int posts = 0;
  platform::NotificationCenter::defaultCenter().addObserver(this, "T", [&](const platform::Notification&) { ++posts; });
  TimerUtils::sharedObject().startRepeatTimer(1.0, "T");
  fireWithoutDelivering(1.0);
  // The timer has fired, but its post is still queued.
  EXPECT_EQ(posts, 0);
  runUntilIdle();
  EXPECT_EQ(posts, 1);
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(TimerUtilsTest, OneTimerPerNameUntilStopped) {
  auto& timers = TimerUtils::sharedObject();
  EXPECT_TRUE(timers.startRepeatTimer(1.0, "A"));
  // The refused start does not change the running timer's interval.
  EXPECT_FALSE(timers.startRepeatTimer(5.0, "A"));
  EXPECT_TRUE(timers.isRunning("A"));
  timers.stopRepeatTimer("A");
  EXPECT_FALSE(timers.isRunning("A"));
  timers.stopRepeatTimer("A");        // nothing running: no change
  timers.stopRepeatTimer("unknown");
  // Once stopped, the name is free again and may take a different interval.
  EXPECT_TRUE(timers.startRepeatTimer(5.0, "A"));
}

TEST_F(TimerUtilsTest, CountdownCallsTheSelectorUntilStopped) {
  Receiver r;
  TimerUtils::startRepeatTimer(1.0, &r, r.tick());
  runFor(3.0);
  EXPECT_EQ(r.ticks, 3);
  TimerUtils::stopRepeatTimer(1.0, &r);
  runFor(5.0);
  EXPECT_EQ(r.ticks, 3);
  // The name is rebuilt from the same delegate and interval, which shows that the stop ended the
  // timer itself and did not merely remove the observer.
  EXPECT_FALSE(TimerUtils::sharedObject().isRunning(TimerUtils::countdownTimerName(&r, 1.0)));
}

TEST_F(TimerUtilsTest, CountdownNamesRoundTheIntervalToMilliseconds) {
  Receiver r;
  const std::string address = std::to_string(reinterpret_cast<intptr_t>(&r));
  EXPECT_EQ(TimerUtils::countdownTimerName(&r, 1.0), address + "|1000");
  EXPECT_EQ(TimerUtils::countdownTimerName(&r, 0.25), address + "|250");
  // The product is truncated, not rounded: 1000.4 becomes 1000, so both intervals give one name.
  EXPECT_EQ(TimerUtils::countdownTimerName(&r, 1.0004), TimerUtils::countdownTimerName(&r, 1.0));

  // The second start is ignored: one timer, one call per firing.
  TimerUtils::startRepeatTimer(1.0, &r, r.tick());
  // Its name also ends in "|1000", so this start is refused and adds no second observer; two calls
  // per firing would give 4 ticks below.
  TimerUtils::startRepeatTimer(1.0004, &r, r.tick());
  runFor(2.0);
  EXPECT_EQ(r.ticks, 2);
  // A stop with either interval stops the one timer.
  TimerUtils::stopRepeatTimer(1.0004, &r);
  runFor(3.0);
  EXPECT_EQ(r.ticks, 2);
}

TEST_F(TimerUtilsTest, DelegatesAndIntervalsGetTimersOfTheirOwn) {
  Receiver a, b;
  TimerUtils::startRepeatTimer(1.0, &a, a.tick());
  TimerUtils::startRepeatTimer(1.0, &b, b.tick());
  // The same delegate with another interval gets a second name, so both countdowns run side by
  // side.
  TimerUtils::startRepeatTimer(2.0, &a, a.beat());
  runFor(4.0);
  EXPECT_EQ(a.ticks, 4);
  EXPECT_EQ(b.ticks, 4);
  // The two-second countdown fires at 2 and 4; after the stop below it fires once more at 6, while
  // `b` goes from 4 to 6.
  EXPECT_EQ(a.beats, 2);
  TimerUtils::stopRepeatTimer(1.0, &a);
  runFor(2.0);
  EXPECT_EQ(a.ticks, 4);
  EXPECT_EQ(b.ticks, 6);
  EXPECT_EQ(a.beats, 3);
  TimerUtils::stopRepeatTimer(1.0, &b);
  TimerUtils::stopRepeatTimer(2.0, &a);
}

TEST_F(TimerUtilsTest, TaskStartsOnceAndStopsByItsId) {
  Receiver r;
  auto id = TimerUtils::startRepeatedTaskWithDelegate(&r, r.beat(), 900);
  // The id is dereferenced next, so a null one must end the test here.
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->delegate(), &r);
  EXPECT_EQ(id->selector().name, "beat");
  EXPECT_EQ(id->interval(), 900);
  EXPECT_EQ(TimerUtils::startRepeatedTaskWithDelegate(&r, r.beat(), 900), nullptr);
  runFor(1800);
  // 1800 seconds hold two firings of 900; a second observation would have made it 4.
  EXPECT_EQ(r.beats, 2);  // the refused second start added no observation
  TimerUtils::stopRepeatedTaskWithTaskId(id);
  runFor(1800);
  EXPECT_EQ(r.beats, 2);
  TimerUtils::stopRepeatedTaskWithTaskId(id);       // already stopped: nothing happens
  TimerUtils::stopRepeatedTaskWithTaskId(nullptr);  // nothing happens
}

TEST_F(TimerUtilsTest, TaskNameHoldsDelegateSelectorAndSixDecimals) {
  Receiver r;
  std::string name = TimerUtils::taskTimerName(&r, r.beat(), 900);
  // The part before the first "|" is the printed address, which differs from run to run, so only
  // the rest is compared.
  EXPECT_EQ(name.substr(name.find('|')), "|beat|900.000000");
  EXPECT_NE(TimerUtils::taskTimerName(&r, r.tick(), 900), name);
}

TEST_F(TimerUtilsTest, TaskObservesOnlyFiringsFromTheSharedInstance) {
  Receiver r;
  auto id = TimerUtils::startRepeatedTaskWithDelegate(&r, r.beat(), 10);
  ASSERT_NE(id, nullptr);
  const std::string name = TimerUtils::taskTimerName(&r, r.beat(), 10);
  // Posts under the task's own name but from another object. The task's observer was registered
  // for the shared instance as sender, so it must not run.
  platform::NotificationCenter::defaultCenter().post(name, std::make_shared<platform::Object>());
  EXPECT_EQ(r.beats, 0);
  // This selector is a new object; the stop works because its name, the delegate and the interval
  // match those of the start.
  TimerUtils::stopRepeatedTaskWithDelegate(&r, r.beat(), 10);
  EXPECT_FALSE(TimerUtils::sharedObject().isRunning(name));
}

TEST_F(TimerUtilsTest, CountdownAndTaskOfTheSameDelegateAreIndependent) {
  Receiver r;
  TimerUtils::startRepeatTimer(1.0, &r, r.tick());
  // Same delegate and interval as the countdown, but the task's name also carries the selector, so
  // it gets a timer of its own.
  auto id = TimerUtils::startRepeatedTaskWithDelegate(&r, r.beat(), 1.0);
  ASSERT_NE(id, nullptr);
  runFor(2.0);
  EXPECT_EQ(r.ticks, 2);
  EXPECT_EQ(r.beats, 2);
  TimerUtils::stopRepeatTimer(1.0, &r);
  runFor(2.0);
  EXPECT_EQ(r.ticks, 2);
  // The task goes on from 2 to 4 after the countdown has stopped.
  EXPECT_EQ(r.beats, 4);
  TimerUtils::stopRepeatedTaskWithTaskId(id);
}

TEST_F(TimerUtilsTest, StopSilencesAFiringAlreadyQueued) {
  Receiver r;
  TimerUtils::startRepeatTimer(1.0, &r, r.tick());
  auto id = TimerUtils::startRepeatedTaskWithDelegate(&r, r.beat(), 1.0);
  // Both timers fire here, leaving two posts on the main queue.
  fireWithoutDelivering(1.0);
  TimerUtils::stopRepeatTimer(1.0, &r);
  TimerUtils::stopRepeatedTaskWithTaskId(id);
  // The queued posts still go out, but the stops have removed their observers, so neither count
  // moves.
  runUntilIdle();
  runFor(3.0);
  EXPECT_EQ(r.ticks, 0);
  EXPECT_EQ(r.beats, 0);
}

TEST_F(TimerUtilsTest, StopWithAnotherIntervalOrSelectorChangesNothing) {
  Receiver r;
  TimerUtils::startRepeatTimer(1.0, &r, r.tick());
  auto id = TimerUtils::startRepeatedTaskWithDelegate(&r, r.beat(), 1.0);
  // None of these three stops matches a running name: the first differs in interval, the second in
  // selector, the third in interval again. Each must leave both the observer and the timer in
  // place.
  TimerUtils::stopRepeatTimer(2.0, &r);
  TimerUtils::stopRepeatedTaskWithDelegate(&r, r.tick(), 1.0);
  TimerUtils::stopRepeatedTaskWithDelegate(&r, r.beat(), 3.0);
  runFor(1.0);
  EXPECT_EQ(r.ticks, 1);
  EXPECT_EQ(r.beats, 1);
  TimerUtils::stopRepeatTimer(1.0, &r);
  TimerUtils::stopRepeatedTaskWithTaskId(id);
}

}  // namespace
