#include "platform/core/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "testing/fixture/KivoTest.h"

using platform::DispatchQueue;

class DispatchTest : public kivotest::KivoTest {};

TEST_F(DispatchTest, SerialQueueRunsInOrderOffMainThread) {
  auto q = DispatchQueue::serial("test.serial");
  std::vector<int> order;
  std::atomic<bool> offMain{true};
  for (int i = 0; i < 100; ++i)
    q->async([&, i] {
      if (platform::RunLoop::isMainThread()) offMain = false;
      order.push_back(i);
    });
  q->sync([] {});
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(offMain);
}

TEST_F(DispatchTest, SyncOntoCurrentQueueRunsInline) {
  auto q = DispatchQueue::serial("test.reentrant");
  int value = 0;
  q->sync([&] {
    EXPECT_TRUE(q->isCurrent());
    EXPECT_EQ(DispatchQueue::current(), q);
    q->sync([&] { value = 1; });  // would deadlock if it queued behind itself
  });
  EXPECT_EQ(value, 1);
  DispatchQueue::main()->sync([&] { value = 2; });  // on the main thread: inline
  EXPECT_EQ(value, 2);
}

TEST_F(DispatchTest, AnswerComesBackOnMainQueue) {
  auto q = DispatchQueue::serial("test.answer");
  bool answeredOnMain = false;
  q->async([&] {
    DispatchQueue::main()->async([&] { answeredOnMain = platform::RunLoop::isMainThread(); });
  });
  EXPECT_TRUE(runUntil([&] { return answeredOnMain; }));
}

TEST_F(DispatchTest, AfterOnBackgroundQueueFollowsManualClock) {
  auto q = DispatchQueue::global();
  std::atomic<int> ran{0};
  q->after(30.0, [&] { ++ran; });
  runFor(29.0);
  DispatchQueue::drainAll();
  EXPECT_EQ(ran.load(), 0);
  runFor(1.0);
  DispatchQueue::drainAll();
  EXPECT_EQ(ran.load(), 1);
}

// Delayed work of a background queue falls due by the clock alone: a main thread that waits for it without
// turning its loop is not left waiting.
TEST_F(DispatchTest, AfterOnBackgroundQueueRunsWhileTheMainThreadIsBlocked) {
  auto q = DispatchQueue::serial("test.delayed");
  auto ran = std::make_shared<std::promise<bool>>();
  q->after(30.0, [ran] { ran->set_value(!platform::RunLoop::isMainThread()); });
  clock().advanceSeconds(30.0);  // from here on the main loop is not turned
  auto answer = ran->get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(answer.get());
}

TEST_F(DispatchTest, AfterOnBackgroundQueuesRunsInDueOrderThenScheduleOrder) {
  auto q = DispatchQueue::serial("test.order");
  std::vector<std::string> order;  // touched only on q
  q->after(2.0, [&] { order.push_back("b"); });
  q->after(1.0, [&] { order.push_back("a1"); });
  q->after(1.0, [&] { order.push_back("a2"); });
  q->after(0, [&] { order.push_back("now"); });
  runFor(1.5);
  DispatchQueue::drainAll();
  q->sync([&] { EXPECT_EQ(order, (std::vector<std::string>{"now", "a1", "a2"})); });
  runFor(0.5);
  DispatchQueue::drainAll();
  q->sync([&] { EXPECT_EQ(order, (std::vector<std::string>{"now", "a1", "a2", "b"})); });
}

TEST_F(DispatchTest, AfterOnBackgroundQueueIsDroppedWithTheQueueOrTheLoopReset) {
  std::atomic<int> ran{0};
  auto dropped = DispatchQueue::serial("test.dropped");
  dropped->after(1.0, [&] { ++ran; });
  dropped.reset();
  DispatchQueue::global()->after(1.0, [&] { ++ran; });
  platform::RunLoop::main().reset();  // between tests
  runFor(2.0);
  DispatchQueue::drainAll();
  EXPECT_EQ(ran.load(), 0);
}

TEST_F(DispatchTest, QueueReleasedByItsOwnTaskIsSafe) {
  auto q = DispatchQueue::serial("test.self-release");
  std::atomic<bool> done{false};
  auto* raw = q.get();
  raw->async([q = std::move(q), &done]() mutable {
    q.reset();  // not the last reference yet: the capture itself is destroyed after the task
    done = true;
  });
  EXPECT_TRUE(runUntil([&] { return done.load(); }));
  DispatchQueue::drainAll();
}

// async() must not touch the queue once the task is queued: a worker already awake may run the task, and
// drop the last reference, before async() returns.
TEST_F(DispatchTest, AsyncCarryingTheLastReferenceNeverTouchesTheQueueAfterwards) {
  std::atomic<int> released{0};
  for (int i = 0; i < 300; ++i) {
    auto q = DispatchQueue::serial("test.last-reference");
    std::atomic<bool> busy{true};
    q->async([&busy, spin = i % 7] {
      std::atomic<int> work{0};  // varying length: the worker meets the next task early or late
      for (int k = 0; k < spin * 50; ++k) work.fetch_add(1, std::memory_order_relaxed);
      busy = false;
    });
    while (busy.load()) std::this_thread::yield();
    auto* raw = q.get();
    raw->async([q = std::move(q), &released]() mutable {
      q.reset();
      ++released;
    });
  }
  EXPECT_TRUE(runUntil([&] { return released.load() == 300; }));
  DispatchQueue::drainAll();
}

// Work handed from one background queue to another, possibly to one already looked at, is still waited for.
TEST_F(DispatchTest, DrainAllWaitsForWorkHandedBetweenQueues) {
  auto first = DispatchQueue::serial("test.first");
  auto second = DispatchQueue::serial("test.second");
  for (int i = 0; i < 200; ++i) {
    std::atomic<bool> done{false};
    second->async([&done, first] {
      first->async([&done] {
        DispatchQueue::main()->async([&done] { done = true; });
      });
    });
    DispatchQueue::drainAll();
    ASSERT_TRUE(done.load()) << "round " << i;
  }
}

// A delayed task falls due with a clock move and drainAll follows at once: the delay thread may hand it on
// while drainAll looks, and drainAll must still wait until it has run.
TEST_F(DispatchTest, DrainAllWaitsForADelayedTaskFallingDueMeanwhile) {
  auto q = DispatchQueue::serial("test.due");
  std::atomic<int> ran{0};
  for (int i = 1; i <= 500; ++i) {
    q->after(0.001, [&ran] { ++ran; });
    clock().advance(std::chrono::milliseconds(1));  // wakes the delay thread; nothing waits for it here
    DispatchQueue::drainAll();
    ASSERT_EQ(ran.load(), i) << "round " << i;
  }
}

struct Counter {
  int value = 0;
  static Counter& sharedObject() { return platform::SharedObject<Counter>::get("Counter"); }
};

// What the fixture does between two tests of one process: the second one gets a fresh object.
TEST_F(DispatchTest, SingletonStartsFreshAfterTheFixtureResetsIt) {
  EXPECT_EQ(++Counter::sharedObject().value, 1);
  EXPECT_EQ(++Counter::sharedObject().value, 2);  // one object until the reset
  TearDown();
  SetUp();
  EXPECT_EQ(++Counter::sharedObject().value, 1);
}

TEST(SingletonsTest, ResetRunsInReverseCreationOrder) {
  std::vector<std::string> order;
  platform::Singletons::add("first", [&] { order.push_back("first"); });
  platform::Singletons::add("second", [&] { order.push_back("second"); });
  platform::Singletons::resetAll();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "second");
  EXPECT_EQ(order[1], "first");
}
