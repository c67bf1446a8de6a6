#include "platform/core/InFlight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

class InFlightTest : public kivotest::KivoTest {
 protected:
  // Nothing of an earlier test is left on its way.
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(kivotest::waitUntil([] { return !InFlight::any(); }));
  }
};

// A task on a background queue is in flight from the moment it is queued until it has run; one that waits
// for a peer meanwhile owes an answer instead, and so do the tasks queued behind it on its serial queue,
// which wait for the same answer. A task on another queue is work of its own.
TEST_F(InFlightTest, ABackgroundTaskIsInFlightUntilItHasRunAndOwesAnAnswerWhileItWaitsForAPeer) {
  auto queue = DispatchQueue::serial("test.inflight");
  std::atomic<bool> go{false}, waiting{false}, release{false}, behindRan{false};
  // The first task holds the queue until the count is looked at.
  queue->async([&] {
    while (!go) std::this_thread::yield();
  });
  queue->async([&] {
    InFlight::WaitingForPeer peer;
    waiting = true;
    while (!release) std::this_thread::yield();
  });
  queue->async([&] { behindRan = true; });
  EXPECT_TRUE(InFlight::tasksPending());
  go = true;
  ASSERT_TRUE(kivotest::waitUntil([&] { return waiting.load(); }));
  EXPECT_FALSE(InFlight::tasksPending());
  EXPECT_TRUE(InFlight::answersOwed());
  queue->async([&] {});
  EXPECT_FALSE(InFlight::tasksPending());
  std::atomic<bool> elsewhere{false};
  DispatchQueue::global()->async([&] {
    while (!elsewhere) std::this_thread::yield();
  });
  EXPECT_TRUE(InFlight::tasksPending());
  elsewhere = true;
  ASSERT_TRUE(kivotest::waitUntil([] { return !InFlight::tasksPending(); }));
  // Once the answer is in, what waited behind it is work again until it has run.
  release = true;
  EXPECT_TRUE(kivotest::waitUntil([&] { return behindRan && !InFlight::any(); }));
}

// A wait for a peer inside another one of the same task is part of it: the task stops counting once, so
// that another queue's running task still reads as pending.
TEST_F(InFlightTest, ANestedWaitForAPeerStopsCountingItsTaskOnce) {
  auto queue = DispatchQueue::serial("test.inflight");
  std::atomic<bool> waiting{false}, release{false};
  queue->async([&] {
    InFlight::WaitingForPeer outer;
    InFlight::WaitingForPeer inner;
    waiting = true;
    while (!release) std::this_thread::yield();
  });
  ASSERT_TRUE(kivotest::waitUntil([&] { return waiting.load(); }));
  EXPECT_FALSE(InFlight::tasksPending());
  std::atomic<bool> elsewhere{false};
  DispatchQueue::global()->async([&] {
    while (!elsewhere) std::this_thread::yield();
  });
  EXPECT_TRUE(InFlight::tasksPending());
  elsewhere = true;
  ASSERT_TRUE(kivotest::waitUntil([] { return !InFlight::tasksPending(); }));
  EXPECT_TRUE(InFlight::answersOwed());
  release = true;
  EXPECT_TRUE(kivotest::waitUntil([] { return !InFlight::any(); }));
}

// A block posted to the main loop from a thread of no queue or loop is on its way until the loop runs it.
TEST_F(InFlightTest, ABlockPostedToTheMainLoopFromAnyThreadIsPendingUntilItRuns) {
  bool ran = false;
  std::thread([&] { RunLoop::main().post([&] { ran = true; }); }).join();
  EXPECT_TRUE(InFlight::tasksPending());
  runUntilIdle();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(InFlight::tasksPending());
}

// A delayed background task is in flight once it falls due, until it has run.
TEST_F(InFlightTest, ADelayedBackgroundTaskIsInFlightOnceItFallsDue) {
  auto queue = DispatchQueue::serial("test.inflight");
  std::atomic<bool> release{false}, ran{false};
  queue->after(0.5, [&] {
    while (!release) std::this_thread::yield();
    ran = true;
  });
  EXPECT_FALSE(InFlight::tasksPending());
  clock().advanceSeconds(0.5);
  EXPECT_TRUE(kivotest::waitUntil([] { return InFlight::tasksPending(); }));
  release = true;
  EXPECT_TRUE(kivotest::waitUntil([&] { return ran && !InFlight::tasksPending(); }));
}

// Another thread's loop is in flight while it has a block to run or runs one, and not while it waits.
TEST_F(InFlightTest, AnotherThreadsLoopIsInFlightWhileItHasWorkToDo) {
  Thread thread("test.inflight");
  thread.start();
  ASSERT_TRUE(kivotest::waitUntil([] { return !InFlight::tasksPending(); }));
  std::atomic<bool> release{false}, ran{false};
  thread.perform(
      [&] {
        while (!release) std::this_thread::yield();
        ran = true;
      },
      false);
  EXPECT_TRUE(InFlight::tasksPending());
  release = true;
  EXPECT_TRUE(kivotest::waitUntil([&] { return ran && !InFlight::tasksPending(); }));
  // A stopped thread's loop holds nothing that is on its way.
  thread.stop();
  thread.runLoop().post([] {});
  EXPECT_FALSE(InFlight::tasksPending());
}

