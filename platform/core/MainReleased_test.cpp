/*
 * Checks on which thread, and at what moment, an object held through MainReleased is destroyed.
 * Mortal's destructor records the thread in an atomic owned by the test. A drop on a worker only
 * posts the release, so the object stays alive until the main loop turns.
 */
#include "platform/core/MainReleased.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/core/Dispatch.h"
#include "testing/fixture/KivoTest.h"

namespace {

enum Death { kAlive, kDiedOnMain, kDiedElsewhere };

// Notes on which thread it was destroyed.
class Mortal {
 public:
  explicit Mortal(std::atomic<int>* death) : death_(death) {}
  ~Mortal() { *death_ = platform::RunLoop::isMainThread() ? kDiedOnMain : kDiedElsewhere; }

 private:
  // Not owned: it must outlive the object, so tests declare the atomic before whatever holds the
  // object.
  std::atomic<int>* death_;
};

class MainReleasedTest : public kivotest::KivoTest {};

TEST_F(MainReleasedTest, TheLastReferenceDroppedOnAWorkerIsLetGoOnALaterTurnOfTheMainThread) {
  std::atomic<int> death{kAlive};
  platform::MainReleased held(std::make_shared<Mortal>(&death));
  // The move empties the outer `held`, leaving the worker's closure as the last owner.
  std::thread([held = std::move(held)] {}).join();
  EXPECT_EQ(death.load(), kAlive);
  runUntilIdle();
  EXPECT_EQ(death.load(), kDiedOnMain);
}

TEST_F(MainReleasedTest, OnTheMainThreadItIsLetGoAtOnceAndEveryCopyKeepsItAlive) {
  std::atomic<int> death{kAlive};
  auto object = std::make_shared<Mortal>(&death);
  auto held = std::make_optional(platform::MainReleased(object));
  // From here the wrapper's reference keeps the object alive, so resetting `held` below destroys
  // it inside that call.
  object.reset();
  // A worker's copy goes first: the main side's copy still holds the object.
  std::thread([copy = *held] {}).join();
  runUntilIdle();
  EXPECT_EQ(death.load(), kAlive);
  held.reset();
  EXPECT_EQ(death.load(), kDiedOnMain);
}

TEST_F(MainReleasedTest, ABlockGivenToAQueueLetsWhatItCapturesGoOnTheMainThread) {
  std::atomic<int> death{kAlive};
  std::atomic<int> seen{0};
  auto object = std::make_shared<Mortal>(&death);
  std::function<void()> callback = [object, &seen] { ++seen; };
  object.reset();
  platform::DispatchQueue::global()->async([callback = platform::MainReleased(std::move(callback))] {
    (*callback)();
  });
  // No runUntilIdle follows, so the test counts on the release having run on the main thread by
  // the time this returns.
  platform::DispatchQueue::drainAll();
  EXPECT_EQ(seen.load(), 1);
  EXPECT_EQ(death.load(), kDiedOnMain);
}

TEST_F(MainReleasedTest, AnAssignmentOnAWorkerLetsTheFormerValueGoOnTheMainThread) {
  std::atomic<int> death{kAlive};
  platform::MainReleased held(std::make_shared<Mortal>(&death));
  // Assignment swaps the former value into its by-value parameter, whose destructor then runs on
  // the worker and posts the release.
  std::thread([&held] { held = platform::MainReleased<std::shared_ptr<Mortal>>(); }).join();
  EXPECT_FALSE(held);
  EXPECT_EQ(death.load(), kAlive);
  runUntilIdle();
  EXPECT_EQ(death.load(), kDiedOnMain);
}

}  // namespace
