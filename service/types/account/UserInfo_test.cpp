#include "service/types/account/UserInfo.h"

#include <gtest/gtest.h>

TEST(UserInfoTest, VipNeedsPositiveGrade) {
  UserInfo u;
  EXPECT_FALSE(u.isVip());
  for (auto [grade, vip] : {std::pair{0, false}, {-3, false}, {1, true}, {7, true}}) {
    u.setVipGrade(grade);
    EXPECT_EQ(vip, u.isVip()) << grade;
  }
}

TEST(UserInfoTest, EqualityIsByUidOnly) {
  UserInfo a, b;
  EXPECT_FALSE(a.isEqual(a));  // no uid: equals nothing, itself included
  EXPECT_FALSE(a.isEqual(b));
  a.setUid(42);
  a.setNickName("one");
  b.setUid(42);
  b.setNickName("two");
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_FALSE(b.isEqual(UserInfo()));
  EXPECT_FALSE(UserInfo().isEqual(b));
  b.setUid(43);
  EXPECT_FALSE(a.isEqual(b));
}
