/*
 * Runs a table of state codes through isOnline, printing the code on a mismatch.
 */
#include "service/types/account/UserStatus.h"

#include <gtest/gtest.h>

TEST(UserStatusTest, OnlyPresenceOneAndTwoAreOffline) {
  // A status whose state was never set must count as online.
  UserStatus fresh;
  EXPECT_TRUE(fresh.isOnline());
  struct Case {
    int32_t state;
    bool online;
  } cases[] = {{0, true}, {1, false}, {2, false}, {3, true}, {-1, true}, {INT32_MIN, true}};
  for (const auto& c : cases) {
    UserStatus s;
    s.setState(c.state);
    EXPECT_EQ(c.online, s.isOnline()) << c.state;
  }
}
