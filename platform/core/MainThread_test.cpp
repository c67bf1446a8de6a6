/*
 * Checks assertMainThread on both sides; the death check needs live assertions, so NDEBUG builds
 * leave it out.
 */
#include "platform/core/MainThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(MainThreadTest, TheCheckPassesOnTheMainThreadAndStopsACallerOnAnother) {
  platform::assertMainThread();
#ifndef NDEBUG
  EXPECT_DEATH(std::thread([] { platform::assertMainThread(); }).join(), "called off the main thread");
#endif
}

}  // namespace