TEST_F(InFlightTest, AnAnswerIsOwedOnceWhileHeldAndMovesWithItsOwner) {
  InFlight::Answer first;
  EXPECT_FALSE(InFlight::answersOwed());
  first.begin();
  first.begin();
  EXPECT_TRUE(first.isHeld());
  InFlight::Answer second = std::move(first);
  EXPECT_FALSE(first.isHeld());
  EXPECT_TRUE(InFlight::answersOwed());
  first.end();
  EXPECT_TRUE(InFlight::answersOwed());
  second.end();
  EXPECT_FALSE(InFlight::answersOwed());
  {
    InFlight::Answer scoped;
    scoped.begin();
    second = std::move(scoped);
  }
  EXPECT_TRUE(InFlight::answersOwed());
  second = InFlight::Answer();
  EXPECT_FALSE(InFlight::answersOwed());
}

// On one connection each request owes its own answer: an answer ends the one owed longest of its kind, and
// one of a kind not owed (a push) ends none; an answer to a later request gives up those sent before it
// that are still unanswered. Each is owed until its time passes (a late answer still ends it), and none
// once the connection ends.
TEST_F(InFlightTest, EachRequestOwesItsOwnAnswerUntilItComesItsTimePassesOrTheConnectionEnds) {
  // Answers are owed for `seconds` more of the clock, and not a microsecond longer.
  auto owedFor = [this](double seconds) {
    clock().advanceSeconds(seconds - 0.001);
    EXPECT_TRUE(InFlight::answersOwed()) << seconds;
    clock().advanceSeconds(0.001);
    EXPECT_FALSE(InFlight::answersOwed()) << seconds;
  };
  InFlight::Answers answers;
  answers.owe(1, 5);
  answers.owe(1, 5);
  answers.owe(2, 1);
  EXPECT_FALSE(answers.came(3));
  EXPECT_TRUE(answers.came(1));
  EXPECT_TRUE(answers.came(1));
  EXPECT_FALSE(answers.came(1));
  EXPECT_EQ(answers.held(), 1u);
  owedFor(1);
  EXPECT_EQ(answers.held(), 1u);
  EXPECT_TRUE(answers.came(2));
  EXPECT_EQ(answers.held(), 0u);

  answers.owe(4, 5);
  answers.owe(5, 5, 2);
  answers.owe(6, 5);
  EXPECT_TRUE(answers.came(5));
  EXPECT_EQ(answers.held(), 2u);  // the second of kind 5 and kind 6; kind 4 was passed over
  EXPECT_FALSE(answers.came(4));
  EXPECT_TRUE(InFlight::answersOwed());
  answers.clear();
  EXPECT_FALSE(InFlight::answersOwed());

  // One whose time has passed is given up when another is owed.
  answers.owe(7, 1);
  clock().advanceSeconds(2);
  answers.owe(8, 1);
  EXPECT_EQ(answers.held(), 1u);
  EXPECT_TRUE(InFlight::answersOwed());
  answers.clear();

  // Wherever it was sent among the others, and each at its own time: one that has passed no longer ends
  // those sent before it, and the connection owes until the latest of those left is due.
  answers.owe(9, 5);
  answers.owe(10, 1);
  clock().advanceSeconds(2);
  EXPECT_TRUE(InFlight::answersOwed());
  answers.owe(11, 1);
  EXPECT_EQ(answers.held(), 2u);
  EXPECT_FALSE(answers.came(10));
  EXPECT_TRUE(answers.came(9));
  EXPECT_EQ(answers.held(), 1u);
  owedFor(1);
  answers.clear();

  // An answer to one due soon leaves the one sent after it owed until its own time.
  answers.owe(12, 1);
  answers.owe(13, 5);
  EXPECT_TRUE(answers.came(12));
  owedFor(5);
  answers.clear();

  // Each connection owes its own, until it ends.
  answers.owe(14, 1);
  {
    InFlight::Answers other;
    other.owe(14, 5);
    clock().advanceSeconds(2);
    EXPECT_TRUE(InFlight::answersOwed());
  }
  EXPECT_FALSE(InFlight::answersOwed());
}

// The manual clock, counting how often the calling thread reads its monotonic time.
class CountingClock : public ManualClock {
 public:
  int64_t monotonicMicros() const override {
    if (std::this_thread::get_id() == reader_) ++reads_;
    return ManualClock::monotonicMicros();
  }
  int reads() const { return reads_; }

 private:
  const std::thread::id reader_ = std::this_thread::get_id();
  mutable std::atomic<int> reads_{0};
};

// A request owed reads the clock once, however many are held: a burst of requests costs the same for each.
TEST_F(InFlightTest, ARequestOwedReadsTheClockOnceHoweverManyAreHeld) {
  auto counting = std::make_shared<CountingClock>();
  Clock::install(counting);
  InFlight::Answers answers;
  for (int held : {0, 16, 2048}) {
    while (answers.held() < static_cast<size_t>(held)) answers.owe(answers.held() % 7, 1);
    const int before = counting->reads();
    answers.owe(1, 1, 3);
    EXPECT_EQ(counting->reads() - before, 1) << held << " held";
    answers.clear();
  }
}

}  // namespace
}  // namespace platform
