#include "platform/core/InFlight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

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

}  // namespace
}  // namespace platform
