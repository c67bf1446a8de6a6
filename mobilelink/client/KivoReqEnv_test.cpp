/*
 * Runs the request thread for real: one shared object under racing callers, first-in first-out
 * work, and a stop followed by a restart. Results come back through waited perform calls, which
 * also make them readable on the test's thread.
 */
#include "mobilelink/client/KivoReqEnv.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mobilelink/util/SdkUtil.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace {

using KivoReqEnvTest = kivotest::KivoTest;

std::string currentThreadName() {
  // Linux limits a thread name to 15 characters and a terminator, so 32 bytes are ample.
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST_F(KivoReqEnvTest, OneSharedThreadFromManyCallers) {
  std::atomic<KivoReqEnv*> seen[4] = {};
  std::vector<std::thread> callers;
  // The callers race to make the first instance() call, so creation itself is under test.
  for (auto& slot : seen) callers.emplace_back([&slot] { slot = &KivoReqEnv::instance(); });
  for (auto& t : callers) t.join();
  for (auto& slot : seen) EXPECT_EQ(slot.load(), &KivoReqEnv::instance());

  std::string name;
  ASSERT_TRUE(KivoReqEnv::instance().perform([&] { name = currentThreadName(); }, true));
  EXPECT_EQ(name, "kivocall-req");
}

TEST_F(KivoReqEnvTest, WorkRunsOneAtATimeInOrder) {
  KivoReqEnv& env = KivoReqEnv::instance();
  std::vector<int> order;
  for (int i = 0; i < 50; ++i) env.perform([&order, i] { order.push_back(i); }, false);
  bool onThread = false;
  env.perform([&] { onThread = env.isCurrent(); }, true);  // waits behind the queued work
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(onThread);
  EXPECT_FALSE(env.isCurrent());
}

TEST_F(KivoReqEnvTest, StartTwiceKeepsOneThreadAndStopAllowsARestart) {
  Debug::setDebug(true);
  kivotest::LogCapture log;
  const platform::LogLevel level = platform::Logger::minimumLevel();
  platform::Logger::setMinimumLevel(platform::LogLevel::Debug);
  // A local object, so stopping it leaves the shared request thread alone.
  KivoReqEnv env;
  env.start();
  platform::RunLoop* loop = env.runLoop();
  env.start();
  EXPECT_TRUE(log.contains("request thread already running!"));
  // The same loop pointer shows that the second start did not replace the thread.
  EXPECT_EQ(env.runLoop(), loop);

  env.stop();
  EXPECT_FALSE(env.isRunning());
  EXPECT_EQ(env.runLoop(), nullptr);
  EXPECT_FALSE(env.perform([] {}, true));  // dropped, never waits
  env.start();
  bool ran = false;
  EXPECT_TRUE(env.perform([&] { ran = true; }, true));
  EXPECT_TRUE(ran);
  // Level and debug flag are process-wide, so they are put back for later tests.
  platform::Logger::setMinimumLevel(level);
  Debug::setDebug(false);
}

}  // namespace
