/*
 * Checks the ten-minute window, separation of peers, a clock set back and the emptying of a full
 * map, using the fixture's clock instead of real waiting.
 */
#include "service/statistics/DoNotDisturbStatModel.h"

#include <gtest/gtest.h>

#include "testing/fixture/KivoTest.h"

namespace {

class DoNotDisturbStatModelTest : public kivotest::KivoTest {
 protected:
  int passed = 0;
  DoNotDisturbStatModel model{[this] { ++passed; }};
};

TEST_F(DoNotDisturbStatModelTest, CallWithinTenMinutesOfAnAnsweredPromptPasses) {
  model.onDNDModelTriggered(42);
  // 599 s is the last whole second inside the window; one more reaches 600, which is excluded.
  clock().advanceSeconds(599);
  model.onCallTriggered(42);
  EXPECT_EQ(passed, 1);
  clock().advanceSeconds(1);
  model.onCallTriggered(42);  // 600 s: too late
  EXPECT_EQ(passed, 1);
}

TEST_F(DoNotDisturbStatModelTest, EveryCallInTheWindowPassesAndOtherPeersDoNot) {
  model.onDNDModelTriggered(42);
  clock().advanceSeconds(10);
  model.onCallTriggered(42);
  clock().advanceSeconds(10);
  model.onCallTriggered(42);
  model.onCallTriggered(43);
  // The two calls to peer 42 count, at 10 s and 20 s; peer 43 has no entry.
  EXPECT_EQ(passed, 2);
}

TEST_F(DoNotDisturbStatModelTest, PromptDateInTheFutureReportsNothing) {
  model.onDNDModelTriggered(42);
  clock().setNow(clock().now() - 30);  // the user set the clock back
  model.onCallTriggered(42);
  EXPECT_EQ(passed, 0);
}

TEST_F(DoNotDisturbStatModelTest, HundredPeersEmptyTheMapBeforeTheNextPrompt) {
  for (int32_t uid = 1; uid <= 100; ++uid) model.onDNDModelTriggered(uid);
  EXPECT_EQ(model.count(), 100u);
  model.onDNDModelTriggered(5);  // one already held also empties it
  EXPECT_EQ(model.count(), 1u);
  // Peer 6 was dropped when the map was emptied, so its call reports nothing.
  model.onCallTriggered(6);
  EXPECT_EQ(passed, 0);
  model.onCallTriggered(5);
  EXPECT_EQ(passed, 1);
}

}  // namespace
