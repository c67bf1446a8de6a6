#include "platform/core/ThreadAnnotations.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ThreadCheckerTest, BindsToTheFirstCallerAndRefusesOtherThreads) {
  platform::ThreadChecker checker;
  EXPECT_TRUE(checker.calledOnValidThread());
  bool otherThread = true;
  std::thread([&] { otherThread = checker.calledOnValidThread(); }).join();
  EXPECT_FALSE(otherThread);
  EXPECT_TRUE(checker.calledOnValidThread());
}

TEST(ThreadCheckerTest, DetachLetsAnotherThreadTakeTheObjectOver) {
  platform::ThreadChecker checker;
  ASSERT_TRUE(checker.calledOnValidThread());
  checker.detach();
  bool otherThread = false;
  std::thread([&] { otherThread = checker.calledOnValidThread(); }).join();
  EXPECT_TRUE(otherThread);
  EXPECT_FALSE(checker.calledOnValidThread());
}

}  // namespace
